// The one mapping from system errors to DOS results, as a table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "data/platform/dos_result.h"

namespace {

using data::DosResult;
using data::IoOp;
using data::ParentDir;

// One row of the table: the three arguments of a dosResultFromErrno call and the result it must
// give. The rows share no state, so their order carries no meaning and a new one can go into
// whichever group fits it.
struct Case {
  // The errno value as a plain number; 0 stands for a call that succeeded and must come back as
  // Ok.
  int error;
  // Decides the result where one errno means different things: EIO is WriteFault for Write,
  // ReadFault for Read and GeneralFailure for Open and Other, while ENOSPC is ShortWrite for Write
  // but AccessDenied for Open.
  IoOp op;
  // Splits ENOENT in two: with Present the file itself is missing (FileNotFound), with Missing a
  // directory before it is (PathNotFound). Rows for other errors pass Present, and ENOTDIR still
  // expects PathNotFound there, so that result does not hang on this argument.
  ParentDir parent;
  DosResult expected;
};

// The errno values are handed in as arguments and no file is touched, so errors that are hard to
// bring about on a real disk, such as ESTALE or ENOMEDIUM, are checked as easily as ENOENT.
TEST(DosResultTest, MapsErrnoByTable) {
  const Case cases[] = {
      {0, IoOp::Open, ParentDir::Present, DosResult::Ok},
      // Missing names: the file, or a directory on the way.
      {ENOENT, IoOp::Open, ParentDir::Present, DosResult::FileNotFound},
      {ENOENT, IoOp::Open, ParentDir::Missing, DosResult::PathNotFound},
      {ENOENT, IoOp::Other, ParentDir::Missing, DosResult::PathNotFound},
      {ENOTDIR, IoOp::Open, ParentDir::Present, DosResult::PathNotFound},
      {ENAMETOOLONG, IoOp::Open, ParentDir::Present, DosResult::PathNotFound},
      {ELOOP, IoOp::Open, ParentDir::Present, DosResult::PathNotFound},
      // Refusals.
      {EACCES, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {EPERM, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {EROFS, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {EROFS, IoOp::Write, ParentDir::Present, DosResult::AccessDenied},
      {EBUSY, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {ETXTBSY, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {EAGAIN, IoOp::Read, ParentDir::Present, DosResult::AccessDenied},
      {EDEADLK, IoOp::Other, ParentDir::Present, DosResult::AccessDenied},
      {EISDIR, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      {EEXIST, IoOp::Other, ParentDir::Present, DosResult::AccessDenied},
      {ENOTEMPTY, IoOp::Other, ParentDir::Present, DosResult::AccessDenied},
      // Other DOS errors with a clear counterpart.
      {EMFILE, IoOp::Open, ParentDir::Present, DosResult::TooManyOpenFiles},
      {ENFILE, IoOp::Open, ParentDir::Present, DosResult::TooManyOpenFiles},
      {EBADF, IoOp::Read, ParentDir::Present, DosResult::InvalidHandle},
      {EXDEV, IoOp::Other, ParentDir::Present, DosResult::NotSameDevice},
      {ENOLCK, IoOp::Open, ParentDir::Present, DosResult::SharingBufferExceeded},
      // A full disk is a short write; elsewhere a refusal.
      {ENOSPC, IoOp::Write, ParentDir::Present, DosResult::ShortWrite},
      {EDQUOT, IoOp::Write, ParentDir::Present, DosResult::ShortWrite},
      {EFBIG, IoOp::Write, ParentDir::Present, DosResult::ShortWrite},
      {ENOSPC, IoOp::Open, ParentDir::Present, DosResult::AccessDenied},
      // A network file that has gone away.
      {ESTALE, IoOp::Read, ParentDir::Present, DosResult::DriveNotReady},
      {EHOSTDOWN, IoOp::Open, ParentDir::Present, DosResult::DriveNotReady},
      {EHOSTUNREACH, IoOp::Write, ParentDir::Present, DosResult::DriveNotReady},
      {ENETUNREACH, IoOp::Open, ParentDir::Present, DosResult::DriveNotReady},
      {ENETDOWN, IoOp::Open, ParentDir::Present, DosResult::DriveNotReady},
      {ENOTCONN, IoOp::Read, ParentDir::Present, DosResult::DriveNotReady},
      {ETIMEDOUT, IoOp::Write, ParentDir::Present, DosResult::DriveNotReady},
      {ECONNRESET, IoOp::Read, ParentDir::Present, DosResult::DriveNotReady},
      {ENOMEDIUM, IoOp::Open, ParentDir::Present, DosResult::DriveNotReady},
      {ENXIO, IoOp::Open, ParentDir::Present, DosResult::DriveNotReady},
      // I/O errors by what was being done.
      {EIO, IoOp::Write, ParentDir::Present, DosResult::WriteFault},
      {EIO, IoOp::Read, ParentDir::Present, DosResult::ReadFault},
      {EIO, IoOp::Open, ParentDir::Present, DosResult::GeneralFailure},
      {EIO, IoOp::Other, ParentDir::Present, DosResult::GeneralFailure},
      // Anything else.
      {EINVAL, IoOp::Read, ParentDir::Present, DosResult::GeneralFailure},
      {ENOMEM, IoOp::Open, ParentDir::Present, DosResult::GeneralFailure},
      {EOPNOTSUPP, IoOp::Other, ParentDir::Present, DosResult::GeneralFailure},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message names
    // the errno and the operation but not the parent, so the two ENOENT rows for Open print the
    // same text and are told apart by their expected result.
    EXPECT_EQ(data::dosResultFromErrno(c.error, c.op, c.parent), c.expected)
        << "errno " << c.error << " (" << std::strerror(c.error) << "), op "
        << static_cast<int>(c.op);
  }
}

}  // namespace
