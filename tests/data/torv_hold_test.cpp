// The torv-hold tool: a node that holds a file through the sharing protocol, run as a real
// separate program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using data::DosResult;

// torv-hold running with its standard output in a pipe.
class HoldTool {
 public:
  explicit HoldTool(std::vector<std::string> args) {
    args.insert(args.begin(), TORV_HOLD_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Usage messages would only clutter the test log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int spawned = posix_spawn(&pid_, TORV_HOLD_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (spawned != 0) {
      close(out_);
      throw std::runtime_error("cannot start torv-hold");
    }
  }
  ~HoldTool() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      exitCode();
    }
    close(out_);
  }

  // The first line the tool prints (without its line end); a broken tool fails the test
  // instead of hanging it.
  std::string firstLine() {
    std::string line;
    char c = 0;
    pollfd wait{out_, POLLIN, 0};
    while (poll(&wait, 1, 60'000) == 1 && read(out_, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  }

  int exitCode() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class TorvHoldTest : public testing::Test {
 protected:
  TorvHoldTest() { data_test::writeBytes(path, data_test::rampBytes(256)); }
  test_support::ScratchDir dir;
  const std::string path = dir / "QMMCONF.DAT";
  data::PosixFileLayer layer;
};

TEST_F(TorvHoldTest, HoldsDenyAllThenLetsGoAndExitsZero) {
  HoldTool tool({path, "1", "400"});
  ASSERT_EQ(tool.firstLine(), "held");
  EXPECT_EQ(layer.open(path, 0x40).result, DosResult::AccessDenied);
  EXPECT_EQ(tool.exitCode(), 0);
  const auto after = layer.open(path, 0x11);
  EXPECT_EQ(after.result, DosResult::Ok);
  EXPECT_EQ(layer.close(after.handle), data::DosResult::Ok);
}

TEST_F(TorvHoldTest, RefusedOpenSaysDeniedAndExitsFive) {
  const auto held = layer.open(path, 0x11);
  ASSERT_EQ(held.result, DosResult::Ok);
  HoldTool tool({path, "3", "0"});
  EXPECT_EQ(tool.firstLine(), "denied");
  EXPECT_EQ(tool.exitCode(), 5);
  EXPECT_EQ(layer.close(held.handle), data::DosResult::Ok);
}

TEST_F(TorvHoldTest, LockedRecordRefusesReadsOfItOnly) {
  HoldTool tool({path, "4", "60000", "lock", "128", "128"});
  ASSERT_EQ(tool.firstLine(), "held");
  const auto reader = layer.open(path, 0x40);
  ASSERT_EQ(reader.result, DosResult::Ok);
  std::array<std::uint8_t, 128> buffer{};
  EXPECT_EQ(layer.readAt(reader.handle, 128, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.readAt(reader.handle, 0, buffer).result, DosResult::Ok);
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
}

TEST_F(TorvHoldTest, RefusedLockSaysDenied) {
  const auto mine = layer.open(path, 0x42);
  ASSERT_EQ(layer.lockRegion(mine.handle, data::LockCode::Lock, 0, 128), DosResult::Ok);
  HoldTool tool({path, "3", "0", "lock", "100", "10"});
  EXPECT_EQ(tool.firstLine(), "denied");
  EXPECT_EQ(tool.exitCode(), 5);
  EXPECT_EQ(layer.close(mine.handle), data::DosResult::Ok);
}

// MODE is a share selector when it is a bare digit and an open-mode byte when it is written
// with 0x; each row holds the file with one and tries an open of this process that only the
// right reading of it grants or refuses.
TEST_F(TorvHoldTest, ModeIsASelectorOrAnOpenModeByte) {
  struct Row {
    const char* mode;
    std::uint8_t probe;
    DosResult expected;
  };
  const Row rows[] = {
      {"5", 0x40, DosResult::AccessDenied},     // 0x12, read and write deny all
      {"4", 0x20, DosResult::AccessDenied},     // 0x41 writes, so a deny-write open is refused
      {"0x40", 0x41, DosResult::Ok},            // reads only and denies nothing
      {"0x42", 0x41, DosResult::Ok},            // denies nothing
      {"0x42", 0x20, DosResult::AccessDenied},  // but writes
      {"0x30", 0x40, DosResult::AccessDenied},  // read, deny read
      {"0x30", 0x41, DosResult::Ok},            // which lets a writer in
      {"0X12", 0x40, DosResult::AccessDenied},  // a capital X as well
  };
  for (const Row& row : rows) {
    HoldTool tool({path, row.mode, "60000"});
    ASSERT_EQ(tool.firstLine(), "held") << row.mode;
    const auto probe = layer.open(path, row.probe);
    EXPECT_EQ(probe.result, row.expected) << row.mode << " against " << int{row.probe};
    if (probe.result == DosResult::Ok) {
      EXPECT_EQ(layer.close(probe.handle), data::DosResult::Ok);
    }
  }
}

// A byte goes to the file layer as it is, so one that DOS refuses (access 5, sharing 7) gives
// that refusal, not a selector's open.
TEST_F(TorvHoldTest, OpenModeByteThatDosRefusesIsErrorTwelve) {
  for (const char* mode : {"0x05", "0x70"}) {
    HoldTool tool({path, mode, "0"});
    EXPECT_EQ(tool.firstLine(), "error 12") << mode;
    EXPECT_EQ(tool.exitCode(), 12) << mode;
  }
}

TEST_F(TorvHoldTest, MissingFileIsAnErrorWithItsNumber) {
  HoldTool tool({dir / "NOPE.DAT", "0", "0"});
  EXPECT_EQ(tool.firstLine(), "error 2");
  EXPECT_EQ(tool.exitCode(), 2);
}

TEST_F(TorvHoldTest, BadArgumentsAreAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {path, "6", "100"},
      {path, "12", "100"},
      {path, "x", "100"},
      {path, "0x", "100"},
      {path, "0x100", "100"},
      {path, "0xg2", "100"},
      {path, "x42", "100"},
      {path, "1", "-1"},
      {path, "1", "100", "lock", "0"},
      {path, "1", "100", "lokc", "0", "128"},
  };
  for (const auto& args : cases) {
    HoldTool tool(args);
    EXPECT_EQ(tool.exitCode(), 64) << testing::PrintToString(args);
  }
}

}  // namespace
