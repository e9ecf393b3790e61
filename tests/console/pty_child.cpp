// A small program that drives the curses terminal through the kit, one scenario per run; the
// pseudo-terminal tests start it under a terminal emulator and read what it leaves.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/curses_terminal.h"
#include "console/key_codes.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "console/tones.h"

namespace {

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void drawBanner(console::Kit& kit) {
  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  kit.clearScreen();
  kit.filledFrame({1, 1, 80, 5}, {12, 1}, 2);
  kit.putCentred(3, {14, 1}, "HELLO \xC9\xCD\xBB");
  kit.putText(1, 8, {12, 8}, "blinking");
  kit.putText(1, 5, {15, 0}, kit.monochrome() ? "MONO" : "COLOUR");
  kit.putText(1, 25, {11, 0}, "BOTTOM ROW");
}

// Shows every key's code on row 2 until q comes.
void echoKeys(console::Kit& kit) {
  std::string codes;
  for (;;) {
    kit.putText(1, 1, {15, 0}, "READY");
    const int key = kit.nextKey();
    codes += std::to_string(key) + " ";
    kit.putText(1, 2, {15, 0}, codes);
    if (key == 'q') {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  termios before{};
  tcgetattr(STDIN_FILENO, &before);

  std::unique_ptr<console::Terminal> terminal;
  try {
    terminal = console::startCursesTerminal();
  } catch (const console::TerminalError& error) {
    std::printf("ERROR: %s\n", error.what());
    return 4;
  }
  console::Kit kit(*terminal);
  kit.setExplodeDelay(0);

  if (scenario == "draw") {
    drawBanner(kit);
    kit.placeCursor(1, 13);
    kit.cursorLine();
    kit.shutdown();
  } else if (scenario == "fatal") {
    drawBanner(kit);
    kit.putText(1, 8, {12, 8}, "QMMCONF.DAT not found!");
    kit.placeCursor(1, 9);
    kit.hideCursor();
    kit.shutdown(console::ExitCursor::AsShown);
    std::fputs("\a\n", stdout);
  } else if (scenario == "keys") {
    echoKeys(kit);
    kit.shutdown();
  } else if (scenario == "wait") {
    // Waits for keys with the cursor hidden until a signal ends it.
    drawBanner(kit);
    kit.hideCursor();
    echoKeys(kit);
    kit.shutdown();
  } else if (scenario == "clock") {
    // The running clock where the command loop puts it, until q comes.
    console::SystemTimeSource time;
    console::ScreenClock clock(kit, time);
    clock.clockColumn = 66;
    clock.clockRow = 25;
    clock.clockFg = 11;
    clock.clockBg = 0;
    kit.setIdleHook(clock.idleHook());
    kit.hideCursor();
    echoKeys(kit);
    kit.shutdown();
  } else if (scenario == "shapes") {
    // The underline, the block (as in a field's insert mode) and the underline again, each
    // shown until a key.
    for (const char* step : {"UNDERLINE", "BLOCK    ", "LINE     "}) {
      if (step[0] == 'B') {
        kit.cursorBlock();
      } else {
        kit.cursorLine();
      }
      kit.putText(1, 1, {15, 0}, step);
      kit.placeCursor(1, 3);
      kit.nextKey();
    }
    kit.shutdown();
  } else if (scenario == "beeps") {
    kit.putText(1, 1, {15, 0}, "BEEPING");
    console::twoToneBeep(kit);
    console::refuseBeep(kit);
    kit.putText(1, 1, {15, 0}, "DONE   ");
    kit.placeCursor(1, 3);
    kit.shutdown();
  } else if (scenario == "throw") {
    // The way out of a thrown stop: the terminal's destructor restores it.
    drawBanner(kit);
    kit.hideCursor();
    kit.present();
    terminal.reset();
  } else {
    kit.shutdown();
    return 2;
  }

  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (!sameModes(before, after)) {
    std::fputs("MODES NOT RESTORED", stdout);
    return 3;
  }
  std::fputs("PROMPT>", stdout);
  return 0;
}
