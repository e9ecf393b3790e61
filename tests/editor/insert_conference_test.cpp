// Inserting a conference with I: the records and the message-base files that follow them (each
// file's bytes checked, the renames in their order), the bytes the new record carries, its
// title, giving up at either prompt, the rename question, the 256-conference limit, an empty
// file, missing and stale message files, lower-case boards and the fatal ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/platform/program_stop.h"
#include "editor_rig.h"
#include "message_board_checks.h"
#include "node_process.h"
#include "support/param_name.h"

namespace editor_test {
namespace {

// The record I builds from what the buffer held, with the typed description and security.
data::ConferenceRecord newRecordFrom(data::ConferenceRecord buffer, const std::string& description,
                                     std::int16_t security) {
  buffer.setDescription(description);
  buffer.security = security;
  buffer.netMail = 0;
  buffer.accessEqual = 0;
  buffer.allPublic = 0;
  buffer.userDeletion = 1;
  buffer.packBackup = 1;
  buffer.purgeDays = 90;
  return buffer;
}

struct InsertCase {
  const char* name;
  int conferences;
  const char* stepKeys;  // moves on screen before I
  int position;
  int bufferFrom;            // the conference whose bytes the new record carries
  std::vector<int> order;    // the old conference of each record afterwards, 0 the new one
  std::vector<int> holders;  // the old conference whose files each number carries afterwards
  std::vector<std::pair<int, int>> moved;
};

class InsertConference : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertConference, RecordsAndMessageFilesFollowTheirConferences) {
  const InsertCase& c = GetParam();
  EditorRig rig(withConferences(c.conferences));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.runLoop(std::string(c.stepKeys) + "I" + std::to_string(c.position) + "\rNew Area\r42\r\r");

