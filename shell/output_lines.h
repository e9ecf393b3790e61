// How the word commands write their lines: each line made printable on its way out.
#pragma once

#include <cstdio>
#include <string_view>

namespace shell {

// Writes `line` and a line end to `stream`, the line made printable (printable_text.h): text
// from the board's files, from an input or from the command line never reaches a terminal as
// control bytes.
void putLine(std::FILE* stream, std::string_view line);

// The same for a line made from a printf format, which holds no line end of its own.
[[gnu::format(printf, 2, 3)]] void printLine(std::FILE* stream, const char* format, ...);

}  // namespace shell
