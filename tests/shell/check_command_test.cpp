// torv --check in the shell: the documented line of every finding and information, the
// report's order with its summary, the exit codes 0, 2 and 1, and the command on real boards:
// the demo board whole, a board without QMMCONF.DAT or with it held, and further words refused
// before anything is opened.
#include "shell/check_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "faulty_file_layer.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::Flag;

// The first word decides, compared byte for byte: `--CHECK`, `-check` and `--check=1` do not
// count, and `--check` in second place behind `/a:3` does not either. Words behind a leading
// `--check` leave the answer true, so that runCheckCommand gets to refuse them.
TEST(CheckCommandWord, IsOnlyTheFirstWordSpelledExactly) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--check"}, true}, {{"--check", "/a:3"}, true},  // then refused, see below
      {{}, false},         {{"/a:3", "--check"}, false}, {{"--CHECK"}, false},
      {{"-check"}, false}, {{"/check"}, false},          {{"--check=1"}, false},
  };
  for (const auto& [arguments, check] : cases) {
    // The arguments are printed on a failure, since the loop gives every row the same source line.
    EXPECT_EQ(isCheckCommand(arguments), check) << testing::PrintToString(arguments);
  }
}

// The forms that scripts read: the manual page lists each of them.
TEST(CheckReportText, EveryFindingHasItsLine) {
  const std::pair<data::Finding, const char*> cases[] = {
      {data::LeftoverBytes{12, 44}, "QMMCONF.DAT: 44 bytes left over after 12 whole records"},
      {data::LeftoverBytes{1, 1}, "QMMCONF.DAT: 1 byte left over after 1 whole record"},
      {data::TooManyConferences{300}, "QMMCONF.DAT: 300 conferences (more than 256)"},
      {data::LongDescription{12, 57}, "conference 12: description length 57 (more than 40)"},
      {data::FlagValue{3, Flag::NetMail, 2}, "conference 3: Net-Mail flag 2 (not 0 or 1)"},
      {data::FlagValue{3, Flag::AccessEqual, 7}, "conference 3: Access-Equal flag 7 (not 0 or 1)"},
      {data::FlagValue{3, Flag::AllPublic, 9}, "conference 3: All-Public flag 9 (not 0 or 1)"},
      {data::FlagValue{3, Flag::UserDeletion, 128},
       "conference 3: User-Deletion flag 128 (not 0 or 1)"},
      {data::FlagValue{3, Flag::PackBackup, 254},
       "conference 3: Pack-Backup flag 254 (not 0 or 1)"},
      {data::UnreadableRecord{5, DosResult::AccessDenied},
       "conference 5: record could not be read (DOS error 5)"},
      {data::MissingMessageFile{12, "QMMSG12.IDX"}, "conference 12: QMMSG12.IDX missing"},
      {data::MessageFileWithoutConference{"qmmsg13.dat", 13}, "qmmsg13.dat: no conference 13"},
      {data::NamesInTwoCases{{"QMMSG03.DAT", "qmmsg03.dat"}},
       "QMMSG03.DAT, qmmsg03.dat: names that differ only in letter case (torv uses QMMSG03.DAT)"},
      {data::NodeFileMissing{}, "QMNODE.DAT missing: message bases not checked"},
      {data::NodeFileUnreadable{}, "QMNODE.DAT could not be read: message bases not checked"},
      {data::MessageDirectoryMissing{"/srv/bbs/MSGS (C:\\BBS\\MSGS)"},
       "message directory not found: /srv/bbs/MSGS (C:\\BBS\\MSGS); message bases not checked"},
      {data::MessageDirectoryUnreadable{"/srv/bbs/MSGS (C:\\BBS\\MSGS)", DosResult::AccessDenied},
       "message directory could not be listed (DOS error 5): /srv/bbs/MSGS (C:\\BBS\\MSGS); "
       "message bases not checked"},
      {data::WorkingCopyUnreadable{DosResult::AccessDenied},
       "working copy QMMCONF.$$$: could not be read (DOS error 5)"},
      {data::WorkingCopyOther{1280, 1536, 0},
       "working copy QMMCONF.$$$: other (1280 bytes, QMMCONF.DAT 1536 bytes)"},
      {data::WorkingCopyOther{1536, 1536, 3},
       "working copy QMMCONF.$$$: other (the size of QMMCONF.DAT, 3 records differ)"},
      {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::NothingLeft, "",
                            data::DosResult::Ok, ""},
       "journal QMMCONF.JNL present: nothing is left to do; torv --recover removes it"},
      {data::JournalPresent{"qmmconf.jnl", data::JournalOutlook::PutBack,
                            "the insert before conference 4 of 12", data::DosResult::Ok, ""},
       "journal qmmconf.jnl present: the insert before conference 4 of 12 was cut short before "
       "QMMCONF.DAT was rebuilt; torv --recover puts QMMCONF.$$$ back"},
      {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::Finish,
                            "the delete of conference 2 of 5", data::DosResult::Ok, ""},
       "journal QMMCONF.JNL present: the delete of conference 2 of 5 was cut short after "
       "QMMCONF.DAT was rebuilt; torv --recover finishes its renames"},
      {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::InUse, "", data::DosResult::Ok,
                            ""},
       "journal QMMCONF.JNL present: a torv is changing the conferences now"},
      {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::Unreadable, "",
                            data::DosResult::AccessDenied, ""},
       "journal QMMCONF.JNL present: it cannot be read (DOS error 5)"},
      {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::Untrusted, "", data::DosResult::Ok,
                            "QMMCONF.JNL is a symbolic link, not a journal "
                            "torv writes"},
       "journal QMMCONF.JNL present: torv does not trust it: QMMCONF.JNL is a symbolic link, not "
       "a journal torv writes; torv --recover does nothing on it, look at it and remove it"},
      {data::BlockingFile{"QMMCONF.DAT", data::FileType::SymbolicLink},
       "QMMCONF.DAT is a symbolic link: torv writes no conference through it"},
      {data::BlockingFile{"qmmconf.$$$", data::FileType::Directory},
       "qmmconf.$$$ is a directory: insert and delete refuse to run until it is removed"},
      {data::BlockingFile{"QMMCONF.LCK", data::FileType::Fifo},
       "QMMCONF.LCK is a named pipe: add, insert, delete and --import refuse to run until it is "
       "removed"},
      {data::ReadOnlyConferenceFile{"qmmconf.dat"},
       "qmmconf.dat is read-only: torv changes no conference in it"},
      {data::BlockingFile{"torv-backups", data::FileType::Regular},
       "torv-backups is a regular file: insert and delete refuse to keep their backups there "
       "until it is removed"},
  };
  for (const auto& [finding, line] : cases) {
    EXPECT_EQ(findingText(finding), line);
  }
}

