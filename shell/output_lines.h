// How the word commands write their lines: each line made printable on its way out, and at the
// end of a command the check that its output really got through.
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

// The exit code of a command whose report went to `out`: `code` when everything written to it
// got through (it is flushed here), else 1, after a line on `err` that says why, so that a
// full disk or a closed pipe never passes for a report that was given. `seenError` is the
// errno of a write that the caller saw fall short, for when the flush has nothing left to fail.
int checkedOutput(std::FILE* out, std::FILE* err, int code, int seenError = 0);

}  // namespace shell
