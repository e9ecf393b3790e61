// The words for a journal that no change can have written.
#include "data/safety/journal_distrust.h"

#include "data/platform/file_checks.h"
#include "data/platform/hex_digits.h"
#include "data/safety/change_journal.h"

namespace data {

namespace {

std::string quoted(const std::string& name) {
  // The journal's names are anyone's bytes: a control byte must not reach the terminal.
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

// What follows the journal's name.
std::string words(const JournalDistrust& distrust) {
  using Kind = JournalDistrustKind;
  const auto change = [&] {
    return describeChange(distrust.operation, distrust.number, distrust.countBefore);
  };
  switch (distrust.kind) {
    case Kind::NotRegularFile:
      return std::string("is ") + fileTypeName(distrust.type) + ", not a journal torv writes";
    case Kind::TooLarge:
      return "holds more than " + std::to_string(kJournalMostBytes) +
             " bytes, more than any journal torv writes";
    case Kind::NoSuchBoard:
      return "tells of " + change() + ", which no board has";
    case Kind::NoSuchConference:
      return "tells of " + change() + ", a conference that is not there";
    case Kind::CopyHoldsNoRecords:
      return "tells of " + change() + " with a working copy of " +
             std::to_string(distrust.copySize) + " bytes, which does not hold " +
             std::to_string(distrust.countBefore) + " records";
    case Kind::UnrecordedDirectory:
      return "names the message directory " + quoted(distrust.file) + ", which torv never records";
    case Kind::RenamesUnasked:
      return "has renames for " + change() + ", whose answer was to rename nothing";
    case Kind::TooManySteps:
      return "has " + std::to_string(distrust.steps) + " steps, more than " + change() + " makes";
    case Kind::NotMessageFile:
      return "names " + quoted(distrust.file) + " in a step, which is no message file's name";
    case Kind::ErasesOther:
      return "erases " + quoted(distrust.file) + ", which its change does not";
    case Kind::RenamesOther:
      break;
  }
  return "renames " + quoted(distrust.file) + " to " + quoted(distrust.to) +
         ", which its change does not";
}

}  // namespace

std::string describe(const JournalDistrust& distrust) {
  return distrust.journal + " " + words(distrust);
}

}  // namespace data
