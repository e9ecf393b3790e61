// What a journal may make torv do: journals that no change of a board can have written
// (names that are no message file's, steps their change does not make, impossible counts, a
// directory that climbs, a journal that is a link or larger than any journal) are told from
// those that torv writes, and the message directory's record from the board's home.
#include "data/safety/journal_trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_distrust.h"
#include "faulty_file_layer.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace data {

// A distrust that a failing comparison shows in words, with its kind.
void PrintTo(const JournalDistrust& distrust, std::ostream* out) {
  *out << describe(distrust) << " (kind " << static_cast<int>(distrust.kind) << ")";
}

}  // namespace data

namespace {

namespace fs = std::filesystem;
using data::ChangeJournal;
using data::JournalPhase;
using data::JournalState;
using data::MessageStep;
using data::StructureChange;
using Distrust = data::JournalDistrust;
using DistrustKind = data::JournalDistrustKind;
using Kind = MessageStep::Kind;

MessageStep rename(std::string from, std::string to) {
  return {Kind::Rename, std::move(from), std::move(to), {2049, 7}};
}

MessageStep erase(std::string name) {
  return {Kind::Erase, std::move(name), "", {2049, 8}};
}

// A change of `count` conferences at `number`, renaming, with `steps`.
ChangeJournal journal(StructureChange change, std::int16_t number, std::uint16_t count,
                      std::vector<MessageStep> steps = {}) {
  ChangeJournal made;
  made.start.operation = change;
  made.start.number = number;
  made.start.countBefore = count;
  made.start.copySize = std::uint64_t{count} * 128;
  made.start.messageDirectory = "MSGS";
  made.phase = JournalPhase::Renaming;
  made.steps = std::move(steps);
  return made;
}

// Why a journal is distrusted, as it is found: what it names.
Distrust distrustOf(DistrustKind kind) {
  Distrust made;
  made.kind = kind;
  made.journal = "QMMCONF.JNL";
  return made;
}

Distrust ofChange(DistrustKind kind, StructureChange change, std::int16_t number,
                  std::uint16_t count) {
  Distrust made = distrustOf(kind);
  made.operation = change;
  made.number = number;
  made.countBefore = count;
  return made;
}

Distrust ofName(DistrustKind kind, std::string file, std::string to = "") {
  Distrust made = distrustOf(kind);
  made.file = std::move(file);
  made.to = std::move(to);
  return made;
}

TEST(JournalTrust, WhatAChangeWritesIsTrustedAndNothingElse) {
  struct Case {
    const char* name;
    ChangeJournal journal;
    std::optional<Distrust> why;  // nothing when the journal is trusted
  };
  ChangeJournal leftover = journal(StructureChange::Delete, 2, 3);
  leftover.start.copySize += 5;  // bytes behind the last whole record are no record
  ChangeJournal badSize = journal(StructureChange::Delete, 2, 3);
  badSize.start.copySize = 128;
  Distrust badSizeWhy = ofChange(DistrustKind::CopyHoldsNoRecords, StructureChange::Delete, 2, 3);
  badSizeWhy.copySize = 128;
  ChangeJournal absolute = journal(StructureChange::Insert, 1, 1);
  absolute.start.messageDirectory = "/srv/board/MSGS";
  ChangeJournal climbs = journal(StructureChange::Insert, 1, 1);
  climbs.start.messageDirectory = "MSGS/../../etc";
  ChangeJournal zero = journal(StructureChange::Insert, 1, 1);
  zero.start.messageDirectory = std::string("MSGS\0/x", 7);
  ChangeJournal unasked =
      journal(StructureChange::Insert, 2, 3, {rename("QMMSG03.DAT", "QMMSG04.DAT")});
  unasked.start.renames = false;
  ChangeJournal unaskedNone = journal(StructureChange::Insert, 2, 3);
  unaskedNone.start.renames = false;
  std::vector<MessageStep> tooMany(13, rename("QMMSG03.DAT", "QMMSG04.DAT"));
  Distrust tooManyWhy = ofChange(DistrustKind::TooManySteps, StructureChange::Insert, 1, 2);
  tooManyWhy.steps = 13;
  const Case cases[] = {
      {"an insert's renames",
       journal(StructureChange::Insert, 2, 3,
               {rename("QMMSG03.DAT", "QMMSG04.DAT"), rename("qmmsg03.idx", "qmmsg04.idx"),
                rename("QMMSG02.PTR", "QMMSG03.PTR")}),
       std::nullopt},
      {"a delete's erases and renames",
       journal(StructureChange::Delete, 2, 3,
               {erase("QMMSG02.DAT"), erase("QMMSG02.LMR"), rename("QMMSG03.DAT", "QMMSG02.DAT")}),
       std::nullopt},
      {"an insert into an empty board", journal(StructureChange::Insert, 5, 0), std::nullopt},
      {"a working copy with bytes left over", leftover, std::nullopt},
      {"a directory outside the home", absolute, std::nullopt},
      {"the largest board", journal(StructureChange::Delete, 32767, 32767), std::nullopt},
      {"no renames, as was answered", unaskedNone, std::nullopt},
      {"a name outside the message files",
       journal(StructureChange::Insert, 1, 3, {rename("secret.key", "QMMSG02.DAT")}),
       ofName(DistrustKind::NotMessageFile, "secret.key")},
      {"a target that climbs out",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "../user/loot.key")}),
       ofName(DistrustKind::NotMessageFile, "../user/loot.key")},
      {"a slash inside a name",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT/x", "QMMSG04.DAT")}),
       ofName(DistrustKind::NotMessageFile, "QMMSG03.DAT/x")},
      {"a zero byte that cuts a name short",
       journal(StructureChange::Insert, 1, 3,
               {rename(std::string("QMMSG03.DAT\0x", 13), "QMMSG04.DAT")}),
       ofName(DistrustKind::NotMessageFile, std::string("QMMSG03.DAT\0x", 13))},
      {"a number spelt as torv never does",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG3.DAT", "QMMSG4.DAT")}),
       ofName(DistrustKind::NotMessageFile, "QMMSG3.DAT")},
      {"an erase in an insert", journal(StructureChange::Insert, 1, 3, {erase("QMMSG01.DAT")}),
       ofName(DistrustKind::ErasesOther, "QMMSG01.DAT")},
      {"an erase of another conference",
       journal(StructureChange::Delete, 2, 3, {erase("QMMSG03.DAT")}),
       ofName(DistrustKind::ErasesOther, "QMMSG03.DAT")},
      {"a rename the wrong way",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "QMMSG02.DAT")}),
       ofName(DistrustKind::RenamesOther, "QMMSG03.DAT", "QMMSG02.DAT")},
      {"a rename to another extension",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "QMMSG04.IDX")}),
       ofName(DistrustKind::RenamesOther, "QMMSG03.DAT", "QMMSG04.IDX")},
      {"a rename of a conference the insert leaves alone",
       journal(StructureChange::Insert, 3, 3, {rename("QMMSG02.DAT", "QMMSG03.DAT")}),
       ofName(DistrustKind::RenamesOther, "QMMSG02.DAT", "QMMSG03.DAT")},
      {"a rename beyond the last conference",
       journal(StructureChange::Delete, 2, 3, {rename("QMMSG05.DAT", "QMMSG04.DAT")}),
       ofName(DistrustKind::RenamesOther, "QMMSG05.DAT", "QMMSG04.DAT")},
      {"the first of two steps that are not the change's",
       journal(StructureChange::Delete, 2, 3,
               {erase("QMMSG02.DAT"), erase("QMMSG03.DAT"), rename("x", "QMMSG02.DAT")}),
       ofName(DistrustKind::ErasesOther, "QMMSG03.DAT")},
      {"more steps than the change makes", journal(StructureChange::Insert, 1, 2, tooMany),
       tooManyWhy},
      {"renames where the answer was none", unasked,
       ofChange(DistrustKind::RenamesUnasked, StructureChange::Insert, 2, 3)},
      {"conference 0", journal(StructureChange::Insert, 0, 3),
       ofChange(DistrustKind::NoSuchBoard, StructureChange::Insert, 0, 3)},
      {"more records than a board has", journal(StructureChange::Insert, 1, 32768),
       ofChange(DistrustKind::NoSuchBoard, StructureChange::Insert, 1, 32768)},
      {"a delete past the end", journal(StructureChange::Delete, 4, 3),
       ofChange(DistrustKind::NoSuchConference, StructureChange::Delete, 4, 3)},
      {"an insert past the end", journal(StructureChange::Insert, 5, 3),
       ofChange(DistrustKind::NoSuchConference, StructureChange::Insert, 5, 3)},
      {"a working copy of another size", badSize, badSizeWhy},
      {"a directory that climbs", climbs,
       ofName(DistrustKind::UnrecordedDirectory, "MSGS/../../etc")},
      {"a zero byte in the directory", zero,
       ofName(DistrustKind::UnrecordedDirectory, std::string("MSGS\0/x", 7))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data::journalDistrust(c.journal), c.why);
  }
}

