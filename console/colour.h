// A pair of the 16 PC text colours, foreground on background.
#pragma once

namespace console {

struct Colour {
  int fg = 7;
  int bg = 0;
  bool operator==(const Colour&) const = default;
};

}  // namespace console
