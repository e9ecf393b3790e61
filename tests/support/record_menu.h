// The record screen's key menu as the sysop must see it, for the tests that compare a screen
// with it, drawn in memory or shown by the real program.
#pragma once

#include <array>
#include <string_view>

namespace test_support {

// Row 17, centred.
inline constexpr std::string_view kRecordMenuTitle =
    "\xAF\xAF\xAF QUILLMAR Message System Menu \xAE\xAE\xAE";

// Rows 18 to 25: the left item of each line fills columns 1 to 32, the right one starts at
// column 50; the last line has no right item.
inline constexpr std::array<std::array<std::string_view, 2>, 8> kRecordMenu = {{
    {"   <N>.......... Net-Mail Toggle", "<M>... Conference Description"},
    {"   <S>...... Conference Security", "<#>........ Conference Access"},
    {"   <R>............ Record Number", "<A>........... Add New Record"},
    {"   <P>.... Public Msg Conference", "<U>............ User Deletion"},
    {"   <I>.... Insert New Conference", "<D>........ Delete Conference"},
    {"   <O>........ Old Message Purge", "<B>............. Backup Files"},
    {"   <+>.......... Next Conference", "<->...... Previous Conference"},
    {"   <Q>..................... Quit", ""},
}};

}  // namespace test_support
