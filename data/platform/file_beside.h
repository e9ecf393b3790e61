// A board file made anew beside itself and put in its place in one rename once it is whole and
// on the disk, so that its name leads to a whole file at every moment, a power loss included:
// the nodes never open a conference file cut short. The new file is given the old one's owner,
// group, mode and extended attributes (its access lists among them) before anything is written
// to it; where that cannot be done, there is no file beside, and the caller makes the file anew
// in place as before.
#pragma once

#include <optional>
#include <string>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

// The name of QMMCONF.DAT's new file while it is written; only torv makes it, and a file of
// that name is never read: one left by a change cut short is erased by the next.
inline constexpr const char* kRebuiltName = "QMMCONF.DA$";

class FileBeside {
 public:
  // The new file for `target` (as the directory spells it), made as `name` in the same
  // directory with createNew after whatever had that name is erased, and open for writing.
  // Nothing when the target is no regular file or has more than one name, or the new file
  // cannot be made or given what the target has; nothing is left behind then.
  static std::optional<FileBeside> make(FileLayer& layer, const std::string& target,
                                        const std::string& name);

  FileBeside(FileBeside&& other) noexcept;
  FileBeside& operator=(FileBeside&&) = delete;
  FileBeside(const FileBeside&) = delete;
  ~FileBeside();

  const std::string& name() const { return name_; }
  // The open that made the file; kNoHandle once closed.
  FileHandle handle() const { return handle_; }
  void close();
  // Puts the new file on the disk, renames it over the target and puts the directory's names
  // on the disk. The first failure is given back; the target is the old file or the new one,
  // whole either way.
  [[nodiscard]] DosResult putInPlace();
  // Erases the new file (best effort): the target stays as it is. A new file that was not
  // put in place is erased so when it goes, also when a fatal error ends the change.
  void discard();

 private:
  FileBeside(FileLayer& layer, std::string target, std::string name, FileHandle handle)
      : layer_(&layer), target_(std::move(target)), name_(std::move(name)), handle_(handle) {}

  FileLayer* layer_;  // nothing once moved from
  std::string target_;
  std::string name_;
  FileHandle handle_ = kNoHandle;
  bool placed_ = false;
};

}  // namespace data
