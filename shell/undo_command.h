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
// node wrote since into the record's other fields stays. Adds, inserts and deletes are taken
// back through the insert and delete's transaction while nobody is on: an added conference
// goes while it is the last and its message files hold nothing; an inserted one goes with the
// rename answer it was given (its own files holding nothing where that was Yes); a deleted one
// comes back at its number while nothing was added, inserted or deleted since and its message
// files were not erased (a delete answered Yes erases them). An import's changes are taken
// back together, or none of them. Stops at the first change it must refuse, saying why; the changes
// taken back before it stay taken back.
int runUndoCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                   data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                   std::FILE* err);

}  // namespace shell
