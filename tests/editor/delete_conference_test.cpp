// Deleting a conference with D: the records and the message-base files that follow them (each
// file's bytes checked, the erases and renames in their order), the confirmation with its
// beeps and crossed frame, the rename question, an empty file, missing message files,
// lower-case boards, and the fatal ends that put the file back or leave it untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/platform/program_stop.h"
#include "editor_rig.h"
#include "message_board_checks.h"
#include "support/param_name.h"

namespace editor_test {
namespace {

// The erases of message-base files the file layer saw, as file names, in order.
std::vector<std::string> erases(const EditorRig& rig) {
  std::vector<std::string> seen;
  for (const auto& call : rig.layer.calls) {
    if (call.op == Op::Erase && isMessageFile(call.path)) {
      seen.push_back(std::filesystem::path(call.path).filename().string());
    }
  }
  return seen;
}

std::vector<std::string> filesOf(int conference,
                                 fixtures::NameCase nameCase = fixtures::NameCase::Upper) {
  std::vector<std::string> names;
  for (const std::string_view extension : kExtensions) {
    names.push_back(fixtures::messageFileName(conference, extension, nameCase));
  }
  return names;
}

std::vector<data::ConferenceRecord> recordsOf(const EditorRig& rig, const std::vector<int>& old) {
  std::vector<data::ConferenceRecord> records;
  for (const int n : old) {
    records.push_back(rig.board.conferences[static_cast<std::size_t>(n - 1)]);
  }
  return records;
}

struct DeleteCase {
  const char* name;
  int conferences;
  int number;
  std::vector<int> order;  // the old conference of each record afterwards
  std::vector<std::pair<int, int>> moved;
};

class DeleteConference : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteConference, RecordsAndMessageFilesFollowTheirConferences) {
  const DeleteCase& c = GetParam();
  EditorRig rig(withConferences(c.conferences));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  // The number, Y at the confirmation, Enter (Yes) at the rename question.
  rig.runLoop("D" + std::to_string(c.number) + "\rY\r");

