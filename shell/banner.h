// The start-up banner on rows 1 to 5.
#pragma once

#include <string>

namespace console {
class Kit;
}

namespace shell {

// The two lines naming who distributes this program, right of the title.
inline constexpr const char* kDistributorLines[2] = {"Distributed by the torv project",
                                                     "Free software for Quillmar sysops"};

// Draws rows 1 to 5 with the given date text and clears rows 6 to 25.
void showBanner(console::Kit& kit, const std::string& date);

}  // namespace shell
