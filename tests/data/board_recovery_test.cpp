// Bringing a board back from an insert or delete cut short, on real files: the working copy put
// back while the rebuild was not on the disk, the renames finished from wherever they stopped,
// and a refusal that changes nothing when the files do not fit the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/board/message_files.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_checksum.h"
#include "data/platform/posix_file_layer.h"
#include "data/safety/board_recovery.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_text.h"
#include "data/safety/journal_trust.h"
#include "data/safety/message_moves.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/param_name.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::RecoveryAction;
using data::StructureChange;
using data_test::readBytes;
using data_test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

// Records of 128 bytes, each filled with its own number.
Bytes records(std::initializer_list<std::uint8_t> marks) {
  // The length is 128 times the number of marks: {1, 2, 3} gives 384 bytes.
  Bytes bytes;
  for (const std::uint8_t mark : marks) {
    bytes.insert(bytes.end(), 128, mark);
  }
  return bytes;
}

// Why the diagnosis refuses, in words; empty when it does not.
std::string reasonOf(const data::RecoveryDiagnosis& diagnosis) {
  return diagnosis.refusal ? data::describe(*diagnosis.refusal) : std::string();
}

// The message directory's files and what each holds.
using Files = std::map<std::string, std::string>;

class BoardRecovery : public ::testing::Test {
 public:  // the recovery scenes below make their boards through it
  BoardRecovery() : here_(scratch_.path().string()) { fs::create_directory(scratch_ / "MSGS"); }

  std::string msgs() const { return scratch_ / "MSGS"; }

  // Each conference's four files, holding "<conference>.<extension>" as it started.
  void writeMessageFiles(int count) {
    for (int conference = 1; conference <= count; ++conference) {
      for (const std::string_view extension : data::messageExtensions) {
        const std::string name =
            data::messageFileName(static_cast<std::int16_t>(conference), extension);
        // The text keeps the conference a file started with, so a file that ends under the wrong
        // name shows up when two listings are compared.
        const std::string text = std::to_string(conference) + std::string(extension);
        writeBytes(msgs() + "/" + name, Bytes(text.begin(), text.end()));
      }
    }
  }

