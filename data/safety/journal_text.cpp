#include "data/safety/journal_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/platform/file_checksum.h"
#include "data/platform/hex_digits.h"
#include "data/safety/line_fields.h"

namespace data {

namespace {

constexpr std::string_view kFormatWord = "torv-journal";
// Format 2 adds the message directory's identity to the start line; format 1, without it, is
// still read.
constexpr std::string_view kFormatVersion = "2";
constexpr std::string_view kFirstFormatVersion = "1";
// " *" and eight hexadecimal digits before the line's "\n".
constexpr std::size_t kCheckLength = 10;

std::uint32_t crcOf(std::string_view text) {
  return crc32Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hex8(std::uint32_t value) {
  return hexDigits(value, 8);
}

std::optional<std::uint32_t> parseHex8(std::string_view text) {
  if (text.size() != 8) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    const char* digit = std::find(kHexDigits, kHexDigits + 16, c);
    if (digit == kHexDigits + 16) {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<std::uint32_t>(digit - kHexDigits);
  }
  return value;
}

std::string identityText(const FileIdentity& identity) {
  return " dev=" + std::to_string(identity.device) + " ino=" + std::to_string(identity.inode);
}

}  // namespace

std::string journalLine(std::string_view text) {
  std::string out(text);
  out += " *";
  out += hex8(crcOf(text));
  out += '\n';
  return out;
}

std::string startEntry(const JournalStart& start) {
  return std::string(kFormatWord) + " " + std::string(kFormatVersion) + " " +
         journalOperationName(start.operation) + " number=" + std::to_string(start.number) +
         " count=" + std::to_string(start.countBefore) +
         " copy-size=" + std::to_string(start.copySize) + " copy-crc=" + hex8(start.copyChecksum) +
         " renames=" + (start.renames ? "yes" : "no") +
         " dir-dev=" + std::to_string(start.directoryIdentity.device) +
         " dir-ino=" + std::to_string(start.directoryIdentity.inode) +
         " dir=" + escapeField(start.messageDirectory);
}

std::string phaseEntry(JournalPhase phase) {
  return std::string("phase ") + journalPhaseName(phase);
}

std::string stepEntry(const JournalStep& step) {
  if (step.kind == JournalStep::Kind::Erase) {
    return "step erase " + escapeField(step.from) + identityText(step.identity);
  }
  return "step rename " + escapeField(step.from) + " " + escapeField(step.to) +
         identityText(step.identity);
}

bool stepWritable(const JournalStep& step) {
  if (step.from.empty()) {
    return false;
  }
  return step.kind == JournalStep::Kind::Erase ? step.to.empty() : !step.to.empty();
}

// The text of the whole line that begins at `from`, when its check is right; `next` is where
// the line after it begins. Nothing for a line without its "\n" or with a wrong check.
std::optional<std::string_view> checkedJournalLine(std::string_view bytes, std::size_t from,
                                                   std::size_t& next) {
  const std::size_t newline = bytes.find('\n', from);
  if (newline == std::string_view::npos) {
    return std::nullopt;
  }
  next = newline + 1;
  const std::string_view whole = bytes.substr(from, newline - from);
  if (whole.size() < kCheckLength || whole.substr(whole.size() - kCheckLength, 2) != " *") {
    return std::nullopt;
  }
  const std::string_view text = whole.substr(0, whole.size() - kCheckLength);
  const std::optional<std::uint32_t> check = parseHex8(whole.substr(whole.size() - 8));
  if (!check || *check != crcOf(text)) {
    return std::nullopt;
  }
  return text;
}

namespace {

std::optional<JournalOperation> parseOperation(std::string_view word) {
  for (const JournalOperation operation : {JournalOperation::Insert, JournalOperation::Delete}) {
    if (word == journalOperationName(operation)) {
      return operation;
    }
  }
  return std::nullopt;
}

std::optional<JournalPhase> parsePhase(std::string_view word) {
  for (const JournalPhase phase : {JournalPhase::Rebuilding, JournalPhase::Rebuilt,
                                   JournalPhase::Renaming, JournalPhase::Done}) {
    if (word == journalPhaseName(phase)) {
      return phase;
    }
  }
  return std::nullopt;
}

// The start line of format 2, or of format 1, which has no renames, dir-dev and dir-ino.
std::optional<JournalStart> parseStart(const std::vector<std::string_view>& fields) {
  const bool first = fields[1] == kFirstFormatVersion;
  if (fields.size() != (first ? 8u : 11u)) {
    return std::nullopt;
  }
  JournalStart start;
  const std::optional<JournalOperation> operation = parseOperation(fields[2]);
  const auto number = numberField<std::int16_t>(fields[3], "number");
  const auto count = numberField<std::uint16_t>(fields[4], "count");
  const auto size = numberField<std::uint64_t>(fields[5], "copy-size");
  const std::optional<std::string_view> crc = fieldValue(fields[6], "copy-crc");
  const std::optional<std::uint32_t> crcValue = crc ? parseHex8(*crc) : std::nullopt;
  std::optional<std::uint64_t> device = 0;
  std::optional<std::uint64_t> inode = 0;
  // Format 1 asked whether to rename only after the rebuild; its renames are the Yes.
  bool renames = true;
  bool answered = true;
  if (!first) {
    const std::optional<std::string_view> answer = fieldValue(fields[7], "renames");
    renames = answer && *answer == "yes";
    answered = answer && (*answer == "yes" || *answer == "no");
    device = numberField<std::uint64_t>(fields[8], "dir-dev");
    inode = numberField<std::uint64_t>(fields[9], "dir-ino");
  }
  const std::optional<std::string_view> dir = fieldValue(fields.back(), "dir");
  const std::optional<std::string> directory = dir ? unescapeField(*dir) : std::nullopt;
  if (!operation || !number || !count || !size || !crcValue || !answered || !device || !inode ||
      !directory) {
    return std::nullopt;
  }
  start.renames = renames;
  start.operation = *operation;
  start.number = *number;
  start.countBefore = *count;
  start.copySize = *size;
  start.copyChecksum = *crcValue;
  start.directoryIdentity = {*device, *inode};
  start.messageDirectory = std::move(*directory);
  return start;
}

std::optional<JournalStep> parseStep(const std::vector<std::string_view>& fields) {
  JournalStep step;
  std::size_t identityAt = 0;
  if (fields.size() == 6 && fields[1] == "rename") {
    step.kind = JournalStep::Kind::Rename;
    identityAt = 4;
  } else if (fields.size() == 5 && fields[1] == "erase") {
    step.kind = JournalStep::Kind::Erase;
    identityAt = 3;
  } else {
    return std::nullopt;
  }
  const std::optional<std::string> from = unescapeField(fields[2]);
  std::optional<std::string> to = std::string();
  if (step.kind == JournalStep::Kind::Rename) {
    to = unescapeField(fields[3]);
  }
  const auto device = numberField<std::uint64_t>(fields[identityAt], "dev");
  const auto inode = numberField<std::uint64_t>(fields[identityAt + 1], "ino");
  if (!from || !to || !device || !inode) {
    return std::nullopt;
  }
  step.from = *from;
  step.to = *to;
  step.identity = {*device, *inode};
  return step;
}

JournalReading parseEntries(std::string_view bytes, std::size_t& wholeEnd) {
  JournalReading reading;
  wholeEnd = 0;
  std::size_t next = 0;
  const std::optional<std::string_view> first = checkedJournalLine(bytes, 0, next);
  if (!first) {
    // Torn, or in part never written: the start's one write did not reach the disk whole.
    reading.state = JournalState::Unstarted;
    return reading;
  }
  const std::optional<std::vector<std::string_view>> startFields = splitFields(*first);
  std::optional<JournalStart> start;
  if (startFields && startFields->size() >= 2 && (*startFields)[0] == kFormatWord &&
      ((*startFields)[1] == kFormatVersion || (*startFields)[1] == kFirstFormatVersion)) {
    start = parseStart(*startFields);
  }
  if (!start) {
    // A whole line that checks out was written so: not a tear, and not ours to judge.
    reading.state = JournalState::Unreadable;
    reading.result = DosResult::GeneralFailure;
    return reading;
  }
  std::size_t from = next;
  const std::optional<std::string_view> second = checkedJournalLine(bytes, from, next);
  if (!second || *second != phaseEntry(JournalPhase::Rebuilding)) {
    reading.state = JournalState::Unstarted;
    return reading;
  }
  reading.state = JournalState::Valid;
  reading.journal.start = std::move(*start);
  reading.journal.phase = JournalPhase::Rebuilding;
  wholeEnd = next;
  // Steps count only once the phase Renaming that they were written with follows them.
  std::vector<JournalStep> pending;
  for (from = next; from < bytes.size(); from = next) {
    const std::optional<std::string_view> text = checkedJournalLine(bytes, from, next);
    const std::optional<std::vector<std::string_view>> fields =
        text ? splitFields(*text) : std::nullopt;
    if (!fields) {
      break;
    }
    if ((*fields)[0] == "step") {
      const std::optional<JournalStep> step = parseStep(*fields);
      if (!step || reading.journal.phase >= JournalPhase::Renaming) {
        break;
      }
      pending.push_back(std::move(*step));
      continue;
    }
    if ((*fields)[0] != "phase" || fields->size() != 2) {
      break;
    }
    const std::optional<JournalPhase> phase = parsePhase((*fields)[1]);
    if (!phase || *phase <= reading.journal.phase ||
        (!pending.empty() && *phase != JournalPhase::Renaming)) {
      break;
    }
    reading.journal.phase = *phase;
    if (*phase == JournalPhase::Renaming) {
      reading.journal.steps = std::move(pending);
      pending.clear();
    }
    wholeEnd = next;
  }
  reading.cutShort = wholeEnd != bytes.size();
  return reading;
}

}  // namespace

JournalReading parseJournal(std::string_view bytes) {
  std::size_t wholeEnd = 0;
  JournalReading reading = parseEntries(bytes, wholeEnd);
  reading.wholeEnd = reading.state == JournalState::Valid ? wholeEnd : 0;
  return reading;
}

const char* journalOperationName(JournalOperation operation) {
  switch (operation) {
    case JournalOperation::Insert:
      return "insert";
    case JournalOperation::Delete:
      return "delete";
  }
  return "insert";
}

const char* journalPhaseName(JournalPhase phase) {
  switch (phase) {
    case JournalPhase::Rebuilding:
      return "rebuilding";
    case JournalPhase::Rebuilt:
      return "rebuilt";
    case JournalPhase::Renaming:
      return "renaming";
    case JournalPhase::Done:
      return "done";
  }
  return "rebuilding";
}

}  // namespace data
