// The change journal's text, read from any bytes. Input: the bytes of a QMMCONF.JNL.
//
// What must hold: the reading never crashes and holds together (its whole entries end at a
// line's end within the input, it is cut short exactly when bytes follow them, steps come only
// with the phase renaming, and each step could be written); the entries read, written again
// line by line, read back to the same journal, and so does the input cut where its whole
// entries end; the trust check never crashes, and a journal it trusts names only message
// files, in steps its own change makes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/safety/board_check.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_text.h"
#include "data/safety/journal_trust.h"
#include "fuzz_support.h"

namespace {

// The journal's entries as a torv writes them: the start, rebuilding, then the steps with
// renaming, and the last phase when it is another.
std::string writtenAgain(const data::ChangeJournal& journal) {
  std::string text = data::journalLine(data::startEntry(journal.start)) +
                     data::journalLine(data::phaseEntry(data::JournalPhase::Rebuilding));
  if (journal.phase >= data::JournalPhase::Renaming) {
    for (const data::MessageStep& step : journal.steps) {
      text += data::journalLine(data::stepEntry(step));
    }
    text += data::journalLine(data::phaseEntry(data::JournalPhase::Renaming));
  }
  if (journal.phase != data::JournalPhase::Rebuilding &&
      journal.phase != data::JournalPhase::Renaming) {
    text += data::journalLine(data::phaseEntry(journal.phase));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const data::JournalReading reading = data::parseJournal(bytes);
  if (reading.state != data::JournalState::Valid) {
    FUZZ_CHECK(reading.state == data::JournalState::Unstarted ||
               reading.state == data::JournalState::Unreadable);
    FUZZ_CHECK(reading.journal == data::ChangeJournal{});
    return 0;
  }
  const data::ChangeJournal& journal = reading.journal;
  const std::size_t wholeEnd = reading.wholeEnd;
  FUZZ_CHECK(wholeEnd > 0 && wholeEnd <= size && bytes[wholeEnd - 1] == '\n');
  FUZZ_CHECK(reading.cutShort == (wholeEnd != size));
  FUZZ_CHECK(journal.phase <= data::JournalPhase::Done);
  FUZZ_CHECK(journal.steps.empty() || journal.phase >= data::JournalPhase::Renaming);
  for (const data::MessageStep& step : journal.steps) {
    FUZZ_CHECK(data::stepWritable(step));
  }

  const std::string again = writtenAgain(journal);
  const data::JournalReading reread = data::parseJournal(again);
  FUZZ_CHECK(reread.state == data::JournalState::Valid);
  FUZZ_CHECK(!reread.cutShort && reread.wholeEnd == again.size());
  FUZZ_CHECK(reread.journal == journal);

  const data::JournalReading cut = data::parseJournal(bytes.substr(0, wholeEnd));
  FUZZ_CHECK(cut.state == data::JournalState::Valid && !cut.cutShort && cut.wholeEnd == wholeEnd);
  FUZZ_CHECK(cut.journal == journal);

  if (!data::journalDistrust(journal)) {
    for (const data::MessageStep& step : journal.steps) {
      const std::optional<std::uint64_t> from = data::messageFileNumber(step.from);
      FUZZ_CHECK(from.has_value());
      FUZZ_CHECK(*from <= journal.start.countBefore);
      FUZZ_CHECK(step.kind == data::MessageStep::Kind::Erase
                     ? journal.start.operation == data::StructureChange::Delete
                     : data::messageFileNumber(step.to).has_value());
      FUZZ_CHECK(step.from.find('/') == std::string::npos &&
                 step.to.find('/') == std::string::npos);
    }
  }
  return 0;
}
