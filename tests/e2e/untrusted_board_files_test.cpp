// What another writer of the board's directory plants there is never acted on: a journal that
// no change wrote (names outside the message files, another directory) is refused by
// torv --recover, reported by torv --check and shown by the editor as a refusal, not as an
// offer; a link in place of the working copy refuses I and D; a conference file with more
// records than torv can number is refused by every command before it is read. Nothing outside
// the board's own files changes, and neither do they.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/safety/change_journal.h"
#include "data/safety/journal_text.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

PipedRun runWords(const fixtures::DemoBoard& board, std::vector<std::string> arguments) {
  return runPiped(torvOn(board, std::move(arguments)));
}

// The journal of the attack: an insert of the demo board's twelve conferences that "renames"
// a file of a directory only root may read into the board, as a journal a torv would write.
std::string attackersJournal(const fs::path& rootOnly, const fs::path& home) {
  data::JournalStart start;
  start.operation = data::StructureChange::Insert;
  start.number = 4;
  start.countBefore = 12;
  start.copySize = 12 * 128;
  start.messageDirectory = rootOnly.string();
  const data::MessageStep step{data::MessageStep::Kind::Rename,
                               "secret.key",
                               "../" + home.filename().string() + "/loot.key",
                               {1, 1}};
  return data::journalLine(data::startEntry(start)) +
         data::journalLine(data::phaseEntry(data::JournalPhase::Rebuilding)) +
         data::journalLine(data::phaseEntry(data::JournalPhase::Rebuilt)) +
         data::journalLine(data::stepEntry(step)) +
         data::journalLine(data::phaseEntry(data::JournalPhase::Renaming));
}

TEST(UntrustedBoardFiles, AJournalThatNoChangeWroteIsRefusedEverywhere) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path() / "board");
  const fs::path rootOnly = dir.path() / "root-only";
  fs::create_directory(rootOnly);
  writeFile(rootOnly / "secret.key", "the key");
  writeFile(board.home / "QMMCONF.$$$", readFile(board.conferenceFile));
  writeFile(board.home / "QMMCONF.JNL", attackersJournal(rootOnly, board.home));
  const TreeSnapshot before = snapshotTree(dir.path());

  const PipedRun recover = runWords(board, {"--recover"});
  EXPECT_EQ(recover.status, ExitStatus::exitedWith(2)) << recover.err;
  EXPECT_NE(recover.err.find("QMMCONF.JNL names secret.key in a step, which is no message "
                             "file's name; no torv's change leaves such a journal, so nothing "
                             "was done"),
            std::string::npos)
      << recover.err;
  EXPECT_EQ(recover.out, "");

  const PipedRun check = runWords(board, {"--check"});
  EXPECT_EQ(check.status, ExitStatus::exitedWith(2));
  EXPECT_NE(check.out.find("journal QMMCONF.JNL present: torv does not trust it: QMMCONF.JNL "
                           "names secret.key"),
            std::string::npos)
      << check.out;

  const PipedRun edit = runWords(board, {"/a:1", "/s:5"});
  EXPECT_EQ(edit.status, ExitStatus::exitedWith(75));
  EXPECT_NE(edit.err.find("no torv's change leaves such a journal"), std::string::npos) << edit.err;

  // The editor names the refusal and offers nothing: the keys that would answer Yes to an
  // offer change nothing.
  {
    PtySession torv(torvOn(board));
    ASSERT_TRUE(torv.waitForText("QMMCONF.JNL Can Not Be Trusted - Run torv --check To See Why!"))
        << torv.screenText();
    EXPECT_FALSE(torv.waitForText("Put The Board Back", std::chrono::milliseconds(200)));
    torv.sendText("y\r");
    ASSERT_TRUE(torv.waitForRowText(6, recordTitle(1, 12))) << torv.screenText();
    torv.sendText("i");
    ASSERT_TRUE(torv.waitForText("QMMCONF.JNL Can Not Be Trusted")) << torv.screenText();
    torv.sendText("q");  // ends the refusal's wait, and is used up
    torv.sendText("q");
    const auto status = torv.waitExit();
    EXPECT_EQ(status, ExitStatus::exitedWith(0)) << torv.screenText();
  }
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::Contents));
}

TEST(UntrustedBoardFiles, ALinkInPlaceOfTheWorkingCopyRefusesInsertAndDelete) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path() / "board");
  const fs::path victim = dir.path() / "victim";
  writeFile(victim, "a file of root's");
  fs::create_symlink(victim, board.home / "QMMCONF.$$$");
  const std::string conferences = readFile(board.conferenceFile);
  const auto messages = directoryFiles(board.messageDir);

  for (const char command : {'i', 'd'}) {
    SCOPED_TRACE(command);
    PtySession torv(torvOn(board));
    ASSERT_TRUE(torv.waitForRowText(6, recordTitle(1, 12))) << torv.screenText();
    torv.sendChar(command);
    ASSERT_TRUE(torv.waitForText("QMMCONF.$$$ Is A Symbolic Link - Nothing Was Changed!"))
        << torv.screenText();
    torv.sendText("q");  // ends the refusal's wait, and is used up
    torv.sendText("q");
    EXPECT_EQ(torv.waitExit(), ExitStatus::exitedWith(0)) << torv.screenText();
  }
  EXPECT_EQ(readFile(victim), "a file of root's");
  EXPECT_TRUE(fs::is_symlink(board.home / "QMMCONF.$$$"));
  EXPECT_EQ(readFile(board.conferenceFile), conferences);
  EXPECT_EQ(directoryFiles(board.messageDir), messages);
  EXPECT_FALSE(fs::exists(board.home / "torv-backups"));

  const PipedRun check = runWords(board, {"--check"});
  EXPECT_EQ(check.status, ExitStatus::exitedWith(2));
  EXPECT_NE(check.out.find("QMMCONF.$$$ is a symbolic link: insert and delete refuse to run "
                           "until it is removed"),
            std::string::npos)
      << check.out;
}

// A sparse QMMCONF.DAT of 32,768 and of 65,536 records: more than the signed 16-bit record
// numbers reach, where a count wrapped before (an export that spun, one that wrote no
// conference, an edit that said no conference was given).
TEST(UntrustedBoardFiles, AConferenceFileLargerThanTorvCanNumberIsRefusedByEveryCommand) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path() / "board");
  for (const long records : {32768L, 65536L}) {
    SCOPED_TRACE(records);
    ASSERT_EQ(::truncate(board.conferenceFile.c_str(), records * 128), 0);
    const std::string refusal = "torv: QMMCONF.DAT holds " + std::to_string(records) +
                                " records (" + std::to_string(records * 128) +
                                " bytes), more than the 32767 torv works on; nothing was done\n";
    const std::vector<std::vector<std::string>> commands = {
        {"/a:1", "/s:5"}, {"--export"}, {"--list"}, {"--check"}, {"--import", "x.json"}};
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command.front());
      const PipedRun run = runWords(board, command);
      EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
      EXPECT_EQ(run.err, refusal);
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(fs::file_size(board.conferenceFile), static_cast<std::uintmax_t>(records * 128));
  }
}

}  // namespace
}  // namespace e2e
