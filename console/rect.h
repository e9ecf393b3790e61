// A block of screen cells from its top left to its bottom right corner, both inclusive, in
// 1-based columns and rows.
#pragma once

namespace console {

struct Rect {
  int left;
  int top;
  int right;
  int bottom;
  bool operator==(const Rect&) const = default;
};

}  // namespace console
