#include "data/safety/change_history.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "data/platform/file_checks.h"
#include "data/platform/shared_access.h"
#include "data/safety/backup_names.h"
#include "data/safety/history_text.h"
#include "data/safety/journal_text.h"

namespace data {

namespace {

// The newest entry is looked for in a window at the file's end, widened while none is whole.
constexpr std::uint64_t kTailWindow = 16384;

struct Prepared {
  DosResult result = DosResult::Ok;
  std::string reason;
};

Prepared refusal(DosResult result, std::string reason) {
  return {result, std::move(reason)};
}

// torv-backups as a real directory, made when it is missing.
Prepared backupDirectory(FileLayer& layer) {
  StatusOutcome looked = layer.status(kBackupDirectory);
  if (looked.result == DosResult::FileNotFound) {
    if (const DosResult made = layer.makeDirectory(kBackupDirectory); made != DosResult::Ok) {
      return refusal(made, std::string(kBackupDirectory) + " could not be made");
    }
    if (const DosResult synced = layer.commitDirectory("."); synced != DosResult::Ok) {
      return refusal(synced, std::string(kBackupDirectory) + " could not be put on the disk");
    }
    looked = layer.status(kBackupDirectory);
  }
  if (looked.result != DosResult::Ok) {
    return refusal(looked.result, std::string(kBackupDirectory) + " could not be looked at");
  }
  if (looked.status.type != FileType::Directory) {
    return refusal(DosResult::PathNotFound, std::string(kBackupDirectory) + " is " +
                                                fileTypeName(looked.status.type) +
                                                ", not a directory");
  }
  return {};
}

// Why HISTORY, as its status is, is no file torv writes or reads; nothing when it is one.
std::optional<std::string> notHistoryFile(const StatusOutcome& looked) {
  if (looked.status.type != FileType::Regular) {
    return std::string(kHistoryName) + " is " + fileTypeName(looked.status.type) +
           ", not a history torv writes";
  }
  if (looked.status.links != 1) {
    return std::string(kHistoryName) + " has another name, so torv does not write it";
  }
  // Another user's file could say anything, and an undo acts on what it says.
  if (looked.status.owner != ::geteuid()) {
    return std::string(kHistoryName) + " belongs to another user, so torv does not use it";
  }
  return std::nullopt;
}

struct Bytes {
  DosResult result = DosResult::Ok;
  std::string bytes;
};

Bytes readRange(FileLayer& layer, FileHandle handle, std::uint64_t from, std::uint64_t to) {
  Bytes out;
  out.bytes.resize(static_cast<std::size_t>(to - from));
  std::size_t got = 0;
  while (got < out.bytes.size()) {
    const TransferOutcome read = layer.readAt(
        handle, from + got,
        std::span(reinterpret_cast<std::uint8_t*>(out.bytes.data()) + got, out.bytes.size() - got));
    if (read.result != DosResult::Ok) {
      out.result = read.result;
      return out;
    }
    if (read.count == 0) {
      break;
    }
    got += read.count;
  }
  out.bytes.resize(got);
  return out;
}

// The whole entries of `bytes`, which begin at a line's start; a line that fails is counted.
void parseLines(std::string_view bytes, std::vector<HistoryEntry>& entries, std::size_t& damaged) {
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t next = 0;
    const std::optional<std::string_view> text = checkedJournalLine(bytes, from, next);
    if (text) {
      if (std::optional<HistoryEntry> entry = parseHistoryEntry(*text)) {
        entries.push_back(std::move(*entry));
      } else {
        ++damaged;
      }
      from = next;
      continue;
    }
    const std::size_t end = bytes.find('\n', from);
    // An empty line is what an append leaves behind a torn one; it tells nothing.
    if (end != from) {
      ++damaged;
    }
    if (end == std::string_view::npos) {
      break;
    }
    from = end + 1;
  }
}

// The newest whole entry's id in the open file of `size` bytes, 0 when there is none. The window
// grows no wider than a reading takes: a file without one whole entry in its last
// kHistoryMostBytes gives no id (found false) rather than numbers that start again.
struct NewestId {
  DosResult result = DosResult::Ok;
  std::uint64_t id = 0;
  bool found = true;
  bool endsInLineEnd = true;
};

NewestId newestId(FileLayer& layer, FileHandle handle, std::uint64_t size) {
  NewestId out;
  for (std::uint64_t window = kTailWindow;; window = std::min(window * 2, kHistoryMostBytes)) {
    const std::uint64_t from = size > window ? size - window : 0;
    Bytes tail = readRange(layer, handle, from, size);
    if (tail.result != DosResult::Ok) {
      out.result = tail.result;
      return out;
    }
    out.endsInLineEnd = tail.bytes.empty() || tail.bytes.back() == '\n';
    std::string_view lines = tail.bytes;
    if (from > 0) {
      // The window's first line may be cut by the window itself.
      const std::size_t start = lines.find('\n');
      lines = start == std::string_view::npos ? std::string_view() : lines.substr(start + 1);
    }
    std::vector<HistoryEntry> entries;
    std::size_t damaged = 0;
    parseLines(lines, entries, damaged);
    for (const HistoryEntry& entry : entries) {
      out.id = std::max(out.id, entry.id);
    }
    if (!entries.empty() || from == 0) {
      return out;
    }
    if (window == kHistoryMostBytes) {
      out.found = false;
      return out;
    }
  }
}

}  // namespace

