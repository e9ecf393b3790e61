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
  kit_.openPopup(1, 15, 80, 17, 15, 4, 2);
  kit_.putCentredBetween(1, 80, 16, 15, 12,
                         "You Can Not Modify Conference Areas While BBS Is In Use!");
  kit_.pauseOrKey(3000);
  kit_.closePopup();
}

}  // namespace editor
