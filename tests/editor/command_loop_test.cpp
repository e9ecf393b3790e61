// The command loop on a demo board: stepping with wrap-around, a fresh read every turn, which
// keys count (and that the others neither redraw nor read), Q and Esc, the running clock,
// and the five flag keys writing at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_helpers.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

std::string descriptionRow(int conference) {
  return padded("Conference Description.. : " + fixtures::demoConference(conference).description());
}

TEST(CommandLoop, PlusAndMinusWrapAroundTheEnds) {
  struct Case {
    std::int16_t startIndex;
    const char* keys;
    int shown;  // the conference number shown at the end
  };
  const Case cases[] = {
      {11, "+", 1},  // + on the last shows the first
      {0, "-", 12},  // - on the first shows the last
      {0, "++", 3},  {11, "+-", 12},
      {5, "-+-", 5}, {40, "", 1},  // an index past the end starts again at the first
      {-5, "", 12},                // and one before the start at the last
  };
  for (const Case& c : cases) {
    EditorRig rig;
    rig.files.currentIndex = c.startIndex;
    rig.runLoop(c.keys);

    const int quit = static_cast<int>(std::string(c.keys).size());
    const ScreenBuffer& shown = rig.terminal.shownAtKey(quit);
    EXPECT_EQ(shown.rowText(6), titleRow(c.shown, 12)) << c.startIndex << " " << c.keys;
    EXPECT_EQ(shown.rowAttrs(6), "0E*80");
    EXPECT_EQ(shown.rowText(7), descriptionRow(c.shown)) << c.startIndex << " " << c.keys;
    EXPECT_EQ(rig.files.currentIndex, c.shown - 1);
    EXPECT_EQ(rig.writeAttempts(), 0);
  }
}

TEST(CommandLoop, AnEmptyFileShowsOneOfZeroAndAfterMinusZeroOfZero) {
  struct Case {
    const char* keys;
    std::string title;
    std::int16_t index;
  };
  const Case cases[] = {
      {"", titleRow(1, 0), 0},    {"+", titleRow(1, 0), 0},  {"-", titleRow(0, 0), -1},
      {"--", titleRow(0, 0), -1}, {"-+", titleRow(1, 0), 0},
  };
  for (const Case& c : cases) {
    EditorRig rig(withConferences(0));
    rig.runLoop(c.keys);

    const ScreenBuffer& shown =
        rig.terminal.shownAtKey(static_cast<int>(std::string(c.keys).size()));
    EXPECT_EQ(shown.rowText(6), c.title) << c.keys;
    EXPECT_EQ(rig.files.currentIndex, c.index) << c.keys;
    // Nothing was ever read: the buffer's zeros are what shows.
    EXPECT_EQ(shown.rowText(7), padded("Conference Description.. : "));
    EXPECT_EQ(shown.rowText(8), padded("Conference Security..... : 0"));
    EXPECT_EQ(shown.rowText(13), padded("Purge Msgs Older Than... : 0 days"));
    EXPECT_TRUE(rig.conferenceBytes().empty());
  }
}

TEST(CommandLoop, EveryTurnReadsTheRecordAfresh) {
  EditorRig rig;
  data::ConferenceRecord changed = rig.board.conferences[0];
  changed.setDescription("Changed Behind The Back");
  changed.security = 77;
  // While the loop waits, another node rewrites conference 1. F1 is no command, so the old
  // record stays on the screen; M ended with Esc writes nothing, and the next turn shows the
  // file as it now is.
  rig.terminal.onKey = [&](int n, int) {
    if (n == 0) {
      std::vector<std::uint8_t> bytes = rig.conferenceBytes();
      const auto record = recordBytes(changed);
      std::copy(record.begin(), record.end(), bytes.begin());
      data_test::writeBytes(rig.conferencePath(), bytes);
    }
  };
  rig.script.key(key::kF1).key('M').key(key::kEsc);
  rig.runLoop("");

  EXPECT_EQ(rig.terminal.shownAtKey(1).rowText(7), descriptionRow(1));
  EXPECT_EQ(rig.terminal.shownAtKey(1).rowText(8), padded("Conference Security..... : 0"));
  EXPECT_EQ(rig.terminal.shownAtKey(3).rowText(7),
            padded("Conference Description.. : Changed Behind The Back"));
  EXPECT_EQ(rig.terminal.shownAtKey(3).rowText(8), padded("Conference Security..... : 77"));
  EXPECT_EQ(rig.writeAttempts(), 0);
}