  Files messageFiles() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(msgs())) {
      const Bytes bytes = readBytes(entry.path().string());
      // Keyed by name, so two listings compare equal whatever order the directory iterator gives.
      files[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
    }
    return files;
  }

  // The journal as the editor leaves it once its working copy `copy` is on the disk.
  void startJournal(StructureChange change, std::int16_t number, std::uint16_t count,
                    const Bytes& copy) {
    writeBytes("QMMCONF.$$$", copy);
    const data::ChecksumOutcome sum = data::checksumFile(layer_, "QMMCONF.$$$");
    ASSERT_EQ(sum.result, data::DosResult::Ok);
    data::JournalStart start;
    start.operation = change;
    start.number = number;
    start.countBefore = count;
    start.copySize = sum.size;
    start.copyChecksum = sum.crc;
    // As the editor records it: from the board's home, with the directory's identity.
    start.messageDirectory = data::recordedDirectory(msgs(), data::currentDirectory());
    start.directoryIdentity = layer_.identify(msgs()).identity;
    ASSERT_EQ(data::startJournal(layer_, start), data::DosResult::Ok);
  }

  // The journal of a change whose rebuilt file `after` is on the disk and whose renames have
  // just been written, none made yet, on a board of `count` conferences' message files: the
  // steps as planned.
  std::vector<data::MessageStep> journalAtTheRenames(StructureChange change, std::int16_t number,
                                                     std::uint16_t count, const Bytes& after) {
    writeMessageFiles(count);
    Bytes before;
    for (int conference = 1; conference <= count; ++conference) {
      before.insert(before.end(), 128, static_cast<std::uint8_t>(conference));
    }
    startJournal(change, number, count, before);
    writeBytes("QMMCONF.DAT", after);
    EXPECT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
    const std::vector<data::MessageStep> planned = plan(change, number, count);
    EXPECT_EQ(data::markJournal(layer_, data::JournalPhase::Renaming, planned),
              data::DosResult::Ok);
    return planned;
  }

  // A journal of the change as another writer may put it there, line by line, with the board
  // around it ready for renames: QMMCONF.DAT of the right size and the message files.
  void writeCraftedJournal(const data::JournalStart& start,
                           const std::vector<data::MessageStep>& steps) {
    std::string text = data::journalLine(data::startEntry(start)) +
                       data::journalLine(data::phaseEntry(data::JournalPhase::Rebuilding)) +
                       data::journalLine(data::phaseEntry(data::JournalPhase::Rebuilt));
    for (const data::MessageStep& step : steps) {
      text += data::journalLine(data::stepEntry(step));
    }
    text += data::journalLine(data::phaseEntry(data::JournalPhase::Renaming));
    writeBytes("QMMCONF.JNL", Bytes(text.begin(), text.end()));
  }

  // Every file below `dir` with its bytes, links as what they lead to.
  static Files treeOf(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_symlink()) {
        files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        const Bytes bytes = readBytes(entry.path().string());
        files[entry.path().string()] = std::string(bytes.begin(), bytes.end());
      }
    }
    return files;
  }

  std::vector<data::MessageStep> plan(StructureChange change, std::int16_t number,
                                      std::uint16_t count) {
    const data::MovePlan moves =
        data::planMessageMoves(layer_, clock_, msgs(), change, number, count);
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(moves.verdict, data::MovePlan::Verdict::Clear);
    return moves.steps;
  }

  // Carries out one step directly on the disk, without telling the journal. The recovery therefore
  // has to work out from the files how far the renames got.
  void make(const data::MessageStep& step) {
    const std::string from = msgs() + "/" + step.from;
    if (step.kind == data::MessageStep::Kind::Rename) {
      fs::rename(from, msgs() + "/" + step.to);
    } else {
      fs::remove(from);
    }
  }

  data::RecoveryOutcome recover() { return recoverThrough(layer_); }

  // The look and the recovery, both through `layer`.
  data::RecoveryOutcome recoverThrough(data::FileLayer& layer) {
    return data::recoverInterruptedChange(layer, clock_,
                                          data::diagnoseInterruptedChange(layer, clock_, msgs()));
  }

  // The scratch directory emptied, with an empty message directory, for the next scene.
  void emptyBoard() {
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      fs::remove_all(entry.path());
    }
    fs::create_directory(scratch_ / "MSGS");
  }

  // Every state but Absent counts, so a journal that is cut short is still there.
  bool journalThere() { return data::readJournal(layer_).state != data::JournalState::Absent; }

  // here_ is built from the path of scratch_, and members are built in the order declared, so
  // scratch_ must stay above it.
  test_support::ScratchDir scratch_;
  test_support::WorkingDir here_;
  data::PosixFileLayer layer_;
  test_support::FakeClock clock_;
};

TEST_F(BoardRecovery, NoJournalIsNothingToDo) {
  writeBytes("QMMCONF.DAT", records({1, 2}));
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action, RecoveryAction::None);
  EXPECT_FALSE(data::changeInterrupted(layer_));
}

TEST_F(BoardRecovery, ARebuildNotOnTheDiskPutsTheWorkingCopyBack) {
  const Bytes before = records({1, 2, 3});
  startJournal(StructureChange::Insert, 2, 3, before);
  writeBytes("QMMCONF.DAT", records({1}));  // cut after the first record
  EXPECT_TRUE(data::changeInterrupted(layer_));
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action,
            RecoveryAction::PutBack);

  const data::RecoveryOutcome outcome = recover();
  EXPECT_TRUE(outcome.whole) << outcome.failure;
  EXPECT_EQ(readBytes("QMMCONF.DAT"), before);
  EXPECT_FALSE(journalThere());
}

TEST_F(BoardRecovery, AWorkingCopyThatIsNotTheJournalsIsRefusedAndNothingChanges) {
  startJournal(StructureChange::Delete, 2, 3, records({1, 2, 3}));
  writeBytes("QMMCONF.$$$", records({1, 2, 9}));
  writeBytes("QMMCONF.DAT", records({1}));
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse);
  EXPECT_NE(reasonOf(diagnosis).find("QMMCONF.$$$"), std::string::npos) << reasonOf(diagnosis);

  EXPECT_FALSE(recover().whole);
  EXPECT_EQ(readBytes("QMMCONF.DAT"), records({1}));
  EXPECT_TRUE(journalThere());
}

