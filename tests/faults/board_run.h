// Whole runs of the program on a demo board: the board laid out in a directory of the test's
// choice (a scratch directory, or a small file system the test has mounted), every file access
// through fault-injecting layers over the real one (faults by call order, and faults aimed at
// one file), a scripted terminal, virtual time, and the plain output kept for the test to
// read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/platform/board_names.h"
#include "data/platform/posix_file_layer.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "shell/program.h"
#include "shell/session.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/forwarding_file_layer.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace faults_test {

namespace fs = std::filesystem;
using Op = data_test::FaultyFileLayer::Op;

// The bytes of a file, as a string so that a failure shows where they differ.
inline std::string fileBytes(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = data_test::readBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

inline void putFile(const fs::path& path, std::string_view bytes) {
  data_test::writeBytes(path.string(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Every regular file under a directory with its bytes, by its path below the directory.
inline std::vector<std::pair<std::string, std::string>> treeOf(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files.emplace_back(fs::relative(entry.path(), dir).string(), fileBytes(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Faults aimed at one file: the reads, writes, size queries or closes made through handles
// that were opened (or created) on a name whose last part is `name` in any letter case, and,
// when openMode is given, with that open mode. Everything else passes to the next layer.
class FileFaults final : public test_support::ForwardingFileLayer {
 public:
  struct Rule {
    std::string name;
    Op op;
    data::DosResult result;
    std::optional<std::uint8_t> openMode = std::nullopt;
    int passFirst = 0;  // matching calls that go through first
    int times = 1;      // then this many fail; -1 for all that follow
  };

  explicit FileFaults(data::FileLayer& next) : ForwardingFileLayer(next) {}
  void add(Rule rule) { rules_.push_back(std::move(rule)); }
  // Calls that a rule failed.
  int failed = 0;

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    return note(ForwardingFileLayer::open(path, openMode), path, openMode);
  }
  data::OpenOutcome create(const std::string& path) override {
    return note(ForwardingFileLayer::create(path), path, 0x02);
  }
  data::OpenOutcome createNew(const std::string& path) override {
    return note(ForwardingFileLayer::createNew(path), path, 0x02);
  }
  data::TransferOutcome readAt(data::FileHandle h, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    if (const auto result = fault(h, Op::Read)) {
      return {*result, 0};
    }
    return ForwardingFileLayer::readAt(h, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    if (const auto result = fault(h, Op::Write)) {
      return {*result, 0};
    }
    return ForwardingFileLayer::writeAt(h, offset, bytes);
  }
  data::SizeOutcome size(data::FileHandle h) override {
    if (const auto result = fault(h, Op::Size)) {
      return {*result, 0};
    }
    return ForwardingFileLayer::size(h);
  }
  data::DosResult close(data::FileHandle h) override {
    const auto result = fault(h, Op::Close);
    const data::DosResult real =
        ForwardingFileLayer::close(h);  // the handle goes whatever the rule says
    handles_.erase(h);
    return result ? *result : real;
  }

 private:
  struct Opened {
    std::string name;
    std::uint8_t mode;
  };

  data::OpenOutcome note(data::OpenOutcome out, const std::string& path, std::uint8_t mode) {
    if (out.result == data::DosResult::Ok) {
      handles_[out.handle] = Opened{fs::path(path).filename().string(), mode};
    }
    return out;
  }
  std::optional<data::DosResult> fault(data::FileHandle h, Op op) {
    const auto it = handles_.find(h);
    if (it == handles_.end()) {
      return std::nullopt;
    }
    for (Rule& rule : rules_) {
      if (rule.op != op || !data::sameNameIgnoringCase(rule.name, it->second.name) ||
          (rule.openMode && *rule.openMode != it->second.mode) || rule.times == 0) {
        continue;
      }
      if (rule.passFirst > 0) {
        --rule.passFirst;
        return std::nullopt;
      }
      if (rule.times > 0) {
        --rule.times;
      }
      ++failed;
      return rule.result;
    }
    return std::nullopt;
  }

  std::vector<Rule> rules_;
  std::map<data::FileHandle, Opened> handles_;
};

class BoardRun {
 public:
  // The board in a scratch directory of its own.
  explicit BoardRun(const fixtures::DemoBoardOptions& options = {})
      : board(fixtures::makeDemoBoard(scratch_.path(), options)) {}
  // The board under root (a directory the test made, such as a mount point).
  BoardRun(const fs::path& root, const fixtures::DemoBoardOptions& options)
      : board(fixtures::makeDemoBoard(root, options)) {}

  BoardRun(const BoardRun&) = delete;
  BoardRun& operator=(const BoardRun&) = delete;
  ~BoardRun() { closeOutput(); }

  // A whole run of the program in the board's home with drive C: at the board's root, on a
  // fresh terminal that has been given `keys`. The exit code, as main would return it.
  int run(shell::Mode mode, std::string_view keys = {}, const std::string& tail = "") {
    closeOutput();
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    terminal = std::make_unique<test_support::ScriptedTerminal>();
    terminal->typed(keys);
    terminal->keepFrames(keepFrames);
    test_support::FakeTimeSource timeSource{{8, 0, 0, 0}, [this] { return terminal->nowMs(); }};
    test_support::WorkingDir cwd(board.home.string());
    const std::string root = board.driveRoot.string();
    shell::Session session(*terminal, clock, faults, timeSource, tail,
                           [root, this](const std::string& name) -> std::optional<std::string> {
                             if (name == "TORV_DRIVE_C") {
                               return root;
                             }
                             const auto value = variables.find(name);
                             return value == variables.end() ? std::nullopt
                                                             : std::optional(value->second);
                           });
    const int code = shell::runSession(session, mode, shell::RunOutput{true, out_, err_});
    count = session.files.conferenceCount;
    return code;
  }
  // More of the environment the program sees (TORV_DRIVE_C is always the board's root).
  std::map<std::string, std::string> variables;

  int interactive(std::string_view keys) { return run(shell::Mode::Interactive, keys); }
  int commandLine(const std::string& tail) { return run(shell::Mode::CommandLine, {}, tail); }

  // What the run wrote to its plain output and error output.
  std::string output() const { return contents(out_); }
  std::string errors() const { return contents(err_); }
  // A row of the last screen, as its 80 characters.
  std::string row(int n) const { return terminal->lastFrame().rowText(n); }
  // The fatal message that a stop leaves on row 8, blanks behind it taken off.
  std::string fatalText() const {
    std::string text = row(8);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  fs::path home() const { return board.home; }
  std::string conferenceBytes() const { return fileBytes(board.conferenceFile); }
  std::string workingCopyBytes() const { return fileBytes(board.home / "QMMCONF.$$$"); }

 private:
  static std::string contents(std::FILE* f) {
    std::string text;
    if (f == nullptr) {
      return text;
    }
    std::fflush(f);
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) {
      text += static_cast<char>(c);
    }
    return text;
  }
  void closeOutput() {
    for (std::FILE** f : {&out_, &err_}) {
      if (*f != nullptr) {
        std::fclose(*f);
        *f = nullptr;
      }
    }
  }

  test_support::ScratchDir scratch_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;

 public:
  fixtures::DemoBoard board;
  data::PosixFileLayer posix;
  data_test::FaultyFileLayer layer{posix};
  // Over `layer`: every access of a run goes through both.
  FileFaults faults{layer};
  // Virtual time from 08:00 on Friday 1 May 2026; sleeping moves it on at once.
  test_support::FakeClock clock{8 * test_support::kHour,
                                {.year = 2026, .month = 5, .day = 1, .weekday = 5}};
  std::unique_ptr<test_support::ScriptedTerminal> terminal =
      std::make_unique<test_support::ScriptedTerminal>();
  // Whether the next run's terminal keeps every frame it is given.
  bool keepFrames = false;
  // The conference count that the last run ended with.
  int count = -1;
};

}  // namespace faults_test
