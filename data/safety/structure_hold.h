// One change of the conference file's structure at a time. Add, insert and delete hold an
// exclusive lock on QMMCONF.LCK beside QMMCONF.DAT for their whole run, so that a second torv
// on the same board cannot make its working copy from a file the first one is rebuilding. The
// lock is an open file description lock: it belongs to the open, not to the process, so two
// opens conflict even in one process, and the kernel drops it when its holder ends, however it
// ends. That is also how an interrupted change is told from a running one.
#pragma once

#include <string>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/structure_stamp.h"

namespace data {

inline constexpr const char* kStructureLockName = "QMMCONF.LCK";

class StructureHold {
 public:
  enum class State {
    Held,           // this object holds the lock until it ends or release() is called
    HeldElsewhere,  // another torv (another open) holds it; nothing was changed
    Failed,         // the lock file cannot be opened or locked; result() and why() tell why
  };

  // Tries once and never waits. `directory` is the board's home directory, "" for the current
  // one; the lock file is found there in any letter case, or made as QMMCONF.LCK. When the
  // hold ends the file is removed again if it holds no stamp (structure_stamp.h): a board
  // whose numbering was never changed by a torv shows it only while a change runs; once it
  // holds a stamp it stays, so that the stamp goes on. A symbolic link or anything but a regular
  // file of that name is refused (Failed), never opened through. The layer must outlive the hold.
  static StructureHold take(FileLayer& layer, const std::string& directory = std::string());

  StructureHold(StructureHold&& other) noexcept;
  StructureHold& operator=(StructureHold&& other) noexcept;
  StructureHold(const StructureHold&) = delete;
  StructureHold& operator=(const StructureHold&) = delete;
  ~StructureHold();

  State state() const { return state_; }
  bool held() const { return state_ == State::Held && handle_ != kNoHandle; }
  // A Failed take: the file layer's answer, and the reason as words without an end:
  // "QMMCONF.LCK is a symbolic link", "QMMCONF.LCK cannot be opened (DOS error 3)".
  DosResult result() const { return result_; }
  const std::string& why() const { return why_; }
  void release();

  // Records in the lock file, which this hold has locked, that the numbering changed as
  // `kind` says (number: Insert's and Delete's conference, 1-based): the next generation of
  // the stamp, which every torv that looks before it writes will see. Gives the new stamp,
  // or nothing when the file could not be read or written (the change is then not one that
  // others can follow; they see an unreadable stamp at worst). Only while held().
  std::optional<StructureStamp> recordChange(StructureEvent::Kind kind, std::int32_t number = 0);

 private:
  StructureHold(FileLayer* layer, State state, FileHandle handle, DosResult result,
                std::string path, std::string why);

  FileLayer* layer_;
  State state_;
  FileHandle handle_;
  DosResult result_;
  std::string path_;
  std::string why_;
};

// Whether some open holds the lock now; false when there is no lock file, or when the name is
// no regular file (then no torv can hold it either). Looks only, and takes nothing.
bool structureHoldTaken(FileLayer& layer, const std::string& directory = std::string());

}  // namespace data
