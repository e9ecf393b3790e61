// The survey of a board laid out in a scratch directory that stands for drive C:: what it finds
// on the demo board and on a damaged one, that it only ever reads (every open read-only and
// denying nothing, no lock, no change to any byte, name or time), how it gets past nodes that
// hold the files as they do, and what it says when a part of the board cannot be read.
#include "data/safety/board_survey.h"
#include "data/platform/file_checks.h"
#include "data/safety/change_journal.h"
#include "data/safety/structure_hold.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "faulty_file_layer.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace {

using test_support::readText;
using test_support::writeText;

namespace fs = std::filesystem;
using data::BoardSurvey;
using data::DosResult;
using data::Finding;
using data::Flag;
using data::Information;
using data_test::FaultyFileLayer;
using data_test::NodeHold;
using data_test::NodeProcess;
using Op = FaultyFileLayer::Op;

// Every name below a root with its bytes (files) and its modification time (directories too,
// whose times change with any name made or removed in them, even for a moment).
struct Seen {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const Seen&) const = default;
};
std::map<std::string, Seen> snapshot(const fs::path& root) {
  std::map<std::string, Seen> tree{{".", {"", fs::last_write_time(root)}}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    Seen seen{"", entry.last_write_time()};
    if (entry.is_regular_file()) {
      seen.bytes = readText(entry.path());
    }
    tree[fs::relative(entry.path(), root).string()] = seen;
  }
  return tree;
}

// The names whose bytes or time differ between two snapshots, or that are in only one.
std::vector<std::string> changedNames(const std::map<std::string, Seen>& before,
                                      const std::map<std::string, Seen>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, seen] : before) {
    const auto now = after.find(name);
    if (now == after.end() || !(now->second == seen)) {
      changed.push_back(name);
    }
  }
  for (const auto& [name, seen] : after) {
    if (before.count(name) == 0) {
      changed.push_back(name);
    }
  }
  return changed;
}

// A board with one of each finding that a survey can make while its parts are all readable,
// and the information lines of its working copy's neighbours.
std::string damagedConferenceBytes() {
  std::string bytes = fixtures::demoConferenceFileBytes(14);
  bytes[2 * 128 + 3] = 57;  // conference 3: description length
  bytes[4 * 128 + 46] = 7;  // conference 5: User-Deletion
  bytes += std::string(44, '\0');
  return bytes;
}

class BoardSurveyTest : public testing::Test {
 protected:
  void layOut(const fixtures::DemoBoardOptions& options = {}) {
    board = fixtures::makeDemoBoard(dir.path(), options);
    home.emplace(board.home.string());
  }

  void layOutDamaged() {
    fixtures::DemoBoardOptions options;
    options.conferences = 14;
    options.conferenceFileBytes = damagedConferenceBytes();
    options.missingMessageFiles = {{2, ".IDX"}};
    layOut(options);
    writeText(board.messageDir / "QMMSG15.DAT", "left behind");
    writeText(board.messageDir / "qmmsg04.lmr", "a second copy");
    writeText(board.home / "qmnode.dat", std::string(256, '\0'));
    writeText(board.home / "QMMCONF.$$$", fixtures::demoConferenceFileBytes(12));
    fs::create_directory(board.home / "torv-backups");
    writeText(board.home / "torv-backups" / "QMMCONF-20260501-080000.DAT",
              fixtures::demoConferenceFileBytes(12));
    writeText(board.home / "QMMCONF.JNL", "");
  }

  BoardSurvey survey() { return data::surveyBoard(layer, clock, environment); }

  std::string messageDirectory() const {
    return board.messageDir.string() + " (C:\\QUILLMAR\\MSGS)";
  }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  std::optional<test_support::WorkingDir> home;
  data::PosixFileLayer posix;
  test_support::FakeClock clock;
  FaultyFileLayer layer{posix, &clock};
  data::EnvironmentLookup environment = [this](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional(board.driveRoot.string()) : std::nullopt;
  };
};

TEST_F(BoardSurveyTest, DemoBoardIsWholeInEitherLetterCase) {
  for (const fixtures::NameCase nameCase : {fixtures::NameCase::Upper, fixtures::NameCase::Lower}) {
    fixtures::DemoBoardOptions options;
    options.homeFileNames = nameCase;
    options.boardNames = nameCase;
    home.reset();
    fs::remove_all(dir.path() / "QUILLMAR");
    fs::remove_all(dir.path() / "quillmar");
    layOut(options);

    const BoardSurvey found = survey();
    EXPECT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
    EXPECT_EQ(found.conferences, 12u);
    EXPECT_EQ(found.report.findings, std::vector<Finding>{});
    // Conference 7 carries a flag of 255, as other tools write "on".
    EXPECT_EQ(found.report.information,
              (std::vector<Information>{data::OtherToolsFlag{7, Flag::NetMail},
                                        data::MessageDirectoryFound{messageDirectory()},
                                        data::WorkingCopy{data::WorkingCopyState::Absent}}));
  }
}

