// The mapping from errno values to DOS results.
#include "data/platform/dos_result.h"

#include <cerrno>

namespace data {

DosResult dosResultFromErrno(int error, IoOp op, ParentDir parent) {
  switch (error) {
    case 0:
      return DosResult::Ok;
    case ENOENT:
      return parent == ParentDir::Missing ? DosResult::PathNotFound : DosResult::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosResult::PathNotFound;
    // Refusals, including a sharing or lock conflict and a file in use.
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EDEADLK:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
      return DosResult::AccessDenied;
    case EMFILE:
    case ENFILE:
      return DosResult::TooManyOpenFiles;
    case EBADF:
      return DosResult::InvalidHandle;
    case EXDEV:
      return DosResult::NotSameDevice;
    case ENOLCK:
      return DosResult::SharingBufferExceeded;
    // A full disk makes a write short; elsewhere (a create with no room left in the directory)
    // DOS refuses the call.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return op == IoOp::Write ? DosResult::ShortWrite : DosResult::AccessDenied;
    // A file whose server or medium has gone away: the network's "drive not ready".
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ENETRESET:
    case ENOTCONN:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNREFUSED:
    case ECONNABORTED:
    case ENOLINK:
    case ECOMM:
    case EREMOTEIO:
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return DosResult::DriveNotReady;
    case EIO:
      if (op == IoOp::Write) {
        return DosResult::WriteFault;
      }
      if (op == IoOp::Read) {
        return DosResult::ReadFault;
      }
      return DosResult::GeneralFailure;
    default:
      return DosResult::GeneralFailure;
  }
}

std::string dosErrorText(DosResult result) {
  return "DOS error " + std::to_string(dosNumber(result));
}

}  // namespace data
