// A board file made anew beside itself and renamed over it once whole.
#include "data/platform/file_beside.h"

#include <utility>

#include "data/platform/disk_commit.h"

namespace data {

namespace {

// Where `target` lies: the new file goes into the same directory, so that the rename is one
// step of the file system.
std::string besideTarget(const std::string& target, const std::string& name) {
  const std::string::size_type slash = target.rfind('/');
  return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

}  // namespace

std::optional<FileBeside> FileBeside::make(FileLayer& layer, const std::string& target,
                                           const std::string& name) {
  const StatusOutcome old = layer.status(target);
  // A file with other names too is made anew in place, as before: a rename would leave them
  // on the old bytes.
  if (old.result != DosResult::Ok || old.status.type != FileType::Regular ||
      old.status.links != 1) {
    return std::nullopt;
  }
  const std::string path = besideTarget(target, name);
  // Whatever has the name is no file of the board's: only a change cut short leaves one.
  if (const DosResult cleared = layer.erase(path);
      cleared != DosResult::Ok && cleared != DosResult::FileNotFound) {
    return std::nullopt;
  }
  const OpenOutcome made = layer.createNew(path);
  if (made.result != DosResult::Ok) {
    return std::nullopt;
  }
  FileBeside beside(layer, target, path, made.handle);
  // The attributes first: once the file is given to another owner, only that owner (or root)
  // may give it more.
  if (layer.copyAttributes(target, made.handle) != DosResult::Ok ||
      layer.setOwnerAndMode(made.handle, old.status.owner, old.status.group, old.status.mode) !=
          DosResult::Ok) {
    return std::nullopt;  // erased as it goes
  }
  return beside;
}

FileBeside::FileBeside(FileBeside&& other) noexcept
    : layer_(std::exchange(other.layer_, nullptr)),
      target_(std::move(other.target_)),
      name_(std::move(other.name_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      placed_(other.placed_) {}

FileBeside::~FileBeside() {
  if (layer_ == nullptr) {
    return;
  }
  if (placed_) {
    close();
  } else {
    discard();
  }
}

void FileBeside::close() {
  if (layer_ != nullptr && handle_ != kNoHandle) {
    static_cast<void>(layer_->close(handle_));
    handle_ = kNoHandle;
  }
}

DosResult FileBeside::putInPlace() {
  close();
  if (const DosResult committed = commitFileNamed(*layer_, name_); committed != DosResult::Ok) {
    return committed;
  }
  if (const DosResult replaced = layer_->replace(name_, target_); replaced != DosResult::Ok) {
    return replaced;
  }
  placed_ = true;
  return commitDirectoryOf(*layer_, target_);
}

void FileBeside::discard() {
  close();
  static_cast<void>(layer_->erase(name_));
}

}  // namespace data
