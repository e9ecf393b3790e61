// The closing box shown when the program ends normally.
#pragma once

namespace console {
class Kit;
}

namespace shell {

// The four contact lines of the closing box (rows 5 to 8).
inline constexpr const char* kContactLines[4] = {
    "torv - conference manager for Quillmar boards",
    "Free software, no warranty. See the README and man page.",
    "Report problems to your torv distributor.", "Type torv --help for command-line switches."};

// Clears the screen, draws the box on rows 1 to 10 and leaves the cursor on
// row 13 so that the shell's prompt comes below it.
void showClosing(console::Kit& kit);

}  // namespace shell