TEST_F(BoardRecovery, ARebuiltFileOfTheWrongSizeIsRefused) {
  startJournal(StructureChange::Insert, 2, 3, records({1, 2, 3}));
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
  writeBytes("QMMCONF.DAT", records({1, 7, 2}));  // one record short of an insert's four
  writeMessageFiles(3);
  const Files files = messageFiles();
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse);
  ASSERT_TRUE(diagnosis.refusal.has_value());
  EXPECT_EQ(diagnosis.refusal->kind, data::RecoveryRefusal::Kind::RebuiltSizeWrong);
  EXPECT_EQ(diagnosis.refusal->size, 384u);
  EXPECT_EQ(diagnosis.refusal->records, 4u);
  EXPECT_EQ(reasonOf(diagnosis),
            "QMMCONF.DAT holds 384 bytes; after the insert it holds 4 records (512 bytes)");
  EXPECT_EQ(messageFiles(), files);
}

struct RenameCase {
  const char* name;
  StructureChange change;
  std::int16_t number;
  std::uint16_t count;
  // The records of QMMCONF.DAT once rebuilt: one more than count for an insert, one fewer for a
  // delete.
  Bytes after;
};

// BoardRecovery is already a gtest fixture, so the parameter comes in through WithParamInterface
// rather than TestWithParam, which would bring in a second Test base.
class RenamesCutShort : public BoardRecovery, public ::testing::WithParamInterface<RenameCase> {};

// For every point the renames can stop at, from before the first to after the last, the
// recovery ends with exactly the files of a whole run.
TEST_P(RenamesCutShort, FinishFromEveryStepToTheSameBoard) {
  const RenameCase& c = GetParam();
  writeMessageFiles(c.count);
  const std::vector<data::MessageStep> steps = plan(c.change, c.number, c.count);
  ASSERT_FALSE(steps.empty());
  for (const data::MessageStep& step : steps) {
    make(step);
  }
  const Files whole = messageFiles();
  fs::remove_all(msgs());
  fs::create_directory(msgs());

  // Stop 0 is the rename question: the rebuilt file is on the disk, no step was journaled.
  for (std::size_t stop = 0; stop <= steps.size(); ++stop) {
    SCOPED_TRACE("after step " + std::to_string(stop));
    fs::remove_all(msgs());
    fs::create_directory(msgs());
    writeMessageFiles(c.count);
    startJournal(c.change, c.number, c.count, records({1, 2, 3, 4}));
    writeBytes("QMMCONF.DAT", c.after);
    ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
    if (stop > 0) {
      const std::vector<data::MessageStep> planned = plan(c.change, c.number, c.count);
      ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Renaming, planned),
                data::DosResult::Ok);
      for (std::size_t i = 0; i < stop; ++i) {
        make(planned[i]);
      }
    }
    const data::RecoveryDiagnosis diagnosis =
        data::diagnoseInterruptedChange(layer_, clock_, msgs());
    ASSERT_EQ(diagnosis.action, RecoveryAction::Finish) << reasonOf(diagnosis);
    const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer_, clock_, diagnosis);
    ASSERT_TRUE(outcome.whole) << outcome.failure;
    EXPECT_EQ(messageFiles(), whole);
    EXPECT_EQ(readBytes("QMMCONF.DAT"), c.after);
    EXPECT_FALSE(journalThere());
  }
}

// Mark 9 is the inserted record: an insert at 2 turns 1, 2, 3, 4 into 1, 9, 2, 3, 4, and a delete
// of 3 leaves 1, 2, 4.
INSTANTIATE_TEST_SUITE_P(
    Changes, RenamesCutShort,
    ::testing::Values(
        RenameCase{"InsertInTheMiddle", StructureChange::Insert, 2, 4, records({1, 9, 2, 3, 4})},
        RenameCase{"InsertAtTheFront", StructureChange::Insert, 1, 4, records({9, 1, 2, 3, 4})},
        RenameCase{"DeleteTheFirst", StructureChange::Delete, 1, 4, records({2, 3, 4})},
        RenameCase{"DeleteInTheMiddle", StructureChange::Delete, 3, 4, records({1, 2, 4})}),
    test_support::ParamName());