TEST(CheckReportText, EveryInformationHasItsLineAndPrefix) {
  const std::pair<data::Information, const char*> cases[] = {
      {data::OtherToolsFlag{7, Flag::NetMail},
       "info: conference 7: Net-Mail flag 255 (on, as other tools write it)"},
      {data::MessageDirectoryFound{"/srv/bbs/MSGS (C:\\BBS\\MSGS)"},
       "info: message directory /srv/bbs/MSGS (C:\\BBS\\MSGS)"},
      {data::NoMessageFilesYet{13}, "info: conference 13: no message files yet"},
      {data::WorkingCopy{data::WorkingCopyState::Absent}, "info: working copy QMMCONF.$$$: absent"},
      {data::WorkingCopy{data::WorkingCopyState::Equal},
       "info: working copy QMMCONF.$$$: equal to QMMCONF.DAT"},
      {data::WorkingCopy{data::WorkingCopyState::OneRecordShorter},
       "info: working copy QMMCONF.$$$: one record shorter than QMMCONF.DAT (as after an insert)"},
      {data::WorkingCopy{data::WorkingCopyState::OneRecordLonger},
       "info: working copy QMMCONF.$$$: one record longer than QMMCONF.DAT (as after a delete)"},
      {data::BackupFound{"torv-backups/QMMCONF-20260501-080000.DAT", 1536, DosResult::Ok},
       "info: backup torv-backups/QMMCONF-20260501-080000.DAT: 12 conferences"},
      {data::BackupFound{"torv-backups/QMMCONF-20260501-080000-2.DAT", 129, DosResult::Ok},
       "info: backup torv-backups/QMMCONF-20260501-080000-2.DAT: 1 conference and 1 byte"},
      {data::BackupFound{"torv-backups/QMMCONF-20260501-080000.DAT", 0, DosResult::AccessDenied},
       "info: backup torv-backups/QMMCONF-20260501-080000.DAT: could not be read (DOS error 5)"},
      {data::BackupsUnreadable{"torv-backups", DosResult::AccessDenied},
       "info: backups torv-backups: could not be listed (DOS error 5)"},
  };
  for (const auto& [information, line] : cases) {
    EXPECT_EQ(informationText(information), line);
  }
}

