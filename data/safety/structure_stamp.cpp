// The structure's stamp in QMMCONF.LCK: its text, its reading, and following an index through
// the changes it records.
#include "data/safety/structure_stamp.h"

#include <charconv>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

#include "data/platform/board_names.h"
#include "data/platform/file_checksum.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_text.h"
#include "data/safety/structure_hold.h"

namespace data {

namespace {

constexpr std::string_view kFormatLine = "torv-structure 1";

const char* kindWord(StructureEvent::Kind kind) {
  switch (kind) {
    case StructureEvent::Kind::Insert:
      return "insert";
    case StructureEvent::Kind::Delete:
      return "delete";
    case StructureEvent::Kind::Add:
      return "add";
    case StructureEvent::Kind::Renumbered:
      return "renumbered";
  }
  return "renumbered";
}

template <typename Number>
std::optional<Number> numberAfter(std::string_view text, std::string_view key, int base = 10) {
  if (!text.starts_with(key)) {
    return std::nullopt;
  }
  text.remove_prefix(key.size());
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The words of a line, split at single blanks.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    words.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) {
      break;
    }
    text.remove_prefix(blank + 1);
  }
  return words;
}

std::optional<StructureEvent> parseEvent(std::string_view text) {
  const std::vector<std::string_view> words = wordsOf(text);
  if (words.size() < 3 || words[0] != "change") {
    return std::nullopt;
  }
  StructureEvent event;
  const auto generation = numberAfter<std::uint64_t>(words[1], "");
  if (!generation) {
    return std::nullopt;
  }
  event.generation = *generation;
  for (const auto kind : {StructureEvent::Kind::Insert, StructureEvent::Kind::Delete,
                          StructureEvent::Kind::Add, StructureEvent::Kind::Renumbered}) {
    if (words[2] != kindWord(kind)) {
      continue;
    }
    event.kind = kind;
    const bool numbered =
        kind == StructureEvent::Kind::Insert || kind == StructureEvent::Kind::Delete;
    if (words.size() != (numbered ? 4u : 3u)) {
      return std::nullopt;
    }
    if (numbered) {
      const auto number = numberAfter<std::int32_t>(words[3], "");
      if (!number || *number < 1) {
        return std::nullopt;
      }
      event.number = *number;
    }
    return event;
  }
  return std::nullopt;
}

// A history that cannot be followed, known by what was found in place of a stamp.
StructureHistory unreadableHistory(std::uint64_t found) {
  StructureHistory history;
  history.readable = false;
  history.stamp.unreadable = found;
  return history;
}

