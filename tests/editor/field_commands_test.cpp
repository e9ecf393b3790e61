// The field commands S, O, M and R through the command loop: their prompts and colours on
// row 16, what each writes however its prompt ended, the range each field takes, and what an
// empty conference file makes of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/text_helpers.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

constexpr char kEscape[] = "\x1b";
constexpr char kBackspace[] = "\x08";

TEST(FieldCommands, PromptsSitOnRow16InTheirColoursAndTheRowIsClearedAround) {
  struct Case {
    char command;
    std::string row;  // row 16 while the field waits for its first key
    const char* attrs;
  };
  const std::string dots3(3, '\xFA');
  const Case cases[] = {
      // Conference 3 has security 20 and purges after 30 days.
      {'S', "New Security Level for Conference? 20\xFA", "09*35 29*3 05*42"},
      {'O', "Purge Messages Older Than? 30\xFA", "09*27 29*3 05*50"},
      {'M', "New Description for Conference? " + std::string(40, '\xFA'), "0A*32 1A*40 05*8"},
      {'R', "Find Conference Number? " + dots3, "01*24 E1*3 05*53"},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    // Something stands on row 16 when the command key comes: the command clears it first.
    rig.terminal.onKey = [&](int n, int) {
      if (n == 2) {
        rig.kit.putText(1, 16, {2, 3}, std::string(80, '~'));
      }
    };
    rig.runLoop(std::string("++") + c.command + kEscape);

    const ScreenBuffer& inField = rig.terminal.shownAtKey(3);
    EXPECT_EQ(inField.rowText(16), padded(c.row)) << c.command;
    EXPECT_EQ(inField.rowAttrs(16), c.attrs) << c.command;
    // And clears it again when the prompt is done.
    const ScreenBuffer& after = rig.terminal.shownAtKey(4);
    EXPECT_EQ(after.rowText(16), std::string(80, ' ')) << c.command;
    EXPECT_EQ(after.rowAttrs(16), "05*80") << c.command;
  }
}

// The two number commands on conference 3, whose field is stored as `before`.
struct NumberCase {
  char command;
  std::uint16_t before;
  std::string typed;
  std::uint16_t after;
  bool written;
};

void checkNumberCase(const NumberCase& c) {
  const std::size_t offset = 2 * 128 + (c.command == 'S' ? 0 : 48);
  std::string bytes = fixtures::demoConferenceFileBytes(12);
  bytes[offset] = static_cast<char>(c.before & 0xFF);
  bytes[offset + 1] = static_cast<char>(c.before >> 8);
  EditorRig rig(withConferenceFile(bytes));
  rig.runLoop(std::string("++") + c.command + c.typed);

  std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
  expected[offset] = static_cast<std::uint8_t>(c.after & 0xFF);
  expected[offset + 1] = static_cast<std::uint8_t>(c.after >> 8);
  const std::string label =
      std::string(1, c.command) + " on " + std::to_string(c.before) + ": " + keyNames(c.typed);
  EXPECT_EQ(rig.conferenceBytes(), expected) << label;
  if (c.written) {
    EXPECT_EQ(rig.writes(), 1) << label;
  } else {
    EXPECT_EQ(rig.writeAttempts(), 0) << label;
  }
  const ScreenBuffer& shown = rig.terminal.shownAtKey(static_cast<int>(3 + c.typed.size()));
  const std::string line =
      c.command == 'S'
          ? "Conference Security..... : " + std::to_string(static_cast<std::int16_t>(c.after))
          : "Purge Msgs Older Than... : " + std::to_string(c.after) + " days";
  EXPECT_EQ(shown.rowText(c.command == 'S' ? 8 : 13), padded(line)) << label;
}

constexpr char kRightButton[] = "\x84";

