// The look at an entry's type.
#include "data/platform/file_checks.h"

#include "data/platform/board_names.h"

namespace data {

std::optional<FileType> notRegularFile(FileLayer& layer, const std::string& path) {
  const StatusOutcome looked = layer.status(path);
  if (looked.result != DosResult::Ok || looked.status.type == FileType::Regular) {
    return std::nullopt;
  }
  return looked.status.type;
}

std::optional<NotRegular> firstNotRegular(FileLayer& layer,
                                          std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string path = resolveName(std::string(), name);
    if (const std::optional<FileType> type = notRegularFile(layer, path)) {
      return NotRegular{path, *type};
    }
  }
  return std::nullopt;
}

const char* fileTypeName(FileType type) {
  switch (type) {
    case FileType::SymbolicLink:
      return "a symbolic link";
    case FileType::Directory:
      return "a directory";
    case FileType::Fifo:
      return "a named pipe";
    case FileType::Device:
      return "a device";
    case FileType::Socket:
      return "a socket";
    case FileType::Regular:
      return "a regular file";
    case FileType::Other:
      break;
  }
  return "not a regular file";
}

}  // namespace data