TEST(CheckReport, InformationThenFindingsThenTheSummaryWithItsExitCode) {
  data::BoardSurvey survey;
  survey.conferences = 12;
  survey.report.information = {data::WorkingCopy{data::WorkingCopyState::Absent}};
  EXPECT_EQ(reportLines(survey), (std::vector<std::string>{
                                     "info: working copy QMMCONF.$$$: absent",
                                     "summary: 12 conferences, no findings",
                                 }));
  EXPECT_EQ(checkExitCode(survey), 0);

  survey.conferences = 1;
  survey.report.findings = {data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::NothingLeft,
                                                 "", data::DosResult::Ok, ""}};
  EXPECT_EQ(reportLines(survey), (std::vector<std::string>{
                                     "info: working copy QMMCONF.$$$: absent",
                                     "journal QMMCONF.JNL present: nothing is left to do; torv "
                                     "--recover removes it",
                                     "summary: 1 conference, 1 finding",
                                 }));
  EXPECT_EQ(checkExitCode(survey), 2);

  survey.report.findings.emplace_back(data::NodeFileMissing{});
  EXPECT_EQ(reportLines(survey).back(), "summary: 1 conference, 2 findings");
  EXPECT_EQ(checkExitCode(survey), 2);

  for (const auto outcome : {data::BoardSurvey::Outcome::ConferenceFileMissing,
                             data::BoardSurvey::Outcome::ConferenceFileUnreadable}) {
    survey.outcome = outcome;
    EXPECT_EQ(reportLines(survey), std::vector<std::string>{});
    EXPECT_EQ(checkExitCode(survey), 1);
  }
}

using test_support::CapturedStream;

// Runs the command on a real board in a scratch directory, with its files reached through a layer
// that can be told to fail and that records its calls. A test calls layOut() before run().
class CheckCommandTest : public testing::Test {
 protected:
  // The command is given no path to the board, so the board's home is made the working directory.
  // That can happen only once the board exists, which is why `home` is an optional filled in here.
  void layOut(const fixtures::DemoBoardOptions& options = {}) {
    board = fixtures::makeDemoBoard(dir.path(), options);
    home.emplace(board.home.string());
  }
  // Returns the exit code; what the command wrote is read from `out` and `err` afterwards.
  int run(const std::vector<std::string>& arguments = {"--check"}) {
    return runCheckCommand(arguments, layer, clock, environment, out.get(), err.get());
  }

  // The order of the members matters: `layer` takes `posix` and `clock`, which must be built
  // before it, and `home` goes away before the scratch directory it lies in, as members are
  // destroyed in reverse.
  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  std::optional<test_support::WorkingDir> home;
  data::PosixFileLayer posix;
  test_support::FakeClock clock;
  data_test::FaultyFileLayer layer{posix, &clock};
  // The board is looked up when the command asks, not when the fixture is built, so the drive root
  // set by layOut() is the one returned. Any other name is unset, which keeps the environment of
  // the machine running the tests out of the result.
  data::EnvironmentLookup environment = [this](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional(board.driveRoot.string()) : std::nullopt;
  };
  CapturedStream out;
  CapturedStream err;
};

