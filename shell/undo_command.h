// The --undo command: takes back the newest change of the history that is still in effect, or
// every one from the newest down to an entry, each only where the board still holds what the
// change left; with --dry-run it says what it would take back and changes nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

inline constexpr const char* kUndoWord = "--undo";

inline constexpr int kUndoDone = 0;
inline constexpr int kUndoFailed = 1;   // a misuse, a history or board that cannot be read
inline constexpr int kUndoRefused = 2;  // nothing to take back, or a change that cannot be

// The whole command, for the board in the current directory:
//   torv --undo [--to ID] [--dry-run]
// Each change taken back is a change of its own, written into the history, so that undoing an
// undo redoes. A field change is taken back only while every field it changed still holds what
// it wrote there, under the record's lock, and writes back only those fields' bytes: what a
// node wrote since into the record's other fields stays. An added conference goes while it is
// the last, none of its message files holds a byte and nobody is on, through the insert and
// delete's transaction. An import's changes are taken back together, or none of them. Stops at the first change it must refuse, saying why; the changes
// taken back before it stay taken back.
int runUndoCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                   data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                   std::FILE* err);

}  // namespace shell
