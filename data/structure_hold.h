// One change of the conference file's structure at a time. Add, insert and delete hold an
// exclusive lock on QMMCONF.LCK beside QMMCONF.DAT for their whole run, so that a second torv
// on the same board cannot make its working copy from a file the first one is rebuilding. The
// lock is an open file description lock: it belongs to the open, not to the process, so two
// opens conflict even in one process, and the kernel drops it when its holder ends, however it
// ends. That is also how an interrupted change is told from a running one.
#pragma once

#include <string>
#include <utility>

namespace data {

inline constexpr const char* kStructureLockName = "QMMCONF.LCK";

class StructureHold {
 public:
  enum class State {
    Held,           // this object holds the lock until it ends or release() is called
    HeldElsewhere,  // another torv (another open) holds it; nothing was changed
    Failed,         // the lock file cannot be opened or locked; error() tells why
  };

  // Tries once and never waits. `directory` is the board's home directory, "" for the current
  // one; the lock file is found there in any letter case, or made as QMMCONF.LCK, and removed
  // again when the hold ends.
  static StructureHold take(const std::string& directory = std::string());

  StructureHold(StructureHold&& other) noexcept;
  StructureHold& operator=(StructureHold&& other) noexcept;
  StructureHold(const StructureHold&) = delete;
  StructureHold& operator=(const StructureHold&) = delete;
  ~StructureHold();

  State state() const { return state_; }
  bool held() const { return state_ == State::Held && fd_ >= 0; }
  // The errno of a Failed take.
  int error() const { return error_; }
  void release();

 private:
  StructureHold(State state, int fd, int error, std::string path)
      : state_(state), fd_(fd), error_(error), path_(std::move(path)) {}

  State state_;
  int fd_;
  int error_;
  std::string path_;
};

// Whether some open holds the lock now; false when there is no lock file. Looks only, and
// takes nothing.
bool structureHoldTaken(const std::string& directory = std::string());

}  // namespace data