  EXPECT_EQ(rig.conferenceBytes(), fileOf(recordsOf(rig, c.order)));
  EXPECT_EQ(workingCopy(rig), before);
  EXPECT_EQ(rig.files.conferenceCount, c.conferences - 1);
  EXPECT_EQ(rig.files.currentIndex, 0);
  EXPECT_EQ(messageDirectory(rig), holding(c.order));
  EXPECT_EQ(erases(rig), filesOf(c.number));
  EXPECT_EQ(renames(rig), moves(c.moved));
  // The erases come before the first rename.
  const auto firstRename = std::find_if(
      rig.layer.calls.begin(), rig.layer.calls.end(),
      [](const auto& call) { return call.op == Op::Rename && isMessageFile(call.path); });
  const auto lastErase = std::find_if(
      rig.layer.calls.rbegin(), rig.layer.calls.rend(),
      [](const auto& call) { return call.op == Op::Erase && isMessageFile(call.path); });
  if (firstRename != rig.layer.calls.end() && lastErase != rig.layer.calls.rend()) {
    EXPECT_LT(std::distance(rig.layer.calls.begin(), lastErase.base()),
              std::distance(rig.layer.calls.begin(), firstRename) + 1);
  }
  EXPECT_TRUE(warningsShown(rig).empty());
  // Conference 1 is shown next.
  if (c.conferences > 1) {
    EXPECT_EQ(rig.terminal.shownAtKey(rig.terminal.keysHandedOut() - 1).rowText(6),
              titleRow(1, c.conferences - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DeleteConference,
    testing::Values(DeleteCase{"SecondOfFive", 5, 2, {1, 3, 4, 5}, {{3, 2}, {4, 3}, {5, 4}}},
                    DeleteCase{"FirstOfFive", 5, 1, {2, 3, 4, 5}, {{2, 1}, {3, 2}, {4, 3}, {5, 4}}},
                    DeleteCase{"FourthOfFive", 5, 4, {1, 2, 3, 5}, {{5, 4}}},
                    DeleteCase{"TheLast", 5, 5, {1, 2, 3, 4}, {}},
                    DeleteCase{"TheOnlyOne", 1, 1, {}, {}},
                    // Across the change from three digits to two.
                    DeleteCase{"ThreeDigitsToTwo",
                               101,
                               99,
                               [] {
                                 std::vector<int> order;
                                 for (int n = 1; n <= 98; ++n)
                                   order.push_back(n);
                                 order.insert(order.end(), {100, 101});
                                 return order;
                               }(),
                               {{100, 99}, {101, 100}}}),
    test_support::ParamName());

TEST(DeleteConfirmation, TwoBeepsThenTheCrossedFrameStartingAtNo) {
  EditorRig rig(withConferences(5));
  // Keys: D (0), 3 (1), Enter (2), Enter (3) keeps it, Q.
  rig.runLoop("D3\r\r");

  // The number prompt.
  EXPECT_EQ(rig.terminal.shownAtKey(1).rowText(16).substr(0, 22), "Conference to Delete? ");
  // The conference offered, under the confirmation.
  const ScreenBuffer& asked = rig.terminal.shownAtKey(3);
  EXPECT_EQ(asked.rowText(6), titleRow(3, 5));
  EXPECT_EQ(asked.rowText(15).substr(29, 27), std::string(27, '\xCE'));
  EXPECT_EQ(asked.rowText(16).substr(29, 27),
            "\xCE"
            "DELETE THIS CONFERENCE? N\xCE");
  EXPECT_EQ(asked.rowText(17).substr(29, 27), std::string(27, '\xCE'));
  for (const int row : {15, 17}) {
    for (int column = 30; column <= 56; ++column) {
      EXPECT_EQ(asked.at(column, row).attr, 0xCE) << column << "," << row;
    }
  }
  EXPECT_EQ(asked.at(31, 16).attr, 0x4B);
  EXPECT_EQ(asked.at(55, 16).attr, 0x4B);

  // Two two-tone beeps after the number and before the wait for the answer.
  const std::vector<std::string>& log = rig.terminal.log;
  // The log's n-th "wait" is the n-th entry of waits; find those that handed out keys.
  std::vector<std::size_t> waitsForKeys;
  std::size_t waitIndex = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].starts_with("wait ")) {
      if (rig.terminal.waits.at(waitIndex).key != key::kNone) {
        waitsForKeys.push_back(i);
      }
      ++waitIndex;
    }
  }
  ASSERT_GE(waitsForKeys.size(), 4u);
  const auto from = log.begin() + static_cast<std::ptrdiff_t>(waitsForKeys[2]);
  const auto to = log.begin() + static_cast<std::ptrdiff_t>(waitsForKeys[3]);
  EXPECT_EQ(std::count(from, to, "tones 800/150 600/100"), 2);
  EXPECT_EQ(std::count(from, to, "bell"), 0);
}

struct AnswerCase {
  const char* name;
  const char* keys;
};

class DeleteKept : public testing::TestWithParam<AnswerCase> {};

TEST_P(DeleteKept, NothingChangesAndTheConferenceStaysShown) {
  EditorRig rig(withConferences(5));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.script.typed(std::string("3\r") + GetParam().keys);
  rig.editor.deleteConference();

  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
  EXPECT_EQ(rig.files.currentIndex, 2);
  EXPECT_EQ(rig.files.conferenceCount, 5);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteKept,
                         testing::Values(AnswerCase{"Enter", "\r"}, AnswerCase{"Esc", "\x1b"},
                                         AnswerCase{"NoThenEnter", "N\r"}),
                         test_support::ParamName());

class DeleteConfirmed : public testing::TestWithParam<AnswerCase> {};

TEST_P(DeleteConfirmed, YesDeletesWithoutAnEnter) {
  EditorRig rig(withConferences(3));
  // The rename question is answered by Esc: the deletion stays, the files do not move.
  const Files messages = messageDirectory(rig);
  rig.script.typed(std::string("2\r") + GetParam().keys + "\x1b");
  rig.editor.deleteConference();

  EXPECT_EQ(rig.conferenceBytes(), fileOf(recordsOf(rig, {1, 3})));
  EXPECT_EQ(rig.files.conferenceCount, 2);
  EXPECT_EQ(rig.files.currentIndex, 0);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_TRUE(erases(rig).empty());
  EXPECT_TRUE(renames(rig).empty());
  // The rename question started at Yes.
  EXPECT_EQ(rig.terminal.shownAtKey(3).rowText(16).substr(24, 35),
            "\xBA"
            "Rename associated message files? Y");
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteConfirmed,
                         testing::Values(AnswerCase{"UpperY", "Y"}, AnswerCase{"LowerY", "y"}),
                         test_support::ParamName());

// Keys typed ahead never answer the two questions: D, the number, Enter and Y in one breath
// leave the confirmation waiting, and a key typed ahead of the rename question is dropped too.
TEST(DeleteTypedAhead, KeysTypedBeforeAQuestionShowsDoNotAnswerIt) {
  EditorRig rig(withConferences(5));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.script.typedAhead("D4\rY").typed("N").key('Q');
  rig.editor.commandLoop();
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_EQ(rig.script.keysDiscarded(), 1u);
  // The N that kept the conference was pressed with the question and conference 4 in view.
  const ScreenBuffer& asked = rig.terminal.shownAtKey(3);
  EXPECT_EQ(asked.rowText(6), titleRow(4, 5));
  EXPECT_EQ(asked.rowText(16).substr(30, 24), "DELETE THIS CONFERENCE? ");

  // Esc typed right behind the Y would skip the renames; it is dropped, and the Enter pressed
  // at the question renames.
  EditorRig renaming(withConferences(5));
  renaming.script.typedAhead("D4\r").typed("Y").typedAhead("\x1b").typed("\r").key('Q');
  renaming.editor.commandLoop();
  EXPECT_EQ(renaming.conferenceBytes(), fileOf(recordsOf(renaming, {1, 2, 3, 5})));
  EXPECT_EQ(messageDirectory(renaming), holding({1, 2, 3, 5}));
  EXPECT_EQ(renaming.script.keysDiscarded(), 1u);
  EXPECT_EQ(renaming.script.discards(), 2);
}

TEST(DeleteRenameQuestion, NoKeepsTheDeletionAndTheFiles) {
  EditorRig rig(withConferences(3));
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.script.typed("1\rYN\r");
  rig.editor.deleteConference();
  EXPECT_EQ(rig.conferenceBytes(), fileOf(recordsOf(rig, {2, 3})));
  EXPECT_EQ(workingCopy(rig), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_TRUE(erases(rig).empty());
  EXPECT_TRUE(renames(rig).empty());
}

TEST(DeleteConferenceEmpty, StopsAfterTheNumberAndErasesNothing) {
  EditorRig rig(withConferences(0));
  // Files carrying the number typed, which must not be erased.
  for (const std::string_view extension : kExtensions) {
    const std::string content = fixtures::demoMessageFileContents(5, extension);
    data_test::writeBytes((rig.board.messageDir / fixtures::messageFileName(5, extension)).string(),
                          std::vector<std::uint8_t>(content.begin(), content.end()));
  }
  const Files messages = messageDirectory(rig);
  rig.script.typed("5\rY\r");
  rig.editor.deleteConference();

  EXPECT_EQ(rig.terminal.keysHandedOut(), 2) << "it asked more than the number";
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_TRUE(rig.conferenceBytes().empty());
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
}

TEST(DeleteConferenceNumber, ZeroOrEscGivesUpBeforeAnything) {
  for (const char* keys : {"0\r", "\r", "\x1b"}) {
    SCOPED_TRACE(keyNames(keys));
    EditorRig rig(withConferences(3));
    rig.files.currentIndex = 1;
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    rig.script.typed(keys);
    rig.editor.deleteConference();
    EXPECT_EQ(rig.conferenceBytes(), before);
    EXPECT_EQ(rig.writeAttempts(), 0);
    EXPECT_EQ(rig.files.currentIndex, 1);
  }
}

TEST(DeleteConferenceMissingFiles, AMissingFileIsWarnedAboutAndTheOthersFollow) {
  fixtures::DemoBoardOptions options = withConferences(4);
  options.missingMessageFiles = {{2, ".LMR"}, {3, ".IDX"}};
  EditorRig rig(options);
  rig.script.typed("2\rY\r");
  rig.editor.deleteConference();

  Files expected = holding({1, 3, 4});
  expected.erase("QMMSG02.IDX");
  EXPECT_EQ(messageDirectory(rig), expected);
  std::vector<std::string> erased = filesOf(2);
  erased.erase(erased.begin() + 2);
  EXPECT_EQ(erases(rig), erased);
  std::vector<std::string> done = moves({{3, 2}, {4, 3}});
  done.erase(done.begin() + 1);
  EXPECT_EQ(renames(rig), done);
  const std::string where = "Can not find " + rig.nodes.messagePath + "\\";
  EXPECT_EQ(warningsShown(rig),
            (std::vector<std::string>{where + "QMMSG02.LMR!!", where + "QMMSG03.IDX!!"}));
}

TEST(DeleteConferenceRenames, LowerCaseNamesAreFoundAndKeepTheirCase) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.boardNames = fixtures::NameCase::Lower;
  EditorRig rig(options);
  rig.script.typed("1\rY\r");
  rig.editor.deleteConference();
  EXPECT_EQ(messageDirectory(rig), holding({2, 3}, fixtures::NameCase::Lower));
  EXPECT_EQ(erases(rig), filesOf(1, fixtures::NameCase::Lower));
  EXPECT_EQ(renames(rig), moves({{2, 1}, {3, 2}}, fixtures::NameCase::Lower));
}

TEST(DeleteConferenceMissingFiles, TheMessagePathLeadsNowhereSoTheFileIsPutBack) {
  fixtures::DemoBoardOptions options = withConferences(3);
  options.messageDir = "D:\\MSGS\\";
  EditorRig rig(options);
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.script.typed("2\rY\r");
  const data::ProgramStop stop = stopOf([&] { rig.editor.deleteConference(); });
  EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.number(), 12);
  EXPECT_EQ(stop.detail(),
            "the message directory is D:\\MSGS, but drive D: has no directory: set TORV_DRIVE_D");
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(workingCopy(rig), before);
  EXPECT_EQ(rig.files.conferenceCount, 3);
  EXPECT_TRUE(erases(rig).empty());
}