TEST(FieldCommands, SecurityIsWrittenOnlyWhenANumberIsEntered) {
  const NumberCase cases[] = {
      // Esc or an empty field keeps the stored level, also one outside 0..999, which the field
      // shows as its minimum: a sysop-only 1200 must not become 0, open to every caller.
      {'S', 1200, kEscape, 1200, false},
      {'S', 1200, "\r", 1200, false},
      {'S', 50, kEscape, 50, false},
      {'S', static_cast<std::uint16_t>(-5), kEscape, static_cast<std::uint16_t>(-5), false},
      {'S', 20, std::string(kBackspace) + kBackspace + "\r", 20, false},  // an emptied field
      {'S', 1200, kRightButton, 1200, false},
      // Enter on the level shown writes it back as it is.
      {'S', 20, "\r", 20, true},
      {'S', 20, "5\r", 5, true},  // the first key erases
      {'S', 20, "999\r", 999, true},
      {'S', 20, "1234\r", 124, true},  // three places: the fourth digit overwrites the third
      {'S', 1200, "7\r", 7, true},
  };
  for (const NumberCase& c : cases) {
    checkNumberCase(c);
  }
}

TEST(FieldCommands, PurgeDaysAreWrittenOnlyWhenANumberIsEntered) {
  const NumberCase cases[] = {
      // Outside 3..365 (0xFFFF is taken as -1) the field shows 3; Esc keeps the stored age.
      {'O', 0, kEscape, 0, false},
      {'O', 1, kEscape, 1, false},
      {'O', 400, kEscape, 400, false},
      {'O', 0xFFFF, kEscape, 0xFFFF, false},
      {'O', 1, kRightButton, 1, false},
      {'O', 90, kEscape, 90, false},
      {'O', 30, std::string(kBackspace) + kBackspace + "\r", 30, false},
      // Enter takes what the field shows: the age as it is, or the 3 shown for one outside.
      {'O', 30, "\r", 30, true},
      {'O', 1, "\r", 3, true},
      {'O', 30, "7\r", 7, true},  // the first key erases
      {'O', 30, "365\r", 365, true},
  };
  for (const NumberCase& c : cases) {
    checkNumberCase(c);
  }
}

TEST(FieldCommands, OutOfRangeNumbersBringTheRangeMessage) {
  struct Case {
    std::string keys;  // from conference 1, whose security is 0 and purge age 90
    const char* message;
    const char* fieldAfterResume;
  };
  const Case cases[] = {
      {"S-1\r", "Error value must be in the range 0 to 999 - press any key to resume", "-1\xFA"},
      {"O2\r", "Error value must be in the range 3 to 365 - press any key to resume", "2\xFA\xFA"},
      {"R41\r", "Error value must be in the range 0 to 40 - press any key to resume", "41\xFA"},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    // A key that resumes the field, then Esc to give up.
    rig.runLoop(c.keys + "x" + kEscape);

    const int atResume = static_cast<int>(c.keys.size());
    const ScreenBuffer& message = rig.terminal.shownAtKey(atResume);
    EXPECT_EQ(message.rowText(17), console::centrePad(c.message, 80, ' ')) << keyNames(c.keys);
    EXPECT_EQ(message.rowAttrs(17), "0C*80") << keyNames(c.keys);
    // The message goes, the menu title comes back and the typed text stays in the field.
    const ScreenBuffer& resumed = rig.terminal.shownAtKey(atResume + 1);
    EXPECT_EQ(resumed.rowText(17).substr(21, 36),
              "\xAF\xAF\xAF QUILLMAR Message System Menu \xAE\xAE\xAE");
    EXPECT_NE(resumed.rowText(16).find(c.fieldAfterResume), std::string::npos) << keyNames(c.keys);
    // The refused number is never stored.
    EXPECT_EQ(rig.conferenceBytes(), original) << keyNames(c.keys);
  }
}

TEST(FieldCommands, FindShowsTheNumberAndWrapsWhatLiesOutside) {
  struct Case {
    std::string typed;
    int shown;
  };
  const Case cases[] = {
      {"5\r", 5},  {"12\r", 12},  {"1\r", 1},
      {"0\r", 12}, {kEscape, 12}, {"\r", 12},  // index -1: the last conference
      {"13\r", 1}, {"40\r", 1},                // past the end: the first
  };
  for (const Case& c : cases) {
    EditorRig rig;
    rig.runLoop("++R" + c.typed);
    const ScreenBuffer& shown = rig.terminal.shownAtKey(static_cast<int>(3 + c.typed.size()));
    EXPECT_EQ(shown.rowText(6), titleRow(c.shown, 12)) << keyNames(c.typed);
    EXPECT_EQ(shown.rowText(7), padded("Conference Description.. : " +
                                       fixtures::demoConference(c.shown).description()))
        << keyNames(c.typed);
    EXPECT_EQ(rig.writeAttempts(), 0);
  }
}