// Conference 7's flag of 255 is neither 0 nor 1 and still no finding, so the exit code stays 0.
TEST_F(CheckCommandTest, DemoBoardIsWhole) {
  layOut();
  EXPECT_EQ(run(), 0);
  // The host path changes with the scratch directory and is put together here; the DOS path in
  // brackets is fixed.
  EXPECT_EQ(out.text(),
            "info: conference 7: Net-Mail flag 255 (on, as other tools write it)\n"
            "info: message directory " +
                (board.home / "MSGS").string() +
                " (C:\\QUILLMAR\\MSGS)\n"
                "info: working copy QMMCONF.$$$: absent\n"
                "summary: 12 conferences, no findings\n");
  EXPECT_EQ(err.text(), "");
}

TEST_F(CheckCommandTest, MissingMessageFileMakesItTwo) {
  fixtures::DemoBoardOptions options;
  options.missingMessageFiles = {{12, ".IDX"}};
  layOut(options);
  EXPECT_EQ(run(), 2);
  const std::string text = out.text();
  // The newline in front shows that the finding starts its line, without the `info: ` prefix, and
  // the summary right behind it that no other finding follows.
  EXPECT_NE(text.find("\nconference 12: QMMSG12.IDX missing\nsummary: 12 conferences, 1 finding\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(err.text(), "");
}

// The message goes to standard error alone, so a script reading the report from standard output
// gets nothing rather than a partial report.
TEST_F(CheckCommandTest, WithoutTheConferenceFileSaysSoOnStandardErrorAndIsOne) {
  fixtures::DemoBoardOptions options;
  options.conferenceFile = false;
  layOut(options);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "QMMCONF.DAT not found!\n");
}

TEST_F(CheckCommandTest, ConferenceFileThatStaysRefusedIsOne) {
  layOut();
  // A hundred refusals in a row, so that an open that is tried again meets another refusal instead
  // of getting through.
  layer.failNext(data_test::FaultyFileLayer::Op::Open, DosResult::AccessDenied, 100);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "torv: QMMCONF.DAT could not be read (DOS error 5); nothing was checked\n");
}

TEST_F(CheckCommandTest, FurtherWordsAreRefusedBeforeAnythingIsOpened) {
  layOut();
  // Without the first word, these arguments would be an edit of conference 3; the mixture is
  // neither checked nor carried out.
  EXPECT_EQ(run({"--check", "/a:3", "/n"}), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "torv: --check takes no other words; see torv --help\n");
  // layOut() builds the board without going through `layer`, so any call recorded here would be
  // the command's own.
  EXPECT_TRUE(layer.calls.empty());
}

// QMNODE.DAT is written by the board's users through the node software: the message directory
// it names reaches the report as it is, but not its control bytes.
TEST_F(CheckCommandTest, ControlBytesOfTheMessageDirectoryAreShownEscaped) {
  fixtures::DemoBoardOptions options;
  // The board generator makes the directory, its name in upper case as a DOS board has it.
  options.messageDir = "C:\\QUILLMAR\\MSGS\x1B]0;owned\x07\x1B[2J\\";
  layOut(options);
  run();
  const std::string text = out.text();
  EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  EXPECT_NE(
      text.find("info: message directory " + board.home.string() +
                "/MSGS\\x1B]0;OWNED\\x07\\x1B[2J (C:\\QUILLMAR\\MSGS\\x1B]0;owned\\x07\\x1B[2J)\n"),
      std::string::npos)
      << text;
}

// A report that did not get through is no report: 1 whatever the board holds, as for a board
// that could not be checked.
TEST_F(CheckCommandTest, AReportThatCannotBeWrittenIsOne) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "with a finding");
    fixtures::DemoBoardOptions options;
    if (!whole) {
      options.missingMessageFiles = {{3, ".PTR"}};
    }
    home.reset();
    fs::remove_all(dir.path() / "QUILLMAR");
    layOut(options);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    CapturedStream caseErr;
    EXPECT_EQ(runCheckCommand({"--check"}, layer, clock, environment, full, caseErr.get()),
              kCheckNotChecked);
    std::fclose(full);
    EXPECT_EQ(caseErr.text(), "torv: standard output cannot be written: No space left on device\n");
  }
}

}  // namespace
}  // namespace shell