  std::vector<data::ConferenceRecord> expected;
  for (const int old : c.order) {
    expected.push_back(old == 0
                           ? newRecordFrom(rig.board.conferences[c.bufferFrom - 1], "New Area", 42)
                           : rig.board.conferences[old - 1]);
  }
  EXPECT_EQ(rig.conferenceBytes(), fileOf(expected));
  EXPECT_EQ(workingCopy(rig), before);
  EXPECT_EQ(rig.files.conferenceCount, c.conferences + 1);
  EXPECT_EQ(rig.files.currentIndex, c.position - 1);
  EXPECT_EQ(messageDirectory(rig), holding(c.holders));
  EXPECT_EQ(renames(rig), moves(c.moved));
  EXPECT_TRUE(warningsShown(rig).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, InsertConference,
    testing::Values(
        // In front of the first: the new record carries the bytes of the one on screen.
        InsertCase{
            "BeforeTheFirst", 3, "++", 1, 3, {0, 1, 2, 3}, {0, 1, 2, 3}, {{3, 4}, {2, 3}, {1, 2}}},
        // Elsewhere: those of the working copy's record in front of it.
        InsertCase{"BeforeTheSecond", 3, "", 2, 1, {1, 0, 2, 3}, {1, 0, 2, 3}, {{3, 4}, {2, 3}}},
        InsertCase{"BeforeTheLast", 3, "+", 3, 2, {1, 2, 0, 3}, {1, 2, 0, 3}, {{3, 4}}},
        InsertCase{"OnlyOne", 1, "", 1, 1, {0, 1}, {0, 1}, {{1, 2}}},
        // Across the change from two digits to three.
        InsertCase{"TwoDigitsToThree",
                   100,
                   "",
                   99,
                   98,
                   [] {
                     std::vector<int> order;
                     for (int n = 1; n <= 98; ++n)
                       order.push_back(n);
                     order.insert(order.end(), {0, 99, 100});
                     return order;
                   }(),
                   [] {
                     std::vector<int> holders;
                     for (int n = 1; n <= 98; ++n)
                       holders.push_back(n);
                     holders.insert(holders.end(), {0, 99, 100});
                     return holders;
                   }(),
                   {{100, 101}, {99, 100}}}),
    test_support::ParamName());

TEST(InsertConferenceScreen, TheNewRecordHasItsTitleAndPrompts) {
  EditorRig rig(withConferences(3));
  // Keys: I (0), 1 (1), Enter (2), N (3), e, w, Enter (6), 4 (7), Enter (8), Enter (9), Q.
  rig.runLoop("I1\rNew\r4\r\r");

  // The position prompt, with Working... before it.
  const ScreenBuffer& asked = rig.terminal.shownAtKey(1);
  EXPECT_EQ(asked.rowText(16).substr(0, 26), "Insert Before Which Area? ");
  const ScreenBuffer& title = rig.terminal.shownAtKey(3);
  const std::string text = "MESSAGE SYSTEM RECORD NUMBER 1 of 4";
  EXPECT_EQ(title.rowText(6), padded(std::string(39 - text.size() / 2, ' ') + text));
  EXPECT_EQ(title.rowAttrs(6), "0E*80");
  EXPECT_EQ(title.rowText(16).substr(0, 26), "Description for New Area? ");
  const ScreenBuffer& security = rig.terminal.shownAtKey(7);
  EXPECT_EQ(security.rowText(7), padded("Conference Description.. : New"));
  EXPECT_EQ(security.rowText(16).substr(0, 35), "Security Level for New Conference? ");
  const ScreenBuffer& rename = rig.terminal.shownAtKey(9);
  EXPECT_EQ(rename.rowText(8), padded("Conference Security..... : 4"));
  EXPECT_EQ(rename.rowText(16).substr(24, 35),
            "\xBA"
            "Rename associated message files? Y");
  // Afterwards the new conference is shown as number 1 of 4.
  EXPECT_EQ(rig.terminal.shownAtKey(10).rowText(6), titleRow(1, 4));
}

TEST(InsertConferenceScreen, WorkingStandsOnRow16WhileItWorks) {
  EditorRig rig(withConferences(3));
  rig.script.typed("I0\r");
  rig.editor.insertConference();
  // Position 0 gives up with Working... left on row 16.
  const ScreenBuffer& screen = rig.kit.buffer();
  EXPECT_EQ(screen.rowText(16), padded(std::string(34, ' ') + "Working..."));
  EXPECT_EQ(screen.rowAttrs(16), "0F*34 8E*10 0F*36");
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
}

// Giving up on the new record changes nothing: every question comes before the board changes,
// so not even the working copy is made.
struct GiveUpCase {
  const char* name;
  const char* keys;
};

class InsertGivingUp : public testing::TestWithParam<GiveUpCase> {};

TEST_P(InsertGivingUp, ChangesNothingAndShowsTheFirstConference) {
  EditorRig rig(withConferences(3));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.runLoop(std::string("++I2\r") + GetParam().keys);

  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_EQ(rig.files.conferenceCount, 3);
  EXPECT_EQ(rig.files.currentIndex, 0);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_TRUE(renames(rig).empty());
  // Q was pressed on conference 1.
  EXPECT_EQ(rig.terminal.shownAtKey(rig.terminal.keysHandedOut() - 1).rowText(6), titleRow(1, 3));
}

INSTANTIATE_TEST_SUITE_P(Prompts, InsertGivingUp,
                         testing::Values(GiveUpCase{"EmptyDescription", "\r"},
                                         GiveUpCase{"EscAtDescription", "Ab\x1b"},
                                         GiveUpCase{"SecurityZero", "Abc\r0\r"},
                                         GiveUpCase{"EmptySecurity", "Abc\r\r"},
                                         GiveUpCase{"EscAtSecurity", "Abc\r5\x1b"}),
                         test_support::ParamName());

// No or Esc at the rename question: the record is in, the files stay where they were.
class InsertWithoutRenaming : public testing::TestWithParam<GiveUpCase> {};

TEST_P(InsertWithoutRenaming, LeavesTheMessageFilesAlone) {
  EditorRig rig(withConferences(3));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.runLoop(std::string("I2\rNew\r7\r") + GetParam().keys);

  const auto& c = rig.board.conferences;
  EXPECT_EQ(rig.conferenceBytes(), fileOf({c[0], newRecordFrom(c[0], "New", 7), c[1], c[2]}));
  EXPECT_EQ(workingCopy(rig), before);
  EXPECT_EQ(rig.files.conferenceCount, 4);
  EXPECT_EQ(rig.files.currentIndex, 0);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_TRUE(renames(rig).empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, InsertWithoutRenaming,
                         testing::Values(GiveUpCase{"No", "N\r"}, GiveUpCase{"LowerNo", "n\r"},
                                         GiveUpCase{"Esc", "\x1b"}),
                         test_support::ParamName());

TEST(InsertConferenceEmpty, AnyPositionAsksNoRecordButStillAsksToRename) {
  EditorRig rig(withConferences(0));
  // Rename answered at once; nothing else is asked.
  rig.script.typed("7\r\r");
  rig.editor.insertConference();

  EXPECT_TRUE(rig.conferenceBytes().empty());
  EXPECT_TRUE(workingCopy(rig).empty());
  EXPECT_EQ(rig.files.conferenceCount, 0);
  EXPECT_EQ(rig.terminal.keysHandedOut(), 3);
  EXPECT_EQ(rig.terminal.shownAtKey(2).rowText(16).substr(25, 33),
            "Rename associated message files? ");
  EXPECT_TRUE(renames(rig).empty());
}

TEST(InsertConferenceLimit, With256ConferencesThePopupRefuses) {
  EditorRig rig(withConferences(256));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.editor.insertConference();

  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
  EXPECT_EQ(rig.files.conferenceCount, 256);
  const auto waiting = std::find_if(rig.terminal.waits.begin(), rig.terminal.waits.end(),
                                    [](const auto& wait) { return wait.limit == 100; });
  ASSERT_NE(waiting, rig.terminal.waits.end());
  const ScreenBuffer& popup = waiting->shown;
  EXPECT_EQ(popup.rowText(15).substr(9, 61), "\xC9" + std::string(59, '\xCD') + "\xBB");
  EXPECT_EQ(popup.rowText(16).substr(9, 61), "\xBA" + std::string(13, ' ') +
                                                 "You Can Not Add More File Areas!" +
                                                 std::string(14, ' ') + "\xBA");
  EXPECT_EQ(popup.rowText(17).substr(9, 61), "\xC8" + std::string(59, '\xCD') + "\xBC");
  for (int row = 15; row <= 17; ++row) {
    for (int column = 10; column <= 70; ++column) {
      EXPECT_EQ(popup.at(column, row).attr, 0x4F) << column << "," << row;
    }
  }
  EXPECT_EQ(std::count(rig.terminal.log.begin(), rig.terminal.log.end(), "tones 800/150 600/100"),
            1);
}

TEST(InsertConferenceMissingFiles, OneMissingIndexWarnsOnRow9AndTheOthersMove) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.missingMessageFiles = {{2, ".IDX"}};
  EditorRig rig(options);
  rig.script.typed("2\rNew\r7\r\r");
  rig.editor.insertConference();

  Files expected = holding({1, 0, 2, 3});
  expected.erase("QMMSG03.IDX");
  EXPECT_EQ(messageDirectory(rig), expected);
  std::vector<std::string> done = moves({{3, 4}, {2, 3}});
  done.erase(std::find(done.begin(), done.end(), "QMMSG02.IDX -> QMMSG03.IDX"));
  EXPECT_EQ(renames(rig), done);

  // The warning stands on row 9 over the record screen, which it did not clear.
  const auto waiting = std::find_if(rig.terminal.waits.begin(), rig.terminal.waits.end(),
                                    [](const auto& wait) { return wait.limit == 100; });
  ASSERT_NE(waiting, rig.terminal.waits.end());
  const ScreenBuffer& shown = waiting->shown;
  EXPECT_EQ(shown.rowText(9), padded("Can not find " + rig.nodes.messagePath + "\\QMMSG02.IDX!!"));
  const std::string text = "Can not find " + rig.nodes.messagePath + "\\QMMSG02.IDX!!";
  EXPECT_EQ(shown.rowAttrs(9),
            "8C*" + std::to_string(text.size()) + " 0F*" + std::to_string(80 - text.size()));
  EXPECT_EQ(shown.rowText(8), padded("Conference Security..... : 7"));
  EXPECT_EQ(warningsShown(rig).size(), 1u);
}

TEST(InsertConferenceMissingFiles, FourMissingFilesWarnOnRows8To11) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.missingMessageFiles = {{3, ""}};
  EditorRig rig(options);
  rig.script.typed("2\rNew\r7\r\r");
  rig.editor.insertConference();