// On a board of more than 40 conferences R reaches every one of them; 40 stays its range below
// that, so the smaller boards' screens stay as they were.
TEST(FieldCommands, FindReachesEveryConferenceOfALargeBoard) {
  fixtures::DemoBoardOptions options;
  options.conferences = 45;
  EditorRig rig(options);
  rig.runLoop("R45\r");
  EXPECT_EQ(rig.terminal.shownAtKey(4).rowText(6), titleRow(45, 45));
  EXPECT_EQ(rig.files.currentIndex, 44);

  EditorRig refused(options);
  refused.runLoop(std::string("R46\rx") + kEscape);
  EXPECT_EQ(refused.terminal.shownAtKey(4).rowText(17),
            console::centrePad("Error value must be in the range 0 to 45 - press any key to resume",
                               80, ' '));
}

// R's field starts empty, so what its first key does shows only after a refused number, when
// the field holds the refused text again: it is typed on until a prompt that replaces its value
// on the first key (S here, left with Esc) has run, and replaces the text from then on.
TEST(FieldCommands, FindAfterARefusedNumberReplacesItOnlyOnceAnEarlierPromptDid) {
  struct Case {
    std::string keys;
    int shown;
  };
  const Case cases[] = {
      // 41 is refused; x resumes; 5 is typed on to 415, refused too; Esc: the last conference.
      {"R41\rx5\rx" + std::string(kEscape), 12},
      // After S, the 5 replaces the 41.
      {std::string("S") + kEscape + "R41\rx5\r", 5},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    rig.runLoop(c.keys);
    const ScreenBuffer& shown = rig.terminal.shownAtKey(static_cast<int>(c.keys.size()));
    EXPECT_EQ(shown.rowText(6), titleRow(c.shown, 12)) << keyNames(c.keys);
  }
}

TEST(FieldCommands, ADescriptionIsWrittenOnlyWhenOneIsTyped) {
  // Conference 2, "Sysop's Corner", keeps an older, longer description behind its length.
  struct Case {
    std::string typed;
    std::string description;  // empty: nothing is written
  };
  const Case cases[] = {
      {kEscape, ""},
      {"\r", ""},
      {std::string("Typed") + kEscape, ""},
      {"Short\r", "Short"},
      {std::string(40, 'D') + "\r", std::string(40, 'D')},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    rig.runLoop("+M" + c.typed);

    std::vector<std::uint8_t> expected = original;
    if (!c.description.empty()) {
      // The new length and characters; the old characters behind them stay.
      expected[128 + 3] = static_cast<std::uint8_t>(c.description.size());
      std::copy(c.description.begin(), c.description.end(), expected.begin() + 128 + 4);
    }
    EXPECT_EQ(rig.conferenceBytes(), expected) << keyNames(c.typed);
    if (c.description.empty()) {
      EXPECT_EQ(rig.writeAttempts(), 0) << keyNames(c.typed);
    } else {
      EXPECT_EQ(rig.writes(), 1) << keyNames(c.typed);
    }
    const std::string shownDescription =
        c.description.empty() ? fixtures::demoConference(2).description() : c.description;
    EXPECT_EQ(rig.terminal.shownAtKey(static_cast<int>(2 + c.typed.size())).rowText(7),
              padded("Conference Description.. : " + shownDescription))
        << keyNames(c.typed);
    if (c.description == "Short") {
      const std::vector<std::uint8_t> bytes = rig.conferenceBytes();
      EXPECT_EQ(std::string(bytes.begin() + 128 + 4, bytes.begin() + 128 + 4 + 36),
                "Short's Corner - Private Discussions");
    }
  }
}

