// What tells a torv that another one changed the conferences' numbering since it looked: the
// structure's stamp and its recent changes, kept in QMMCONF.LCK by the torv that holds the
// structure lock. An editor that drew conference 4 of 12 must not write into what has become
// another conference: before it writes or moves on it compares the stamp it saw with the one
// there now, and follows its conference through the changes made since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/file_layer.h"
#include "data/safety/structure_change.h"

namespace data {

// A structure's identity: `epoch` is drawn at random when the stamp is first written (or
// written again over one that could not be read), and `generation` counts the changes since.
// All zeros: no stamp was ever written.
struct StructureStamp {
  std::uint64_t epoch = 0;
  std::uint64_t generation = 0;
  // For a file whose bytes are not a stamp (or cannot be read), what they were: the same
  // bytes look the same at the next look, so that a file another program spoilt counts as a
  // change once, and not at every command until a torv writes a stamp again. 0 for a stamp.
  std::uint64_t unreadable = 0;
  bool operator==(const StructureStamp&) const = default;
};

// One change of the numbering, as the generation it made.
struct StructureEvent {
  enum class Kind : std::uint8_t {
    Insert,      // a conference put in front of `number`: it and those behind move up by one
    Delete,      // conference `number` gone: those behind move down by one
    Add,         // conferences appended: no number changes
    Renumbered,  // something else (a recovery): numbers cannot be followed
  };
  std::uint64_t generation = 0;
  Kind kind = Kind::Add;
  std::int32_t number = 0;  // 1-based; Insert and Delete only
  bool operator==(const StructureEvent&) const = default;
};

// The stamp and the changes that made its last generations, oldest first (at most
// kStructureEventsKept). `readable` is false when the file is there but its bytes are not a
// stamp (torn by a write under way, or written by something else): then no change since any
// earlier look can be followed.
struct StructureHistory {
  StructureStamp stamp;
  std::vector<StructureEvent> events;
  bool readable = true;
};

inline constexpr std::size_t kStructureEventsKept = 16;
// The stamp is always written whole in this many bytes, blanks behind its lines.
inline constexpr std::size_t kStructureStampBytes = 1024;

// The stamp's text, and its reading back; a text that is not a whole stamp reads as not
// readable.
std::string structureStampText(const StructureHistory& history);
StructureHistory parseStructureStamp(const std::string& bytes);

// The history as QMMCONF.LCK in `directory` ("" for the current one) holds it now, read without
// taking the lock. No file, or an empty one: the zero stamp and no events.
StructureHistory readStructureHistory(FileLayer& layer,
                                      const std::string& directory = std::string());

// The history after one more change: the next generation (epoch drawn anew when `history` is
// not readable or has none), `kind` and `number` recorded, the oldest event let go past
// kStructureEventsKept.
StructureHistory afterChange(const StructureHistory& history, StructureEvent::Kind kind,
                             std::int32_t number, std::uint64_t newEpoch);

// Whether `seen` is still the stamp of `now`: nothing changed the numbering since.
bool stillCurrent(const StructureStamp& seen, const StructureHistory& now);

// The 0-based index that `index` of the structure `seen` has in `now`, following each change
// since: nothing when the conference was deleted, when a change cannot be followed, or when
// the history does not reach back to `seen`.
std::optional<std::int32_t> followIndex(const StructureStamp& seen, std::int32_t index,
                                        const StructureHistory& now);

// A new epoch, from the system's random source.
std::uint64_t newStructureEpoch();

}  // namespace data
