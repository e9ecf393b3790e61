// The pseudo-terminal session: start-up of the child, the output pump into
// libvterm, key sending and the screen queries.
#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "tests/e2e/cp437.h"

// Runs a child on a pseudo-terminal and plays the terminal for it. Output read from the master
// side goes through feedTerminal into libvterm, whose screen the queries inspect; keys go the
// other way, encoded by libvterm and written to the master by outputCallback. There is no reader
// thread: the screen advances only while a wait, pump or resize call reads. Once the child has
// been reaped, drainAfterExit collects the rest of its output a single time, and exitStatus_ and
// drained_ steer the waits from then on.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Written to the slave side once the program has ended: it arrives behind all
// that the program wrote, so reading up to it reads everything.
constexpr std::string_view kDrainMarker = "<<E2E-DRAIN-MARK-7F3A>>";

// Takes errno as it stands on entry, so a caller that cleans up first has to save it and put it
// back, as start does around closeAll.
[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Adds one flag and keeps those already set. The command pair selects the kind: F_GETFD and
// F_SETFD for descriptor flags, F_GETFL and F_SETFL for status flags.
void setFlag(int fd, int getCommand, int setCommand, int flag) {
  const int flags = fcntl(fd, getCommand);
  if (flags < 0 || fcntl(fd, setCommand, flags | flag) < 0) {
    throwErrno("fcntl");
  }
}

// Resets the caller's variable to -1, the mark for "not open" throughout the session, so closing
// twice does no harm.
void closeFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

std::string resolveProgram(const std::string& program) {
  // A name with a slash skips the PATH search. If it is relative, execve resolves it after the
  // child's chdir, that is, against the launch's working directory.
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty PATH entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    if (dir.empty()) {
      dir = ".";
    }
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      // Nothing matched: the bare name is handed on, so that execve fails and start reports its
      // errno.
      return program;
    }
    rest.remove_prefix(colon + 1);
  }
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Replaces in place or appends, so that a name set here does not appear twice; nullopt removes the
// entry, and removing an absent one does nothing.
void setVariable(Environment& env, const std::string& name,
                 const std::optional<std::string>& value) {
  const auto it =
      std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
  if (!value) {
    if (it != env.end()) {
      env.erase(it);
    }
  } else if (it != env.end()) {
    it->second = *value;
  } else {
    env.emplace_back(name, *value);
  }
}

// The inherited environment without what would make a run depend on the
// shell it was started from: the size overrides and the program's own
// variables (a drive mapping set by hand, say).
std::vector<std::string> buildEnvironment(const Launch& launch) {
  Environment env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Splits at the first '=' only, since a value may hold more of them: "A=b=c" gives the name A
    // and the value "b=c".
    const auto eq = entry.find('=');
    if (eq == std::string::npos) {
      continue;
    }
    const std::string name = entry.substr(0, eq);
    if (name == "LINES" || name == "COLUMNS" || name.starts_with("TORV_")) {
      continue;
    }
    env.emplace_back(name, entry.substr(eq + 1));
  }
  // These defaults replace inherited values but come before the launch's own settings, which can
  // therefore still change or remove them.
  setVariable(env, "TERM", "xterm-256color");
  setVariable(env, "LANG", "C.UTF-8");
  setVariable(env, "LC_ALL", "C.UTF-8");
  for (const auto& [name, value] : launch.environment) {
    setVariable(env, name, value);
  }
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) {
    out.push_back(name + "=" + value);
  }
  return out;
}

// Reads what a non-blocking descriptor holds into out; closes it at its end.
bool drainPipe(int& fd, std::string& out) {
  bool any = false;
  char buffer[4096];
  while (fd >= 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      any = true;
    } else if (n == 0) {
      // closeFd sets fd to -1, which ends this loop and later tells drainAfterExit that the stream
      // is complete. End of file alone does not count as having read something.
      closeFd(fd);
    } else if (errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return any;
}

// The lead byte gives the number of continuation bytes, and each of those adds six bits. For the
// bytes C3 A9, extra is 1 and c starts as 3; (3 << 6) | 0x29 gives E9, which is é.
std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = b;
    if (b >= 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else if (b >= 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xC0) {
      extra = 1;
      c = b & 0x1F;
    }
    // Keeps the loop below inside the text: a lone C3 at the end has i + 1 equal to the size and
    // throws.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) {
      throw std::invalid_argument("truncated UTF-8 text");
    }
    for (int k = 1; k <= extra; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out.push_back(c);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.signalled) {
    return "killed by signal " + std::to_string(status.code) + " (" + strsignal(status.code) + ")";
  }
  return "exit code " + std::to_string(status.code);
}