TEST(FieldCommands, OnAnEmptyFileTheFirstCommandWritesRecordZero) {
  struct Case {
    std::string keys;
    std::size_t offset;
    std::vector<std::uint8_t> field;
  };
  const Case cases[] = {
      {"N", 2, {1}},
      {"#", 44, {1}},
      {"S7\r", 0, {7, 0}},
      {"O30\r", 48, {30, 0}},
      {"MFirst\r", 3, {5, 'F', 'i', 'r', 's', 't'}},
  };
  for (const Case& c : cases) {
    EditorRig rig(withConferences(0));
    rig.runLoop(c.keys);

    // The buffer started as zeros.
    std::vector<std::uint8_t> expected(128, 0);
    std::copy(c.field.begin(), c.field.end(), expected.begin() + static_cast<long>(c.offset));
    EXPECT_EQ(rig.conferenceBytes(), expected) << keyNames(c.keys);
    // The count stays 0 until the next count.
    EXPECT_EQ(rig.files.conferenceCount, 0);
    EXPECT_EQ(rig.terminal.shownAtKey(static_cast<int>(c.keys.size())).rowText(6), titleRow(1, 0));
  }
}

// After - on an empty file the screen shows record 0 of 0, which is no record of the file: a
// command that would change it says so on the prompt row instead, and the screen keeps what
// it showed.
TEST(FieldCommands, AfterMinusOnAnEmptyFileNothingChangesOnScreenOrOnDisk) {
  const std::string notice =
      console::centrePad("No Conference To Change - Press A To Add One!", 80, ' ');
  for (const char command : std::string("N#BPUSOM")) {
    EditorRig rig(withConferences(0));
    // The notice stays until a key, which it uses up.
    rig.runLoop(std::string("-") + command + " ");
    const std::string label(1, command);
    EXPECT_TRUE(rig.conferenceBytes().empty()) << label;
    EXPECT_EQ(rig.writeAttempts(), 0) << label;
    EXPECT_EQ(rig.files.currentIndex, -1) << label;

    const ScreenBuffer& before = rig.terminal.shownAtKey(1);
    const ScreenBuffer& atNotice = rig.terminal.shownAtKey(2);
    const ScreenBuffer& after = rig.terminal.shownAtKey(3);
    EXPECT_EQ(before.rowText(6), titleRow(0, 0)) << label;
    EXPECT_EQ(atNotice.rowText(16), notice) << label;
    EXPECT_EQ(atNotice.rowAttrs(16), "0C*80") << label;
    EXPECT_EQ(after.rowText(16), std::string(80, ' ')) << label;
    for (int row = 6; row <= 14; ++row) {
      EXPECT_EQ(after.rowText(row), before.rowText(row)) << label << " row " << row;
    }
  }
}

}  // namespace
}  // namespace editor_test

namespace editor_test {
namespace {

// A read-only QMMCONF.DAT (no write permission bit, which torv keeps to even as root) is said
// at once and nothing changes: no ten seconds of tries, no run-time error, and A, I and D are
// refused before they ask anything.
TEST(ReadOnlyConferenceFile, EveryChangeIsRefusedAtOnce) {
  for (const std::string keys : {"N", "S77\r", "M New\r", "A", "I", "D"}) {
    SCOPED_TRACE(keyNames(keys));
    EditorRig rig;
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    std::filesystem::permissions(rig.conferencePath(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    rig.runLoop(keys + " ");  // the blank ends the notice's wait
    EXPECT_TRUE(rig.showed("QMMCONF.DAT Is Read-Only - Nothing Was Changed!"));
    EXPECT_EQ(rig.conferenceBytes(), before);
    EXPECT_EQ(rig.writes(), 0);
    EXPECT_FALSE(rig.showed("Insert Before Which Area?"));
    EXPECT_FALSE(rig.showed("Conference to Delete?"));
    EXPECT_FALSE(rig.showed("Description for New Conference?"));
    EXPECT_TRUE(rig.clock.sleeps.empty()) << "an open or a write was tried again";
  }
}

}  // namespace
}  // namespace editor_test
