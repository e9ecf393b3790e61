// Writing, reading and removing the change journal file; the text of its entries is in
// journal_text.cpp.
#include "data/safety/change_journal.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"
#include "data/platform/file_checksum.h"
#include "data/platform/shared_access.h"
#include "data/safety/journal_text.h"
#include "data/safety/journal_trust.h"

namespace data {

namespace {

// The journal's opens: the appends read it first, so they read and write, and keep every other
// open out. A reading denies nothing, so that torv --check reads it as it reads every file; a
// torv that appends meanwhile holds the structure lock, and a line it has not finished reads
// as cut short.
constexpr std::uint8_t kAppendOpenMode = kReadWriteDenyAll;
constexpr std::uint8_t kReadOpenMode = kReadDenyNone | kOpenNoLink;
constexpr std::size_t kReadBlockSize = 16384;

// The journal's name as the directory spells it, or nothing; `result` is the listing's.
std::optional<std::string> findJournal(FileLayer& layer, DosResult& result) {
  ListingOutcome listing = layer.listDirectory(".");
  result = listing.result;
  if (listing.result != DosResult::Ok) {
    return std::nullopt;
  }
  // The first in byte order, so that the same one is found whatever order the listing has;
  // the spelling QMMCONF.JNL comes before every other.
  std::optional<std::string> found;
  for (DirectoryEntry& entry : listing.entries) {
    if (sameNameIgnoringCase(entry.name, kJournalName) && (!found || entry.name < *found)) {
      found = std::move(entry.name);
    }
  }
  return found;
}

// One open of the journal, closed on every way out.
class OpenJournal {
 public:
  explicit OpenJournal(FileLayer& layer) : layer_(layer) {}
  OpenJournal(const OpenJournal&) = delete;
  OpenJournal& operator=(const OpenJournal&) = delete;
  ~OpenJournal() { static_cast<void>(close()); }