// The words name what the distrust names, the journal's name first as the directory spells it;
// bytes that a terminal would act on are shown as their digits.
TEST(JournalTrust, ADistrustIsPutInWords) {
  struct Case {
    Distrust distrust;
    const char* words;
  };
  Distrust link = distrustOf(DistrustKind::NotRegularFile);
  link.journal = "qmmconf.jnl";
  link.type = data::FileType::SymbolicLink;
  Distrust copy = ofChange(DistrustKind::CopyHoldsNoRecords, StructureChange::Delete, 2, 3);
  copy.copySize = 128;
  Distrust steps = ofChange(DistrustKind::TooManySteps, StructureChange::Insert, 1, 2);
  steps.steps = 13;
  const Case cases[] = {
      {link, "qmmconf.jnl is a symbolic link, not a journal torv writes"},
      {distrustOf(DistrustKind::TooLarge),
       "QMMCONF.JNL holds more than 16777216 bytes, more than any journal torv writes"},
      {ofChange(DistrustKind::NoSuchBoard, StructureChange::Insert, 0, 3),
       "QMMCONF.JNL tells of the insert before conference 0 of 3, which no board has"},
      {ofChange(DistrustKind::NoSuchConference, StructureChange::Delete, 4, 3),
       "QMMCONF.JNL tells of the delete of conference 4 of 3, a conference that is not there"},
      {copy,
       "QMMCONF.JNL tells of the delete of conference 2 of 3 with a working copy of 128 bytes, "
       "which does not hold 3 records"},
      {ofName(DistrustKind::UnrecordedDirectory, std::string("MSGS\0/\x1b[2J", 10)),
       "QMMCONF.JNL names the message directory MSGS%00/%1B[2J, which torv never records"},
      {ofChange(DistrustKind::RenamesUnasked, StructureChange::Insert, 2, 3),
       "QMMCONF.JNL has renames for the insert before conference 2 of 3, whose answer was to "
       "rename nothing"},
      {steps, "QMMCONF.JNL has 13 steps, more than the insert before conference 1 of 2 makes"},
      {ofName(DistrustKind::NotMessageFile, "../user/loot.key"),
       "QMMCONF.JNL names ../user/loot.key in a step, which is no message file's name"},
      {ofName(DistrustKind::ErasesOther, "QMMSG03.DAT\x7f"),
       "QMMCONF.JNL erases QMMSG03.DAT%7F, which its change does not"},
      {ofName(DistrustKind::RenamesOther, "QMMSG03.DAT", "QMMSG02.DAT\xc3\xa9"),
       "QMMCONF.JNL renames QMMSG03.DAT to QMMSG02.DAT%C3%A9, which its change does not"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::describe(c.distrust), c.words);
  }
}

