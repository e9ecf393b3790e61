// The step-counting file layer of the crash tests.
#include "tests/crash/crash_point_layer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace crash {
namespace {

// Puts numbered stopping points around the calls of an inner file layer. Each counted call runs as
// beginStep, the forwarded call, then endStep; the first numbers and logs the step and may stop
// before it, the second may stop after it. The open_ map carries each handle's path and changed
// flag from open, create and writeAt to close, which uses them to decide whether it is a step.
// planFromEnvironment fills the plan that both step methods compare against, and killSelf is the
// stop used when the constructor gets none.
void killSelf() {
  // SIGKILL cannot be caught, so no handler, destructor or buffered output runs: what the
  // disk holds now is what the crash leaves.
  ::kill(::getpid(), SIGKILL);
  // A stop must not return, so wait here should kill come back before the signal has taken effect;
  // pause can itself return, hence the loop.
  for (;;) {
    ::pause();
  }
}

// Uses write directly, with no buffer in the process, so a finished line outlives the SIGKILL that
// may follow at once. A negative descriptor means no log.
void writeLine(int fd, const std::string& line) {
  if (fd < 0) {
    return;
  }
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Any other error drops the rest of the line; the run goes on as if it had been logged.
      return;
    }
    // write may take only part of the line, so go on from the first byte not taken.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

const char* stepKindName(StepKind kind) {
  switch (kind) {
    case StepKind::Create:
      return "create";
    case StepKind::Write:
      return "write";
    case StepKind::Close:
      return "close";
    case StepKind::Erase:
      return "erase";
    case StepKind::Rename:
      return "rename";
    case StepKind::MakeDirectory:
      return "mkdir";
  }
  return "?";
}

bool planFromEnvironment(CrashPlan& plan, std::string& error) {
  // Starts from the defaults, so an unset or empty variable leaves its default in place. After a
  // failure the plan may be partly filled.
  plan = CrashPlan{};
  if (const char* step = std::getenv("TORV_CRASH_STEP"); step != nullptr && *step != '\0') {
    const char* end = step + std::strlen(step);
    const auto [last, failure] = std::from_chars(step, end, plan.step);
    // from_chars stops at the first character that does not fit: "7x" gives 7 but leaves last
    // short of end, so it is refused. "-1" fails outright because the step is unsigned.
    if (failure != std::errc() || last != end) {
      error = std::string("TORV_CRASH_STEP is not a step number: ") + step;
      return false;
    }
  }
  if (const char* cut = std::getenv("TORV_CRASH_CUT"); cut != nullptr && *cut != '\0') {
    if (std::strcmp(cut, "before") == 0) {
      plan.cut = Cut::Before;
    } else if (std::strcmp(cut, "after") == 0) {
      plan.cut = Cut::After;
    } else {
      error = std::string("TORV_CRASH_CUT is neither before nor after: ") + cut;
      return false;
    }
  }
  if (const char* log = std::getenv("TORV_CRASH_LOG"); log != nullptr && *log != '\0') {
    plan.logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (plan.logFd < 0) {
      error = std::string("cannot open TORV_CRASH_LOG ") + log + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

CrashPointLayer::CrashPointLayer(data::FileLayer& inner, CrashPlan plan, std::function<void()> stop)
    : ForwardingFileLayer(inner),
      plan_(plan),
      stop_(stop ? std::move(stop) : std::function<void()>(killSelf)) {}

void CrashPointLayer::beginStep(StepKind kind, const std::string& what) {
  ++steps_;
  // Logged before the stop is tested, so a run cut before step 3 still has three lines, the last
  // naming the call that never reached the disk.
  writeLine(plan_.logFd, std::to_string(steps_) + " " + stepKindName(kind) + " " + what + "\n");
  // steps_ is already 1 at the first step, so a plan step of 0 does not match it.
  if (steps_ == plan_.step && plan_.cut == Cut::Before) {
    stop_();
  }
}

// Relies on beginStep having counted this same call. It runs whether or not the forwarded call
// succeeded, so failed calls are steps too.
void CrashPointLayer::endStep() {
  if (steps_ == plan_.step && plan_.cut == Cut::After) {
    stop_();
  }
}

data::OpenOutcome CrashPointLayer::open(const std::string& path, std::uint8_t openMode) {
  const data::OpenOutcome outcome = ForwardingFileLayer::open(path, openMode);
  if (outcome.result == data::DosResult::Ok) {
    // Not changed yet: if nothing is written through the handle, its close is no step. A reused
    // handle number replaces its old entry.
    open_[outcome.handle] = OpenFile{path, false};
  }
  return outcome;
}

data::OpenOutcome CrashPointLayer::create(const std::string& path) {
  beginStep(StepKind::Create, path);
  const data::OpenOutcome outcome = ForwardingFileLayer::create(path);
  if (outcome.result == data::DosResult::Ok) {
    // Creating already changes the file, so the close counts even if nothing is ever written.
    open_[outcome.handle] = OpenFile{path, true};
  }
  endStep();
  return outcome;
}

data::OpenOutcome CrashPointLayer::createNew(const std::string& path) {
  beginStep(StepKind::Create, path);
  const data::OpenOutcome outcome = ForwardingFileLayer::createNew(path);
  if (outcome.result == data::DosResult::Ok) {
    open_[outcome.handle] = OpenFile{path, true};
  }
  endStep();
  return outcome;
}

data::TransferOutcome CrashPointLayer::writeAt(data::FileHandle handle, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes) {
  const auto found = open_.find(handle);
  // A handle not opened or created through this layer is still counted, and logged under "?".
  const std::string path = found != open_.end() ? found->second.path : "?";
  beginStep(StepKind::Write,
            path + " at " + std::to_string(offset) + " " + std::to_string(bytes.size()) + " bytes");
  const data::TransferOutcome outcome = ForwardingFileLayer::writeAt(handle, offset, bytes);
  // Set whatever the outcome, since a failed write may have stored some of its bytes.
  if (found != open_.end()) {
    found->second.changed = true;
  }
  endStep();
  return outcome;
}

data::DosResult CrashPointLayer::close(data::FileHandle handle) {
  const auto found = open_.find(handle);
  // Neither an unknown handle nor an unchanged one makes a step; the close is only passed on.
  if (found == open_.end() || !found->second.changed) {
    if (found != open_.end()) {
      open_.erase(found);
    }
    return ForwardingFileLayer::close(handle);
  }
  // Copied first, because erasing the entry destroys the string that the log line needs.
  const std::string path = found->second.path;
  open_.erase(found);
  beginStep(StepKind::Close, path);
  const data::DosResult result = ForwardingFileLayer::close(handle);
  endStep();
  return result;
}

data::DosResult CrashPointLayer::erase(const std::string& path) {
  beginStep(StepKind::Erase, path);
  const data::DosResult result = ForwardingFileLayer::erase(path);
  endStep();
  return result;
}

data::DosResult CrashPointLayer::rename(const std::string& from, const std::string& to) {
  beginStep(StepKind::Rename, from + " -> " + to);
  const data::DosResult result = ForwardingFileLayer::rename(from, to);
  endStep();
  return result;
}

data::OpenOutcome CrashPointLayer::openLockFile(const std::string& path) {
  const data::OpenOutcome outcome = ForwardingFileLayer::openLockFile(path);
  if (outcome.result == data::DosResult::Ok) {
    open_[outcome.handle] = OpenFile{path, false};
  }
  return outcome;
}

data::DosResult CrashPointLayer::releaseLockFile(data::FileHandle handle, const std::string& path) {
  open_.erase(handle);
  return ForwardingFileLayer::releaseLockFile(handle, path);
}

data::DosResult CrashPointLayer::replace(const std::string& from, const std::string& to) {
  beginStep(StepKind::Rename, from + " => " + to);
  const data::DosResult result = ForwardingFileLayer::replace(from, to);
  endStep();
  return result;
}

data::DosResult CrashPointLayer::makeDirectory(const std::string& path) {
  beginStep(StepKind::MakeDirectory, path);
  const data::DosResult result = ForwardingFileLayer::makeDirectory(path);
  endStep();
  return result;
}

}  // namespace crash
