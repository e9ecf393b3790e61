// The checks of a journal against what a change writes, and its directory's record.
#include "data/safety/journal_trust.h"

#include <cstdint>
#include <string_view>

#include "data/board/conference_record.h"
#include "data/platform/board_names.h"
#include "data/platform/hex_digits.h"
#include "data/safety/board_check.h"

namespace data {

namespace {

// A conference's four files are renamed or erased at most once each, and an insert moves at
// most every conference.
constexpr std::uint64_t kStepsPerConference = 4;

std::string_view extensionOf(std::string_view name) {
  return name.size() >= 4 ? name.substr(name.size() - 4) : std::string_view();
}

bool hasParentPart(std::string_view path) {
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(from, end - from) == "..") {
      return true;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    from = slash + 1;
  }
  return false;
}

std::string quoted(const std::string& name) {
  // The journal escapes every byte that could mislead a reader; a name is shown as it would be
  // written there, so that no control byte reaches the terminal from here.
  std::string shown;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c >= 0x80) {
      shown += '%';
      appendHexByte(shown, c);
    } else {
      shown += ch;
    }
  }
  return shown;
}

// Why a step cannot be one of the change's own; nothing when it can.
std::optional<std::string> stepDistrust(const JournalStart& start, const MessageStep& step) {
  const std::optional<std::uint64_t> from = messageFileNumber(step.from);
  if (!from) {
    return "names " + quoted(step.from) + " in a step, which is no message file's name";
  }
  const auto count = static_cast<std::uint64_t>(start.countBefore);
  const auto number = static_cast<std::uint64_t>(start.number);
  if (step.kind == MessageStep::Kind::Erase) {
    if (start.operation != StructureChange::Delete || *from != number) {
      return "erases " + quoted(step.from) + ", which its change does not";
    }
    return std::nullopt;
  }
  const std::optional<std::uint64_t> to = messageFileNumber(step.to);
  if (!to) {
    return "names " + quoted(step.to) + " in a step, which is no message file's name";
  }
  const bool fits = sameNameIgnoringCase(std::string(extensionOf(step.from)),
                                         std::string(extensionOf(step.to))) &&
                    (start.operation == StructureChange::Insert
                         ? *to == *from + 1 && *from >= number && *from <= count
                         : *to + 1 == *from && *from > number && *from <= count);
  if (!fits) {
    return "renames " + quoted(step.from) + " to " + quoted(step.to) +
           ", which its change does not";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> journalDistrust(const ChangeJournal& journal) {
  const JournalStart& start = journal.start;
  const std::string change = describeChange(journal);
  if (start.number < 1 || start.countBefore > kMostRecords) {
    return "tells of " + change + ", which no board has";
  }
  if (start.operation == StructureChange::Delete
          ? start.number > start.countBefore
          : start.countBefore != 0 && start.number > start.countBefore) {
    return "tells of " + change + ", a conference that is not there";
  }
  if (start.copySize / kRecordSize != start.countBefore) {
    return "tells of " + change + " with a working copy of " + std::to_string(start.copySize) +
           " bytes, which does not hold " + std::to_string(start.countBefore) + " records";
  }
  if (start.messageDirectory.find('\0') != std::string::npos ||
      hasParentPart(start.messageDirectory)) {
    return "names the message directory " + quoted(start.messageDirectory) +
           ", which torv never records";
  }
  if (!start.renames && !journal.steps.empty()) {
    return "has renames for " + change + ", whose answer was to rename nothing";
  }
  if (journal.steps.size() > kStepsPerConference * (std::uint64_t{start.countBefore} + 1)) {
    return "has " + std::to_string(journal.steps.size()) + " steps, more than " + change + " makes";
  }
  for (const MessageStep& step : journal.steps) {
    if (std::optional<std::string> why = stepDistrust(start, step)) {
      return why;
    }
  }
  return std::nullopt;
}

std::string recordedDirectory(const std::string& directory, const std::string& home) {
  if (directory.empty() || home.empty()) {
    return directory;
  }
  if (directory == home) {
    return ".";
  }
  const std::string prefix = home.back() == '/' ? home : home + "/";
  if (directory.size() > prefix.size() && directory.compare(0, prefix.size(), prefix) == 0) {
    return directory.substr(prefix.size());
  }
  return directory;
}

std::string recordedDirectoryPath(const std::string& recorded, const std::string& home) {
  if (recorded.empty() || recorded.front() == '/') {
    return recorded;
  }
  if (recorded == ".") {
    return home;
  }
  return home.empty() || home.back() == '/' ? home + recorded : home + "/" + recorded;
}

}  // namespace data
