// The data layer's warnings, shown on the screen.
#include "editor/screen_warnings.h"

#include "console/kit.h"
#include "console/tones.h"

namespace editor {

// Shows messages on the text screen, each held there by a timed pause that a key can end. The two
// free functions draw a popup and close it again, while ScreenWarnings sends its busy case through
// showRefusal and writes its other warning straight onto the screen.
void showRefusal(console::Kit& kit, std::string_view text) {
  kit.setExplodeDelay(300);
  kit.bell();
  console::twoToneBeep(kit);
  kit.bell();
  kit.openPopup({1, 15, 80, 17}, {15, 4}, 2);
  kit.putCentredBetween(1, 80, 16, {15, 12}, text);
  kit.pauseOrKey(3000);
  kit.closePopup();
}

void showNotice(console::Kit& kit, std::string_view text) {
  kit.setExplodeDelay(300);
  kit.openPopup({1, 15, 80, 17}, {15, 1}, 2);
  kit.putCentredBetween(1, 80, 16, {15, 1}, text);
  kit.pauseOrKey(3000);
  kit.closePopup();
}

void ScreenWarnings::busyWarning() {
  showRefusal(kit_, "You Can Not Modify Conference Areas While BBS Is In Use!");
}

void ScreenWarnings::missingMessageFileWarning(int row, const std::string& text) {
  // Other rows, such as 9, clear nothing, so lines already standing there stay.
  if (row == 8) {
    kit_.clearBlock({1, 6, 80, 25}, {15, 0});
  }
  kit_.putText(1, row, {12, 8}, text);
  console::twoToneBeep(kit_);
  kit_.pauseOrKey(2000);
}

}  // namespace editor
