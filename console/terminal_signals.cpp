// The end signals' handlers, which give the terminal back, and the resize pipe.
#include "console/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/terminal.h"

namespace console {
namespace {

// What the handlers need. Signals can arrive at any moment, so this is plain data filled in
// before the handlers are armed, and only read by them.
volatile std::sig_atomic_t gArmed = 0;
bool gLive = false;
int gOutFd = -1;
int gInFd = -1;
termios gShellModes{};
char gRestore[512];
std::size_t gRestoreLength = 0;
int gResizePipe[2] = {-1, -1};

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOldEndActions[std::size(kEndSignals)];
struct sigaction gOldResizeAction;

extern "C" void onEndSignal(int signal) {
  if (gArmed) {
    [[maybe_unused]] ssize_t written = write(gOutFd, gRestore, gRestoreLength);
    tcsetattr(gInFd, TCSANOW, &gShellModes);
  }
  // SA_RESETHAND has put the default action back; the signal is blocked until this handler
  // returns, then it ends the process as it would have.
  raise(signal);
}

extern "C" void onResize(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(gResizePipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminalSignals::TerminalSignals(int outFd, int inFd, const termios& shellModes) {
  if (gLive) {
    throw TerminalError("the terminal's signals are already taken");
  }
  if (pipe2(gResizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw TerminalError("cannot make the pipe for window resizes");
  }
  gLive = true;
  gOutFd = outFd;
  gInFd = inFd;
  gShellModes = shellModes;
  gRestoreLength = 0;
  gArmed = 1;

  struct sigaction end {};
  sigemptyset(&end.sa_mask);
  end.sa_handler = onEndSignal;
  end.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &end, &gOldEndActions[i]);
  }
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &gOldResizeAction);
}

TerminalSignals::~TerminalSignals() {
  gArmed = 0;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &gOldEndActions[i], nullptr);
  }
  sigaction(SIGWINCH, &gOldResizeAction, nullptr);
  close(gResizePipe[0]);
  close(gResizePipe[1]);
  gResizePipe[0] = gResizePipe[1] = -1;
  gLive = false;
}

void TerminalSignals::setRestoreText(const std::string& text) {
  // Not armed while the text changes, so a signal never writes half of the old one.
  gArmed = 0;
  gRestoreLength = std::min(text.size(), sizeof gRestore);
  std::memcpy(gRestore, text.data(), gRestoreLength);
  gArmed = 1;
}

int TerminalSignals::resizeFd() const {
  return gResizePipe[0];
}

void TerminalSignals::drainResizes() {
  char drain[64];
  while (read(gResizePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace console