TEST(JournalTrust, TheMessageDirectoryIsRecordedFromTheBoardsHome) {
  struct Case {
    const char* directory;
    const char* home;
    const char* recorded;
  };
  const Case cases[] = {
      {"/srv/q/QUILLMAR/MSGS", "/srv/q/QUILLMAR", "MSGS"},
      {"/srv/q/QUILLMAR/MSGS/OLD", "/srv/q/QUILLMAR", "MSGS/OLD"},
      {"/srv/q/QUILLMAR", "/srv/q/QUILLMAR", "."},
      {"/srv/q/MSGS", "/srv/q/QUILLMAR", "/srv/q/MSGS"},
      // A directory whose name only begins like the home's is not beneath it.
      {"/srv/q/QUILLMAR2/MSGS", "/srv/q/QUILLMAR", "/srv/q/QUILLMAR2/MSGS"},
      {"/MSGS", "/", "MSGS"},
      {"", "/srv/q/QUILLMAR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const std::string recorded = data::recordedDirectory(c.directory, c.home);
    EXPECT_EQ(recorded, c.recorded);
    // And back: the record stands for the directory, from the same home.
    EXPECT_EQ(fs::path(data::recordedDirectoryPath(recorded, c.home)).lexically_normal(),
              fs::path(c.directory).lexically_normal());
  }
}

class JournalFileTrust : public ::testing::Test {
 protected:
  test_support::ScratchDir dir;
  test_support::WorkingDir cwd{dir.path()};
  data::PosixFileLayer real;
  data_test::FaultyFileLayer layer{real};
};

// A journal that is no regular file is never opened through; the reading names what it is,
// and the journal as the directory spells it.
TEST_F(JournalFileTrust, AJournalThatIsNoRegularFileIsNotReadThrough) {
  test_support::writeText(dir.path() / "victim", "torv-journal of someone else\n");
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const char*)> make;
    data::FileType type;
  };
  const Case cases[] = {
      {"a link", "QMMCONF.JNL",
       [&](const char* file) { fs::create_symlink(dir.path() / "victim", file); },
       data::FileType::SymbolicLink},
      {"a link in lower case", "qmmconf.jnl",
       [&](const char* file) { fs::create_symlink(dir.path() / "victim", file); },
       data::FileType::SymbolicLink},
      {"a link that leads nowhere", "QMMCONF.JNL",
       [&](const char* file) { fs::create_symlink(dir.path() / "none", file); },
       data::FileType::SymbolicLink},
      {"a directory", "QMMCONF.JNL", [](const char* file) { fs::create_directory(file); },
       data::FileType::Directory},
      {"a pipe", "QMMCONF.JNL", [](const char* file) { ASSERT_EQ(::mkfifo(file, 0644), 0); },
       data::FileType::Fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(c.file);
    layer.calls.clear();
    const data::JournalReading reading = data::readJournal(layer);
    EXPECT_EQ(reading.state, JournalState::Untrusted);
    Distrust expected = distrustOf(DistrustKind::NotRegularFile);
    expected.journal = c.file;
    expected.type = c.type;
    EXPECT_EQ(reading.distrust, expected);
    for (const data_test::FaultyFileLayer::Call& call : layer.calls) {
      EXPECT_NE(call.op, data_test::FaultyFileLayer::Op::Open) << call.path;
    }
    fs::remove(c.file);
  }
}

