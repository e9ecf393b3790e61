// The board's health checks on bytes and names.
#include "data/safety/board_check.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "data/board/message_files.h"
#include "data/platform/board_names.h"

namespace data {

namespace {

constexpr std::string_view kMessagePrefix = "QMMSG";
// The program's conference numbers are signed 16-bit.
constexpr std::uint64_t kHighestNumber = std::numeric_limits<std::int16_t>::max();

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string folded(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperAscii);
  return upper;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The place of a message-base file's extension in messageExtensions.
std::size_t extensionIndex(std::string_view name) {
  for (std::size_t i = 0; i < messageExtensions.size(); ++i) {
    const std::string_view extension = messageExtensions[i];
    if (name.size() >= extension.size() &&
        sameNameIgnoringCase(std::string(name.substr(name.size() - extension.size())),
                             std::string(extension))) {
      return i;
    }
  }
  return messageExtensions.size();
}

void noteFlag(std::uint64_t conference, Flag flag, std::uint8_t value, CheckReport& report) {
  if (value == 0 || value == 1) {
    return;
  }
  if (value == kOtherToolsOn) {
    report.information.emplace_back(OtherToolsFlag{conference, flag});
  } else {
    report.findings.emplace_back(FlagValue{conference, flag, value});
  }
}

// The entries of a directory that stand for the same message-base name, by that name folded.
struct MessageName {
  std::uint64_t number = 0;
  std::size_t extension = 0;
  std::vector<const ListedName*> entries;
};

}  // namespace

void checkConferenceFileSize(std::uint64_t bytes, CheckReport& report) {
  const std::uint64_t records = bytes / kRecordSize;
  if (bytes % kRecordSize != 0) {
    report.findings.emplace_back(LeftoverBytes{records, bytes % kRecordSize});
  }
  if (records > kMostConferences) {
    report.findings.emplace_back(TooManyConferences{records});
  }
}

void checkConferenceRecord(std::uint64_t conference, const RecordBytes& bytes,
                           CheckReport& report) {
  const ConferenceRecord record = ConferenceRecord::decode(bytes);
  if (record.descriptionLength > kDescriptionRoom) {
    report.findings.emplace_back(LongDescription{conference, record.descriptionLength});
  }
  noteFlag(conference, Flag::NetMail, record.netMail, report);
  noteFlag(conference, Flag::AccessEqual, record.accessEqual, report);
  noteFlag(conference, Flag::AllPublic, record.allPublic, report);
  noteFlag(conference, Flag::UserDeletion, record.userDeletion, report);
  noteFlag(conference, Flag::PackBackup, record.packBackup, report);
}

std::optional<std::uint64_t> messageFileNumber(std::string_view name) {
  if (name.size() <= kMessagePrefix.size() ||
      !sameNameIgnoringCase(std::string(name.substr(0, kMessagePrefix.size())),
                            std::string(kMessagePrefix))) {
    return std::nullopt;
  }
  const std::size_t extension = extensionIndex(name);
  if (extension == messageExtensions.size()) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(kMessagePrefix.size(),
                  name.size() - kMessagePrefix.size() - messageExtensions[extension].size());
  // Five digits hold every 16-bit number; more cannot be one of the program's names.
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isDigit)) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (const char digit : digits) {
    number = number * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (number == 0 || number > kHighestNumber) {
    return std::nullopt;
  }
  // Only the program's own spelling of the number: one leading zero below 10, none above.
  const std::string own =
      messageFileName(static_cast<std::int16_t>(number), messageExtensions[extension]);
  if (!sameNameIgnoringCase(own, std::string(name))) {
    return std::nullopt;
  }
  return number;
}

