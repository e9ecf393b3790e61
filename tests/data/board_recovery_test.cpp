// Bringing a board back from an insert or delete cut short, on real files: the working copy put
// back while the rebuild was not on the disk, the renames finished from wherever they stopped,
// and a refusal that changes nothing when the files do not fit the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/board_recovery.h"
#include "data/change_journal.h"
#include "data/message_files.h"
#include "data/message_moves.h"
#include "data/posix_file_layer.h"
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
  Bytes bytes;
  for (const std::uint8_t mark : marks) {
    bytes.insert(bytes.end(), 128, mark);
  }
  return bytes;
}

// The message directory's files and what each holds.
using Files = std::map<std::string, std::string>;

class BoardRecovery : public ::testing::Test {
 protected:
  BoardRecovery() : here_(scratch_.path().string()) { fs::create_directory(scratch_ / "MSGS"); }

  std::string msgs() const { return scratch_ / "MSGS"; }

  // Each conference's four files, holding "<conference>.<extension>" as it started.
  void writeMessageFiles(int count) {
    for (int conference = 1; conference <= count; ++conference) {
      for (const std::string_view extension : data::messageExtensions) {
        const std::string name =
            data::messageFileName(static_cast<std::int16_t>(conference), extension);
        const std::string text = std::to_string(conference) + std::string(extension);
        writeBytes(msgs() + "/" + name, Bytes(text.begin(), text.end()));
      }
    }
  }

  Files messageFiles() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(msgs())) {
      const Bytes bytes = readBytes(entry.path().string());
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
    start.messageDirectory = msgs();
    ASSERT_EQ(data::startJournal(layer_, start), data::DosResult::Ok);
  }

  std::vector<data::MessageStep> plan(StructureChange change, std::int16_t number,
                                      std::uint16_t count) {
    const data::MovePlan moves =
        data::planMessageMoves(layer_, clock_, msgs(), change, number, count);
    EXPECT_EQ(moves.verdict, data::MovePlan::Verdict::Clear);
    return moves.steps;
  }

  void make(const data::MessageStep& step) {
    const std::string from = msgs() + "/" + step.from;
    if (step.kind == data::MessageStep::Kind::Rename) {
      fs::rename(from, msgs() + "/" + step.to);
    } else {
      fs::remove(from);
    }
  }

  data::RecoveryOutcome recover() {
    return data::recoverInterruptedChange(layer_, clock_,
                                          data::diagnoseInterruptedChange(layer_, clock_, msgs()));
  }

  bool journalThere() { return data::readJournal(layer_).state != data::JournalState::Absent; }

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
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action, RecoveryAction::PutBack);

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
  EXPECT_NE(diagnosis.reason.find("QMMCONF.$$$"), std::string::npos) << diagnosis.reason;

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
  EXPECT_NE(diagnosis.reason.find("QMMCONF.DAT holds 384 bytes"), std::string::npos)
      << diagnosis.reason;
  EXPECT_EQ(messageFiles(), files);
}

struct RenameCase {
  const char* name;
  StructureChange change;
  std::int16_t number;
  std::uint16_t count;
  Bytes after;
};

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
    const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer_, clock_, msgs());
    ASSERT_EQ(diagnosis.action, RecoveryAction::Finish) << diagnosis.reason;
    const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer_, clock_, diagnosis);
    ASSERT_TRUE(outcome.whole) << outcome.failure;
    EXPECT_EQ(messageFiles(), whole);
    EXPECT_EQ(readBytes("QMMCONF.DAT"), c.after);
    EXPECT_FALSE(journalThere());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RenamesCutShort,
    ::testing::Values(
        RenameCase{"InsertInTheMiddle", StructureChange::Insert, 2, 4, records({1, 9, 2, 3, 4})},
        RenameCase{"InsertAtTheFront", StructureChange::Insert, 1, 4, records({9, 1, 2, 3, 4})},
        RenameCase{"DeleteTheFirst", StructureChange::Delete, 1, 4, records({2, 3, 4})},
        RenameCase{"DeleteInTheMiddle", StructureChange::Delete, 3, 4, records({1, 2, 4})}),
    test_support::ParamName());

TEST_F(BoardRecovery, RenamesOutOfTheJournalsOrderAreRefused) {
  writeMessageFiles(3);
  startJournal(StructureChange::Insert, 1, 3, records({1, 2, 3}));
  writeBytes("QMMCONF.DAT", records({9, 1, 2, 3}));
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Rebuilt), data::DosResult::Ok);
  const std::vector<data::MessageStep> planned = plan(StructureChange::Insert, 1, 3);
  ASSERT_EQ(data::markJournal(layer_, data::JournalPhase::Renaming, planned), data::DosResult::Ok);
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
  EXPECT_NE(diagnosis.reason.find("QMMSG04.DAT"), std::string::npos) << diagnosis.reason;
}

TEST_F(BoardRecovery, AJournalWithNothingLeftToDoOnlyGoes) {
  writeBytes("QMMCONF.DAT", records({1, 2}));
  writeBytes("QMMCONF.JNL", Bytes{'t', 'o', 'r'});  // cut inside its first line
  EXPECT_EQ(data::diagnoseInterruptedChange(layer_, clock_, msgs()).action, RecoveryAction::DropJournal);
  EXPECT_TRUE(recover().whole);
  EXPECT_FALSE(journalThere());
  EXPECT_EQ(readBytes("QMMCONF.DAT"), records({1, 2}));
}

}  // namespace
