// Adding a conference with A: the record it appends (defaults, typed fields, and the bytes it
// carries from the record on screen), its prompts and title, giving up at either prompt, the
// 256-conference limit with its popup, and the busy board.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/text_helpers.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

constexpr char kEscape[] = "\x1b";

const char* const kDefaultLines[] = {
    "Net-Mail Conference..... : No",
    "Msg Conference Access... : Equal To Or Greater Than User Security",
    "Public Msg Conference... : Private Messages Allowed",
    "User Message Deletion... : Allowed",
    "Purge Msgs Older Than... : 90 days",
    "Msg Pack Backup File.... : Yes",
};

void expectDefaultLines(const ScreenBuffer& screen) {
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(screen.rowText(9 + i), padded(kDefaultLines[i])) << "row " << 9 + i;
  }
}

// The record A makes from `onScreen` with the typed description and security.
std::vector<std::uint8_t> newRecordFrom(data::ConferenceRecord onScreen,
                                        const std::string& description, std::int16_t security) {
  onScreen.setDescription(description);
  onScreen.security = security;
  onScreen.netMail = 0;
  onScreen.accessEqual = 0;
  onScreen.allPublic = 0;
  onScreen.userDeletion = 1;
  onScreen.packBackup = 1;
  onScreen.purgeDays = 90;
  return recordBytes(onScreen);
}

TEST(AddConference, AppendsTheNewRecordAndShowsIt) {
  EditorRig rig;
  const std::vector<std::uint8_t> original = rig.conferenceBytes();
  // From conference 2, whose description leaves older characters behind its length.
  rig.runLoop("+ATiny\r25\r");

  std::vector<std::uint8_t> expected = original;
  const std::vector<std::uint8_t> added = newRecordFrom(rig.board.conferences[1], "Tiny", 25);
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(rig.conferenceBytes(), expected);
  EXPECT_EQ(rig.writes(), 1);
  EXPECT_EQ(rig.files.conferenceCount, 13);
  EXPECT_EQ(rig.files.currentIndex, 12);
  // Behind "Tiny" stand the characters of the description that was on screen, and from
  // offset 50 on that record's bytes.
  const std::vector<std::uint8_t> bytes = rig.conferenceBytes();
  ASSERT_EQ(bytes.size(), 13u * 128);
  EXPECT_EQ(std::string(bytes.begin() + 12 * 128 + 4, bytes.begin() + 12 * 128 + 40),
            "Tinyp's Corner - Private Discussions");
  EXPECT_TRUE(std::equal(bytes.begin() + 12 * 128 + 50, bytes.end(), original.begin() + 128 + 50));

  const ScreenBuffer& shown = rig.terminal.shownAtKey(10);
  EXPECT_EQ(shown.rowText(6), titleRow(13, 13));
  EXPECT_EQ(shown.rowText(7), padded("Conference Description.. : Tiny"));
  EXPECT_EQ(shown.rowText(8), padded("Conference Security..... : 25"));
  expectDefaultLines(shown);
  EXPECT_EQ(shown.rowAttrs(16), "05*80");
}

TEST(AddConference, PromptsForTheDescriptionThenTheSecurityUnderTheNewTitle) {
  EditorRig rig;
  // Keys: A (0), T (1), e, n, Enter (4), 2 (5), Enter, Q.
  rig.runLoop("ATen\r2\r");

  const ScreenBuffer& atDescription = rig.terminal.shownAtKey(1);
  EXPECT_EQ(atDescription.rowText(6), titleRow(13, 13));
  EXPECT_EQ(atDescription.rowAttrs(6), "0E*80");
  EXPECT_EQ(atDescription.rowText(7), padded("Conference Description.. : "));
  EXPECT_EQ(atDescription.rowText(8), padded("Conference Security..... : 0"));
  expectDefaultLines(atDescription);
  // Row 16 is not cleared before this prompt; nothing had written it yet.
  EXPECT_EQ(atDescription.rowText(16),
            padded("Description for New Conference? " + std::string(40, '\xFA')));
  EXPECT_EQ(atDescription.rowAttrs(16), "0A*32 1A*40 07*8");

  const ScreenBuffer& atSecurity = rig.terminal.shownAtKey(5);
  EXPECT_EQ(atSecurity.rowText(6), titleRow(13, 13));
  EXPECT_EQ(atSecurity.rowText(7), padded("Conference Description.. : Ten"));
  EXPECT_EQ(atSecurity.rowText(8), padded("Conference Security..... : 0"));
  EXPECT_EQ(atSecurity.rowText(16),
            padded("Security Level for New Area? " + std::string(3, '\xFA')));
  EXPECT_EQ(atSecurity.rowAttrs(16), "09*29 29*3 05*48");
}

