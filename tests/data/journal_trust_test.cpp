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
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/change_journal.h"
#include "faulty_file_layer.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::ChangeJournal;
using data::JournalPhase;
using data::JournalState;
using data::MessageStep;
using data::StructureChange;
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

TEST(JournalTrust, WhatAChangeWritesIsTrustedAndNothingElse) {
  struct Case {
    const char* name;
    ChangeJournal journal;
    const char* reason;  // a part of it; nullptr when the journal is trusted
  };
  ChangeJournal leftover = journal(StructureChange::Delete, 2, 3);
  leftover.start.copySize += 5;  // bytes behind the last whole record are no record
  ChangeJournal badSize = journal(StructureChange::Delete, 2, 3);
  badSize.start.copySize = 128;
  ChangeJournal absolute = journal(StructureChange::Insert, 1, 1);
  absolute.start.messageDirectory = "/srv/board/MSGS";
  ChangeJournal climbs = journal(StructureChange::Insert, 1, 1);
  climbs.start.messageDirectory = "MSGS/../../etc";
  ChangeJournal zero = journal(StructureChange::Insert, 1, 1);
  zero.start.messageDirectory = std::string("MSGS\0/x", 7);
  std::vector<MessageStep> tooMany(13, rename("QMMSG03.DAT", "QMMSG04.DAT"));
  const Case cases[] = {
      {"an insert's renames",
       journal(StructureChange::Insert, 2, 3,
               {rename("QMMSG03.DAT", "QMMSG04.DAT"), rename("qmmsg03.idx", "qmmsg04.idx"),
                rename("QMMSG02.PTR", "QMMSG03.PTR")}),
       nullptr},
      {"a delete's erases and renames",
       journal(StructureChange::Delete, 2, 3,
               {erase("QMMSG02.DAT"), erase("QMMSG02.LMR"), rename("QMMSG03.DAT", "QMMSG02.DAT")}),
       nullptr},
      {"an insert into an empty board", journal(StructureChange::Insert, 5, 0), nullptr},
      {"a working copy with bytes left over", leftover, nullptr},
      {"a directory outside the home", absolute, nullptr},
      {"the largest board", journal(StructureChange::Delete, 32767, 32767), nullptr},
      {"a name outside the message files",
       journal(StructureChange::Insert, 1, 3, {rename("secret.key", "QMMSG02.DAT")}),
       "names secret.key in a step, which is no message file's name"},
      {"a target that climbs out",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "../user/loot.key")}),
       "names ../user/loot.key"},
      {"a slash inside a name",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT/x", "QMMSG04.DAT")}),
       "no message file's name"},
      {"a zero byte that cuts a name short",
       journal(StructureChange::Insert, 1, 3,
               {rename(std::string("QMMSG03.DAT\0x", 13), "QMMSG04.DAT")}),
       "QMMSG03.DAT%00x"},
      {"a number spelt as torv never does",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG3.DAT", "QMMSG4.DAT")}),
       "no message file's name"},
      {"an erase in an insert", journal(StructureChange::Insert, 1, 3, {erase("QMMSG01.DAT")}),
       "erases QMMSG01.DAT, which its change does not"},
      {"an erase of another conference",
       journal(StructureChange::Delete, 2, 3, {erase("QMMSG03.DAT")}), "erases QMMSG03.DAT"},
      {"a rename the wrong way",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "QMMSG02.DAT")}),
       "renames QMMSG03.DAT to QMMSG02.DAT, which its change does not"},
      {"a rename to another extension",
       journal(StructureChange::Insert, 1, 3, {rename("QMMSG03.DAT", "QMMSG04.IDX")}),
       "renames QMMSG03.DAT to QMMSG04.IDX"},
      {"a rename of a conference the insert leaves alone",
       journal(StructureChange::Insert, 3, 3, {rename("QMMSG02.DAT", "QMMSG03.DAT")}),
       "renames QMMSG02.DAT"},
      {"a rename beyond the last conference",
       journal(StructureChange::Delete, 2, 3, {rename("QMMSG05.DAT", "QMMSG04.DAT")}),
       "renames QMMSG05.DAT"},
      {"more steps than the change makes", journal(StructureChange::Insert, 1, 2, tooMany),
       "has 13 steps, more than"},
      {"conference 0", journal(StructureChange::Insert, 0, 3), "which no board has"},
      {"more records than a board has", journal(StructureChange::Insert, 1, 32768),
       "which no board has"},
      {"a delete past the end", journal(StructureChange::Delete, 4, 3),
       "a conference that is not there"},
      {"an insert past the end", journal(StructureChange::Insert, 5, 3),
       "a conference that is not there"},
      {"a working copy of another size", badSize,
       "with a working copy of 128 bytes, which does not hold 3 records"},
      {"a directory that climbs", climbs, "names the message directory MSGS/../../etc"},
      {"a zero byte in the directory", zero, "names the message directory MSGS%00/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> why = data::journalDistrust(c.journal);
    if (c.reason == nullptr) {
      EXPECT_FALSE(why) << *why;
    } else {
      ASSERT_TRUE(why);
      EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
    }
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

// A journal that is no regular file is never opened through; the reading names what it is.
TEST_F(JournalFileTrust, AJournalThatIsNoRegularFileIsNotReadThrough) {
  test_support::writeText(dir.path() / "victim", "torv-journal of someone else\n");
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a link", [&] { fs::create_symlink(dir.path() / "victim", "QMMCONF.JNL"); },
       "QMMCONF.JNL is a symbolic link, not a journal torv writes"},
      {"a link that leads nowhere", [&] { fs::create_symlink(dir.path() / "none", "QMMCONF.JNL"); },
       "is a symbolic link"},
      {"a directory", [] { fs::create_directory("QMMCONF.JNL"); }, "is a directory"},
      {"a pipe", [] { ASSERT_EQ(::mkfifo("QMMCONF.JNL", 0644), 0); }, "is a named pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    layer.calls.clear();
    const data::JournalReading reading = data::readJournal(layer);
    EXPECT_EQ(reading.state, JournalState::Untrusted);
    EXPECT_NE(reading.reason.find(c.reason), std::string::npos) << reading.reason;
    for (const data_test::FaultyFileLayer::Call& call : layer.calls) {
      EXPECT_NE(call.op, data_test::FaultyFileLayer::Op::Open) << call.path;
    }
    fs::remove("QMMCONF.JNL");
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
  EXPECT_NE(reading.reason.find("more than any journal torv writes"), std::string::npos)
      << reading.reason;
  EXPECT_LE(layer.count(data_test::FaultyFileLayer::Op::Read) * 16384,
            data::kJournalMostBytes + 2 * 16384);
}

}  // namespace
