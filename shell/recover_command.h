// torv --recover: an insert or delete that was cut short, finished or undone without a
// terminal, for the sysop and for scripts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

inline constexpr const char* kRecoverWord = "--recover";

// The recovery's exit codes.
inline constexpr int kRecoverWhole = 0;    // the board is whole (again, or it already was)
inline constexpr int kRecoverFailed = 1;   // a step failed or the board's files are missing
                                           // (no QMMCONF.DAT and no journal: no board at all)
inline constexpr int kRecoverRefused = 2;  // nothing done: a caller is on, another torv is at
                                           // work, or the files do not match the journal

// The exit code of the command-line mode while a change is interrupted: try again later, once
// the recovery has run.
inline constexpr int kChangeInterruptedExit = 75;

// --recover as the first word, like a command.
bool isRecoverCommand(const std::vector<std::string>& arguments);

// The whole command in the current directory; what was done goes to `out`, refusals and
// failures to `err`. A directory with neither QMMCONF.DAT nor a journal is no board: the
// program's "QMMCONF.DAT not found!" and kRecoverFailed, with nothing made there.
int runRecoverCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                      data::Clock& clock, const data::EnvironmentLookup& environment,
                      std::FILE* out, std::FILE* err);

// The line on standard error with which the command-line mode refuses to edit while a change
// is interrupted.
std::string interruptedChangeText(data::FileLayer& layer);

// The line on standard error of a command that only reads the board (--list, --export) while a
// change is interrupted: what it shows is QMMCONF.DAT as it is, in the middle of the change.
std::string interruptedReadingText(data::FileLayer& layer);

// Puts interruptedReadingText on `err` when a change is interrupted now (a journal that no
// torv holds the structure lock for); otherwise says nothing.
void noteInterruptedChange(data::FileLayer& layer, std::FILE* err);

}  // namespace shell