TEST(AddConference, TheSecurityPromptTakesZeroTo999) {
  EditorRig rig;
  // -1 is refused with the range message; a key resumes, Esc gives up.
  rig.runLoop(std::string("AName\r-1\rx") + kEscape);
  const ScreenBuffer& message = rig.terminal.shownAtKey(9);
  EXPECT_EQ(message.rowText(17),
            console::centrePad(
                "Error value must be in the range 0 to 999 - press any key to resume", 80, ' '));
  EXPECT_EQ(rig.writeAttempts(), 0);
}

TEST(AddConference, GivingUpAtEitherPromptWritesNothingAndShowsTheFirstConference) {
  const std::string scripts[] = {
      std::string("A") + kEscape,       "A\r",       std::string("AName") + kEscape,
      std::string("AName\r") + kEscape, "AName\r\r", "AName\r0\r",
  };
  for (const std::string& keys : scripts) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    // From conference 5.
    rig.runLoop("R5\r" + keys);

    EXPECT_EQ(rig.conferenceBytes(), original) << keyNames(keys);
    EXPECT_EQ(rig.writeAttempts(), 0) << keyNames(keys);
    EXPECT_EQ(rig.files.conferenceCount, 12);
    const ScreenBuffer& shown = rig.terminal.shownAtKey(static_cast<int>(3 + keys.size()));
    EXPECT_EQ(shown.rowText(6), titleRow(1, 12)) << keyNames(keys);
    EXPECT_EQ(shown.rowText(7),
              padded("Conference Description.. : " + rig.board.conferences[0].description()))
        << keyNames(keys);
    EXPECT_EQ(shown.rowAttrs(16), "05*80") << keyNames(keys);
  }
}

TEST(AddConference, AnEmptyFileGetsItsFirstRecord) {
  EditorRig rig(withConferences(0));
  rig.runLoop("AFirst\r10\r");

  // Nothing was ever read, so the bytes A does not set are the buffer's zeros.
  EXPECT_EQ(rig.conferenceBytes(), newRecordFrom(data::ConferenceRecord{}, "First", 10));
  EXPECT_EQ(rig.files.conferenceCount, 1);
  EXPECT_EQ(rig.terminal.shownAtKey(1).rowText(6), titleRow(1, 1));
  EXPECT_EQ(rig.terminal.shownAtKey(10).rowText(6), titleRow(1, 1));
}

TEST(AddConference, With255ConferencesTheLastOneIsAdded) {
  EditorRig rig(withConferences(255));
  const std::vector<std::uint8_t> original = rig.conferenceBytes();
  rig.runLoop("AArea 256\r10\r");

  const std::vector<std::uint8_t> bytes = rig.conferenceBytes();
  ASSERT_EQ(bytes.size(), 256u * 128);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes.begin()));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 255 * 128, bytes.end()),
            newRecordFrom(rig.board.conferences[0], "Area 256", 10));
  EXPECT_EQ(rig.terminal.shownAtKey(13).rowText(6), titleRow(256, 256));
}