void PrintTo(const ExitStatus& status, std::ostream* os) {
  *os << describe(status);
}

// A destructor does not run for an object whose constructor threw, so the catch block releases
// what start had acquired. The -1 and nullptr defaults of the members let it do so after a failure
// at any step.
PtySession::PtySession(const Launch& launch) : columns_(launch.columns), rows_(launch.rows) {
  try {
    start(launch);
  } catch (...) {
    closeFd(master_);
    closeFd(slave_);
    closeFd(stdoutPipe_);
    closeFd(stderrPipe_);
    if (vterm_ != nullptr) {
      vterm_free(vterm_);
    }
    throw;
  }
}

// The order matters: the terminal and its initial modes come first, then libvterm, the pipes and
// the argument arrays, and only then the fork. The call returns once the child has passed execve,
// or throws with the child's errno.
void PtySession::start(const Launch& launch) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_row = static_cast<unsigned short>(rows_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) {
    throwErrno("openpty");
  }
  // The program gets only the copies made by dup2, which do not inherit close-on-exec. A master
  // left open in the child would keep the terminal alive from its own side.
  setFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
  setFlag(slave_, F_GETFD, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so these are the modes the program finds and a test can compare with
  // those it leaves behind.
  if (tcgetattr(slave_, &initialModes_) < 0) {
    throwErrno("tcgetattr");
  }

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  // The callbacks are installed before the reset below, so that the properties the reset announces
  // reach the members of this session.
  vterm_output_set_callback(vterm_, &PtySession::outputCallback, this);
  screen_ = vterm_obtain_screen(vterm_);
  callbacks_.settermprop = &PtySession::onSetTermProp;
  callbacks_.bell = &PtySession::onBell;
  callbacks_.sb_pushline = &PtySession::onPushLine;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Gives libvterm a second screen buffer; without it a program's switch to the alternate screen
  // would not take effect or be reported.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Reports a failed start. Its write end is close-on-exec, so a successful execve closes it and
  // the parent reads end of file, while a failure sends the errno through it.
  int execPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* p : {outPipe, errPipe, execPipe}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  };
  if ((launch.standardOutput == Stream::Pipe && pipe2(outPipe, O_CLOEXEC) < 0) ||
      (launch.standardError == Stream::Pipe && pipe2(errPipe, O_CLOEXEC) < 0) ||
      pipe2(execPipe, O_CLOEXEC) < 0) {
    // The close calls may overwrite errno, which throwErrno still needs.
    const int saved = errno;
    closeAll();
    errno = saved;
    throwErrno("pipe2");
  }

  // Everything the child needs is built before the fork: after it, the child
  // only makes system calls.
  const std::string path = resolveProgram(launch.program);
  std::vector<std::string> argStrings;
  argStrings.push_back(launch.program);
  argStrings.insert(argStrings.end(), launch.arguments.begin(), launch.arguments.end());
  const std::vector<std::string> envStrings = buildEnvironment(launch);
  // Pointers are taken only once argStrings is complete, because a growing vector may move its
  // strings. Both string vectors have to outlive the fork, as the child's execve reads through
  // these pointers.
  std::vector<char*> argv;
  for (auto& a : argStrings) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : envStrings) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);
  const std::string dir = launch.workingDirectory.string();
  // A stream that was not piped goes to the terminal. Standard input has no such choice and is the
  // terminal in each case.
  const int outFd = outPipe[1] >= 0 ? outPipe[1] : slave_;
  const int errFd = errPipe[1] >= 0 ? errPipe[1] : slave_;

  pid_ = fork();
  if (pid_ < 0) {
    const int saved = errno;
    closeAll();
    errno = saved;
    throwErrno("fork");
  }
  if (pid_ == 0) {
    // Blocked and ignored signals survive execve, so without this reset the program would inherit
    // whatever the test runner had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) {
      signal(sig, SIG_DFL);
    }
    int err = 0;
    // setsid has to come first: only a session leader without a controlling terminal can acquire
    // one with TIOCSCTTY. The || chain stops at the first failure, so errno belongs to that call.
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) < 0 || dup2(slave_, 0) < 0 ||
        dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || (!dir.empty() && chdir(dir.c_str()) < 0)) {
      err = errno;
    } else {
      execve(path.c_str(), argv.data(), envp.data());
      err = errno;
    }
    [[maybe_unused]] const ssize_t ignored = write(execPipe[1], &err, sizeof err);
    // _exit rather than exit, so that the copied test process neither runs its exit handlers nor
    // flushes its buffered output a second time.
    _exit(127);
  }

  // The parent must drop its write ends, or it would never see end of file on these pipes and the
  // read below would block for good.
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  closeFd(execPipe[1]);
  stdoutPipe_ = outPipe[0];
  stderrPipe_ = errPipe[0];
  int childErrno = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  closeFd(execPipe[0]);
  // A full int means that the child failed before or in execve; zero bytes mean that the program
  // is running. The failed child is reaped here, so no zombie is left.
  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    errno = childErrno;
    throwErrno("cannot start " + path + " in " + (dir.empty() ? "." : dir));
  }

  // The read loops go on until read would block, which on a blocking descriptor would hang the
  // test.
  setFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
  for (int fd : {stdoutPipe_, stderrPipe_}) {
    if (fd >= 0) {
      setFlag(fd, F_GETFL, F_SETFL, O_NONBLOCK);
    }
  }
}

