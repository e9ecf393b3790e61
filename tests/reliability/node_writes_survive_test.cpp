// A node's write to a record that torv has in hand survives torv's own write of that record
// (a new description under the command line's /s and under the editor's N); a record write
// that a program outside the protocol keeps refused for 10 seconds is reported and writes
// nothing (fatal error 3 in the command-line mode, a notice in the editor); and an insert
// waits for a node that merely reads QMMCONF.DAT instead of stopping with fatal error 6.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"
#include "tests/reliability/file_watch.h"
#include "tests/reliability/live_board.h"

namespace reliability {
namespace {

// Shorter than most of the board's descriptions, so that the characters kept behind the new
// length show too.
constexpr std::string_view kNodeDescription = "Renamed by a node meanwhile";
constexpr std::string_view kNotSaved =
    "Conference 3 Was Not Saved - Another Program Has It Locked!";
// Record 3's bytes.
constexpr std::uint32_t kRecord3Offset = 2 * data::kRecordSize;

std::string initialFile() {
  std::string file;
  for (int i = 0; i < kConferences; ++i) {
    file += text(initialRecord(i));
  }
  return file;
}

std::string withRecord(std::string file, int index, const data::ConferenceRecord& record) {
  file.replace(static_cast<std::size_t>(index) * data::kRecordSize, data::kRecordSize,
               text(record.encode()));
  return file;
}

data::ConferenceRecord initialConference(int index) {
  return data::ConferenceRecord::decode(initialRecord(index));
}

void release(const std::filesystem::path& stopFile) {
  std::ofstream(stopFile) << "go\n";
}

// A node that keeps QMMCONF.DAT open for reading, denying nothing, until `stopFile` appears:
// torv's deny-all opens wait for it, nothing else does.
std::unique_ptr<e2e::HelperProcess> reader(const LiveBoard& live,
                                           const std::filesystem::path& stopFile) {
  return startNode(live, 2,
                   {"--stop-file", stopFile.string(), "hold-open", "QMMCONF.DAT", "0x40", "60000"});
}

// A program outside the protocol with a POSIX write lock on record 3 until `stopFile` appears.
std::unique_ptr<e2e::HelperProcess> posixLocker(const LiveBoard& live,
                                                const std::filesystem::path& stopFile) {
  return startNode(live, 3,
                   {"--stop-file", stopFile.string(), "posix-lock", "QMMCONF.DAT",
                    std::to_string(kRecord3Offset), std::to_string(data::kRecordSize), "60000"});
}

testing::AssertionResult nodeSetsDescription(const LiveBoard& live, int index,
                                             std::string_view description) {
  auto node =
      startNode(live, 4, {"set-description", std::to_string(index), std::string(description)});
  const auto status = node->waitExit();
  if (!status || *status != e2e::ExitStatus::exitedWith(0) ||
      node->output().find("done") == std::string::npos) {
    return testing::AssertionFailure() << "set-description: " << node->output();
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult endedWell(e2e::HelperProcess& helper) {
  const auto status = helper.waitExit();
  if (!status || *status != e2e::ExitStatus::exitedWith(0)) {
    return testing::AssertionFailure()
           << "helper ended " << (status ? e2e::describe(*status) : "not") << ": "
           << helper.output();
  }
  return testing::AssertionSuccess();
}

// The editor on conference 3 of the fresh board.
testing::AssertionResult showConference3(e2e::PtySession& torv) {
  if (!e2e::waitForRecordScreen(torv, initialConference(0), 1, kConferences,
                                e2e::ExpectedRow(e2e::attribute(15, 0)))) {
    return testing::AssertionFailure() << "no record screen\n" << torv.screenText();
  }
  torv.sendText("++");
  return e2e::waitForRecordScreen(torv, initialConference(2), 3, kConferences,
                                  e2e::ExpectedRow(e2e::attribute(15, 0)));
}

std::string netMailRow(const data::ConferenceRecord& record) {
  return std::string("Net-Mail Conference..... : ") + (record.netMail != 0 ? "Yes" : "No");
}

std::string centredRow(std::string_view text) {
  std::string row(e2e::ExpectedRow::kWidth, ' ');
  row.replace(static_cast<std::size_t>(e2e::centredColumn(text) - 1), text.size(), text);
  return row;
}

// torv reads record 3, then waits for its write open while the reader holds the file; the
// node's description lands in that wait. The record must come out with both changes.
TEST(NodeWritesSurvive, ADescriptionWrittenWhileTheCommandLineWaitsSurvivesItsSecurityEdit) {
  LiveBoard live;
  const std::filesystem::path readerStop = live.scratchFile("reader-stop");
  auto holder = reader(live, readerStop);
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();

  FileWatch watch(live.board().conferenceFile);
  e2e::PtySession torv(torvWithoutTerminal(live, {"/a:3", "/s:77"}));
  // torv's first read of the file is that of record 3: from here on it has the record in hand.
  ASSERT_TRUE(watch.waitFor(FileEvent::Read)) << "torv never read QMMCONF.DAT";
  ASSERT_TRUE(nodeSetsDescription(live, 2, kNodeDescription));
  release(readerStop);

  const auto status = torv.waitExit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "torv hung";
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << torv.standardError();
  EXPECT_EQ(torv.standardOutput() + torv.standardError(), "");
  EXPECT_TRUE(endedWell(*holder));

  data::ConferenceRecord expected = initialConference(2);
  expected.security = 77;
  expected.setDescription(std::string(kNodeDescription));
  EXPECT_TRUE(sameConferenceFile(e2e::readFile(live.board().conferenceFile),
                                 withRecord(initialFile(), 2, expected)));
}

TEST(NodeWritesSurvive, ADescriptionWrittenWhileTheEditorShowsTheRecordSurvivesN) {
  LiveBoard live;
  e2e::PtySession torv(e2e::torvOn(live.board()));
  ASSERT_TRUE(showConference3(torv)) << torv.screenText();

  ASSERT_TRUE(nodeSetsDescription(live, 2, kNodeDescription));
  torv.sendChar('n');
  data::ConferenceRecord expected = initialConference(2);
  expected.netMail = expected.netMail == 0 ? 1 : 0;
  expected.setDescription(std::string(kNodeDescription));
  // The screen after N shows the record as written: the flip and the node's description.
  EXPECT_TRUE(e2e::waitForRecordScreen(torv, expected, 3, kConferences,
                                       e2e::ExpectedRow(e2e::attribute(15, 0))));
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0));
  EXPECT_TRUE(sameConferenceFile(e2e::readFile(live.board().conferenceFile),
                                 withRecord(initialFile(), 2, expected)));
}

// The reader keeps torv's write open waiting until the POSIX lock is in place, so that the
// record read at the start goes through and only the write meets the lock.
TEST(RefusedRecordWrite, EndsTheCommandLineWithFatalError3AndWritesNothing) {
  LiveBoard live;
  const std::string before = initialFile();
  const std::filesystem::path readerStop = live.scratchFile("reader-stop");
  const std::filesystem::path lockStop = live.scratchFile("lock-stop");
  auto holder = reader(live, readerStop);
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();

  FileWatch watch(live.board().conferenceFile);
  e2e::PtySession torv(torvWithoutTerminal(live, {"/a:3", "/n"}));
  ASSERT_TRUE(watch.waitFor(FileEvent::Read)) << "torv never read QMMCONF.DAT";
  auto locker = posixLocker(live, lockStop);
  ASSERT_TRUE(locker->waitForLine("held")) << locker->output();
  release(readerStop);

  const auto status = torv.waitExit(std::chrono::seconds(60));
  release(lockStop);
  ASSERT_TRUE(status) << "torv hung";
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(1));
  EXPECT_EQ(torv.standardOutput(), "");
  const std::string message = "An error occurred writing to QMMCONF.DAT!\n";
  const std::string& err = torv.standardError();
  EXPECT_TRUE(err.size() >= message.size() && err.substr(err.size() - message.size()) == message)
      << "standard error: \"" << err << "\"";
  EXPECT_TRUE(sameConferenceFile(e2e::readFile(live.board().conferenceFile), before));
  EXPECT_TRUE(endedWell(*holder));
  EXPECT_TRUE(endedWell(*locker));
}

TEST(RefusedRecordWrite, ShowsTheNoticeInTheEditorAndNeitherWritesNorShowsTheFlip) {
  LiveBoard live;
  const std::string before = initialFile();
  const data::ConferenceRecord shown = initialConference(2);
  data::ConferenceRecord flipped = shown;
  flipped.netMail = flipped.netMail == 0 ? 1 : 0;
  e2e::PtySession torv(e2e::torvOn(live.board()));
  ASSERT_TRUE(showConference3(torv)) << torv.screenText();

  const std::filesystem::path lockStop = live.scratchFile("lock-stop");
  auto locker = posixLocker(live, lockStop);
  ASSERT_TRUE(locker->waitForLine("held")) << locker->output();
  const int bellsBefore = torv.bells();
  torv.sendChar('n');
  // The write is refused for 10 seconds before anything shows; a flag shown flipped instead
  // ends the wait as well, so that the checks below say what went wrong.
  const bool settled = torv.waitFor(
      [&] {
        return torv.rowText(16).find(kNotSaved) != std::string::npos ||
               torv.rowText(9).rfind(netMailRow(flipped), 0) == 0;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(settled) << torv.screenText();
  EXPECT_EQ(torv.rowText(16), centredRow(kNotSaved)) << torv.screenText();
  EXPECT_EQ(torv.rowText(9).rfind(netMailRow(shown), 0), 0u) << torv.screenText();
  EXPECT_GE(torv.bells() - bellsBefore, 1);

  // Once the lock is gone, the record read again is the one on disk, unchanged.
  release(lockStop);
  EXPECT_TRUE(endedWell(*locker));
  torv.sendChar(' ');  // ends the notice early; not a menu key
  torv.sendChar('+');
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(4, kConferences))) << torv.screenText();
  torv.sendChar('-');
  EXPECT_TRUE(e2e::waitForRecordScreen(torv, shown, 3, kConferences, e2e::clearedPromptRow()));
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0));
  EXPECT_TRUE(sameConferenceFile(e2e::readFile(live.board().conferenceFile), before));
}

