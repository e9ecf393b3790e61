// torv against a node that holds something, with real processes: a deny-all or deny-write
// open or a record lock held for 2 seconds is waited for and the command-line edit lands on
// what the node left; one held past the
// 10-second retry ends the command-line mode with run-time error 103 and an untouched file; a
// record locked by a node while the operator steps onto it and toggles a flag is read once the
// lock goes, whole, and written back with the flag flipped; and a message-base file that a
// node keeps open refuses the erase of a delete with run-time error 5 while every message file
// and the old conference file stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/torv_screens.h"
#include "tests/reliability/live_board.h"
#include "tools/node_records.h"

namespace reliability {
namespace {

std::string initialFile() {
  std::string file;
  for (int i = 0; i < kConferences; ++i) {
    file += text(initialRecord(i));
  }
  return file;
}

// What a node's --finally-write leaves at an index: sequence 1 of writer `node`.
data::RecordBytes nodeMark(int node, int index) {
  return node_records::signedRecord(
      {static_cast<std::uint16_t>(node), 1, static_cast<std::uint16_t>(index)});
}

std::string withRecord(std::string file, int index, const data::RecordBytes& record) {
  file.replace(static_cast<std::size_t>(index) * data::kRecordSize, data::kRecordSize,
               text(record));
  return file;
}

struct Headless {
  std::optional<e2e::ExitStatus> status;
  std::string output;
};

Headless runCommandLine(const LiveBoard& live, std::vector<std::string> arguments) {
  e2e::Launch launch = e2e::torvOn(live.board(), std::move(arguments));
  launch.standardOutput = e2e::Stream::Pipe;
  launch.standardError = e2e::Stream::Pipe;
  e2e::PtySession torv(launch);
  Headless run;
  run.status = torv.waitExit(std::chrono::seconds(90));
  run.output = torv.standardOutput() + torv.standardError();
  return run;
}

std::unique_ptr<e2e::HelperProcess> node(const LiveBoard& live, std::vector<std::string> action) {
  std::vector<std::string> arguments = {live.home().string(), "--node", "1"};
  arguments.insert(arguments.end(), action.begin(), action.end());
  return std::make_unique<e2e::HelperProcess>(torvNodeProgram(), arguments, live.home());
}

struct ShortHold {
  const char* name;
  std::vector<std::string> action;
};

void PrintTo(const ShortHold& hold, std::ostream* os) {
  *os << hold.name;
}

class ShortHoldOfTheConferenceFile : public testing::TestWithParam<ShortHold> {};

// The node holds for 2 seconds and rewrites conference 3 just before it lets go; torv's edit
// must land on the node's record, so torv waited for the hold instead of going past it.
TEST_P(ShortHoldOfTheConferenceFile, IsWaitedForAndTheEditLandsAfterIt) {
  LiveBoard live;
  std::vector<std::string> action = {"--finally-write", "2"};
  action.insert(action.end(), GetParam().action.begin(), GetParam().action.end());
  auto holder = node(live, action);
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();

  const Headless run = runCommandLine(live, {"/a:3", "/n"});
  ASSERT_TRUE(run.status) << "torv hung";
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(0)) << run.output;
  EXPECT_EQ(run.output, "");
  const auto held = holder->waitExit();
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, e2e::ExitStatus::exitedWith(0)) << holder->output();
  EXPECT_NE(holder->output().find("wrote 2"), std::string::npos) << holder->output();