PtySession::~PtySession() {
  // With exitStatus_ set the child has been reaped and its number may belong to another process,
  // so nothing is signalled.
  if (pid_ > 0 && !exitStatus_) {
    // The child leads its own session and process group: end all of it.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeFd(master_);
  closeFd(slave_);
  closeFd(stdoutPipe_);
  closeFd(stderrPipe_);
  vterm_free(vterm_);
}

// libvterm calls this for encoded keys and mouse reports, and also for its answers to queries in
// the program's output, so merely reading can write to the program.
void PtySession::outputCallback(const char* bytes, std::size_t length, void* user) {
  static_cast<PtySession*>(user)->writeToMaster(std::string_view(bytes, length));
}

int PtySession::onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = value->boolean != 0;
  } else if (prop == VTERM_PROP_CURSORBLINK) {
    self->cursorBlinking_ = value->boolean != 0;
  } else if (prop == VTERM_PROP_CURSORSHAPE) {
    self->cursorShape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                         : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::BarLeft
                                                                            : CursorShape::Block;
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    self->altScreenActive_ = value->boolean != 0;
    // Stays true once set, so a test can still tell after the program has left the alternate
    // screen.
    self->altScreenUsed_ = self->altScreenUsed_ || self->altScreenActive_;
  }
  return 1;
}

int PtySession::onBell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// Called for a line pushed off the top into scrollback; only the count is kept.
int PtySession::onPushLine(int, const VTermScreenCell*, void* user) {
  ++static_cast<PtySession*>(user)->linesScrolledOff_;
  return 1;
}

void PtySession::writeToMaster(std::string_view bytes) {
  // Called from inside libvterm, so failures are noted, not thrown.
  int stalls = 0;
  while (!bytes.empty() && !masterWriteFailed_) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && stalls < 50) {
      ++stalls;
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      // Never cleared again: later writes are skipped, and the send and mouse methods throw when
      // they find it set.
      masterWriteFailed_ = true;
    }
  }
}

// Screen and terminalOutput_ are fed together here, so the raw record and the picture cover the
// same bytes. Flushing the damage completes the pending screen updates before a query looks.
void PtySession::feedTerminal(std::string_view bytes) {
  terminalOutput_.append(bytes);
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

bool PtySession::readOnce(std::chrono::milliseconds timeout) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = pollfd{master_, POLLIN, 0};
  for (int fd : {stdoutPipe_, stderrPipe_}) {
    if (fd >= 0) {
      fds[count++] = pollfd{fd, POLLIN, 0};
    }
  }
  const int ready = poll(fds, count, static_cast<int>(timeout.count()));
  // A timeout and an interrupted poll both count as nothing read; the callers' loops simply come
  // round again.
  if (ready <= 0) {
    return false;
  }
  bool any = false;
  char buffer[8192];
  while (true) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      feedTerminal(std::string_view(buffer, static_cast<std::size_t>(n)));
      any = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // drainPipe stands on the left of || on purpose: with any first, output from the terminal would
  // short-circuit the call and leave the pipe unread.
  any = drainPipe(stdoutPipe_, stdoutText_) || any;
  any = drainPipe(stderrPipe_, stderrText_) || any;
  return any;
}