TEST_F(BoardRecovery, RenamesOutOfTheJournalsOrderAreRefused) {
  const std::vector<data::MessageStep> planned =
      journalAtTheRenames(StructureChange::Insert, 1, 3, records({9, 1, 2, 3}));
  // The third conference's .DAT has not moved, but the second's has.
  make(planned[4]);
  const Files files = messageFiles();
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse);
  EXPECT_FALSE(recover().whole);
  EXPECT_EQ(messageFiles(), files);
}

TEST_F(BoardRecovery, AStaleFileInTheWayOfTheFirstRenameIsRefused) {
  writeMessageFiles(3);
  startJournal(StructureChange::Insert, 2, 3, records({1, 2, 3}));
  writeBytes("QMMCONF.DAT", records({1, 9, 2, 3}));
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
  writeBytes(msgs() + "/QMMSG04.DAT", Bytes{'x'});
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse);
  EXPECT_NE(reasonOf(diagnosis).find("QMMSG04.DAT"), std::string::npos) << reasonOf(diagnosis);
}

TEST_F(BoardRecovery, AJournalWithNothingLeftToDoOnlyGoes) {
  writeBytes("QMMCONF.DAT", records({1, 2}));
  writeBytes("QMMCONF.JNL", Bytes{'t', 'o', 'r'});  // cut inside its first line
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action,
            RecoveryAction::DropJournal);
  EXPECT_TRUE(recover().whole);
  EXPECT_FALSE(journalThere());
  EXPECT_EQ(readBytes("QMMCONF.DAT"), records({1, 2}));
}

