// --export and --import: the conference file written out as JSON or CSV, and read back in with
// every conference that differs written in place through the sharing protocol, as the editor
// writes, and the ones beyond the board's count added as A adds them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

inline constexpr const char* kExportWord = "--export";
inline constexpr const char* kImportWord = "--import";

// The exit codes of both.
inline constexpr int kTextDone = 0;
// The board could not be read or written, nor the input read or the output written, or a misuse.
inline constexpr int kTextFailed = 1;
// The import's input has faults, is larger than any export, or cannot be applied: nothing
// written.
inline constexpr int kTextRefused = 2;
// The export was written, but QMMCONF.DAT ends with bytes that are not a whole record.
inline constexpr int kTextIncomplete = 2;

bool isExportCommand(const std::vector<std::string>& arguments);
bool isImportCommand(const std::vector<std::string>& arguments);

// torv --export [--csv] [FILE]: to standard output without FILE or with "-". A FILE that leads
// to a pipe, a terminal or a device is written as it is; a regular one is written whole under
// a temporary name beside it and then renamed over it, so a failure never leaves it cut
// (export_output.h). A FILE that is one of the board's own files is refused, nothing written;
// `environment` finds the message directory for that. While an insert or delete is interrupted,
// `err` says so first, and the file is exported as it is.
int runExportCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                     data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                     std::FILE* err);

// torv --import FILE [--dry-run]: FILE "-" is standard input, read up to kMostInputBytes
// (import_input.h). The whole input is checked first, its faults on `err` (the first
// kFaultsKept, then how many more); a conference the board holds is read as a change of its
// record, made as the editor makes it (asChangeOf). --dry-run prints the changes on `out` and
// writes nothing; otherwise they go on `err` once written.
int runImportCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                     data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                     std::FILE* err);

}  // namespace shell