  EXPECT_EQ(messageDirectory(rig), holding({1, 0, 2}));
  EXPECT_EQ(renames(rig), moves({{2, 3}}));
  // The last warning's screen: the first one cleared rows 6 to 25, then one per row.
  const auto last = std::find_if(rig.terminal.waits.rbegin(), rig.terminal.waits.rend(),
                                 [](const auto& wait) { return wait.limit == 100; });
  ASSERT_NE(last, rig.terminal.waits.rend());
  const ScreenBuffer& shown = last->shown;
  const std::string where = "Can not find " + rig.nodes.messagePath + "\\";
  EXPECT_EQ(shown.rowText(8), padded(where + "QMMSG03.DAT!!"));
  EXPECT_EQ(shown.rowText(9), padded(where + "QMMSG03.IDX!!"));
  EXPECT_EQ(shown.rowText(10), padded(where + "QMMSG03.LMR!!"));
  EXPECT_EQ(shown.rowText(11), padded(where + "QMMSG03.PTR!!"));
  for (const int row : {6, 7, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(shown.rowText(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(shown.rowAttrs(row), "0F*80") << "row " << row;
  }
}

TEST(InsertConferenceMissingFiles, TheMessagePathLeadsNowhere) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.messageDir = "D:\\MSGS\\";
  EditorRig rig(options);
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.script.typed("1\rNew\r7\r\r");
  const data::ProgramStop stop = stopOf([&] { rig.editor.insertConference(); });
  EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.number(), 12);
  // Once the terminal is given back, the sysop is told which variable would map the drive.
  EXPECT_EQ(stop.detail(),
            "the message directory is D:\\MSGS, but drive D: has no directory: set TORV_DRIVE_D");
  // The inserted record stays.
  const auto& c = rig.board.conferences;
  EXPECT_EQ(rig.conferenceBytes(), fileOf({newRecordFrom({}, "New", 7), c[0], c[1], c[2]}));
  EXPECT_EQ(workingCopy(rig), before);
}

TEST(InsertConferenceRenames, LowerCaseNamesAreFoundAndKeepTheirCase) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.boardNames = fixtures::NameCase::Lower;
  EditorRig rig(options);
  rig.script.typed("1\rNew\r7\r\r");
  rig.editor.insertConference();
  EXPECT_EQ(messageDirectory(rig), holding({0, 1, 2, 3}, fixtures::NameCase::Lower));
  EXPECT_EQ(renames(rig), moves({{3, 4}, {2, 3}, {1, 2}}, fixtures::NameCase::Lower));
  EXPECT_TRUE(warningsShown(rig).empty());
}

TEST(InsertConferenceCopy, AFullDiskStopsBeforeTheFileIsTouched) {
  EditorRig rig(withConferences(20));  // 2560 bytes: the backup and the copy take two blocks
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.script.typed("1\rNew Area\r42\r\r");
  // The backup's two blocks go down, and the copy's first; its second is cut short.
  rig.layer.shortWriteAfter(3);
  const data::ProgramStop stop = stopOf([&] { rig.editor.insertConference(); });
  EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.number(), 6);
  EXPECT_EQ(rig.conferenceBytes(), before);
  // The copy opens QMMCONF.DAT only to read it; it is never created anew.
  for (const auto& call : rig.layer.calls) {
    EXPECT_FALSE(call.op == Op::Create &&
                 std::filesystem::path(call.path).filename() == "QMMCONF.DAT");
  }
}