// What another writer of the board's directory puts in a journal is never acted on when no
// change of the board can have written it: names outside the message files, a directory other
// than the board's, escapes that make a slash or cut a name short. Nothing anywhere changes,
// and the journal stays for the sysop to look at.
TEST_F(BoardRecovery, AJournalNoChangeCanHaveWrittenIsNeverActedOn) {
  test_support::ScratchDir outside;
  writeBytes(outside / "secret.key", Bytes{'k', 'e', 'y'});
  writeBytes(outside / "QMMSG02.DAT", Bytes{'o'});
  writeBytes(outside / "QMMSG03.DAT", Bytes{'p'});
  const data::FileIdentity secret = layer_.identify(outside / "secret.key").identity;
  writeMessageFiles(3);
  writeBytes("QMMCONF.$$$", records({1, 2, 3}));
  writeBytes("QMMCONF.DAT", records({1, 9, 2, 3}));

  data::JournalStart start;
  start.operation = StructureChange::Insert;
  start.number = 2;
  start.countBefore = 3;
  start.copySize = 3 * 128;
  start.messageDirectory = "MSGS";
  start.directoryIdentity = layer_.identify(msgs()).identity;
  const auto rename = [](std::string from, std::string to, data::FileIdentity identity = {}) {
    return data::MessageStep{data::MessageStep::Kind::Rename, std::move(from), std::move(to),
                             identity};
  };
  const auto withDirectory = [&](std::string dir) {
    data::JournalStart other = start;
    other.messageDirectory = std::move(dir);
    other.directoryIdentity = {};
    return other;
  };
  struct Case {
    const char* name;
    data::JournalStart start;
    std::vector<data::MessageStep> steps;
  };
  const Case cases[] = {
      {"a file outside the board brought in",
       withDirectory(outside.path().string()),
       {rename("secret.key", "../" + scratch_.path().filename().string() + "/loot.key", secret)}},
      {"a name that climbs out of the directory", start, {rename("QMMSG03.DAT", "../QMMCONF.DAT")}},
      {"an erase of a file that is no message file",
       withDirectory("."),
       {data::MessageStep{data::MessageStep::Kind::Erase, "QMMCONF.DAT", "", {}}}},
      {"a slash made by an escape", start, {rename("QMMSG03.DAT/x", "QMMSG04.DAT")}},
      {"a name cut short by a zero byte",
       start,
       {rename(std::string("QMMSG03.DAT\0.key", 15), "QMMSG04.DAT")}},
      {"a directory that climbs", withDirectory("../../x"), {rename("QMMSG03.DAT", "QMMSG04.DAT")}},
      {"another board's message directory",
       withDirectory(outside.path().string()),
       {rename("QMMSG03.DAT", "QMMSG04.DAT"), rename("QMMSG02.DAT", "QMMSG03.DAT")}},
      {"a rename its change does not make", start, {rename("QMMSG03.DAT", "QMMSG02.DAT")}},
      {"an erase in an insert",
       start,
       {data::MessageStep{data::MessageStep::Kind::Erase, "QMMSG02.DAT", "", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeCraftedJournal(c.start, c.steps);
    const Files home = treeOf(scratch_.path());
    const Files elsewhere = treeOf(outside.path());
    const data::RecoveryDiagnosis diagnosis =
        data::diagnoseInterruptedChange(layer_, clock_, msgs());
    EXPECT_EQ(diagnosis.action, RecoveryAction::Untrusted) << reasonOf(diagnosis);
    EXPECT_FALSE(reasonOf(diagnosis).empty());
    const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer_, clock_, diagnosis);
    EXPECT_FALSE(outcome.whole);
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_EQ(treeOf(scratch_.path()), home);
    EXPECT_EQ(treeOf(outside.path()), elsewhere);
  }
}

// The journal records the message directory from the board's home, so a board copied with its
// files (new inodes and all) or moved elsewhere is recovered where it is now, and the board it
// was copied from is left alone.
TEST_F(BoardRecovery, ACopiedOrMovedBoardRecoversInPlace) {
  const std::vector<data::MessageStep> planned =
      journalAtTheRenames(StructureChange::Delete, 2, 4, records({1, 3, 4}));
  for (std::size_t i = 0; i < 6; ++i) {  // the erases and the first two renames
    make(planned[i]);
  }
  const Files original = treeOf(scratch_.path());

  for (const char* how : {"copied", "moved"}) {
    SCOPED_TRACE(how);
    test_support::ScratchDir other;
    const fs::path board = other.path() / "BOARD";
    fs::copy(scratch_.path(), board, fs::copy_options::recursive);
    if (std::string_view(how) == "moved") {
      fs::rename(board, other.path() / "MOVED");
    }
    const fs::path home = std::string_view(how) == "moved" ? other.path() / "MOVED" : board;
    const test_support::WorkingDir there(home.string());
    const data::RecoveryDiagnosis diagnosis =
        data::diagnoseInterruptedChange(layer_, clock_, (home / "MSGS").string());
    ASSERT_EQ(diagnosis.action, RecoveryAction::Finish) << reasonOf(diagnosis);
    ASSERT_TRUE(data::recoverInterruptedChange(layer_, clock_, diagnosis).whole);
    Files files;
    for (const auto& entry : fs::directory_iterator(home / "MSGS")) {
      const Bytes bytes = readBytes(entry.path().string());
      files[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(files.at("QMMSG02.DAT"), "3.DAT");
    EXPECT_EQ(files.at("QMMSG03.PTR"), "4.PTR");
    EXPECT_FALSE(files.contains("QMMSG04.DAT"));
  }
  EXPECT_EQ(treeOf(scratch_.path()), original);
}

// A change whose rename question was answered No before it began is finished as it was
// answered: the rebuilt file is the whole change, and no message file moves; steps in such a
// journal are no change's own.
TEST_F(BoardRecovery, AChangeAnsweredNoIsFinishedWithoutAnyRename) {
  writeMessageFiles(3);
  writeBytes("QMMCONF.$$$", records({1, 2, 3}));
  data::JournalStart start;
  start.operation = StructureChange::Delete;
  start.number = 2;
  start.countBefore = 3;
  const data::ChecksumOutcome sum = data::checksumFile(layer_, "QMMCONF.$$$");
  start.copySize = sum.size;
  start.copyChecksum = sum.crc;
  start.messageDirectory = "MSGS";
  start.directoryIdentity = layer_.identify(msgs()).identity;
  start.renames = false;
  ASSERT_EQ(data::startJournal(layer_, start), data::DosResult::Ok);
  writeBytes("QMMCONF.DAT", records({1, 3}));
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
  const Files files = messageFiles();

  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Finish) << reasonOf(diagnosis);
  EXPECT_TRUE(diagnosis.remaining.empty());
  EXPECT_EQ(data::finishText(diagnosis), "rename no message file, as was answered");
  const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer_, clock_, diagnosis);
  ASSERT_TRUE(outcome.whole) << outcome.failure;
  EXPECT_EQ(outcome.done, (std::vector<std::string>{
                              "finished the delete of conference 2 of 3, renaming no message file "
                              "as was answered: the board is as after it"}));
  EXPECT_EQ(messageFiles(), files);
  EXPECT_FALSE(journalThere());

  // Steps written for it could not have come from its change.
  ASSERT_EQ(data::startJournal(layer_, start), data::DosResult::Ok);
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
  ASSERT_EQ(
      data::markJournal(layer_, data::JournalPhase::Renaming, plan(StructureChange::Delete, 2, 3)),
      data::DosResult::Ok);
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action,
            RecoveryAction::Untrusted);
}

// In the directory the journal was written for, a file that a remaining step names must still
// be that very file: one put in its place since is never renamed or erased, whether it came
// before the look or between the look and the step.
TEST_F(BoardRecovery, AFileReplacedSinceTheJournalStopsTheRecovery) {
  const std::vector<data::MessageStep> planned =
      journalAtTheRenames(StructureChange::Insert, 1, 3, records({9, 1, 2, 3}));
  make(planned[0]);
  // A new file in its place; made before the old one goes, so that it has another inode.
  const auto replace = [&](const std::string& name) {
    writeBytes(scratch_ / "fresh", Bytes{'n', 'e', 'w'});
    fs::rename(scratch_ / "fresh", msgs() + "/" + name);
  };
  // The file itself, kept under another name to be put back.
  fs::create_hard_link(msgs() + "/QMMSG02.DAT", scratch_ / "spare");

  replace("QMMSG02.DAT");
  const Files before = messageFiles();
  const data::RecoveryDiagnosis refusedAtTheLook =
      data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(refusedAtTheLook.action, RecoveryAction::Refuse);
  EXPECT_NE(reasonOf(refusedAtTheLook).find("QMMSG02.DAT is not the file the journal names"),
            std::string::npos)
      << reasonOf(refusedAtTheLook);
  EXPECT_FALSE(data::recoverInterruptedChange(layer_, clock_, refusedAtTheLook).whole);
  EXPECT_EQ(messageFiles(), before);

  // Put back as it was (the same inode), the look passes; a file swapped after it is caught at
  // its own step, the last, and the steps before it stay made.
  fs::remove(msgs() + "/QMMSG02.DAT");
  fs::rename(scratch_ / "spare", msgs() + "/QMMSG02.DAT");
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Finish) << reasonOf(diagnosis);
  ASSERT_EQ(diagnosis.remaining.back().from, "QMMSG01.PTR");
  replace("QMMSG01.PTR");
  const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer_, clock_, diagnosis);
  EXPECT_FALSE(outcome.whole);
  EXPECT_NE(outcome.failure.find("QMMSG01.PTR is not the file the journal names"),
            std::string::npos)
      << outcome.failure;
  EXPECT_EQ(outcome.done.size(), diagnosis.remaining.size() - 1);
  const Files files = messageFiles();
  EXPECT_EQ(files.at("QMMSG01.PTR"), "new");
  EXPECT_EQ(files.at("QMMSG02.LMR"), "1.LMR");
  EXPECT_TRUE(journalThere());
}

