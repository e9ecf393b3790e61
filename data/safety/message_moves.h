// The plan of the message-base files' erases and renames that an insert or a delete makes, and
// the look, before anything changes, at whether anything is in their way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/structure_change.h"

namespace data {

struct [[nodiscard]] MovePlan {
  enum class Verdict : std::uint8_t {
    Clear,       // nothing in the way: `steps` is what the renames will do
    InTheWay,    // `obstacle` is a file whose name a rename needs, and that does not move away
                 // first; or a directory (or other entry that is no file) at a name that a step
                 // erases or renames
    HeldOpen,    // `obstacle` is a file to be erased or renamed that another process keeps open
    ReadOnly,    // `obstacle` is a file to be erased that is read-only, which DOS never erases
    Unlistable,  // the directory cannot be listed, or a file in it (`obstacle`) cannot be
                 // identified, or kept going away under the look; `result` says why
  };
  Verdict verdict = Verdict::Clear;
  DosResult result = DosResult::Ok;
  std::string obstacle;            // as the directory spells it
  std::vector<MessageStep> steps;  // in the order they are made
};

// The steps that the renames of an insert (before conference `number`) or a delete (of
// conference `number`) will make on the message directory as it is now: an insert moves the
// four files of each conference from the last one down to `number` up by one, a delete erases
// `number`'s four and moves each later one down by one. A missing file, or a symbolic link that
// leads nowhere, is skipped as the renames skip it. Each source is the name that the program's
// case-blind lookup finds (the exact spelling if it is there, else the first in byte order),
// each target is spelled like its source, and each identity is that of the file when it was
// looked at.
//
// Then whether they can all be made: the directory's names are followed through the steps
// (compared without regard to ASCII letter case), and a rename onto a name that something else
// still holds at its moment gives InTheWay with that entry, the first one met in step order.
// Only when no name is in the way is each file to be erased or renamed opened read-only, deny
// all, and closed again: one still denied after ten seconds of tries every 750 ms on `clock`
// gives HeldOpen. A file that was listed but is gone by its open was taken away meanwhile: the
// directory is listed and planned again, as the renames would skip it; a directory that does
// so three times gives Unlistable with FileNotFound. Any other failure of that open is left to
// the rename or erase itself, as the renames' own probe leaves it. (A symbolic link to a
// directory is refused that open as DOS refuses a directory, and so shows as held open.)
//
// `steps` holds the whole plan for every verdict but Unlistable, even when something is in its
// way; only Clear says that nothing is known to stop it.
//
// `directory` is the Linux path of the message directory ("" = the current directory). `number`
// 1-based, `countBefore` the conferences before the change. Looks only: opens for the check are
// closed again, nothing is written, renamed or erased.
MovePlan planMessageMoves(FileLayer& layer, Clock& clock, const std::string& directory,
                          StructureChange change, std::int16_t number, std::uint16_t countBefore);

}  // namespace data
