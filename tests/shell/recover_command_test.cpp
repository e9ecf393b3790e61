// torv --recover on a demo board whose insert was cut in the rebuild: it refuses, changing
// nothing, while a caller is on, while another torv holds the structure, and when the working
// copy is not the one the journal names; once nothing stands in the way it puts the board back.
#include "shell/recover_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/file_checksum.h"
#include "data/platform/posix_file_layer.h"
#include "data/safety/change_journal.h"
#include "data/safety/structure_hold.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

using test_support::readText;
using test_support::writeText;

namespace fs = std::filesystem;
using test_support::CapturedStream;

class RecoverCommand : public testing::Test {
 protected:
  void SetUp() override {
    board = fixtures::makeDemoBoard(dir.path());
    home.emplace(board.home.string());
    before = readText(board.conferenceFile);
    // An insert before conference 2 of 12, cut after the rebuild's first record.
    writeText(board.home / "QMMCONF.$$$", before);
    const data::ChecksumOutcome sum = data::checksumFile(layer, "QMMCONF.$$$");
    ASSERT_EQ(sum.result, data::DosResult::Ok);
    data::JournalStart start;
    start.operation = data::JournalOperation::Insert;
    start.number = 2;
    start.countBefore = 12;
    start.copySize = sum.size;
    start.copyChecksum = sum.crc;
    start.messageDirectory = board.messageDir.string();
    ASSERT_EQ(data::startJournal(layer, start), data::DosResult::Ok);
    writeText(board.conferenceFile, before.substr(0, 128));
  }

  int recover() {
    out.clear();
    err.clear();
    return runRecoverCommand({kRecoverWord}, layer, clock, environment, out.get(), err.get());
  }

  // What a refusal must leave as it was.
  std::vector<std::string> boardFiles() const {
    return {readText(board.conferenceFile), readText(board.home / "QMMCONF.$$$"),
            readText(board.home / "QMMCONF.JNL")};
  }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  std::optional<test_support::WorkingDir> home;
  std::string before;
  data::PosixFileLayer layer;
  test_support::FakeClock clock;
  data::EnvironmentLookup environment = [this](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional(board.driveRoot.string()) : std::nullopt;
  };
  CapturedStream out;
  CapturedStream err;
};

TEST_F(RecoverCommand, RefusesWithNothingChangedUntilNothingStandsInTheWay) {
  const std::string copy = readText(board.home / "QMMCONF.$$$");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    const char* says;
  };
  std::optional<data::StructureHold> otherTorv;
  const Case cases[] = {
      {"a caller on", [&] { writeText(board.whosOnFile, fixtures::whosOnFileBytes(4, {3})); },
       [&] { writeText(board.whosOnFile, fixtures::whosOnFileBytes(4, {})); }, "a caller is on"},
      {"another torv at work", [&] { otherTorv.emplace(data::StructureHold::take(layer)); },
       [&] { otherTorv.reset(); }, "another torv is changing the conferences"},
      {"a working copy that is not the journal's",
       [&] { writeText(board.home / "QMMCONF.$$$", copy.substr(0, copy.size() - 128)); },
       [&] { writeText(board.home / "QMMCONF.$$$", copy); }, "QMMCONF.$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const std::vector<std::string> files = boardFiles();
    EXPECT_EQ(recover(), kRecoverRefused) << err.text();
    EXPECT_NE(err.text().find(c.says), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("nothing was done"), std::string::npos) << err.text();
    EXPECT_EQ(boardFiles(), files);
    c.undo();
  }

  EXPECT_EQ(recover(), kRecoverWhole) << err.text();
  EXPECT_NE(out.text().find("the board is as before"), std::string::npos) << out.text();
  EXPECT_EQ(readText(board.conferenceFile), before);
  EXPECT_FALSE(fs::exists(board.home / "QMMCONF.JNL"));
  // Run again, it finds nothing left to do.
  EXPECT_EQ(recover(), kRecoverWhole) << err.text();
  EXPECT_EQ(out.text(), "nothing to recover: no change was interrupted\n");
}

// The board is put back all the same; the exit code says that its report was lost.
TEST_F(RecoverCommand, ARecoveryWhoseReportCannotBeWrittenIsOne) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(runRecoverCommand({kRecoverWord}, layer, clock, environment, full, err.get()),
            kRecoverFailed);
  std::fclose(full);
  EXPECT_EQ(err.text(), "torv: standard output cannot be written: No space left on device\n");
  EXPECT_EQ(readText(board.conferenceFile), before);
}

TEST_F(RecoverCommand, APathFromTheNodeFileIsShownEscaped) {
  writeText(board.nodeFile,
            fixtures::nodeFileBytes("C:\\QUILLMAR\\NODES\x1B[2J\\", "C:\\QUILLMAR\\MSGS\\"));
  const std::vector<std::string> files = boardFiles();
  EXPECT_EQ(recover(), kRecoverFailed);
  EXPECT_EQ(err.text(),
            "QMWHOSON.DAT not found!\ntorv: QMWHOSON.DAT was looked for at " + board.home.string() +
                "/NODES\\x1B[2J/QMWHOSON.DAT (C:\\QUILLMAR\\NODES\\x1B[2J\\QMWHOSON.DAT)\n"
                "torv: nothing was done\n");
  EXPECT_EQ(boardFiles(), files);
}

// A put-back makes QMMCONF.DAT anew from the working copy, so a board whose conference file is
// gone but whose journal is there is still recovered.
TEST_F(RecoverCommand, AJournalWithoutTheConferenceFileIsStillPutBack) {
  fs::remove(board.conferenceFile);
  EXPECT_EQ(recover(), kRecoverWhole) << err.text();
  EXPECT_NE(out.text().find("the board is as before"), std::string::npos) << out.text();
  EXPECT_EQ(readText(board.conferenceFile), before);
  EXPECT_FALSE(fs::exists(board.home / "QMMCONF.JNL"));
}

// Where there is neither QMMCONF.DAT nor a journal there is no board to call whole: the
// program's message and 1, as for --check, and nothing is made there (not even the lock file
// of the structure); a board without a journal still has nothing to recover.
TEST(RecoverOutsideABoard, SaysTheConferenceFileIsMissingAndMakesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // made empty before the run
    int code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"an empty directory", {}, kRecoverFailed, "", "QMMCONF.DAT not found!\n"},
      {"other files only",
       {"QMNODE.DAT", "QMMCONF.$$$"},
       kRecoverFailed,
       "",
       "QMMCONF.DAT not found!\n"},
      {"a board",
       {"QMMCONF.DAT"},
       kRecoverWhole,
       "nothing to recover: no change was interrupted\n",
       ""},
      {"a board in lower case",
       {"qmmconf.dat"},
       kRecoverWhole,
       "nothing to recover: no change was interrupted\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    test_support::WorkingDir cwd(dir.path());
    for (const std::string& name : c.files) {
      writeText(dir.path() / name, "");
    }
    data::PosixFileLayer layer;
    test_support::FakeClock clock;
    CapturedStream out;
    CapturedStream err;
    EXPECT_EQ(runRecoverCommand({kRecoverWord}, layer, clock, data::processEnvironment, out.get(),
                                err.get()),
              c.code);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::vector<std::string> made = c.files;
    std::sort(made.begin(), made.end());
    EXPECT_EQ(left, made);
  }
}

}  // namespace
}  // namespace shell
