// The closing box: thanks and contact lines in a frame of shaded blocks.
#include "shell/closing_screen.h"

#include "console/kit.h"

namespace shell {

void showClosing(console::Kit& kit) {
  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  kit.clearScreen();
  kit.filledFrame({1, 1, 80, 10}, {1, 5}, 0xB2);
  kit.putCentred(3, {14, 5},
                 "Thank you for using TORV.EXE to manage your Quillmar Conference Areas!");
  kit.putCentred(5, {12, 5}, kContactLines[0]);
  for (int row = 6; row <= 8; ++row) {
    kit.putCentred(row, {11, 5}, kContactLines[row - 5]);
  }
  kit.clearBlock({1, 11, 80, 25}, {15, 0});
  kit.placeCursor(1, 13);
  kit.cursorLine();
}

}  // namespace shell
