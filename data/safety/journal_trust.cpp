// The checks of a journal against what a change writes, and its directory's record.
#include "data/safety/journal_trust.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "data/board/conference_record.h"
#include "data/platform/board_names.h"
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

// A distrust of `kind` in the journal of `start`, naming its change.
JournalDistrust distrustOfChange(JournalDistrustKind kind, const JournalStart& start) {
  JournalDistrust made;
  made.kind = kind;
  made.journal = kJournalName;
  made.operation = start.operation;
  made.number = start.number;
  made.countBefore = start.countBefore;
  return made;
}

// A distrust of `kind` that names `file` (and `to`).
JournalDistrust distrustOfName(JournalDistrustKind kind, std::string file, std::string to = {}) {
  JournalDistrust made;
  made.kind = kind;
  made.journal = kJournalName;
  made.file = std::move(file);
  made.to = std::move(to);
  return made;
}

// Why a step cannot be one of the change's own; nothing when it can.
std::optional<JournalDistrust> stepDistrust(const JournalStart& start, const MessageStep& step) {
  const std::optional<std::uint64_t> from = messageFileNumber(step.from);
  if (!from) {
    return distrustOfName(JournalDistrustKind::NotMessageFile, step.from);
  }
  const auto count = static_cast<std::uint64_t>(start.countBefore);
  const auto number = static_cast<std::uint64_t>(start.number);
  if (step.kind == MessageStep::Kind::Erase) {
    if (start.operation != StructureChange::Delete || *from != number) {
      return distrustOfName(JournalDistrustKind::ErasesOther, step.from);
    }
    return std::nullopt;
  }
  const std::optional<std::uint64_t> to = messageFileNumber(step.to);
  if (!to) {
    return distrustOfName(JournalDistrustKind::NotMessageFile, step.to);
  }
  const bool fits = sameNameIgnoringCase(std::string(extensionOf(step.from)),
                                         std::string(extensionOf(step.to))) &&
                    (start.operation == StructureChange::Insert
                         ? *to == *from + 1 && *from >= number && *from <= count
                         : *to + 1 == *from && *from > number && *from <= count);
  if (!fits) {
    return distrustOfName(JournalDistrustKind::RenamesOther, step.from, step.to);
  }
  return std::nullopt;
}

}  // namespace

std::optional<JournalDistrust> journalDistrust(const ChangeJournal& journal) {
  using Kind = JournalDistrustKind;
  const JournalStart& start = journal.start;
  if (start.number < 1 || start.countBefore > kMostRecords) {
    return distrustOfChange(Kind::NoSuchBoard, start);
  }
  if (start.operation == StructureChange::Delete
          ? start.number > start.countBefore
          : start.countBefore != 0 && start.number > start.countBefore) {
    return distrustOfChange(Kind::NoSuchConference, start);
  }
  if (start.copySize / kRecordSize != start.countBefore) {
    JournalDistrust why = distrustOfChange(Kind::CopyHoldsNoRecords, start);
    why.copySize = start.copySize;
    return why;
  }
  if (start.messageDirectory.find('\0') != std::string::npos ||
      hasParentPart(start.messageDirectory)) {
    return distrustOfName(Kind::UnrecordedDirectory, start.messageDirectory);
  }
  if (!start.renames && !journal.steps.empty()) {
    return distrustOfChange(Kind::RenamesUnasked, start);
  }
  if (journal.steps.size() > kStepsPerConference * (std::uint64_t{start.countBefore} + 1)) {
    JournalDistrust why = distrustOfChange(Kind::TooManySteps, start);
    why.steps = journal.steps.size();
    return why;
  }
  for (const MessageStep& step : journal.steps) {
    if (std::optional<JournalDistrust> why = stepDistrust(start, step)) {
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
