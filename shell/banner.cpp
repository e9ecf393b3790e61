// The start-up banner: title, distributor and today's date in a double frame.
#include "shell/banner.h"

#include "console/kit.h"

namespace shell {

void showBanner(console::Kit& kit, const std::string& date) {
  kit.filledFrame({1, 1, 80, 5}, {12, 1}, 2);
  kit.putCentredBetween(1, 35, 2, {10, 1}, "-\xAF TORV.EXE v2.1 \xAE-");
  kit.putCentredBetween(1, 35, 3, {10, 1}, " Manage QUILLMAR's ");
  kit.putCentredBetween(1, 35, 4, {10, 1}, " Message System ");
  kit.putCentredBetween(40, 80, 2, {10, 1}, kDistributorLines[0]);
  kit.putCentredBetween(40, 80, 3, {10, 1}, kDistributorLines[1]);
  kit.putCentredBetween(40, 80, 4, {10, 1}, date);
  kit.clearBlock({1, 6, 80, 25}, {15, 0});
}

}  // namespace shell