TEST_F(BoardSurveyTest, DamagedBoardGivesEachFindingInTheOrderOfTheChecks) {
  layOutDamaged();
  const BoardSurvey found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(found.conferences, 14u);
  EXPECT_EQ(found.report.findings,
            (std::vector<Finding>{
                data::LeftoverBytes{14, 44},
                data::LongDescription{3, 57},
                data::FlagValue{5, Flag::UserDeletion, 7},
                data::NamesInTwoCases{{"QMNODE.DAT", "qmnode.dat"}},
                data::MissingMessageFile{2, "QMMSG02.IDX"},
                data::MessageFileWithoutConference{"QMMSG15.DAT", 15},
                data::NamesInTwoCases{{"QMMSG04.LMR", "qmmsg04.lmr"}},
                data::WorkingCopyOther{12 * 128, 14 * 128 + 44, 0},
                data::JournalPresent{"QMMCONF.JNL", data::JournalOutlook::NothingLeft, "",
                                     data::DosResult::Ok, ""},
            }));
  EXPECT_EQ(
      found.report.information,
      (std::vector<Information>{
          data::OtherToolsFlag{7, Flag::NetMail},
          data::MessageDirectoryFound{messageDirectory()},
          data::BackupFound{"torv-backups/QMMCONF-20260501-080000.DAT", 12 * 128, DosResult::Ok},
      }));
}

// On the damaged board every part is there to be read; on the bare demo board the parts that
// are missing (working copy, backups, journal) must not be made either.
TEST_F(BoardSurveyTest, OnlyReadsDenyingNothingAndChangesNoByteNameOrTime) {
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged board" : "demo board");
    home.reset();
    fs::remove_all(dir.path() / "QUILLMAR");
    if (damaged) {
      layOutDamaged();
    } else {
      layOut();
    }
    layer.calls.clear();
    const auto before = snapshot(dir.path());
    const BoardSurvey found = survey();
    ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);

    std::vector<std::string> opened;
    for (const FaultyFileLayer::Call& call : layer.calls) {
      switch (call.op) {
        case Op::Open:
          // Read-only and denying nothing; torv's own files also refuse a link.
          EXPECT_EQ(call.code & ~data::kOpenNoLink, 0x40) << call.path;
          opened.push_back(fs::path(call.path).filename().string());
          break;
        case Op::Read:
        case Op::Size:
        case Op::Close:
        case Op::ListDirectory:
        case Op::Identify:
          break;
        default:
          ADD_FAILURE() << "call " << static_cast<int>(call.op) << " on " << call.path;
      }
    }
    // Every file that the report reads was reached, so the calls above are the whole survey's.
    std::vector<std::string> read = {"QMMCONF.DAT", "QMNODE.DAT"};
    if (damaged) {
      read.insert(read.end(), {"QMMCONF.$$$", "QMMCONF-20260501-080000.DAT"});
    }
    for (const std::string& name : read) {
      EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
    }
    EXPECT_EQ(layer.count(Op::Open), layer.count(Op::Close));
    EXPECT_EQ(changedNames(before, snapshot(dir.path())), std::vector<std::string>{});
  }
}

TEST_F(BoardSurveyTest, WithoutTheConferenceFileNothingIsChecked) {
  fixtures::DemoBoardOptions options;
  options.conferenceFile = false;
  layOut(options);
  const auto before = snapshot(dir.path());
  const BoardSurvey found = survey();
  EXPECT_EQ(found.outcome, BoardSurvey::Outcome::ConferenceFileMissing);
  EXPECT_EQ(layer.count(Op::Open), 0);
  EXPECT_EQ(changedNames(before, snapshot(dir.path())), std::vector<std::string>{});
}

TEST_F(BoardSurveyTest, ConferenceFileHeldDenyingAllIsTriedForTenSecondsThenUnreadable) {
  layOut();
  NodeProcess node(NodeHold{board.conferenceFile.string(), 0x12, std::nullopt});
  ASSERT_TRUE(node.held());
  const BoardSurvey found = survey();
  EXPECT_EQ(found.outcome, BoardSurvey::Outcome::ConferenceFileUnreadable);
  EXPECT_EQ(found.result, DosResult::AccessDenied);
  EXPECT_GT(layer.count(Op::Open), 1);
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
}

