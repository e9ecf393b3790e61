// A file layer that numbers every call that changes what is on disk and stops the process at
// a chosen one, so that tests can look at the files that a crash at that very point leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "data/platform/file_layer.h"
#include "support/forwarding_file_layer.h"

namespace crash {

// What counts as one step: a call after which the disk may hold something else. Opens, reads,
// sizes, identities, record locks, listings and commits change no file and are not counted
// (a process that is killed loses nothing the system has taken); a close is counted only for
// a handle that was created or written through this layer, since only that close can still
// change the file.
enum class StepKind : std::uint8_t { Create, Write, Close, Erase, Rename, MakeDirectory };

const char* stepKindName(StepKind kind);

// Whether the stop comes just before the chosen step reaches the disk or just after.
enum class Cut : std::uint8_t { Before, After };

struct CrashPlan {
  std::uint32_t step = 0;  // 1-based; 0 never stops
  Cut cut = Cut::Before;
  int logFd = -1;  // each step is written here as a line before it runs, when not -1
};

// Reads TORV_CRASH_STEP (a number), TORV_CRASH_CUT ("before" or "after") and TORV_CRASH_LOG
// (a file the steps are appended to). False, with a reason, for a value that makes no sense:
// a test that sets a wrong value must not pass by running uncut.
bool planFromEnvironment(CrashPlan& plan, std::string& error);

class CrashPointLayer final : public test_support::ForwardingFileLayer {
 public:
  // `stop` ends the process at the chosen step; it must not return (the default raises
  // SIGKILL, which nothing can catch or clean up after, like a power cut to the process).
  CrashPointLayer(data::FileLayer& inner, CrashPlan plan, std::function<void()> stop = {});

  // The steps counted so far.
  std::uint32_t steps() const { return steps_; }

  // The calls that change the disk, and the open that names the handles they go through;
  // reads, sizes, record locks, identities, listings and commits pass on untouched.
  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override;
  data::OpenOutcome create(const std::string& path) override;
  data::OpenOutcome createNew(const std::string& path) override;
  data::TransferOutcome writeAt(data::FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override;
  data::DosResult close(data::FileHandle handle) override;
  data::DosResult erase(const std::string& path) override;
  data::DosResult rename(const std::string& from, const std::string& to) override;
  data::DosResult replace(const std::string& from, const std::string& to) override;
  data::DosResult makeDirectory(const std::string& path) override;
  // Names the lock file's handle, so that a write of the structure's stamp is logged by name.
  data::OpenOutcome openLockFile(const std::string& path) override;
  data::DosResult releaseLockFile(data::FileHandle handle, const std::string& path) override;

 private:
  struct OpenFile {
    std::string path;
    bool changed = false;
  };

  // Counts a step, logs it, and stops when it is the chosen one and the cut is Before.
  void beginStep(StepKind kind, const std::string& what);
  // Stops when the step just done was the chosen one and the cut is After.
  void endStep();

  CrashPlan plan_;
  std::function<void()> stop_;
  std::uint32_t steps_ = 0;
  std::map<data::FileHandle, OpenFile> open_;
};

}  // namespace crash