// Does not block, and records the status once; waitpid must not be called again for a child
// already reaped.
void PtySession::reapIfExited() {
  if (pid_ <= 0 || exitStatus_) {
    return;
  }
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exitStatus_ = WIFSIGNALED(status) ? ExitStatus::killedBy(WTERMSIG(status))
                                      : ExitStatus::exitedWith(WEXITSTATUS(status));
  }
}

// Runs once, after the child has been reaped. The session itself holds the slave open, so the
// master gives no end of file when the program ends; the marker stands in for it. Piped streams
// end by their own end of file.
void PtySession::drainAfterExit() {
  if (drained_ || !exitStatus_) {
    return;
  }
  drained_ = true;
  // The child is gone, so nothing else reads the slave's modes or blocks on
  // it any more; a non-blocking write of the marker cannot hang the test.
  setFlag(slave_, F_GETFL, F_SETFL, O_NONBLOCK);
  const bool marked = write(slave_, kDrainMarker.data(), kDrainMarker.size()) ==
                      static_cast<ssize_t>(kDrainMarker.size());
  std::string pending;
  // Bounds the wait when a process started by the program still holds a pipe open; what has
  // arrived by then is kept.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = pollfd{master_, POLLIN, 0};
    for (int fd : {stdoutPipe_, stderrPipe_}) {
      if (fd >= 0) {
        fds[count++] = pollfd{fd, POLLIN, 0};
      }
    }
    poll(fds, count, 50);
    char buffer[8192];
    while (true) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    drainPipe(stdoutPipe_, stdoutText_);
    drainPipe(stderrPipe_, stderrText_);
    // Searches everything collected so far, since the marker may arrive split over two reads.
    const auto at = pending.find(kDrainMarker);
    const bool terminalDone = !marked || at != std::string::npos;
    if (terminalDone && stdoutPipe_ < 0 && stderrPipe_ < 0) {
      if (at != std::string::npos) {
        pending.resize(at);
      }
      break;
    }
  }
  const auto at = pending.find(kDrainMarker);
  if (at != std::string::npos) {
    pending.resize(at);
  }
  // Fed only after the marker has been cut off, so that it shows up neither on the screen nor in
  // terminalOutput_.
  feedTerminal(pending);
}

void PtySession::pumpFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (true) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Waits in slices of at most 50 ms, because an exit does not wake the poll on the master and
    // has to be looked for in between.
    readOnce(std::min(left, std::chrono::milliseconds(50)));
    reapIfExited();
    drainAfterExit();
  }
}

bool PtySession::waitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Tested before drained_, so that the output gathered by the final drain is still judged once
    // before the wait gives up.
    if (condition()) {
      return true;
    }
    if (drained_) {
      return false;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    readOnce(std::min(left, std::chrono::milliseconds(50)));
    reapIfExited();
    drainAfterExit();
  }
}

bool PtySession::waitForRowText(int row, std::string_view utf8Text,
                                std::chrono::milliseconds timeout) {
  // Rejects a bad row at once with an exception instead of from inside the wait.
  checkCell(1, row);
  return waitFor([&] { return rowText(row).find(utf8Text) != std::string::npos; }, timeout);
}

bool PtySession::waitForText(std::string_view utf8Text, std::chrono::milliseconds timeout) {
  return waitFor(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (rowText(row).find(utf8Text) != std::string::npos) {
            return true;
          }
        }
        return false;
      },
      timeout);
}

std::optional<ExitStatus> PtySession::waitExit(std::chrono::milliseconds timeout) {
  // The result is not needed: exitStatus_ itself tells whether the program ended, and is still
  // nullopt after a timeout.
  waitFor([&] { return hasExited(); }, timeout);
  drainAfterExit();
  return exitStatus_;
}

// Goes to the program alone, not to its process group, and does nothing once its exit has been
// recorded.
void PtySession::sendSignal(int signal) {
  if (pid_ > 0 && !exitStatus_ && kill(pid_, signal) < 0) {
    throwErrno("kill");
  }
}

void PtySession::resize(int columns, int rows) {
  if (columns < 1 || rows < 1) {
    throw std::out_of_range("no window of " + std::to_string(columns) + " x " +
                            std::to_string(rows));
  }
  // What was written for the old size is read at the old size.
  while (readOnce(std::chrono::milliseconds(0))) {
  }
  columns_ = columns;
  rows_ = rows;
  // libvterm is resized before the kernel announces the change, so the program's redraw meets a
  // screen that already has the new size.
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) {
    throwErrno("TIOCSWINSZ");
  }
  // The kernel signals the terminal's foreground group itself; the session's
  // group is told as well in case the program is not in the foreground.
  if (pid_ > 0 && !exitStatus_) {
    kill(-pid_, SIGWINCH);
  }
}

