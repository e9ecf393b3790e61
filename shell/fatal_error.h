// The numbered fatal errors and the run-time error report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/platform/program_stop.h"

namespace console {
class Kit;
}

namespace shell {

// The message of a fatal error.
std::string fatalMessage(data::Fatal error);

// Draws the fatal screen: rows 5 to 25 cleared, the message on row 8 in light
// red on a blinking background, the cursor on row 9. The bell and the line end
// that follow are written to standard output once the terminal is restored.
void showFatalError(console::Kit& kit, data::Fatal error);

// A word command's stop (a file that would not open for ten seconds) as lines on `err`: the
// fatal message or "torv: I/O error N at PLACE", and the detail when there is one.
void reportStopLines(const data::ProgramStop& stop, std::FILE* err);

// "Runtime error 103 at CountConferences." without the line end.
std::string runtimeErrorReport(int number, const std::string& place);

}  // namespace shell