TEST(AddConference, With256ConferencesThePopupRefuses) {
  EditorRig rig(withConferences(256));
  const std::vector<std::uint8_t> original = rig.conferenceBytes();
  // N ends the popup and is used up with it.
  rig.runLoop("AN");

  EXPECT_EQ(rig.conferenceBytes(), original);
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_EQ(rig.files.conferenceCount, 256);
  EXPECT_EQ(rig.files.currentIndex, 0);
  EXPECT_EQ(rig.terminal.keysHandedOut(), 3);

  // Two tones and no bell, then the popup grows over 300 ms.
  const std::vector<std::string>& log = rig.terminal.log;
  const auto tones = std::find(log.begin(), log.end(), "tones 800/150 600/100");
  ASSERT_NE(tones, log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "tones 800/150 600/100"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "bell"), 0);
  unsigned slept = 0;
  for (const unsigned ms : rig.script.sleeps()) {
    slept += ms;
  }
  EXPECT_EQ(slept, 300u);

  // The popup while it waits for the key: columns 10 to 70 of rows 15 to 17.
  const auto waiting = std::find_if(rig.terminal.waits.begin(), rig.terminal.waits.end(),
                                    [](const auto& wait) { return wait.limit == 100; });
  ASSERT_NE(waiting, rig.terminal.waits.end());
  const ScreenBuffer& popup = waiting->shown;
  EXPECT_EQ(popup.rowText(15),
            padded(std::string(9, ' ') + "\xC9" + std::string(59, '\xCD') + "\xBB"));
  EXPECT_EQ(popup.rowAttrs(15), "07*9 4F*61 07*10");
  EXPECT_EQ(popup.rowText(16),
            padded(std::string(9, ' ') + "\xBA" + std::string(10, ' ') +
                   "You Can Not Add More Conference Areas!" + std::string(11, ' ') + "\xBA"));
  EXPECT_EQ(popup.rowAttrs(16), "07*9 4F*61 07*10");
  EXPECT_EQ(popup.rowText(17),
            padded(std::string(9, ' ') + "\xC8" + std::string(59, '\xCD') + "\xBC"));
  EXPECT_EQ(popup.rowAttrs(17), "0E*9 4F*61 0E*10");

  // Afterwards the screen is the one A was pressed on.
  EXPECT_EQ(rig.terminal.shownAtKey(2), rig.terminal.shownAtKey(0));
}

TEST(AddConference, TheLimitPopupGoesAfterThreeSeconds) {
  EditorRig rig(withConferences(256));
  // Quiet a little longer than the pause, so Q comes only after it.
  rig.script.key('A').silence(3050);
  rig.runLoop("");

  int hundreds = 0;
  for (const auto& wait : rig.terminal.waits) {
    hundreds += wait.limit == 100 ? 1 : 0;
  }
  EXPECT_EQ(hundreds, 30);
  EXPECT_EQ(rig.terminal.shownAtKey(1), rig.terminal.shownAtKey(0));
  EXPECT_EQ(rig.writeAttempts(), 0);
}

TEST(AddConference, ABusyBoardShowsTheWarningAndAddsNothing) {
  // A caller on node 1 has the edge status 0.
  EditorRig rig(withCallersOn({1}));
  const std::vector<std::uint8_t> original = rig.conferenceBytes();
  rig.runLoop("AN");

  EXPECT_EQ(rig.conferenceBytes(), original);  // N went with the warning
  EXPECT_EQ(rig.writeAttempts(), 0);
  EXPECT_EQ(rig.files.conferenceCount, 12);
  EXPECT_EQ(rig.files.currentIndex, 0);
  const std::vector<std::string>& log = rig.terminal.log;
  const auto bell = std::find(log.begin(), log.end(), "bell");
  ASSERT_GE(log.end() - bell, 5);
  EXPECT_EQ(
      std::vector<std::string>(bell, bell + 5),
      (std::vector<std::string>{"bell", "present", "tones 800/150 600/100", "present", "bell"}));
  EXPECT_EQ(rig.terminal.keysHandedOut(), 3);
  EXPECT_EQ(rig.terminal.shownAtKey(2), rig.terminal.shownAtKey(0));
  const auto waiting = std::find_if(rig.terminal.waits.begin(), rig.terminal.waits.end(),
                                    [](const auto& wait) { return wait.limit == 100; });
  ASSERT_NE(waiting, rig.terminal.waits.end());
  EXPECT_NE(
      waiting->shown.rowText(16).find("You Can Not Modify Conference Areas While BBS Is In Use!"),
      std::string::npos);
}

TEST(AddConference, TheBusyBoardIsAskedBeforeTheLimit) {
  fixtures::DemoBoardOptions options = withConferences(256);
  options.callersOn = {4};
  EditorRig rig(options);
  rig.runLoop("AN");

  bool busyShown = false;
  for (const auto& wait : rig.terminal.waits) {
    const std::string row = wait.shown.rowText(16);
    busyShown = busyShown || row.find("While BBS Is In Use!") != std::string::npos;
    EXPECT_EQ(row.find("You Can Not Add More Conference Areas!"), std::string::npos);
  }
  EXPECT_TRUE(busyShown);
  EXPECT_EQ(rig.writeAttempts(), 0);
}

}  // namespace
}  // namespace editor_test
