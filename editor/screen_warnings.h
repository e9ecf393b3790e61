// The data layer's warnings, shown on the screen.
#pragma once

#include <string_view>

#include "data/board/board_warnings.h"

namespace console {
class Kit;
}

namespace editor {

// Bell, two tones, bell, then `text` centred in a red popup over rows 15 to 17 for three seconds
// or until a key, which is used up: how the editor says that a change of the conference areas
// cannot be made now.
void showRefusal(console::Kit& kit, std::string_view text);

// `text` centred in a blue popup over rows 15 to 17 for three seconds or until a key: what was
// done, without the refusal's tones.
void showNotice(console::Kit& kit, std::string_view text);

class ScreenWarnings final : public data::BoardWarnings {
 public:
  explicit ScreenWarnings(console::Kit& kit) : kit_(kit) {}

  // showRefusal with the busy board's text.
  void busyWarning() override;
  // The missing file's text on its row in blinking light red, two tones and
  // a pause of two seconds that a key cuts short; row 8 first clears rows 6
  // to 25.
  void missingMessageFileWarning(int row, const std::string& text) override;

 private:
  console::Kit& kit_;
};

}  // namespace editor
