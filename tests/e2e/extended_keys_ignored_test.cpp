// Keys outside the menu on the record screen: function, cursor and editing
// keys as xterm sends them in either cursor mode (and as other terminals
// do), Alt with a menu letter, Tab, Backspace and the mouse change nothing;
// after each one, + still steps to the next conference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

struct Press {
  std::string name;
  std::function<void(PtySession&)> send;
};

Press key(std::string name, VTermKey k, VTermModifier modifiers = VTERM_MOD_NONE) {
  return {std::move(name), [=](PtySession& s) { s.sendKey(k, modifiers); }};
}

Press function(std::string name, int n, VTermModifier modifiers = VTERM_MOD_NONE) {
  return key(std::move(name), static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), modifiers);
}

// A sequence in one write, as a terminal sends a key.
Press bytes(std::string name, std::string raw) {
  return {std::move(name), [=](PtySession& s) { s.sendBytes(raw); }};
}

Press alt(char letter) {
  return {std::string("Alt+") + letter, [=](PtySession& s) { s.sendChar(letter, VTERM_MOD_ALT); }};
}

std::vector<Press> presses() {
  std::vector<Press> out = {
      // The terminal's own encoding in the mode torv has put it in.
      key("Up", VTERM_KEY_UP),
      key("Down", VTERM_KEY_DOWN),
      key("Left", VTERM_KEY_LEFT),
      key("Right", VTERM_KEY_RIGHT),
      key("Home", VTERM_KEY_HOME),
      key("End", VTERM_KEY_END),
      key("Ins", VTERM_KEY_INS),
      key("Del", VTERM_KEY_DEL),
      key("PageUp", VTERM_KEY_PAGEUP),
      key("PageDown", VTERM_KEY_PAGEDOWN),
      key("Shift+Up", VTERM_KEY_UP, VTERM_MOD_SHIFT),
      key("Ctrl+Left", VTERM_KEY_LEFT, VTERM_MOD_CTRL),
      key("Ctrl+Home", VTERM_KEY_HOME, VTERM_MOD_CTRL),
      key("Alt+End", VTERM_KEY_END, VTERM_MOD_ALT),
      function("Shift+F1", 1, VTERM_MOD_SHIFT),
      function("Ctrl+F5", 5, VTERM_MOD_CTRL),
      function("Alt+F10", 10, VTERM_MOD_ALT),
      key("Tab", VTERM_KEY_TAB),
      key("Backspace", VTERM_KEY_BACKSPACE),
      // Both cursor modes, whichever the terminal is in, and the other
      // common forms of Home, End and the function keys.
      bytes("CSI A", "\x1b[A"),
      bytes("SS3 A", "\x1bOA"),
      bytes("CSI D", "\x1b[D"),
      bytes("SS3 D", "\x1bOD"),
      bytes("SS3 H", "\x1bOH"),
      bytes("SS3 F", "\x1bOF"),
      bytes("CSI H", "\x1b[H"),
      bytes("CSI F", "\x1b[F"),
      bytes("CSI 1~", "\x1b[1~"),
      bytes("CSI 4~", "\x1b[4~"),
      bytes("SS3 P", "\x1bOP"),
      bytes("SS3 S", "\x1bOS"),
      bytes("CSI 11~", "\x1b[11~"),
      bytes("CSI 24~", "\x1b[24~"),
      bytes("Linux F1", "\x1b[[A"),
      bytes("Linux F5", "\x1b[[E"),
      bytes("CSI 1;5D", "\x1b[1;5D"),
      bytes("CSI 1;2P", "\x1b[1;2P"),
      // Alt with letters whose plain key is a command (Q and Esc would end).
      alt('q'),
      alt('n'),
      alt('a'),
      alt('d'),
      alt('o'),
      alt('m'),
      // The mouse: moves in every direction and both buttons.
      {"mouse moves",
       [](PtySession& s) {
         s.moveMouse(40, 13);
         s.moveMouse(41, 13);
         s.moveMouse(41, 14);
         s.moveMouse(40, 14);
         s.moveMouse(40, 13);
       }},
      {"left button",
       [](PtySession& s) {
         s.pressMouse(1, true);
         s.pressMouse(1, false);
       }},
      {"right button",
       [](PtySession& s) {
         s.pressMouse(3, true);
         s.pressMouse(3, false);
       }},
  };
  for (int f = 1; f <= 12; ++f) {
    out.push_back(function("F" + std::to_string(f), f));
  }
  return out;
}

TEST(ExtendedKeysIgnored, NoneOfThemChangesAnything) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot files = snapshotTree(dir.path());
  PtySession torv(torvOn(board));
  const ExpectedRow startRow(attribute(15, 0));
  ASSERT_TRUE(waitForRecordScreen(torv, fixtures::demoConference(1), 1, 12, startRow));

  int shown = 1;
  for (const Press& press : presses()) {
    SCOPED_TRACE(press.name + " on conference " + std::to_string(shown));
    press.send(torv);
    // The + behind the key shows the next conference only if the key did
    // nothing: no command, no prompt waiting for it, no end.
    torv.sendChar('+');
    shown = shown % 12 + 1;
    ASSERT_TRUE(waitForRecordScreen(torv, fixtures::demoConference(shown), shown, 12, startRow));
    ASSERT_FALSE(torv.hasExited());
  }

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
}

}  // namespace
}  // namespace e2e
