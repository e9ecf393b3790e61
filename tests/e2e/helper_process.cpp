// Start, output reading and clean-up of a helper program.
#include "tests/e2e/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <system_error>

namespace e2e {

using Clock = std::chrono::steady_clock;

// Starts a program with its standard output on a pipe, collects that output while waiting, and
// makes sure the child is gone when the object is. The constructor returns only once the exec has
// succeeded and throws otherwise. Afterwards waitForLine and waitExit drive everything by calling
// readFor in short slices until a deadline; there is no background thread, so output_ grows only
// during those calls. A stdout_ of -1 marks the end of the output, and exitStatus_ is set once the
// child has been reaped.
HelperProcess::HelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& workingDirectory) {
  int out[2];
  int execPipe[2];
  if (pipe2(out, O_CLOEXEC) < 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  if (pipe2(execPipe, O_CLOEXEC) < 0) {
    // Kept because close may overwrite errno.
    const int saved = errno;
    close(out[0]);
    close(out[1]);
    throw std::system_error(saved, std::generic_category(), "pipe2");
  }
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const std::string dir = workingDirectory.string();

  pid_ = fork();
  if (pid_ < 0) {
    const int saved = errno;
    for (int fd : {out[0], out[1], execPipe[0], execPipe[1]}) {
      close(fd);
    }
    throw std::system_error(saved, std::generic_category(), "fork");
  }
  if (pid_ == 0) {
    int err = 0;
    const int null = open("/dev/null", O_RDONLY);
    // Copies made by dup2 don't inherit O_CLOEXEC, so descriptors 0 and 1 survive the exec while
    // the originals close.
    if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 ||
        (!dir.empty() && chdir(dir.c_str()) < 0)) {
      err = errno;
    } else {
      execv(program.c_str(), argv.data());
      err = errno;
    }
    [[maybe_unused]] const ssize_t ignored = write(execPipe[1], &err, sizeof err);
    // Leaves without running the parent's exit handlers or flushing its copied buffers.
    _exit(127);
  }
  close(out[1]);
  // While the parent held this end open, the read below would never see the end of the pipe.
  close(execPipe[1]);
  stdout_ = out[0];
  int childErrno = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  close(execPipe[0]);
  // A successful exec closes the pipe and the read gives 0; a full int is the errno of a failed
  // start.
  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    int status = 0;
    waitpid(pid_, &status, 0);
    close(stdout_);
    throw std::system_error(childErrno, std::generic_category(), "cannot start " + program);
  }
  // Lets the loop in readFor stop when the pipe is empty instead of blocking.
  fcntl(stdout_, F_SETFL, fcntl(stdout_, F_GETFL) | O_NONBLOCK);
}

HelperProcess::~HelperProcess() {
  // Once reaped, the process number may belong to another process, so it must not be signalled.
  if (!exitStatus_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (stdout_ >= 0) {
    close(stdout_);
  }
}

void HelperProcess::readFor(std::chrono::milliseconds timeout) {
  if (stdout_ < 0) {
    // Still sleeps after the output has ended, so that waitExit doesn't spin.
    poll(nullptr, 0, static_cast<int>(timeout.count()));
    return;
  }
  pollfd p{stdout_, POLLIN, 0};
  poll(&p, 1, static_cast<int>(timeout.count()));
  char buffer[4096];
  while (true) {
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      close(stdout_);
      stdout_ = -1;
      return;
    } else if (errno != EINTR) {
      return;
    }
  }
}

void HelperProcess::reap() {
  if (exitStatus_) {
    return;
  }
  int status = 0;
  // Gives 0 while the child runs, which leaves exitStatus_ unset.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exitStatus_ = WIFSIGNALED(status) ? ExitStatus::killedBy(WTERMSIG(status))
                                      : ExitStatus::exitedWith(WEXITSTATUS(status));
  }
}

bool HelperProcess::waitForLine(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    std::istringstream lines(output_);
    std::string line;
    while (std::getline(lines, line)) {
      // Only whole lines count: the last one may still be coming.
      if (!lines.eof() && line.find(text) != std::string::npos) {
        return true;
      }
    }
    if (stdout_ < 0 || Clock::now() >= deadline) {
      return false;
    }
    readFor(std::chrono::milliseconds(50));
  }
}

std::optional<ExitStatus> HelperProcess::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    readFor(std::chrono::milliseconds(20));
    reap();
    if (exitStatus_ || Clock::now() >= deadline) {
      // Empty on timeout; the child then keeps running.
      return exitStatus_;
    }
  }
}

}  // namespace e2e
