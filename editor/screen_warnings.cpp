// The data layer's warnings, shown on the screen.
#include "editor/screen_warnings.h"

#include "console/kit.h"
#include "console/tones.h"

namespace editor {

void ScreenWarnings::busyWarning() {
  kit_.setExplodeDelay(300);
  kit_.bell();
  console::twoToneBeep(kit_);
  kit_.bell();
  kit_.openPopup({1, 15, 80, 17}, {15, 4}, 2);
  kit_.putCentredBetween(1, 80, 16, {15, 12},
                         "You Can Not Modify Conference Areas While BBS Is In Use!");
  kit_.pauseOrKey(3000);
  kit_.closePopup();
}

void ScreenWarnings::missingMessageFileWarning(int row, const std::string& text) {
  if (row == 8) {
    kit_.clearBlock({1, 6, 80, 25}, {15, 0});
  }
  kit_.putText(1, row, {12, 8}, text);
  console::twoToneBeep(kit_);
  kit_.pauseOrKey(2000);
}

}  // namespace editor
