// A whole run on a scripted terminal: exit codes, what goes to the plain output, and the
// state the screen and terminal are left in for each way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen_clock.h"
#include "console/scripted_terminal.h"
#include "data/posix_file_layer.h"
#include "shell/fatal_error.h"
#include "shell/program.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Virtual time: sleeping moves it on at once.
class FakeClock final : public data::Clock {
 public:
  data::LocalTime now() override {
    data::LocalTime t;
    t.year = 2026;
    t.month = 5;
    t.day = 1;
    t.weekday = 5;
    const std::uint64_t cs = ms_ / 10 + 8 * 360000ULL;  // from 08:00:00.00
    t.hour = static_cast<int>(cs / 360000);
    t.minute = static_cast<int>(cs / 6000 % 60);
    t.second = static_cast<int>(cs / 100 % 60);
    t.hundredths = static_cast<int>(cs % 100);
    return t;
  }
  void sleepMs(unsigned ms) override { ms_ += ms; }
  std::uint64_t elapsedMs() const { return ms_; }

 private:
  std::uint64_t ms_ = 0;
};

// The real file layer, except that every open of the conference file is
// refused as a node holding it would refuse it.
class ConferenceFileHeld final : public data::FileLayer {
 public:
  data::OpenOutcome open(const std::string& path, std::uint8_t mode) override {
    if (fs::path(path).filename() == "QMMCONF.DAT") {
      ++deniedOpens;
      return {data::DosResult::AccessDenied, data::kNoHandle};
    }
    return real.open(path, mode);
  }
  data::OpenOutcome create(const std::string& path) override { return real.create(path); }
  data::TransferOutcome readAt(data::FileHandle h, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    return real.readAt(h, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    return real.writeAt(h, offset, bytes);
  }
  data::SizeOutcome size(data::FileHandle h) override { return real.size(h); }
  data::DosResult close(data::FileHandle h) override { return real.close(h); }
  data::DosResult lockRegion(data::FileHandle h, std::uint8_t code, std::uint32_t offset,
                             std::uint32_t length) override {
    return real.lockRegion(h, code, offset, length);
  }

  data::PosixFileLayer real;
  int deniedOpens = 0;
};

// Runs each test in a fresh directory of its own, as the board's home.
class RunSession : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("torv-shell-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  void writeFile(const std::string& name, std::size_t bytes) {
    std::ofstream(name, std::ios::binary) << std::string(bytes, '\x01');
  }
  static std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
      text += static_cast<char>(c);
    return text;
  }
  int run(data::FileLayer& layer, Mode mode, bool drawing, const std::string& tail = "") {
    Session session(terminal, clock, layer, timeSource, tail);
    const int code = runSession(session, mode, RunOutput{drawing, out_, err_});
    count = session.files.conferenceCount;
    return code;
  }

  console::ScriptedTerminal terminal;
  console::FakeTimeSource timeSource{{8, 0, 0, 0}, [this] { return terminal.nowMs(); }};
  FakeClock clock;
  data::PosixFileLayer files;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  int count = -1;

 private:
  fs::path previous_;
  fs::path dir_;
};

TEST_F(RunSession, MissingConferenceFileIsFatal8WithBellAndLineEnd) {
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(contents(out_), "\a\n");
  EXPECT_EQ(contents(err_), "");
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 22), "QMMCONF.DAT not found!");
  EXPECT_TRUE(terminal.isShutDown());
  EXPECT_EQ(terminal.shutdownCursor().column, 1);
  EXPECT_EQ(terminal.shutdownCursor().row, 9);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));  // nothing was created
}

TEST_F(RunSession, WithoutAScreenTheFatalMessageGoesToStandardError) {
  EXPECT_EQ(run(files, Mode::CommandLine, false, " /a:1"), 1);
  EXPECT_EQ(contents(out_), "");
  EXPECT_EQ(contents(err_), "QMMCONF.DAT not found!\n");
}

TEST_F(RunSession, OnlyAnOrdinaryFileCountsAsTheConferenceFile) {
  fs::create_directory("QMMCONF.DAT");
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 22), "QMMCONF.DAT not found!");
}

TEST_F(RunSession, CountsTheRecordsAndEndsWithTheClosingScreen) {
  writeFile("QMMCONF.DAT", 300);
  writeFile("QMNODE.DAT", 256);
  terminal.key('q');
  EXPECT_EQ(run(files, Mode::Interactive, true), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(contents(out_), "");
  EXPECT_EQ(terminal.lastFrame().rowText(1), std::string(80, '\xB2'));
  EXPECT_EQ(terminal.shutdownCursor().column, 1);
  EXPECT_EQ(terminal.shutdownCursor().row, 13);
  EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 300U);
}

TEST_F(RunSession, ALowerCaseConferenceFileIsFound) {
  writeFile("qmmconf.dat", 256);
  EXPECT_EQ(run(files, Mode::CommandLine, true, " /a:1"), 0);
  EXPECT_EQ(count, 2);
  // The file was used under its own name; no upper-case twin was made.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"qmmconf.dat"});
}

TEST_F(RunSession, EmptyConferenceFileCountsZero) {
  writeFile("QMMCONF.DAT", 0);
  writeFile("QMNODE.DAT", 256);
  terminal.key(27);
  EXPECT_EQ(run(files, Mode::Interactive, true), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 0U);
}

TEST_F(RunSession, TheEditorNeedsTheNodeFileButTheCommandLineDoesNot) {
  writeFile("QMMCONF.DAT", 128);
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 21), "QMNODE.DAT not found!");
  EXPECT_EQ(run(files, Mode::CommandLine, true, " /a:1"), 0);
}

TEST_F(RunSession, ConferenceFileHeldPastTenSecondsIsRuntimeError103) {
  writeFile("QMMCONF.DAT", 128);
  ConferenceFileHeld held;
  EXPECT_EQ(run(held, Mode::Interactive, true), 103);
  const std::string report = contents(out_);
  EXPECT_EQ(report.rfind("Runtime error 103 at ", 0), 0U) << report;
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  // Retried every 750 ms while fewer than 10 whole seconds had passed.
  EXPECT_GE(clock.elapsedMs(), 10000U);
  EXPECT_LT(clock.elapsedMs(), 11000U);
  EXPECT_GE(held.deniedOpens, 13);
  EXPECT_LE(held.deniedOpens, 15);
  // The screen is left as it was: the banner is still there.
  EXPECT_EQ(terminal.lastFrame().rowText(2).substr(8, 19), "-\xAF TORV.EXE v2.1 \xAE-");
  EXPECT_TRUE(terminal.isShutDown());
}

}  // namespace
}  // namespace shell