// Nodes keep their files open for reading and writing and deny nothing; an open of the check's
// that denied anything (writing, say) would be refused by them and wait.
TEST_F(BoardSurveyTest, NodesHoldingEveryFileAsTheyDoNeverMakeItWait) {
  layOut();
  writeText(board.home / "QMMCONF.$$$", fixtures::demoConferenceFileBytes(12));
  std::vector<std::unique_ptr<NodeProcess>> nodes;
  for (const fs::path& file : {board.conferenceFile, board.nodeFile, board.home / "QMMCONF.$$$",
                               board.messageFile(3, ".DAT")}) {
    nodes.push_back(std::make_unique<NodeProcess>(NodeHold{file.string(), 0x42, std::nullopt}));
    ASSERT_TRUE(nodes.back()->held()) << file;
  }
  const BoardSurvey found = survey();
  EXPECT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(found.report.findings, std::vector<Finding>{});
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(BoardSurveyTest, RecordThatANodeKeepsLockedIsReportedAndTheOthersChecked) {
  fixtures::DemoBoardOptions options;
  std::string bytes = fixtures::demoConferenceFileBytes(12);
  bytes[5 * 128 + 3] = 41;
  options.conferenceFileBytes = bytes;
  layOut(options);
  NodeProcess node(NodeHold{board.conferenceFile.string(), 0x42, data_test::Region{4 * 128, 128}});
  ASSERT_TRUE(node.held());
  const BoardSurvey found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(found.report.findings,
            (std::vector<Finding>{data::UnreadableRecord{5, DosResult::AccessDenied},
                                  data::LongDescription{6, 41}}));
}

TEST_F(BoardSurveyTest, WithoutTheNodeFileTheRestIsChecked) {
  fixtures::DemoBoardOptions options;
  options.nodeFile = false;
  options.conferenceFileBytes = damagedConferenceBytes();
  options.conferences = 14;
  layOut(options);
  const BoardSurvey found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(
      found.report.findings,
      (std::vector<Finding>{data::LeftoverBytes{14, 44}, data::LongDescription{3, 57},
                            data::FlagValue{5, Flag::UserDeletion, 7}, data::NodeFileMissing{}}));
  EXPECT_EQ(found.report.information,
            (std::vector<Information>{data::OtherToolsFlag{7, Flag::NetMail},
                                      data::WorkingCopy{data::WorkingCopyState::Absent}}));
}

TEST_F(BoardSurveyTest, MessageDirectoryThatCannotBeHadIsOneFinding) {
  {
    SCOPED_TRACE("drive C: not set");
    layOut();
    environment = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_EQ(survey().report.findings,
              std::vector<Finding>{data::MessageDirectoryMissing{
                  "C:\\QUILLMAR\\MSGS, but drive C: has no directory: set TORV_DRIVE_C"}});
  }
  {
    SCOPED_TRACE("directory missing");
    environment = [this](const std::string&) { return std::optional(board.driveRoot.string()); };
    fs::remove_all(board.messageDir);
    EXPECT_EQ(survey().report.findings,
              std::vector<Finding>{data::MessageDirectoryMissing{messageDirectory()}});
  }
  {
    SCOPED_TRACE("listing refused");
    layOut();
    layer.calls.clear();
    // The home directory is listed first, the message directory second.
    layer.failAfter(Op::ListDirectory, DosResult::AccessDenied, 1);
    EXPECT_EQ(survey().report.findings, (std::vector<Finding>{data::MessageDirectoryUnreadable{
                                            messageDirectory(), DosResult::AccessDenied}}));
  }
}

TEST_F(BoardSurveyTest, EmptyMessageDirectoryMeansTheHomeDirectory) {
  fixtures::DemoBoardOptions options;
  options.messageDir = "";
  layOut(options);
  const BoardSurvey found = survey();
  // The generator puts the message files into the home directory for an empty path.
  EXPECT_EQ(found.report.findings, std::vector<Finding>{});
  EXPECT_EQ(found.report.information.at(1),
            Information{data::MessageDirectoryFound{
                board.home.string() + " (the home directory: QMNODE.DAT names none)"}});
}

TEST_F(BoardSurveyTest, WorkingCopyAsAnInsertLeavesItOrHeldByANode) {
  layOut();
  writeText(board.home / "QMMCONF.$$$", fixtures::demoConferenceFileBytes(11));
  BoardSurvey found = survey();
  EXPECT_EQ(found.report.findings, std::vector<Finding>{});
  EXPECT_EQ(found.report.information.back(),
            Information{data::WorkingCopy{data::WorkingCopyState::OneRecordShorter}});

  NodeProcess node(NodeHold{(board.home / "QMMCONF.$$$").string(), 0x02, std::nullopt});
  ASSERT_TRUE(node.held());
  found = survey();
  EXPECT_EQ(found.report.findings,
            std::vector<Finding>{data::WorkingCopyUnreadable{DosResult::AccessDenied}});
}

TEST_F(BoardSurveyTest, BackupsAreListedOldestFirstWithTheirSizes) {
  layOut();
  const fs::path backups = board.home / "torv-backups";
  fs::create_directory(backups);
  writeText(backups / "QMMCONF-20260501-080000-2.DAT",
            fixtures::demoConferenceFileBytes(12) + "12345");
  writeText(backups / "QMMCONF-20260501-080000.DAT", fixtures::demoConferenceFileBytes(12));
  writeText(backups / "QMMCONF-20251231-235959.DAT", fixtures::demoConferenceFileBytes(11));
  // Not backups: a copy being made, another name, a lower-case name, a directory.
  writeText(backups / "QMMCONF-partial-123.tmp", "partial");
  writeText(backups / "notes.txt", "notes");
  writeText(backups / "qmmconf-20260102-000000.dat", "lower");
  fs::create_directory(backups / "QMMCONF-20260101-000000.DAT");

  const BoardSurvey found = survey();
  EXPECT_EQ(found.report.findings, std::vector<Finding>{});
  const std::vector<Information> backupLines(found.report.information.begin() + 3,
                                             found.report.information.end());
  EXPECT_EQ(
      backupLines,
      (std::vector<Information>{
          data::BackupFound{"torv-backups/QMMCONF-20251231-235959.DAT", 11 * 128, DosResult::Ok},
          data::BackupFound{"torv-backups/QMMCONF-20260501-080000.DAT", 12 * 128, DosResult::Ok},
          data::BackupFound{"torv-backups/QMMCONF-20260501-080000-2.DAT", 12 * 128 + 5,
                            DosResult::Ok},
      }));
}

// What the recovery would do is read from the journal's phase; a torv at work on the board is
// told from an interrupted change by its lock.
// The one finding of a journal.
std::vector<Finding> journalFinding(const std::string& name, data::JournalOutlook outlook,
                                    const std::string& change = "") {
  return {data::JournalPresent{name, outlook, change, DosResult::Ok, ""}};
}

TEST_F(BoardSurveyTest, AJournalSaysWhatTheRecoveryWouldDo) {
  layOut();
  data::JournalStart start;
  start.operation = data::StructureChange::Delete;
  start.number = 3;
  start.countBefore = 12;
  start.copySize = 12 * 128;
  start.messageDirectory = board.messageDir.string();
  ASSERT_EQ(data::startJournal(layer, start), DosResult::Ok);
  EXPECT_EQ(survey().report.findings, journalFinding("QMMCONF.JNL", data::JournalOutlook::PutBack,
                                                     "the delete of conference 3 of 12"));
  ASSERT_EQ(data::markJournal(layer, data::JournalPhase::Rebuilt), DosResult::Ok);
  EXPECT_EQ(survey().report.findings, journalFinding("QMMCONF.JNL", data::JournalOutlook::Finish,
                                                     "the delete of conference 3 of 12"));
  // A torv at work on the board is told from an interrupted change by its lock.
  const data::StructureHold hold = data::StructureHold::take(posix);
  ASSERT_TRUE(hold.held());
  EXPECT_EQ(survey().report.findings, journalFinding("QMMCONF.JNL", data::JournalOutlook::InUse));
}

TEST_F(BoardSurveyTest, JournalInAnyCaseIsAFinding) {
  layOut();
  writeText(board.home / "qmmconf.jnl", "");
  // Cut before its first line was whole: nothing had changed.
  EXPECT_EQ(survey().report.findings,
            journalFinding("qmmconf.jnl", data::JournalOutlook::NothingLeft));
}

// Each file that a change writes, and the backups' directory, that is there as something a
// change refuses to write through is a finding of its own, named with what it is; the check
// reads nothing through it. A journal of that kind is one no change wrote.
TEST_F(BoardSurveyTest, FilesInTheWayOfAChangeAreFindings) {
  struct Kind {
    const char* name;
    data::FileType type;
    std::function<void(const fs::path&)> make;
  };
  const fs::path victim = dir.path() / "victim";
  const Kind kinds[] = {
      {"a link", data::FileType::SymbolicLink,
       [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"a directory", data::FileType::Directory,
       [](const fs::path& at) { fs::create_directory(at); }},
      {"a pipe", data::FileType::Fifo,
       [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
  };
  for (const Kind& kind : kinds) {
    for (const char* name : {"QMMCONF.$$$", "QMMCONF.LCK", "QMMCONF.JNL"}) {
      SCOPED_TRACE(std::string(name) + " as " + kind.name);
      home.reset();
      fs::remove_all(dir.path() / "QUILLMAR");
      layOut();
      writeText(victim, fixtures::demoConferenceFileBytes(12));
      kind.make(board.home / name);
      const BoardSurvey found = survey();
      ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
      if (std::string_view(name) == "QMMCONF.JNL") {
        ASSERT_EQ(found.report.findings.size(), 1u);
        const auto* journal = std::get_if<data::JournalPresent>(&found.report.findings[0]);
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(journal->outlook, data::JournalOutlook::Untrusted);
        EXPECT_NE(journal->reason.find(data::fileTypeName(kind.type)), std::string::npos)
            << journal->reason;
      } else {
        EXPECT_EQ(found.report.findings,
                  (std::vector<Finding>{data::BlockingFile{name, kind.type}}));
      }
    }
  }
  // torv-backups that is no directory, and QMMCONF.DAT as a link: read through as the nodes
  // read it, but never written.
  home.reset();
  fs::remove_all(dir.path() / "QUILLMAR");
  layOut();
  writeText(board.home / "torv-backups", "");
  fs::rename(board.home / "QMMCONF.DAT", victim);
  fs::create_symlink(victim, board.home / "QMMCONF.DAT");
  const BoardSurvey found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(found.conferences, 12u);
  EXPECT_EQ(found.report.findings,
            (std::vector<Finding>{data::BlockingFile{"QMMCONF.DAT", data::FileType::SymbolicLink},
                                  data::BlockingFile{"torv-backups", data::FileType::Regular}}));
}

// A QMMCONF.DAT without any write permission bit is checked as it is read, and said: no torv
// changes a conference in it.
TEST_F(BoardSurveyTest, AReadOnlyConferenceFileIsAFinding) {
  layOut();
  fs::permissions(board.home / "QMMCONF.DAT",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const BoardSurvey found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_EQ(found.report.findings,
            std::vector<Finding>{data::ReadOnlyConferenceFile{"QMMCONF.DAT"}});
}

TEST_F(BoardSurveyTest, AConferenceFileThatIsNoFileOrTooLargeIsNotChecked) {
  layOut();
  fs::remove(board.home / "QMMCONF.DAT");
  fs::create_directory(board.home / "QMMCONF.DAT");
  BoardSurvey found = survey();
  EXPECT_EQ(found.outcome, BoardSurvey::Outcome::ConferenceFileNotRegular);
  EXPECT_EQ(found.type, data::FileType::Directory);

  fs::remove(board.home / "QMMCONF.DAT");
  { std::ofstream sparse(board.home / "QMMCONF.DAT"); }
  // A terabyte, sparse: told by its size, with nothing read.
  fs::resize_file(board.home / "QMMCONF.DAT", std::uintmax_t{1} << 40);
  layer.calls.clear();
  found = survey();
  EXPECT_EQ(found.outcome, BoardSurvey::Outcome::ConferenceFileTooLarge);
  EXPECT_EQ(found.bytes, std::uint64_t{1} << 40);
  EXPECT_EQ(layer.count(Op::Read), 0);

  // A working copy of that size beside a real conference file is a finding, not a read.
  fs::resize_file(board.home / "QMMCONF.DAT", 12 * 128);
  { std::ofstream copy(board.home / "QMMCONF.$$$"); }
  fs::resize_file(board.home / "QMMCONF.$$$", std::uintmax_t{1} << 40);
  found = survey();
  ASSERT_EQ(found.outcome, BoardSurvey::Outcome::Checked);
  EXPECT_NE(std::find(found.report.findings.begin(), found.report.findings.end(),
                      Finding{data::WorkingCopyOther{std::uint64_t{1} << 40, 12 * 128, 0}}),
            found.report.findings.end());
}

}  // namespace