// A journal larger than any that torv writes is read no further than that: a sparse file of
// two gigabytes costs a megabyte of reading, not two gigabytes.
TEST_F(JournalFileTrust, AJournalLargerThanAnyIsReadOnlySoFar) {
  const int fd = ::open("QMMCONF.JNL", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
  ::close(fd);
  const data::JournalReading reading = data::readJournal(layer);
  EXPECT_EQ(reading.state, JournalState::Untrusted);
  EXPECT_EQ(reading.distrust, distrustOf(DistrustKind::TooLarge));
  EXPECT_LE(layer.count(data_test::FaultyFileLayer::Op::Read) * 16384,
            data::kJournalMostBytes + 2 * 16384);
}

// A whole journal that its check distrusts is Untrusted with the check's distrust, naming the
// journal as the directory spells it.
TEST_F(JournalFileTrust, AJournalItsCheckDistrustsIsUntrusted) {
  const ChangeJournal past = journal(StructureChange::Insert, 5, 3);
  ASSERT_EQ(data::startJournal(layer, past.start), data::DosResult::Ok);
  fs::rename("QMMCONF.JNL", "qmmconf.jnl");
  const data::JournalReading reading = data::readJournal(layer);
  EXPECT_EQ(reading.state, JournalState::Untrusted);
  Distrust expected = ofChange(DistrustKind::NoSuchConference, StructureChange::Insert, 5, 3);
  expected.journal = "qmmconf.jnl";
  EXPECT_EQ(reading.distrust, expected);
}

}  // namespace
