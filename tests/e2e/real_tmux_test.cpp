// torv inside a real tmux, a terminal this project did not write: the record
// screen as tmux's pane holds it, N changing row 9, and Q leaving the closing
// box with exit code 0 and the terminal's modes as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cp437.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

// Runs torv in a pane of a private tmux server and judges it by what tmux reports. A script
// started in the pane notes the terminal modes, runs torv, then notes its exit code and the modes
// again, while the test polls the pane's text, sends keys and finally compares those files.
// Commands pass through several shells, so each layer is wrapped by `quoted()`, which puts the
// text in single quotes and writes an inner quote as `'\''`.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// A command's output and exit code.
struct Ran {
  std::string output;
  // Stays -1 if the command could not be started, and is -1 as well if a signal ended it.
  int code = -1;
};

// Error output is merged in so that a failed assertion can print it. The redirection is appended
// to the text, so it covers only the last command of a list; callers pass one command at a time.
Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return ran;
  }
  char chunk[4096];
  // Reads to the end before `pclose`, so a command with much output is not left blocked on a full
  // pipe.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    ran.output.append(chunk, n);
  }
  const int status = pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

bool tmuxInstalled() {
  return run("command -v tmux").code == 0;
}

// A tmux server of its own on a private socket, killed at the end.
class TmuxServer {
 public:
  // The process id in the socket name keeps test programs running at the same time off each
  // other's servers. The configuration must be on disk before the first command, because tmux
  // reads it when the server starts.
  explicit TmuxServer(const std::filesystem::path& dir)
      : socket_("torv-e2e-" + std::to_string(getpid())), config_(dir / "tmux.conf") {
    // Without the status line, the pane gets all 25 rows of the window.
    std::ofstream(config_) << "set -g status off\n"
                              "set -g default-terminal tmux-256color\n"
                              "set -g escape-time 0\n";
  }
  // Also ends the pane's script, which would otherwise sleep on for up to ten minutes.
  ~TmuxServer() { run(command("kill-server")); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Only the socket and the configuration path are quoted here; `arguments` goes to the shell as
  // it is, so callers quote their own parts.
  std::string command(const std::string& arguments) const {
    return "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -L " + quoted(socket_) +
           " -f " + quoted(config_.string()) + " " + arguments;
  }
  Ran operator()(const std::string& arguments) const { return run(command(arguments)); }

  // The pane's rows, 1-based, each right-trimmed by tmux.
  std::vector<std::string> rows() const {
    // The empty entry at index 0 makes index and row number agree; a pane of 25 rows gives 26
    // entries.
    std::vector<std::string> out(1);
    std::istringstream text((*this)("capture-pane -p -t torv").output);
    for (std::string line; std::getline(text, line);) {
      out.push_back(line);
    }
    return out;
  }

  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition) const {
    const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition(rows())) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline catches a change that came during the final pause.
    return condition(rows());
  }

 private:
  std::string socket_;
  std::filesystem::path config_;
};

std::string trimmed(std::string text) {
  // For a text of blanks only, the search gives `npos`, and adding 1 wraps to 0, so everything is
  // erased. A final newline is not a blank and stays, which is why the expected tmux answers end
  // in one.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string rowUtf8(const ExpectedRow& row) {
  return trimmed(utf8FromCp437(row.text()));
}

// Rows 6..24 of the record screen, and row 25 before the clock.
bool recordScreenIn(const std::vector<std::string>& rows, const data::ConferenceRecord& record) {
  // A short capture, such as tmux's error text, counts as not yet shown and keeps the row accesses
  // in range.
  if (rows.size() < 26) {
    return false;
  }
  for (int row = 6; row <= 24; ++row) {
    if (rows[static_cast<std::size_t>(row)] != rowUtf8(recordScreenRow(row, record, 1, 12, ""))) {
      return false;
    }
  }
  // The clock changes every second, so row 25 is compared only up to the column before it, as a
  // prefix with its trailing blanks removed.
  const std::string menu =
      utf8FromCp437(recordScreenRow(25, record, 1, 12, "").text().substr(0, kClockColumn - 1));
  return rows[25].starts_with(trimmed(menu));
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    out += rows[i] + "\n";
  }
  return out;
}

TEST(RealTmux, RecordScreenToggleAndClosingBox) {
  if (!tmuxInstalled()) {
    GTEST_SKIP() << "tmux is not installed (tools/install_packages.sh installs it)";
  }
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::filesystem::path status = dir.path() / "status";
  const std::filesystem::path before = dir.path() / "modes-before";
  const std::filesystem::path after = dir.path() / "modes-after";
  // Declared after `dir`, so the server is killed before its directory is removed.
  TmuxServer tmux(dir.path());
  // The shell stays after torv so the pane keeps the closing box. The modes after it are
  // written aside and renamed into place, so the test never reads the file half written.
  const std::filesystem::path partial = dir.path() / "modes-after.part";
  // The exit code must be saved straight after torv, before another command replaces `$?`. The
  // rename comes last, so once `after` exists the other two files are complete.
  const std::string script =
      "stty -g >" + quoted(before.string()) + "; TORV_DRIVE_C=" + quoted(board.driveRoot.string()) +
      " " + quoted(torvProgram()) + "; echo $? >" + quoted(status.string()) + "; stty -g >" +
      quoted(partial.string()) + "; mv " + quoted(partial.string()) + " " + quoted(after.string()) +
      "; exec sleep 600";
  // The script is quoted once for `sh -c`, that command again for the shell tmux starts, and
  // `run()` uses up the outermost layer.
  const Ran started = tmux("new-session -d -s torv -x 80 -y 25 -c " + quoted(board.home.string()) +
                           " " + quoted("sh -c " + quoted(script)));
  ASSERT_EQ(started.code, 0) << started.output;
  EXPECT_EQ(trimmed(tmux("display -p -t torv '#{pane_width} #{pane_height}'").output), "80 25\n");

  data::ConferenceRecord first = fixtures::demoConference(1);
  ASSERT_TRUE(tmux.waitFor([&](const auto& rows) { return recordScreenIn(rows, first); }))
      << joined(tmux.rows());

  ASSERT_EQ(tmux("send-keys -t torv N").code, 0);
  // The expected record is changed in step with the key, so the same row check now waits for the
  // new value.
  first.netMail = 1;
  ASSERT_TRUE(tmux.waitFor([&](const auto& rows) { return recordScreenIn(rows, first); }))
      << joined(tmux.rows());
  // The change must have reached the conference file too, not just the screen.
  EXPECT_EQ(readFile(board.conferenceFile)[2], 1);

  ASSERT_EQ(tmux("send-keys -t torv Q").code, 0);
  ASSERT_TRUE(tmux.waitFor([&](const auto&) { return std::filesystem::exists(after); }))
      << "torv did not end\n"
      << joined(tmux.rows());
  EXPECT_EQ(readFile(status), "0\n");
  EXPECT_EQ(readFile(after), readFile(before)) << "the terminal's modes were not restored";
  const std::vector<std::string> rows = tmux.rows();
  ASSERT_GE(rows.size(), 26u) << joined(rows);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)], rowUtf8(closingRow(row))) << "row " << row;
  }
  // tmux counts the cursor from 0, so this is column 1 of row 13.
  EXPECT_EQ(trimmed(tmux("display -p -t torv '#{cursor_x} #{cursor_y}'").output), "0 12\n");
}

}  // namespace
}  // namespace e2e
