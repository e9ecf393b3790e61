// torv --check: the board's health report in plain lines on standard output, for the sysop and
// for cron, with an exit code that says whether the board is whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"
#include "data/safety/board_check.h"
#include "data/safety/board_survey.h"

namespace shell {

inline constexpr const char* kCheckWord = "--check";

// The check's exit codes.
inline constexpr int kCheckWhole = 0;       // no findings (information lines do not count)
inline constexpr int kCheckNotChecked = 1;  // QMMCONF.DAT missing or unreadable, or a misuse
inline constexpr int kCheckFindings = 2;

// Information lines start with this, so that a script can tell them from findings.
inline constexpr const char* kInformationPrefix = "info: ";

// Whether the command line asks for the check: --check as its first word, like a command.
// Anywhere else it is one more word of the command-line mode.
bool isCheckCommand(const std::vector<std::string>& arguments);

// The line of a finding, or of an information (with its prefix), without the line end.
std::string findingText(const data::Finding& finding);
std::string informationText(const data::Information& information);

// The report, without line ends: the information lines, then the findings, then the summary,
// "summary: 12 conferences, 2 findings". Empty when the board could not be checked.
std::vector<std::string> reportLines(const data::BoardSurvey& survey);

// 0 when the board was checked and nothing was found, 2 when something was, 1 when it could
// not be checked.
int checkExitCode(const data::BoardSurvey& survey);

// The whole command: refuses further words (before anything is opened), surveys the board in
// the current directory, writes the report to `out` and, when the board cannot be checked, the
// reason to `err`; gives the exit code.
int runCheckCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                    data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                    std::FILE* err);

}  // namespace shell