// Another node rewrites conference 1 while the loop waits for a command: the command writes
// only what it changes into the record as the node left it, and the screen shows the record as
// written.
TEST(CommandLoop, ACommandKeepsWhatANodeWroteWhileTheLoopWaited) {
  struct Case {
    std::string keys;
    std::size_t nodeOffset;  // the byte the node changes
    std::size_t offset;      // the bytes the command writes
    std::vector<std::uint8_t> written;
    int row;  // the record screen's row that shows the node's change afterwards
    std::string shown;
  };
  const Case cases[] = {
      {"N", 0, 2, {1}, 8, "Conference Security..... : 99"},
      {"#", 0, 44, {1}, 8, "Conference Security..... : 99"},
      {"S5\r", 48, 0, {5, 0}, 13, "Purge Msgs Older Than... : 99 days"},
      {"O30\r", 0, 48, {30, 0}, 8, "Conference Security..... : 99"},
      {"MNew\r", 0, 3, {3, 'N', 'e', 'w'}, 8, "Conference Security..... : 99"},
  };
  for (const Case& c : cases) {
    EditorRig rig;
    std::vector<std::uint8_t> theirs = rig.conferenceBytes();
    theirs[c.nodeOffset] = 99;
    theirs[c.nodeOffset + 1] = 0;
    rig.terminal.onKey = [&](int n, int) {
      if (n == 0) {
        data_test::writeBytes(rig.conferencePath(), theirs);
      }
    };
    rig.runLoop(c.keys);

    std::vector<std::uint8_t> expected = theirs;
    std::copy(c.written.begin(), c.written.end(), expected.begin() + static_cast<long>(c.offset));
    EXPECT_EQ(rig.conferenceBytes(), expected) << keyNames(c.keys);
    EXPECT_EQ(rig.terminal.shownAtKey(static_cast<int>(c.keys.size())).rowText(c.row),
              padded(c.shown))
        << keyNames(c.keys);
  }
}

// A write that another program keeps refused for ten seconds (a lock outside the sharing
// protocol) writes nothing: the prompt row says so, and the screen does not show the change.
TEST(CommandLoop, ARecordWriteRefusedForTenSecondsIsReportedAndShowsNoChange) {
  using Op = data_test::FaultyFileLayer::Op;
  const std::string notice =
      console::centrePad("Conference 1 Was Not Saved - Another Program Has It Locked!", 80, ' ');
  for (const std::string keys : {"N", "U", "S5\r", "O30\r", "MNew\r"}) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    rig.layer.failNext(Op::Lock, data::DosResult::AccessDenied, 40);
    // The notice stays until a key, which it uses up.
    rig.runLoop(keys + " ");
    EXPECT_EQ(rig.conferenceBytes(), original) << keyNames(keys);
    EXPECT_EQ(rig.writes(), 0) << keyNames(keys);
    const int atNotice = static_cast<int>(keys.size());
    const ScreenBuffer& shown = rig.terminal.shownAtKey(atNotice);
    EXPECT_EQ(shown.rowText(16), notice) << keyNames(keys);
    EXPECT_EQ(shown.rowAttrs(16), "0C*80") << keyNames(keys);
    const ScreenBuffer& before = rig.terminal.shownAtKey(0);
    const ScreenBuffer& after = rig.terminal.shownAtKey(atNotice + 1);
    for (int row = 7; row <= 14; ++row) {
      EXPECT_EQ(shown.rowText(row), before.rowText(row)) << keyNames(keys) << " row " << row;
      EXPECT_EQ(after.rowText(row), before.rowText(row)) << keyNames(keys) << " row " << row;
    }
  }
}