TEST(InsertConferenceCopy, AConferenceFileThatCannotBeMadeAnewIsFatal3) {
  EditorRig rig(withConferences(3));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.script.typed("1\rNew Area\r42\r\r");
  // The backup's file, the working copy and the journal go through; the fourth create, the
  // new file beside QMMCONF.DAT, fails, and so does the fifth, QMMCONF.DAT made anew in place.
  rig.layer.failAfter(Op::Create, data::DosResult::AccessDenied, 3);
  rig.layer.failNext(Op::Create, data::DosResult::AccessDenied);
  const data::ProgramStop stop = stopOf([&] { rig.editor.insertConference(); });
  EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.number(), 3);
  EXPECT_EQ(data_test::readBytes((rig.board.home / "QMMCONF.$$$").string()), before);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.DA$"));
}

// The new record is typed before anything of the board is touched: giving up at either prompt
// leaves every file as it was, with nothing made or written (the working copy neither).
TEST(InsertConferenceCopy, GivingUpAtThePromptsNeverTouchesTheConferenceFile) {
  for (const std::string keys : {"2\r\x1b", "2\rNew Area\r\x1b"}) {
    EditorRig rig(withConferences(3));
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    rig.script.typed(keys);
    rig.editor.insertConference();
    EXPECT_EQ(rig.conferenceBytes(), before) << keyNames(keys);
    EXPECT_EQ(rig.layer.count(Op::Create), 0) << keyNames(keys);
    EXPECT_EQ(rig.layer.count(Op::Write), 0) << keyNames(keys);
    EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$")) << keyNames(keys);
    EXPECT_EQ(rig.files.conferenceCount, 3) << keyNames(keys);
  }
}

// While the operator thinks about the rename question after an insert or a delete, the board's
// nodes must be able to write conference records: the rebuilt file is not kept open then.
TEST(RebuildThenRenameQuestion, LeavesTheConferenceFileFreeForTheNodes) {
  for (const std::string keys : {"I1\rNew Area\r42\r\r", "D2\rY\r"}) {
    EditorRig rig(withConferences(3));
    bool nodeWrote = false;
    rig.terminal.onKey = [&](int n, int) {
      if (n == static_cast<int>(keys.size()) - 1) {
        // The key that answers the question has been read, not yet acted on.
        data_test::NodeProcess node(data_test::nodeHold(rig.conferencePath(), 0x42));
        nodeWrote = node.held();
      }
    };
    rig.runLoop(keys);
    EXPECT_TRUE(nodeWrote) << keyNames(keys);
  }
}

}  // namespace
}  // namespace editor_test
