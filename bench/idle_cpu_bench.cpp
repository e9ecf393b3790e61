// What waiting for a key costs: the kit on a real terminal (the curses terminal on a
// pseudo-terminal whose output is read and dropped) waiting in nextKey with the running clock
// as its idle hook, against a loop that calls the same hook without ever waiting, as a clock
// rewritten on every turn of the key wait would. Each case runs in its own child process for a
// few seconds of wall time; the figures are the child's CPU time over that wall time.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/curses_terminal.h"
#include "console/kit.h"
#include "console/screen_clock.h"

namespace {

enum class Way {
  Waiting,         // nextKey with the clock's hook
  FloorOnly,       // nextKey with a hook that asks for no wait: the kit's shortest wait
  WithoutWaiting,  // the hook over and over, looking for a key in between
};

struct Result {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  unsigned long long hookCalls = 0;
};

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool writeAll(int fd, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, std::size_t length) {
  char* bytes = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t n = read(fd, bytes, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// In the child, on the pseudo-terminal: sets the screen up, tells the parent
// it is ready, runs the case until a key comes and reports what it cost.
int runCase(Way way, int reportFd) {
  std::unique_ptr<console::Terminal> terminal;
  try {
    terminal = console::startCursesTerminal();
  } catch (const console::TerminalError&) {
    return 2;
  }
  console::Kit kit(*terminal);
  console::SystemTimeSource time;
  console::ScreenClock clock(kit, time);
  clock.clockColumn = 66;
  clock.clockRow = 25;
  clock.clockFg = 11;
  clock.clockBg = 0;
  kit.clearBlock({1, 1, 80, 25}, {7, 1});
  kit.putCentred(12, {15, 1}, "waiting for a key");
  kit.hideCursor();
  kit.present();

  Result result;
  const char ready = 'R';
  if (!writeAll(reportFd, &ready, 1)) {
    return 3;
  }
  const double cpuStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wallStart = seconds(CLOCK_MONOTONIC);
  switch (way) {
    case Way::Waiting:
      kit.setIdleHook([&] {
        ++result.hookCalls;
        return clock.tick();
      });
      kit.nextKey();
      break;
    case Way::FloorOnly:
      kit.setIdleHook([&] {
        ++result.hookCalls;
        clock.tick();
        return 0u;
      });
      kit.nextKey();
      break;
    case Way::WithoutWaiting:
      for (;;) {
        ++result.hookCalls;
        clock.tick();
        kit.present();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) {
          break;
        }
      }
      break;
  }
  result.cpuSeconds = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  result.wallSeconds = seconds(CLOCK_MONOTONIC) - wallStart;
  kit.shutdown();
  return writeAll(reportFd, &result, sizeof result) ? 0 : 3;
}

// Runs one case in a child on a fresh pseudo-terminal for about the given
// seconds, reading (and dropping) all it shows; also gives the bytes it sent.
bool measure(Way way, double forSeconds, Result& result, unsigned long long& bytesShown) {
  int report[2];
  if (pipe(report) != 0) {
    return false;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  std::fflush(stdout);
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    _exit(runCase(way, report[1]));
  }
  close(report[1]);

  bytesShown = 0;
  auto drain = [&](int ms) {
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, ms) > 0 && (watched.revents & POLLIN)) {
      char chunk[4096];
      const ssize_t n = read(master, chunk, sizeof chunk);
      if (n > 0) {
        return static_cast<unsigned long long>(n);
      }
    }
    return 0ull;
  };

  // The child's start-up is not counted: the clock starts when it is ready.
  bool ok = false;
  for (;;) {
    pollfd watched[2] = {{report[0], POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(watched, 2, 10000) <= 0) {
      break;
    }
    if (watched[1].revents & POLLIN) {
      drain(0);
    }
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      char ready = 0;
      ok = read(report[0], &ready, 1) == 1 && ready == 'R';
      break;
    }
  }
  if (ok) {
    const double end = seconds(CLOCK_MONOTONIC) + forSeconds;
    for (double now = seconds(CLOCK_MONOTONIC); now < end; now = seconds(CLOCK_MONOTONIC)) {
      bytesShown += drain(static_cast<int>((end - now) * 1000) + 1);
    }
    const char key = 'q';
    ok = writeAll(master, &key, 1);
  }
  // Read on while the child ends, so it never blocks on a full terminal.
  pollfd watched{report[0], POLLIN, 0};
  while (ok && poll(&watched, 1, 0) == 0) {
    drain(10);
  }
  ok = ok && readAll(report[0], &result, sizeof result);
  while (drain(10) > 0) {
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(report[0]);
  close(master);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  double forSeconds = 5;
  if (argc > 1) {
    forSeconds = std::atof(argv[1]);
    if (forSeconds <= 0) {
      std::fprintf(stderr, "usage: %s [seconds per case]\n", argv[0]);
      return 2;
    }
  }
  struct Case {
    Way way;
    const char* name;
  };
  const Case cases[] = {
      {Way::Waiting, "nextKey with the clock's hook"},
      {Way::WithoutWaiting, "the hook called without waiting"},
      {Way::FloorOnly, "nextKey, hook asking for no wait"},
  };
  std::printf("Idle CPU of a kit waiting for a key on a pseudo-terminal, %.1f s per case\n",
              forSeconds);
  int failures = 0;
  for (const Case& c : cases) {
    Result result;
    unsigned long long bytes = 0;
    if (!measure(c.way, forSeconds, result, bytes) || result.wallSeconds <= 0) {
      std::printf("  %-34s  failed\n", c.name);
      ++failures;
      continue;
    }
    std::printf("  %-34s %8.3f %% of one core  %12.1f hook calls/s  %10.1f bytes/s shown\n", c.name,
                100.0 * result.cpuSeconds / result.wallSeconds,
                static_cast<double>(result.hookCalls) / result.wallSeconds,
                static_cast<double>(bytes) / result.wallSeconds);
  }
  return failures == 0 ? 0 : 1;
}