// A record that could not be read (a node held its lock past the ten seconds) leaves another
// record's bytes in memory: no command writes them in its place, and none shows a change on
// screen that did not happen.
TEST(CommandLoop, NoCommandChangesARecordThatCouldNotBeRead) {
  using Op = data_test::FaultyFileLayer::Op;
  const std::string notice =
      console::centrePad("Conference 2 Could Not Be Read - Nothing Was Changed!", 80, ' ');
  for (const char command : std::string("N#BPUSOM")) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    rig.layer.failAfter(Op::Read, data::DosResult::ReadFault, 1);
    // The notice stays until a key, which it uses up.
    rig.runLoop(std::string("+") + command + " ");
    const std::string label(1, command);
    EXPECT_EQ(rig.conferenceBytes(), original) << label;
    EXPECT_EQ(rig.writeAttempts(), 0) << label;
    const ScreenBuffer& before = rig.terminal.shownAtKey(1);
    const ScreenBuffer& atNotice = rig.terminal.shownAtKey(2);
    const ScreenBuffer& after = rig.terminal.shownAtKey(3);
    EXPECT_EQ(atNotice.rowText(16), notice) << label;
    for (int row = 7; row <= 14; ++row) {
      EXPECT_EQ(atNotice.rowText(row), before.rowText(row)) << label << " row " << row;
    }
    // The next turn reads the record again, and now it is there.
    EXPECT_EQ(after.rowText(7),
              padded("Conference Description.. : " + fixtures::demoConference(2).description()))
        << label;
  }
  // Once the record reads again, the same command writes it.
  EditorRig rig;
  const std::vector<std::uint8_t> original = rig.conferenceBytes();
  rig.layer.failAfter(Op::Read, data::DosResult::ReadFault, 1);
  rig.runLoop("+N N");
  std::vector<std::uint8_t> expected = original;
  expected[128 + 2] = original[128 + 2] == 0 ? 1 : 0;
  EXPECT_EQ(rig.conferenceBytes(), expected);
}

TEST(CommandLoop, OtherKeysNeitherRedrawNorReadTheFile) {
  // Function and cursor keys, mouse codes, and characters that are no command.
  std::vector<int> ignored = {
      key::kF1,      key::kF10,   key::kUp, key::kLeft, key::kDown, key::kHome, key::kDel,
      key::kMouseUp, key::kEnter, 0,        0x81,       0xAF,       255};
  for (const char c : std::string(" 0xzC=")) {
    ignored.push_back(c);
  }
  for (const int code : ignored) {
    EditorRig rig;
    std::size_t callsAtKey = 0;
    // Scribble over the title and the first field line when the key comes: a redraw would
    // paint over it, and a read would show in the file layer's calls.
    rig.terminal.onKey = [&](int n, int) {
      if (n == 0) {
        rig.kit.putText(1, 6, {2, 3}, std::string(80, '~'));
        rig.kit.putText(1, 7, {2, 3}, std::string(80, '^'));
        callsAtKey = rig.layer.calls.size();
      }
    };
    rig.script.key(code);
    rig.runLoop("");

    const ScreenBuffer& shown = rig.terminal.shownAtKey(1);
    EXPECT_EQ(shown.rowText(6), std::string(80, '~')) << "key " << code;
    EXPECT_EQ(shown.rowText(7), std::string(80, '^')) << "key " << code;
    EXPECT_EQ(rig.layer.calls.size(), callsAtKey) << "key " << code;
    EXPECT_EQ(rig.files.currentIndex, 0);
  }
}

// What a script leaves behind: the file and the screen at the last key.
struct Outcome {
  std::vector<std::uint8_t> bytes;
  ScreenBuffer screen;
  std::int16_t index;
};

