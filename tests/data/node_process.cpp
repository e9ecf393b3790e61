// The forked child behind NodeProcess, and how the parent hears from it and ends it.
#include "node_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "data/platform/clock.h"
#include "data/platform/posix_file_layer.h"

namespace data_test {

namespace {

// Long enough for any child to open a file; only a broken child makes the parent wait so long.
constexpr int kAnswerTimeoutMs = 60'000;

[[noreturn]] void runChild(const NodeHold& hold, int answerFd) {
  std::int16_t answer = 0;
  {
    data::PosixFileLayer layer;
    const data::OpenOutcome opened = layer.open(hold.path, hold.openMode);
    data::DosResult result = opened.result;
    if (result == data::DosResult::Ok && hold.lock) {
      result = layer.lockRegion(opened.handle, data::LockCode::Lock, hold.lock->offset,
                                hold.lock->length);
    }
    answer = static_cast<std::int16_t>(result);
    const ssize_t written = write(answerFd, &answer, sizeof answer);
    close(answerFd);
    if (written == sizeof answer && result == data::DosResult::Ok) {
      data::SystemClock().sleepMs(hold.holdMs);
    }
  }
  // No exit handlers or test-framework teardown in the child.
  _exit(0);
}

}  // namespace

NodeProcess::NodeProcess(const NodeHold& hold) {
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    close(fds[0]);
    runChild(hold, fds[1]);
  }
  close(fds[1]);
  std::int16_t answer = 0;
  pollfd wait{fds[0], POLLIN, 0};
  const bool ready = poll(&wait, 1, kAnswerTimeoutMs) == 1;
  const bool got = ready && read(fds[0], &answer, sizeof answer) == sizeof answer;
  close(fds[0]);
  if (!got) {
    release();
    throw std::runtime_error("the node process gave no answer");
  }
  result_ = static_cast<data::DosResult>(answer);
  if (!held()) {
    waitForEnd();
  }
}

NodeProcess::~NodeProcess() {
  release();
}

void NodeProcess::release() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitForEnd();
  }
}

int NodeProcess::waitForEnd() {
  if (pid_ <= 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

}  // namespace data_test