  data::RecordBytes expected = nodeMark(1, 2);
  expected[2] = expected[2] == 0 ? 1 : 0;
  EXPECT_EQ(e2e::readFile(live.board().conferenceFile), withRecord(initialFile(), 2, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, ShortHoldOfTheConferenceFile,
    testing::Values(
        // Read and write, deny all: every open of torv's is refused.
        ShortHold{"DenyAllOpen", {"hold-open", "QMMCONF.DAT", "0x12", "2000"}},
        // Read and write, deny write: torv's count at start-up (deny write) is refused.
        ShortHold{"DenyWriteOpen", {"hold-open", "QMMCONF.DAT", "0x22", "2000"}},
        // Deny none, conference 3's record locked: its read is refused.
        ShortHold{"RecordLock", {"hold-lock", "QMMCONF.DAT", "256", "128", "2000"}}),
    test_support::ParamName());

TEST(Contention, DenyAllOpenHeldPastTenSecondsEndsWithRuntimeError103AndChangesNothing) {
  LiveBoard live;
  auto holder = node(live, {"hold-open", "QMMCONF.DAT", "0x11", "60000"});
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();

  const Headless run = runCommandLine(live, {"/a:3", "/n"});
  ASSERT_TRUE(run.status) << "torv hung";
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(103)) << run.output;
  EXPECT_NE(run.output.find("Runtime error 103 at "), std::string::npos) << run.output;
  EXPECT_EQ(e2e::readFile(live.board().conferenceFile), initialFile());
}

TEST(Contention, RecordLockedDuringAToggleIsReadWholeOnceFreeAndFlippedThere) {
  LiveBoard live;
  e2e::PtySession torv(e2e::torvOn(live.board()));
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, kConferences))) << torv.screenText();
  torv.sendChar('+');
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(2, kConferences))) << torv.screenText();

  // Conference 1's record locked through a read-write, deny-none open; the node rewrites it
  // under the lock just before unlocking.
  auto holder =
      node(live, {"--finally-write", "0", "hold-lock", "QMMCONF.DAT", "0", "128", "2000"});
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();
  // Typed at once: the toggle is made on whatever the step onto conference 1 has read.
  torv.sendText("-n");

  const data::RecordBytes mark = nodeMark(1, 0);
  const data::ConferenceRecord shown = data::ConferenceRecord::decode(mark);
  const std::string netMailRow =
      std::string("Net-Mail Conference..... : ") + (shown.netMail == 0 ? "Yes" : "No");
  ASSERT_TRUE(torv.waitFor([&] {
    return torv.rowText(6).find(e2e::recordTitle(1, kConferences)) != std::string::npos &&
           torv.rowText(7).find(shown.description()) != std::string::npos &&
           torv.rowText(9).rfind(netMailRow, 0) == 0;
  })) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  const auto held = holder->waitExit();
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, e2e::ExitStatus::exitedWith(0)) << holder->output();

  data::RecordBytes expected = mark;
  expected[2] = expected[2] == 0 ? 1 : 0;
  EXPECT_EQ(e2e::readFile(live.board().conferenceFile), withRecord(initialFile(), 0, expected));
}

std::map<std::string, std::string> messageFiles(const fixtures::DemoBoard& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(board.messageDir)) {
    files[entry.path().filename().string()] = e2e::readFile(entry.path());
  }
  return files;
}

TEST(Contention, MessageFileHeldOpenRefusesADeleteBeforeAnythingChanges) {
  LiveBoard live;
  const auto filesBefore = messageFiles(live.board());
  const std::string before = initialFile();
  auto holder =
      node(live, {"hold-open", live.board().messageFile(2, ".DAT").string(), "0x40", "60000"});
  ASSERT_TRUE(holder->waitForLine("held")) << holder->output();

  e2e::PtySession torv(e2e::torvOn(live.board()));
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, kConferences))) << torv.screenText();
  torv.sendChar('d');
  ASSERT_TRUE(torv.waitForRowText(16, "Conference to Delete? ")) << torv.screenText();
  torv.sendText("2\r");
  ASSERT_TRUE(torv.waitForRowText(16, "DELETE THIS CONFERENCE? ")) << torv.screenText();
  torv.sendChar('y');
  // The file the delete would erase is waited for the board's ten seconds, then named.
  ASSERT_TRUE(torv.waitForRowText(16, "QMMSG02.DAT Is In Use - Nothing Was Changed!",
                                  std::chrono::seconds(30)))
      << torv.screenText();
  torv.sendChar('x');
  // The conference that was to go stays on the screen.
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(2, kConferences))) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << torv.screenText();

  EXPECT_EQ(e2e::readFile(live.board().conferenceFile), before);
  EXPECT_EQ(messageFiles(live.board()), filesBefore);
  EXPECT_FALSE(std::filesystem::exists(live.home() / "QMMCONF.JNL"));
}

}  // namespace
}  // namespace reliability