// What bytes that are not a stamp were: their CRC-32, marked so that it is never 0.
std::uint64_t bytesFound(std::string_view bytes) {
  return (std::uint64_t{1} << 32) |
         crc32Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string structureStampText(const StructureHistory& history) {
  char head[96];
  std::snprintf(head, sizeof head, "%.*s epoch=%016llX generation=%llu",
                static_cast<int>(kFormatLine.size()), kFormatLine.data(),
                static_cast<unsigned long long>(history.stamp.epoch),
                static_cast<unsigned long long>(history.stamp.generation));
  std::string text = journalLine(head);
  for (const StructureEvent& event : history.events) {
    std::string line = "change " + std::to_string(event.generation) + " " + kindWord(event.kind);
    if (event.kind == StructureEvent::Kind::Insert || event.kind == StructureEvent::Kind::Delete) {
      line += " " + std::to_string(event.number);
    }
    text += journalLine(line);
  }
  // Always the same size, written at once over the last one: nothing of an older, longer
  // stamp is left behind it.
  if (text.size() < kStructureStampBytes) {
    text.append(kStructureStampBytes - text.size() - 1, ' ');
    text += '\n';
  }
  return text;
}

StructureHistory parseStructureStamp(const std::string& bytes) {
  StructureHistory history;
  if (bytes.empty()) {
    return history;
  }
  const std::string_view all(bytes);
  std::size_t next = 0;
  const std::optional<std::string_view> head = checkedJournalLine(all, 0, next);
  const std::vector<std::string_view> words =
      head ? wordsOf(*head) : std::vector<std::string_view>{};
  std::optional<std::uint64_t> epoch;
  std::optional<std::uint64_t> generation;
  if (words.size() == 4 && std::string(words[0]) + " " + std::string(words[1]) == kFormatLine) {
    epoch = numberAfter<std::uint64_t>(words[2], "epoch=", 16);
    generation = numberAfter<std::uint64_t>(words[3], "generation=");
  }
  if (!epoch || !generation) {
    return unreadableHistory(bytesFound(all));
  }
  history.stamp = {*epoch, *generation};
  for (std::size_t from = next; from < all.size(); from = next) {
    if (all.substr(from).find_first_not_of(" \n") == std::string_view::npos) {
      return history;  // the blanks behind the lines
    }
    const std::optional<std::string_view> line = checkedJournalLine(all, from, next);
    const std::optional<StructureEvent> event = line ? parseEvent(*line) : std::nullopt;
    if (!event || history.events.size() >= kStructureEventsKept ||
        (!history.events.empty() && event->generation != history.events.back().generation + 1)) {
      return unreadableHistory(bytesFound(all));
    }
    history.events.push_back(*event);
  }
  if (!history.events.empty() && history.events.back().generation != history.stamp.generation) {
    return unreadableHistory(bytesFound(all));
  }
  return history;
}

StructureHistory readStructureHistory(FileLayer& layer, const std::string& directory) {
  const ReadOutcome read =
      layer.readLockFile(resolveName(directory, kStructureLockName), kStructureStampBytes);
  if (read.result == DosResult::FileNotFound || read.result == DosResult::PathNotFound) {
    return StructureHistory{};
  }
  if (read.result != DosResult::Ok) {
    return unreadableHistory((std::uint64_t{2} << 32) | static_cast<std::uint16_t>(read.result));
  }
  return parseStructureStamp(std::string(read.bytes.begin(), read.bytes.end()));
}

StructureHistory afterChange(const StructureHistory& history, StructureEvent::Kind kind,
                             std::int32_t number, std::uint64_t newEpoch) {
  StructureHistory after;
  if (!history.readable || history.stamp.epoch == 0) {
    // Nothing before can be followed into this one.
    after.stamp = {newEpoch, 1};
  } else {
    after = history;
    ++after.stamp.generation;
  }
  after.readable = true;
  after.events.push_back({after.stamp.generation, kind, number});
  while (after.events.size() > kStructureEventsKept) {
    after.events.erase(after.events.begin());
  }
  return after;
}

bool stillCurrent(const StructureStamp& seen, const StructureHistory& now) {
  // An unreadable file is current only as the same bytes (or the same failure) seen before.
  return now.stamp == seen;
}

std::optional<std::int32_t> followIndex(const StructureStamp& seen, std::int32_t index,
                                        const StructureHistory& now) {
  if (stillCurrent(seen, now)) {
    return index;
  }
  // A board that had no stamp when it was seen is followed from the first change on.
  const bool fromNone =
      seen == StructureStamp{} && !now.events.empty() && now.events.front().generation == 1;
  if (!now.readable || (now.stamp.epoch != seen.epoch && !fromNone) ||
      now.stamp.generation < seen.generation || now.events.empty() ||
      now.events.front().generation > seen.generation + 1) {
    return std::nullopt;
  }
  for (const StructureEvent& event : now.events) {
    if (event.generation <= seen.generation) {
      continue;
    }
    switch (event.kind) {
      case StructureEvent::Kind::Insert:
        if (index >= event.number - 1) {
          ++index;
        }
        break;
      case StructureEvent::Kind::Delete:
        if (index == event.number - 1) {
          return std::nullopt;
        }
        if (index > event.number - 1) {
          --index;
        }
        break;
      case StructureEvent::Kind::Add:
        break;
      case StructureEvent::Kind::Renumbered:
        return std::nullopt;
    }
  }
  return index;
}

std::uint64_t newStructureEpoch() {
  std::random_device source;
  std::uint64_t epoch = 0;
  while (epoch == 0) {
    epoch = (std::uint64_t{source()} << 32) | source();
  }
  return epoch;
}

}  // namespace data
