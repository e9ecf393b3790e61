// The numbered fatal errors and the run-time error report.
#pragma once

#include <cstdint>
#include <string>

namespace console {
class Kit;
}

namespace shell {

// The message of a fatal error number; empty for the unused numbers.
std::string fatalMessage(std::uint8_t number);

// Draws the fatal screen: rows 5 to 25 cleared, the message on row 8 in light
// red on a blinking background, the cursor on row 9. The bell and the line end
// that follow are written to standard output once the terminal is restored.
void showFatalError(console::Kit& kit, std::uint8_t number);

// "Runtime error 103 at CountConferences." without the line end.
std::string runtimeErrorReport(int number, const std::string& place);

}  // namespace shell
