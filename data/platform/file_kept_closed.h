// A file kept closed to every other program for one step: insert and delete hold QMMCONF.DAT
// this way from the copy to its working copy to the last record of the rebuild, so that no node
// writes a record into the file between the copy and the rebuild (the write would be lost), nor
// reads a file only half rebuilt. The other opens of this process are not hindered.
#pragma once

#include <string>

#include "data/platform/file_layer.h"
#include "data/platform/shared_access.h"

namespace data {

class FileKeptClosed {
 public:
  // Opens `path` for reading, denying all, tried again every 750 ms while a node has it open
  // until ten seconds have passed; after that the step goes on without it, as the opens of the
  // step itself wait and report on their own.
  FileKeptClosed(SharedAccess& shared, const std::string& path);
  ~FileKeptClosed();
  FileKeptClosed(const FileKeptClosed&) = delete;
  FileKeptClosed& operator=(const FileKeptClosed&) = delete;

  bool kept() const { return handle_ != kNoHandle; }

 private:
  FileLayer& layer_;
  FileHandle handle_ = kNoHandle;
};

}  // namespace data