TEST_F(BoardRecovery, ALinkInPlaceOfTheConferenceFileOrItsCopyIsNeverWrittenThrough) {
  test_support::ScratchDir outside;
  const std::string victim = outside / "victim";
  for (const char* linked : {"QMMCONF.DAT", "QMMCONF.$$$"}) {
    SCOPED_TRACE(linked);
    writeBytes(victim, Bytes{'v'});
    startJournal(StructureChange::Insert, 2, 3, records({1, 2, 3}));
    writeBytes("QMMCONF.DAT", records({1}));
    fs::remove(linked);
    if (std::string_view(linked) == "QMMCONF.DAT") {
      writeBytes(victim, records({1}));
    } else {
      writeBytes(victim, records({1, 2, 3}));  // the copy's very bytes, CRC and all
    }
    const Bytes victimBefore = readBytes(victim);
    fs::create_symlink(victim, linked);
    const data::RecoveryDiagnosis diagnosis =
        data::diagnoseInterruptedChange(layer_, clock_, msgs());
    ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse);
    EXPECT_NE(reasonOf(diagnosis).find(std::string(linked) + " is a symbolic link"),
              std::string::npos)
        << reasonOf(diagnosis);
    EXPECT_FALSE(data::recoverInterruptedChange(layer_, clock_, diagnosis).whole);
    EXPECT_EQ(readBytes(victim), victimBefore);
    EXPECT_TRUE(fs::is_symlink(linked));
    fs::remove(linked);
    ASSERT_EQ(data::removeJournal(layer_), data::DosResult::Ok);
  }
}