HistoryActor historyActor(const EnvironmentLookup& environment) {
  HistoryActor actor;
  const uid_t uid = ::getuid();
  if (const passwd* entry = ::getpwuid(uid);
      entry != nullptr && entry->pw_name != nullptr && entry->pw_name[0] != '\0') {
    actor.user = entry->pw_name;
  } else {
    actor.user = "#" + std::to_string(uid);
  }
  if (environment) {
    if (std::optional<std::string> sudo = environment("SUDO_USER"); sudo && !sudo->empty()) {
      actor.sudoUser = std::move(*sudo);
    }
  }
  return actor;
}

HistoryAppend appendHistory(FileLayer& layer, Clock& clock, HistoryEntry entry) {
  HistoryAppend out;
  if (Prepared directory = backupDirectory(layer); directory.result != DosResult::Ok) {
    out.result = directory.result;
    out.reason = std::move(directory.reason);
    return out;
  }
  const StatusOutcome looked = layer.status(kHistoryName);
  bool made = false;
  FileHandle handle = kNoHandle;
  if (looked.result == DosResult::FileNotFound) {
    const OpenOutcome created = layer.createNew(kHistoryName);
    made = created.result == DosResult::Ok;
    handle = created.handle;
  } else if (looked.result != DosResult::Ok) {
    out.result = looked.result;
    out.reason = std::string(kHistoryName) + " could not be looked at";
    return out;
  } else if (std::optional<std::string> why = notHistoryFile(looked)) {
    out.result = DosResult::AccessDenied;
    out.reason = std::move(*why);
    return out;
  }
  if (!made) {
    // Another torv's append, or its creation of the file just now, keeps it for a moment.
    const DosResult opened = retryWhileDenied(clock, kOpenRetryMs, [&] {
      const OpenOutcome open = layer.open(kHistoryName, kReadWriteDenyAll | kOpenNoLink);
      handle = open.handle;
      return open.result;
    });
    if (opened != DosResult::Ok) {
      out.result = opened;
      out.reason = std::string(kHistoryName) + " could not be opened";
      return out;
    }
  }
  const SizeOutcome size = layer.size(handle);
  NewestId newest;
  if (size.result == DosResult::Ok) {
    newest = newestId(layer, handle, size.bytes);
  }
  DosResult result = firstFailure(size.result, newest.result);
  if (result == DosResult::Ok && !newest.found) {
    static_cast<void>(layer.close(handle));
    out.result = DosResult::AccessDenied;
    out.reason = std::string(kHistoryName) + " holds no whole entry in its last " +
                 std::to_string(kHistoryMostBytes) + " bytes, so torv does not add to it";
    return out;
  }
  if (result == DosResult::Ok) {
    const LocalTime now = clock.now();
    entry.id = newest.id + 1;
    entry.time = now;
    entry.time.hundredths = 0;
    entry.time.weekday = 0;  // not kept in the line
    std::string line = newest.endsInLineEnd ? std::string() : std::string("\n");
    line += journalLine(historyEntryText(entry));
    const TransferOutcome wrote =
        layer.writeAt(handle, size.bytes,
                      std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    result = wrote.result != DosResult::Ok ? wrote.result
             : wrote.count != line.size()  ? DosResult::ShortWrite
                                           : layer.commit(handle);
  }
  result = firstFailure(result, layer.close(handle));
  if (result == DosResult::Ok && made) {
    result = layer.commitDirectory(kBackupDirectory);
  }
  out.result = result;
  if (result == DosResult::Ok) {
    out.id = entry.id;
  } else {
    out.reason = std::string(kHistoryName) + " could not be written";
  }
  return out;
}

HistoryReading readHistory(FileLayer& layer) {
  HistoryReading out;
  const StatusOutcome looked = layer.status(kHistoryName);
  if (looked.result != DosResult::Ok) {
    out.result = looked.result;
    out.reason =
        looked.result == DosResult::FileNotFound || looked.result == DosResult::PathNotFound
            ? std::string("there is no ") + kHistoryName + " yet"
            : std::string(kHistoryName) + " could not be looked at";
    return out;
  }
  if (std::optional<std::string> why = notHistoryFile(looked)) {
    out.result = DosResult::AccessDenied;
    out.reason = std::move(*why);
    return out;
  }
  const OpenOutcome opened = layer.open(kHistoryName, kReadDenyNone | kOpenNoLink);
  if (opened.result != DosResult::Ok) {
    out.result = opened.result;
    out.reason = std::string(kHistoryName) + " could not be opened";
    return out;
  }
  const SizeOutcome size = layer.size(opened.handle);
  Bytes bytes;
  if (size.result == DosResult::Ok) {
    const std::uint64_t from = size.bytes > kHistoryMostBytes ? size.bytes - kHistoryMostBytes : 0;
    bytes = readRange(layer, opened.handle, from, size.bytes);
    std::string_view lines = bytes.bytes;
    if (from > 0) {
      const std::size_t start = lines.find('\n');
      lines = start == std::string_view::npos ? std::string_view() : lines.substr(start + 1);
    }
    if (bytes.result == DosResult::Ok) {
      parseLines(lines, out.entries, out.damaged);
    }
  }
  out.result = firstFailure(firstFailure(size.result, bytes.result), layer.close(opened.handle));
  if (out.result != DosResult::Ok) {
    out.entries.clear();
    out.reason = std::string(kHistoryName) + " could not be read";
  }
  return out;
}

}  // namespace data