  DosResult open(const std::string& name, std::uint8_t openMode) {
    const OpenOutcome opened = layer_.open(name, openMode);
    handle_ = opened.result == DosResult::Ok ? opened.handle : kNoHandle;
    return opened.result;
  }
  DosResult createNew(const std::string& name) {
    const OpenOutcome made = layer_.createNew(name);
    handle_ = made.result == DosResult::Ok ? made.handle : kNoHandle;
    return made.result;
  }
  // The file from its start, read until a read brings nothing more, or until it holds more
  // than kJournalMostBytes (`tooLarge` then), which no journal does.
  DosResult readAll(std::string& bytes, bool& tooLarge) {
    std::array<std::uint8_t, kReadBlockSize> block{};
    tooLarge = false;
    for (;;) {
      const TransferOutcome got = layer_.readAt(handle_, bytes.size(), block);
      if (got.result != DosResult::Ok) {
        return got.result;
      }
      if (got.count == 0) {
        return DosResult::Ok;
      }
      bytes.append(reinterpret_cast<const char*>(block.data()), got.count);
      if (bytes.size() > kJournalMostBytes) {
        tooLarge = true;
        return DosResult::Ok;
      }
    }
  }
  DosResult write(std::uint64_t offset, std::string_view text) {
    const TransferOutcome put =
        layer_.writeAt(handle_, offset,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (put.result != DosResult::Ok) {
      return put.result;
    }
    // A full disk can show as a write that moved fewer bytes and still says Ok.
    return put.count < text.size() ? DosResult::ShortWrite : DosResult::Ok;
  }
  DosResult commit() { return layer_.commit(handle_); }
  DosResult close() {
    if (handle_ == kNoHandle) {
      return DosResult::Ok;
    }
    const DosResult closed = layer_.close(handle_);
    handle_ = kNoHandle;
    return closed;
  }

 private:
  FileLayer& layer_;
  FileHandle handle_ = kNoHandle;
};

// Writes a new journal's first entry through `file`; the caller takes the file back on a
// failure.
DosResult writeStart(OpenJournal& file, const JournalStart& start) {
  const std::string text =
      journalLine(startEntry(start)) + journalLine(phaseEntry(JournalPhase::Rebuilding));
  if (const DosResult written = file.write(0, text); written != DosResult::Ok) {
    return written;
  }
  if (const DosResult committed = file.commit(); committed != DosResult::Ok) {
    return committed;
  }
  return file.close();
}

// A journal that no change can have written, with `why` named as the directory spells it.
JournalReading untrustedReading(const std::string& name, JournalDistrust why) {
  JournalReading reading;
  reading.state = JournalState::Untrusted;
  reading.name = name;
  why.journal = name;
  reading.distrust = std::move(why);
  return reading;
}

}  // namespace

DosResult startJournal(FileLayer& layer, const JournalStart& start) {
  DosResult listed = DosResult::Ok;
  if (findJournal(layer, listed)) {
    return DosResult::AccessDenied;
  }
  if (listed != DosResult::Ok) {
    return listed;
  }
  OpenJournal file(layer);
  // Only where no entry of that name is: a link planted there is never written through.
  if (const DosResult made = file.createNew(kJournalName); made != DosResult::Ok) {
    return made;
  }
  DosResult result = writeStart(file, start);
  if (result == DosResult::Ok) {
    result = layer.commitDirectory(".");
  }
  if (result != DosResult::Ok) {
    // Best effort: the failure that brought us here is what the caller is told.
    static_cast<void>(file.close());
    static_cast<void>(layer.erase(kJournalName));
  }
  return result;
}

DosResult restartJournal(FileLayer& layer, const JournalStart& start) {
  DosResult listed = DosResult::Ok;
  const std::optional<std::string> name = findJournal(layer, listed);
  if (!name) {
    return listed != DosResult::Ok ? listed : DosResult::FileNotFound;
  }
  // Whatever has the replacement's name is no journal: the name is only ever written here.
  if (const DosResult cleared = layer.erase(kJournalReplacementName);
      cleared != DosResult::Ok && cleared != DosResult::FileNotFound) {
    return cleared;
  }
  OpenJournal file(layer);
  if (const DosResult made = file.createNew(kJournalReplacementName); made != DosResult::Ok) {
    return made;
  }
  DosResult result = writeStart(file, start);
  if (result == DosResult::Ok) {
    result = layer.replace(kJournalReplacementName, *name);
    if (result != DosResult::Ok) {
      static_cast<void>(layer.erase(kJournalReplacementName));
      return result;
    }
    return layer.commitDirectory(".");
  }
  static_cast<void>(file.close());
  static_cast<void>(layer.erase(kJournalReplacementName));
  return result;
}

DosResult markJournal(FileLayer& layer, JournalPhase phase, std::span<const JournalStep> steps) {
  if (!steps.empty() && phase != JournalPhase::Renaming) {
    return DosResult::InvalidFunction;
  }
  if (!std::all_of(steps.begin(), steps.end(), stepWritable)) {
    return DosResult::InvalidFunction;
  }
  DosResult listed = DosResult::Ok;
  const std::optional<std::string> name = findJournal(layer, listed);
  if (!name) {
    return listed != DosResult::Ok ? listed : DosResult::FileNotFound;
  }
  OpenJournal file(layer);
  if (const DosResult opened = file.open(*name, kAppendOpenMode); opened != DosResult::Ok) {
    return opened;
  }
  std::string bytes;
  bool tooLarge = false;
  if (const DosResult read = file.readAll(bytes, tooLarge); read != DosResult::Ok) {
    return read;
  }
  const JournalReading reading = parseJournal(bytes);
  const std::size_t wholeEnd = reading.wholeEnd;
  if (tooLarge || reading.state != JournalState::Valid || phase <= reading.journal.phase) {
    return DosResult::InvalidFunction;
  }
  std::string text;
  for (const JournalStep& step : steps) {
    text += journalLine(stepEntry(step));
  }
  text += journalLine(phaseEntry(phase));
  // After a torn line the entry goes over it, as the reading would stop there. What is left of
  // the old bytes beyond the new entry is cut off from it by an empty line, which never reads
  // as an entry: whole lines among them must not come back after it.
  if (bytes.size() > wholeEnd + text.size()) {
    text += '\n';
  }
  if (const DosResult written = file.write(wholeEnd, text); written != DosResult::Ok) {
    return written;
  }
  if (const DosResult committed = file.commit(); committed != DosResult::Ok) {
    return committed;
  }
  return file.close();
}

DosResult endJournal(FileLayer& layer) {
  const JournalReading reading = readJournal(layer);
  DosResult marked = DosResult::Ok;
  if (reading.state != JournalState::Valid || reading.journal.phase != JournalPhase::Done) {
    marked = markJournal(layer, JournalPhase::Done);
  }
  return firstFailure(marked, removeJournal(layer));
}

DosResult removeJournal(FileLayer& layer) {
  DosResult listed = DosResult::Ok;
  const std::optional<std::string> name = findJournal(layer, listed);
  if (listed != DosResult::Ok) {
    return listed;
  }
  if (name) {
    if (const DosResult erased = layer.erase(*name); erased != DosResult::Ok) {
      return erased;
    }
  }
  return layer.commitDirectory(".");
}

JournalReading readJournal(FileLayer& layer) {
  DosResult listed = DosResult::Ok;
  const std::optional<std::string> name = findJournal(layer, listed);
  if (!name) {
    JournalReading reading;
    reading.state = listed == DosResult::Ok ? JournalState::Absent : JournalState::Unreadable;
    reading.result = listed;
    return reading;
  }
  if (const std::optional<FileType> type = notRegularFile(layer, *name)) {
    JournalDistrust why;
    why.kind = JournalDistrustKind::NotRegularFile;
    why.type = *type;
    return untrustedReading(*name, std::move(why));
  }
  OpenJournal file(layer);
  const DosResult opened = file.open(*name, kReadOpenMode);
  if (opened == DosResult::FileNotFound) {
    // Gone since the listing: there is no journal after all.
    return JournalReading{};
  }
  std::string bytes;
  bool tooLarge = false;
  const DosResult read = opened == DosResult::Ok ? file.readAll(bytes, tooLarge) : opened;
  if (read != DosResult::Ok) {
    JournalReading failed;
    failed.state = JournalState::Unreadable;
    failed.result = read;
    failed.name = *name;
    return failed;
  }
  if (tooLarge) {
    JournalDistrust why;
    why.kind = JournalDistrustKind::TooLarge;
    return untrustedReading(*name, std::move(why));
  }
  JournalReading reading = parseJournal(bytes);
  reading.name = *name;
  if (reading.state == JournalState::Valid) {
    if (std::optional<JournalDistrust> why = journalDistrust(reading.journal)) {
      JournalReading untrusted = untrustedReading(*name, std::move(*why));
      untrusted.journal = std::move(reading.journal);
      return untrusted;
    }
  }
  return reading;
}

std::string describeChange(const ChangeJournal& journal) {
  const JournalStart& start = journal.start;
  return describeChange(start.operation, start.number, start.countBefore);
}

std::string describeChange(StructureChange operation, std::int16_t number,
                           std::uint16_t countBefore) {
  const std::string of = " of " + std::to_string(countBefore);
  return operation == StructureChange::Insert
             ? "the insert before conference " + std::to_string(number) + of
             : "the delete of conference " + std::to_string(number) + of;
}

}  // namespace data
