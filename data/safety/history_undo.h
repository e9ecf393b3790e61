// What torv --undo takes back, worked out from the history alone: which entries are still in
// effect, which of them an undo takes back and in what order, and where a conference that an
// entry changed is now, after the inserts and deletes since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/safety/history_entry.h"

namespace data {

// For each entry (oldest first), whether it is in effect: not taken back by an undo that is in
// effect itself. An undo taken back brings back what it took back, so undoing an undo redoes.
std::vector<bool> entriesInEffect(std::span<const HistoryEntry> entries);

// The entries an undo takes back (indexes into `entries`), in the order it takes them back,
// each import's entries together as one step:
//   without `to`, the newest entry in effect (with the rest of its import);
//   with `to`, every entry from the newest down to the id `to` that is in effect, newest first,
//   and again each that an undo among them had taken back, so that the board ends as it was
//   before `to`.
// Nothing when nothing is in effect there.
std::vector<std::vector<std::size_t>> undoPlan(std::span<const HistoryEntry> entries,
                                               std::optional<std::uint64_t> to);

// The number now of the conference that entry `index` changed, after the inserts and deletes
// in effect since; nothing when one of them deleted it.
std::optional<std::int16_t> conferenceNow(std::span<const HistoryEntry> entries, std::size_t index);

}  // namespace data
