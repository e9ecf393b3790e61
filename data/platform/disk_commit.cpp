#include "data/platform/disk_commit.h"

namespace data {

namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DosResult commitFileNamed(FileLayer& layer, const std::string& path) {
  const OpenOutcome opened = layer.open(path, kReadDenyNone);
  if (opened.result != DosResult::Ok) {
    return opened.result;
  }
  const DosResult committed = layer.commit(opened.handle);
  const DosResult closed = layer.close(opened.handle);
  return committed != DosResult::Ok ? committed : closed;
}

DosResult commitFileAndName(FileLayer& layer, const std::string& path) {
  const DosResult committed = commitFileNamed(layer, path);
  if (committed != DosResult::Ok) {
    return committed;
  }
  return layer.commitDirectory(directoryOf(path));
}

DosResult commitDirectoryOf(FileLayer& layer, const std::string& path) {
  return layer.commitDirectory(directoryOf(path));
}

}  // namespace data
