// Naming, probing, erasing and renaming the message-base files, and the change into their
// directory and back.
#include "data/board/message_files.h"

#include <optional>
#include <string>

#include "data/platform/board_names.h"
#include "data/platform/dos_paths.h"
#include "data/platform/program_stop.h"

namespace data {

namespace {

constexpr const char* kErasePlace = "EraseMessageFiles";
constexpr const char* kMovePlace = "MoveMessageFiles";

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}

char withCaseOf(char model, char c) {
  const char lower = isLower(c) ? c : static_cast<char>(c - 'A' + 'a');
  return isLower(model) ? lower : static_cast<char>(lower - 'a' + 'A');
}

// Where a character stands: in the part before the last dot (false) or from the dot on
// (true), and how far from that part's start.
struct Place {
  bool extension = false;
  std::size_t offset = 0;
};

Place placeOf(std::string_view text, std::size_t index) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || index < dot) {
    return {false, index};
  }
  return {true, index - dot};
}

// The index in `text` of a place, if the text reaches it.
std::optional<std::size_t> indexOf(std::string_view text, Place place) {
  const std::size_t dot = text.rfind('.');
  if (!place.extension) {
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    return place.offset < end ? std::optional(place.offset) : std::nullopt;
  }
  if (dot == std::string_view::npos || dot + place.offset >= text.size()) {
    return std::nullopt;
  }
  return dot + place.offset;
}

// The file `name` in the message directory, which is current, as a whole Linux path.
std::string inMessageDirectory(const std::string& name) {
  const std::string dir = currentDirectory();
  return dir.empty() || dir == "/" ? dir + name : dir + "/" + name;
}

// Why a rename or an erase of a message-base file was refused: a file in the way of the new
// name (in any letter case), or, as DOS denies it, another program holding the file open.
std::string refusalReason(DosResult result, const std::string& target) {
  if (!target.empty() && nameTakenIgnoringCase(target)) {
    return inMessageDirectory(resolveName("", target)) + " is in the way";
  }
  if (result == DosResult::AccessDenied) {
    return "another program has it open";
  }
  return dosErrorText(result);
}

}  // namespace

std::string messageFileName(std::int16_t number, std::string_view extension) {
  std::string name = "QMMSG";
  if (number <= 9) {
    name += '0';
  }
  name += std::to_string(number);
  name += extension;
  return name;
}

int messageWarningRow(std::string_view name) {
  const std::string_view last = name.size() > 3 ? name.substr(name.size() - 3) : name;
  if (last == "IDX") {
    return 9;
  }
  if (last == "LMR") {
    return 10;
  }
  if (last == "PTR") {
    return 11;
  }
  return 8;
}

std::string spellLike(std::string_view model, std::string_view name) {
  std::string spelled(name);
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    if (!isAsciiLetter(spelled[i])) {
      continue;
    }
    const std::optional<std::size_t> at = indexOf(model, placeOf(name, i));
    if (at && isAsciiLetter(model[*at])) {
      spelled[i] = withCaseOf(model[*at], spelled[i]);
    }
  }
  return spelled;
}

MessageFiles::MessageFiles(SharedAccess& shared, NodeFiles& nodes, BoardWarnings& warnings)
    : shared_(shared), nodes_(nodes), warnings_(warnings) {}

void MessageFiles::selectMessageFile(std::int16_t number, std::string_view extension) {
  currentMessageName = messageFileName(number, extension);
  shared_.bind(FileKind::Message, currentMessageName);
}

bool MessageFiles::probeMessageFile(ShareMode mode) {
  const int row = messageWarningRow(currentMessageName);
  shared_.setShareMode(mode);
  RecordFile& file = shared_.file(FileKind::Message);
  const DosResult opened = retryWhileDenied(shared_.clock(), kOpenRetryMs,
                                            [&] { return file.open(shared_.openMode()); });
  shared_.setShareMode(ShareMode::Compatible);
  if (opened == DosResult::FileNotFound || opened == DosResult::PathNotFound) {
    warnings_.missingMessageFileWarning(
        row, "Can not find " + nodes_.messagePath + "\\" + currentMessageName + "!!");
    return false;
  }
  // Open, still denied after ten seconds, or failing otherwise: there is a file, and its erase
  // or rename that follows says whether it can be had.
  return true;
}

void MessageFiles::eraseMessageFiles(std::int16_t number) {
  for (const std::string_view extension : messageExtensions) {
    selectMessageFile(number, extension);
    if (!probeMessageFile(ShareMode::ReadDenyWrite)) {
      continue;
    }
    shared_.closeShared(FileKind::Message);
    const std::string name = resolveName("", currentMessageName);
    const DosResult erased = shared_.layer().erase(name);
    if (erased != DosResult::Ok) {
      throw ProgramStop::runtime(dosNumber(erased), kErasePlace)
          .withDetail("cannot erase " + inMessageDirectory(name) + ": " +
                      refusalReason(erased, std::string()));
    }
  }
}

void MessageFiles::moveMessageFiles(std::int16_t from, std::int16_t to) {
  for (const std::string_view extension : messageExtensions) {
    selectMessageFile(from, extension);
    if (!probeMessageFile(ShareMode::ReadDenyWrite)) {
      continue;
    }
    shared_.closeShared(FileKind::Message);
    const std::string source = resolveName("", currentMessageName);
    const std::string target = spellLike(source, messageFileName(to, extension));
    const DosResult renamed = shared_.layer().rename(source, target);
    if (renamed != DosResult::Ok) {
      throw ProgramStop::runtime(dosNumber(renamed), kMovePlace)
          .withDetail("cannot rename " + inMessageDirectory(source) + " to " + target + ": " +
                      refusalReason(renamed, target));
    }
  }
}

DosResult MessageFiles::enterMessagePath() {
  startDir = currentDirectory();
  if (startDir.empty()) {
    return DosResult::PathNotFound;
  }
  const DosResult changed = changeToDosDirectory(nodes_.messagePath, nodes_.environment());
  if (changed != DosResult::Ok) {
    // Where the change failed the directory is most likely still the start; the failure to
    // enter is the one reported.
    static_cast<void>(changeDirectory(startDir));
    return changed;
  }
  listingScope_.emplace();
  return changed;
}

std::string MessageFiles::enterFailureDetail() const {
  const std::string where = describeDosPath(nodes_.messagePath, nodes_.environment());
  if (findDosPath(nodes_.messagePath, nodes_.environment()).result != DosResult::Ok) {
    return "the message directory is " + where;
  }
  return "the message directory " + where + " cannot be entered";
}

std::string MessageFiles::leaveFailureDetail() const {
  if (startDir.empty()) {
    return "the directory torv was started in is gone";
  }
  return "the directory torv was started in, " + startDir + ", cannot be entered again";
}

DosResult MessageFiles::leaveMessagePath() {
  listingScope_.reset();
  if (startDir.empty()) {
    return DosResult::PathNotFound;
  }
  return changeDirectory(startDir);
}

}  // namespace data