// A full disk stops the command before QMMCONF.DAT is touched: at the backup with a popup, at
// the working copy (the backup's two blocks went down) with fatal error 6.
TEST(DeleteConferenceCopy, AFullDiskStopsBeforeTheFileIsTouched) {
  for (const int whole : {0, 1, 2, 3}) {
    SCOPED_TRACE("writes that go down whole: " + std::to_string(whole));
    EditorRig rig(withConferences(20));  // 2560 bytes: two blocks
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    rig.script.typed("2\rY\r");
    rig.layer.shortWriteAfter(whole);
    if (whole < 2) {
      rig.editor.deleteConference();
      EXPECT_TRUE(rig.showed("QMMCONF.DAT Could Not Be Backed Up - Nothing Was Changed!"));
      // And which file, and why, once the terminal is given back.
      ASSERT_EQ(rig.closingNotes.size(), 1u);
      EXPECT_TRUE(
          rig.closingNotes[0].starts_with("QMMCONF.DAT could not be backed up: writing "
                                          "the copy torv-backups/QMMCONF-partial-"))
          << rig.closingNotes[0];
      EXPECT_TRUE(rig.closingNotes[0].ends_with(" failed (DOS error 101); nothing was changed"))
          << rig.closingNotes[0];
    } else {
      const data::ProgramStop stop = stopOf([&] { rig.editor.deleteConference(); });
      EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
      EXPECT_EQ(stop.number(), 6);
    }
    EXPECT_EQ(rig.conferenceBytes(), before);
    for (const auto& call : rig.layer.calls) {
      EXPECT_FALSE(call.op == Op::Create &&
                   std::filesystem::path(call.path).filename() == "QMMCONF.DAT");
    }
  }
}

// A torv-backups planted as a link to another directory: the delete is refused before anything
// changes, nothing is written through it, and the sysop is told which file and why.
TEST(DeleteConferenceCopy, ALinkInPlaceOfTheBackupsRefusesTheDelete) {
  EditorRig rig(withConferences(3));
  const std::filesystem::path elsewhere = rig.board.driveRoot / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, rig.board.home / "torv-backups");
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  rig.script.typed("2\rY\r");
  rig.editor.deleteConference();
  EXPECT_TRUE(rig.showed("QMMCONF.DAT Could Not Be Backed Up - Nothing Was Changed!"));
  ASSERT_EQ(rig.closingNotes.size(), 1u);
  EXPECT_EQ(rig.closingNotes[0],
            "QMMCONF.DAT could not be backed up: torv-backups is a symbolic link, not a "
            "directory; nothing was changed");
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace editor_test