Outcome runScript(const std::string& keys) {
  EditorRig rig;
  rig.runLoop(keys);
  return {rig.conferenceBytes(), rig.terminal.shownAtKey(static_cast<int>(keys.size())),
          rig.files.currentIndex};
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

TEST(CommandLoop, SmallLettersWorkAsTheirCapitals) {
  const Outcome untouched = runScript("");
  // Only the command key is small; what is typed into a prompt stays as it is.
  const std::pair<std::string, std::string> scripts[] = {
      {"n", ""},    {"b", ""},           {"p", ""},    {"u", ""},          {"s", "5\r"},
      {"o", "7\r"}, {"m", "new name\r"}, {"r", "5\r"}, {"a", "area\r9\r"},
  };
  for (const auto& [command, typed] : scripts) {
    const Outcome small = runScript(command + typed);
    const Outcome capital = runScript(upper(command) + typed);
    EXPECT_EQ(small.bytes, capital.bytes) << command;
    EXPECT_EQ(small.screen, capital.screen) << command;
    EXPECT_EQ(small.index, capital.index) << command;
    // The command did something.
    EXPECT_TRUE(small.bytes != untouched.bytes || small.screen != untouched.screen) << command;
  }
}

TEST(CommandLoop, QAndEscEndTheLoop) {
  for (const int code : {int{'Q'}, int{'q'}, key::kEsc}) {
    EditorRig rig;
    const std::vector<std::uint8_t> original = rig.conferenceBytes();
    rig.script.key(code).key('N');
    rig.editor.commandLoop();

    EXPECT_EQ(rig.script.keysLeft(), 1u) << "key " << code;  // N is never read
    EXPECT_EQ(rig.conferenceBytes(), original);
    EXPECT_EQ(rig.writeAttempts(), 0);
  }
}

TEST(CommandLoop, TheClockRunsOnRow25WhileTheLoopAndItsPromptsWait) {
  EditorRig rig;
  rig.time = test_support::FakeTimeSource({13, 7, 45, 0}, [&] { return rig.script.nowMs(); });
  rig.script.silence(2500).key('S').silence(1000).key(key::kEsc);
  rig.runLoop("");

  const std::string clockAttrs = "0F*32 07*33 0B*13 07*2";
  const ScreenBuffer& first = rig.terminal.waits.front().shown;
  EXPECT_EQ(first.rowText(25),
            padded("   <Q>..................... Quit" + std::string(33, ' ') + " 1:07:45 p.m."));
  EXPECT_EQ(first.rowAttrs(25), clockAttrs);
  // The clock's start-up place, column 67 of row 1, is never written.
  EXPECT_EQ(first.rowText(1), std::string(80, ' '));

  const ScreenBuffer& atS = rig.terminal.shownAtKey(0);
  EXPECT_EQ(atS.rowText(25).substr(65), " 1:07:47 p.m.  ");
  EXPECT_EQ(atS.rowAttrs(25), clockAttrs);
  // The security prompt's wait keeps it going.
  const ScreenBuffer& atEsc = rig.terminal.shownAtKey(1);
  EXPECT_EQ(atEsc.rowText(16).substr(0, 35), "New Security Level for Conference? ");
  EXPECT_EQ(atEsc.rowText(25).substr(65), " 1:07:48 p.m.  ");
  EXPECT_EQ(atEsc.rowAttrs(25), clockAttrs);
}

TEST(CommandLoop, FlagKeysFlipTheirByteAndWriteTheRecordAtOnce) {
  struct Case {
    char key;
    std::size_t offset;
    int row;
    const char* on;
    const char* off;
  };
  const Case cases[] = {
      {'#', 44, 10, "Msg Conference Access... : Equal To User Security",
       "Msg Conference Access... : Equal To Or Greater Than User Security"},
      {'B', 47, 14, "Msg Pack Backup File.... : Yes", "Msg Pack Backup File.... : No"},
      {'N', 2, 9, "Net-Mail Conference..... : Yes", "Net-Mail Conference..... : No"},
      {'P', 45, 11, "Public Msg Conference... : All Messages Marked As Public",
       "Public Msg Conference... : Private Messages Allowed"},
      {'U', 46, 12, "User Message Deletion... : Allowed", "User Message Deletion... : NOT Allowed"},
  };
  const std::pair<std::uint8_t, std::uint8_t> flips[] = {{0, 1}, {2, 0}};
  for (const Case& c : cases) {
    for (const auto& [before, after] : flips) {
      // Conference 3 carries the flag byte under test.
      std::string bytes = fixtures::demoConferenceFileBytes(12);
      bytes[2 * 128 + c.offset] = static_cast<char>(before);
      EditorRig rig(withConferenceFile(bytes));
      std::vector<std::uint8_t> atQuit;
      rig.terminal.onKey = [&](int n, int) {
        if (n == 3) {
          atQuit = rig.conferenceBytes();
        }
      };
      rig.runLoop(std::string("++") + c.key);

      std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
      expected[2 * 128 + c.offset] = after;
      // Written by the key itself, before the next key comes.
      EXPECT_EQ(atQuit, expected) << c.key << " from " << int(before);
      EXPECT_EQ(rig.conferenceBytes(), expected);
      EXPECT_EQ(rig.writes(), 1);
      EXPECT_EQ(rig.terminal.shownAtKey(3).rowText(c.row), padded(after != 0 ? c.on : c.off))
          << c.key << " from " << int(before);
    }
  }
}

}  // namespace
}  // namespace editor_test