void checkMessageFiles(const std::vector<ListedName>& entries, std::uint64_t conferences,
                       CheckReport& report) {
  std::map<std::string, MessageName> names;
  for (const ListedName& entry : entries) {
    const std::optional<std::uint64_t> number = messageFileNumber(entry.name);
    if (!number) {
      continue;
    }
    MessageName& name = names[folded(entry.name)];
    name.number = *number;
    name.extension = extensionIndex(entry.name);
    name.entries.push_back(&entry);
  }

  const std::uint64_t named = std::min(conferences, kHighestNumber);
  for (std::uint64_t conference = 1; conference <= named; ++conference) {
    std::vector<std::string> missing;
    bool anyListed = false;
    for (const std::string_view extension : messageExtensions) {
      const std::string name = messageFileName(static_cast<std::int16_t>(conference), extension);
      const auto found = names.find(folded(name));
      anyListed = anyListed || found != names.end();
      const bool present = found != names.end() &&
                           std::any_of(found->second.entries.begin(), found->second.entries.end(),
                                       [](const ListedName* entry) { return entry->normalFile; });
      if (!present) {
        missing.push_back(name);
      }
    }
    // A conference that was added has no files until the board first writes to it; part of a
    // set, or a name there as something else, is what a fault or a cut-short rename leaves.
    if (!anyListed) {
      report.information.emplace_back(NoMessageFilesYet{conference});
      continue;
    }
    for (std::string& name : missing) {
      report.findings.emplace_back(MissingMessageFile{conference, std::move(name)});
    }
  }

  // By conference, then in the order of the extensions, whatever order the listing had.
  std::vector<const MessageName*> inOrder;
  for (auto& [key, name] : names) {
    std::sort(name.entries.begin(), name.entries.end(),
              [](const ListedName* a, const ListedName* b) { return a->name < b->name; });
    inOrder.push_back(&name);
  }
  std::sort(inOrder.begin(), inOrder.end(), [](const MessageName* a, const MessageName* b) {
    return std::tie(a->number, a->extension) < std::tie(b->number, b->extension);
  });
  for (const MessageName* name : inOrder) {
    if (name->number <= conferences) {
      continue;
    }
    for (const ListedName* entry : name->entries) {
      report.findings.emplace_back(MessageFileWithoutConference{entry->name, name->number});
    }
  }
  for (const MessageName* name : inOrder) {
    if (name->entries.size() > 1) {
      NamesInTwoCases both;
      for (const ListedName* entry : name->entries) {
        both.names.push_back(entry->name);
      }
      report.findings.emplace_back(std::move(both));
    }
  }
}

void checkHomeNames(const std::vector<std::string>& entries,
                    const std::vector<std::string_view>& wanted, CheckReport& report) {
  for (const std::string_view name : wanted) {
    NamesInTwoCases both;
    for (const std::string& entry : entries) {
      if (sameNameIgnoringCase(entry, std::string(name))) {
        both.names.push_back(entry);
      }
    }
    if (both.names.size() > 1) {
      std::sort(both.names.begin(), both.names.end());
      report.findings.emplace_back(std::move(both));
    }
  }
}

void compareWorkingCopy(std::span<const std::uint8_t> conferenceFile,
                        std::span<const std::uint8_t> workingCopy, CheckReport& report) {
  const std::uint64_t fileBytes = conferenceFile.size();
  const std::uint64_t copyBytes = workingCopy.size();
  if (copyBytes == fileBytes &&
      std::equal(workingCopy.begin(), workingCopy.end(), conferenceFile.begin())) {
    report.information.emplace_back(WorkingCopy{WorkingCopyState::Equal});
    return;
  }
  // By size alone: records changed one at a time since the insert or delete are no concern.
  if (copyBytes + kRecordSize == fileBytes) {
    report.information.emplace_back(WorkingCopy{WorkingCopyState::OneRecordShorter});
    return;
  }
  if (copyBytes == fileBytes + kRecordSize) {
    report.information.emplace_back(WorkingCopy{WorkingCopyState::OneRecordLonger});
    return;
  }
  WorkingCopyOther other{copyBytes, fileBytes, 0};
  if (copyBytes == fileBytes) {
    for (std::uint64_t at = 0; at < fileBytes; at += kRecordSize) {
      const std::uint64_t length = std::min<std::uint64_t>(kRecordSize, fileBytes - at);
      const auto file = conferenceFile.subspan(at, length);
      const auto copy = workingCopy.subspan(at, length);
      if (!std::equal(file.begin(), file.end(), copy.begin())) {
        ++other.differingRecords;
      }
    }
  }
  report.findings.emplace_back(other);
}

}  // namespace data