// Once the last question is answered, the change's first open of QMMCONF.DAT (the one that
// keeps the nodes out while the copy is made and the file rebuilt) meets the reader and is
// tried again; the reader lets go only once torv has met it.
TEST(InsertWithAReadingNode, WaitsForTheReaderAndCompletes) {
  LiveBoard live;
  const std::string before = initialFile();
  e2e::PtySession torv(e2e::torvOn(live.board()));
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, kConferences))) << torv.screenText();
  torv.sendChar('i');
  // Every question first; the board's files are touched only once the last is answered.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"Insert Before Which Area? ", "1\r"},
      {"Description for New Area? ", "Inserted past a reader\r"},
      {"Security Level for New Conference? ", "42\r"},
  };
  for (const auto& [prompt, keys] : steps) {
    ASSERT_TRUE(torv.waitForRowText(16, prompt, std::chrono::seconds(30)))
        << "no prompt \"" << prompt << "\"\n"
        << torv.screenText();
    torv.sendText(keys);
  }
  ASSERT_TRUE(torv.waitForRowText(16, "Rename associated message files? ")) << torv.screenText();

  const std::filesystem::path readerStop = live.scratchFile("reader-stop");
  auto holder = reader(live, readerStop);
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();
  FileWatch watch(live.board().conferenceFile);
  torv.sendText("\r");
  ASSERT_TRUE(watch.waitFor(FileEvent::Opened)) << "torv never opened QMMCONF.DAT";
  ASSERT_TRUE(watch.waitFor(FileEvent::Closed)) << "torv never closed QMMCONF.DAT";
  release(readerStop);

  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, kConferences + 1))) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  EXPECT_TRUE(endedWell(*holder));

  // The new record carries the uninterpreted bytes of conference 1, which was on screen.
  data::ConferenceRecord added = initialConference(0);
  added.setDescription("Inserted past a reader");
  added.security = 42;
  added.netMail = 0;
  added.accessEqual = 0;
  added.allPublic = 0;
  added.userDeletion = 1;
  added.packBackup = 1;
  added.purgeDays = 90;
  EXPECT_TRUE(sameConferenceFile(e2e::readFile(live.board().conferenceFile),
                                 text(added.encode()) + before));
  EXPECT_EQ(e2e::readFile(live.home() / "QMMCONF.$$$"), before);
}

}  // namespace
}  // namespace reliability