// --- A fault at each call of the recovery ---

struct RecoveryScene {
  const char* name;
  void (*make)(BoardRecovery&);
};

void PrintTo(const RecoveryScene& scene, std::ostream* out) {
  *out << scene.name;
}

// What a failing call of each kind gives.
data::DosResult faultFor(data_test::FaultyFileLayer::Op op) {
  using Op = data_test::FaultyFileLayer::Op;
  switch (op) {
    case Op::Read:
    case Op::Size:
      return data::DosResult::ReadFault;
    case Op::Write:
    case Op::Commit:
    case Op::CommitDirectory:
    case Op::Close:
      return data::DosResult::WriteFault;
    case Op::ListDirectory:
    case Op::Identify:
      return data::DosResult::DriveNotReady;
    default:
      return data::DosResult::AccessDenied;
  }
}

class RecoveryFaults : public BoardRecovery, public ::testing::WithParamInterface<RecoveryScene> {
 protected:
  struct Board {
    Bytes conferences;
    Files messages;
    bool operator==(const Board&) const = default;
  };
  Board board() { return {readBytes("QMMCONF.DAT"), messageFiles()}; }
};

// Whatever call of the recovery fails, it ends whole, as the uncut recovery ends, or stops and
// says so; the journal is never gone while the board is not whole, and a recovery run again
// ends exactly where the uncut one did. No fault makes it finish wrongly.
TEST_P(RecoveryFaults, AFailedCallNeverTakesTheJournalBeforeTheBoardIsWhole) {
  const RecoveryScene& scene = GetParam();
  scene.make(*this);
  data_test::FaultyFileLayer counting(layer_);
  const data::RecoveryOutcome uncut = recoverThrough(counting);
  ASSERT_TRUE(uncut.whole) << uncut.failure;
  const Board whole = board();
  std::vector<data_test::FaultyFileLayer::Call> calls = counting.calls;
  ASSERT_FALSE(calls.empty());

  std::map<data_test::FaultyFileLayer::Op, int> seen;
  for (const auto& call : calls) {
    const int before = seen[call.op]++;
    if (call.op == data_test::FaultyFileLayer::Op::LockFileWrite) {
      continue;
    }
    SCOPED_TRACE(std::to_string(static_cast<int>(call.op)) + " #" + std::to_string(before) + " " +
                 call.path);
    emptyBoard();
    scene.make(*this);
    data_test::FaultyFileLayer faulty(layer_);
    faulty.failAfter(call.op, faultFor(call.op), before);
    const data::RecoveryOutcome cut = recoverThrough(faulty);
    if (cut.whole) {
      EXPECT_FALSE(journalThere());
    } else {
      EXPECT_FALSE(cut.failure.empty());
    }
    // The journal goes only once the board is whole (a failure to end it that still took it
    // away is said, but loses nothing).
    if (!journalThere()) {
      EXPECT_EQ(board(), whole);
    }
    const data::RecoveryOutcome again = recover();
    EXPECT_TRUE(again.whole) << again.failure;
    EXPECT_EQ(board(), whole);
    EXPECT_FALSE(journalThere());
    EXPECT_FALSE(fs::exists("QMMCONF.DA$"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RecoveryFaults,
    ::testing::Values(
        RecoveryScene{"PutBackACutRebuild",
                      [](BoardRecovery& t) {
                        t.writeMessageFiles(3);
                        t.startJournal(StructureChange::Insert, 2, 3, records({1, 2, 3}));
                        writeBytes("QMMCONF.DAT", records({1}));
                      }},
        RecoveryScene{"FinishAnInsertsRenames",
                      [](BoardRecovery& t) {
                        const std::vector<data::MessageStep> planned = t.journalAtTheRenames(
                            StructureChange::Insert, 2, 3, records({1, 9, 2, 3}));
                        t.make(planned[0]);
                        t.make(planned[1]);
                      }},
        RecoveryScene{"PlanAndMakeADeletesSteps",
                      [](BoardRecovery& t) {
                        t.writeMessageFiles(3);
                        t.startJournal(StructureChange::Delete, 2, 3, records({1, 2, 3}));
                        writeBytes("QMMCONF.DAT", records({1, 3}));
                        ASSERT_EQ(data::markJournal(t.layer_, data::JournalPhase::Rebuilt),
                                  data::DosResult::Ok);
                      }}),
    test_support::ParamName());

// A disk that takes the put-back's bytes wrongly and says nothing: the read-back finds it, the
// journal stays, and the next recovery puts the copy back whole.
TEST_F(BoardRecovery, APutBackThatDoesNotReadBackKeepsTheJournal) {
  const Bytes before = records({1, 2, 3});
  startJournal(StructureChange::Insert, 2, 3, before);
  writeBytes("QMMCONF.DAT", records({1}));
  data_test::FaultyFileLayer lying(layer_);
  lying.flipByteAfter(0);
  const data::RecoveryOutcome outcome = recoverThrough(lying);
  EXPECT_FALSE(outcome.whole);
  EXPECT_EQ(outcome.failure, "QMMCONF.DAT does not read back as the working copy");
  EXPECT_TRUE(journalThere());
  EXPECT_TRUE(recover().whole);
  EXPECT_EQ(readBytes("QMMCONF.DAT"), before);
}

// The names of a journal's renames can pass through one set twice only when a step is written
// twice; the point they stand at is then not known, and nothing is done.
TEST_F(BoardRecovery, NamesThatFitTwoPointsOfTheRenamesAreRefused) {
  const std::vector<data::MessageStep> planned =
      journalAtTheRenames(StructureChange::Delete, 3, 3, records({1, 2}));
  for (const data::MessageStep& step : planned) {
    make(step);
  }
  std::vector<data::MessageStep> twice = planned;
  twice.push_back(planned.front());
  writeCraftedJournal(data::readJournal(layer_).journal.start, twice);
  const Files files = messageFiles();
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse) << reasonOf(diagnosis);
  EXPECT_NE(
      reasonOf(diagnosis).find("are not where any point of the journal's renames leaves them"),
      std::string::npos)
      << reasonOf(diagnosis);
  EXPECT_FALSE(recover().whole);
  EXPECT_EQ(messageFiles(), files);
}

// A file in the way of the next rename under another letter case: the board's programs find
// files whatever their case, so the rename would give the conference two files of one name.
TEST_F(BoardRecovery, ATargetTakenInAnotherLetterCaseStopsTheRenames) {
  journalAtTheRenames(StructureChange::Insert, 2, 3, records({1, 9, 2, 3}));
  writeBytes(msgs() + "/qmmsg04.dat", Bytes{'x'});
  const Files files = messageFiles();
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
  ASSERT_EQ(diagnosis.action, RecoveryAction::Refuse) << reasonOf(diagnosis);
  EXPECT_NE(reasonOf(diagnosis).find("QMMSG04.DAT is in the way of the message files"),
            std::string::npos)
      << reasonOf(diagnosis);
  EXPECT_FALSE(recover().whole);
  EXPECT_EQ(messageFiles(), files);
}

}  // namespace