void PtySession::checkCell(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows_) {
    throw std::out_of_range("no cell at column " + std::to_string(column) + ", row " +
                            std::to_string(row));
  }
}

Cell PtySession::cell(int column, int row) const {
  checkCell(column, row);
  VTermScreenCell c{};
  // Columns and rows count from 1 here and from 0 in libvterm, which takes the row first: column
  // 5, row 2 becomes {1, 4}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  Cell out;
  // 0 is an empty cell and -1 the right half of a double-width character; both read as a blank, so
  // each column yields one character.
  out.ch = (c.chars[0] == 0 || c.chars[0] == static_cast<std::uint32_t>(-1))
               ? U' '
               : static_cast<char32_t>(c.chars[0]);
  out.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  // An RGB colour gives -1 as the default colour does; defaultFg tells the two apart.
  out.fg = (!out.defaultFg && VTERM_COLOR_IS_INDEXED(&c.fg)) ? c.fg.indexed.idx : -1;
  out.bg = (!out.defaultBg && VTERM_COLOR_IS_INDEXED(&c.bg)) ? c.bg.indexed.idx : -1;
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.underline = c.attrs.underline != 0;
  return out;
}

std::string PtySession::rowText(int row) const {
  checkCell(1, row);
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    if (c.chars[0] == static_cast<std::uint32_t>(-1)) {
      continue;  // the right half of a double-width character
    }
    if (c.chars[0] == 0) {
      out += ' ';
      continue;
    }
    // A cell can hold a base character with combining marks. With these and with wide characters,
    // a byte offset in the result is not a column number.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      out += utf8(static_cast<char32_t>(c.chars[i]));
    }
  }
  return out;
}

std::string PtySession::rowCp437(int row) const {
  checkCell(1, row);
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    out += cp437FromUnicode(cell(column, row).ch);
  }
  return out;
}

std::string PtySession::screenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string text = rowText(row);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    out += (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "\n";
  }
  return out;
}

Cursor PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  // The position is asked of libvterm and shifted to count from 1, while visibility, shape and
  // blinking are those last reported to onSetTermProp.
  return Cursor{pos.col + 1, pos.row + 1, cursorVisible_, cursorShape_, cursorBlinking_};
}

void PtySession::sendKey(VTermKey key, VTermModifier modifiers) {
  vterm_keyboard_key(vterm_, key, modifiers);
  // libvterm calls outputCallback before the key call returns, so a failed write is already noted
  // here and can be thrown outside the library.
  if (masterWriteFailed_) {
    throw std::runtime_error("the program does not take input any more");
  }
}

void PtySession::sendChar(char32_t c, VTermModifier modifiers) {
  vterm_keyboard_unichar(vterm_, static_cast<std::uint32_t>(c), modifiers);
  if (masterWriteFailed_) {
    throw std::runtime_error("the program does not take input any more");
  }
}

void PtySession::sendText(std::string_view utf8Text) {
  // The whole text is decoded before the first character goes out, so a truncated text throws
  // without sending a part of it.
  for (const char32_t c : decodeUtf8(utf8Text)) {
    sendChar(c);
  }
}

void PtySession::sendBytes(std::string_view raw) {
  // Bypasses libvterm, so the bytes are not adapted to the terminal's current modes.
  writeToMaster(raw);
  if (masterWriteFailed_) {
    throw std::runtime_error("the program does not take input any more");
  }
}

void PtySession::moveMouse(int column, int row, VTermModifier modifiers) {
  checkCell(column, row);
  vterm_mouse_move(vterm_, row - 1, column - 1, modifiers);
  if (masterWriteFailed_) {
    throw std::runtime_error("the program does not take input any more");
  }
}

void PtySession::pressMouse(int button, bool pressed, VTermModifier modifiers) {
  vterm_mouse_button(vterm_, button, pressed, modifiers);
  if (masterWriteFailed_) {
    throw std::runtime_error("the program does not take input any more");
  }
}

termios PtySession::terminalModes() const {
  termios modes{};
  if (tcgetattr(slave_, &modes) < 0) {
    throwErrno("tcgetattr");
  }
  return modes;
}

}  // namespace e2e
