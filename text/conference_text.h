// A conference as the text formats carry it (JSON and CSV): its fields decoded, and every byte
// they do not show, so that importing an export gives back the record byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/board/conference_record.h"

namespace text {

// The description is the longest run of the bytes its length byte covers (at most 40) that
// holds no zero byte, as UTF-8 through code page 437. Everything else the record holds is
// kept in the extras, each absent or empty for a well-formed record.
struct ConferenceText {
  int number = 0;           // 1-based
  std::string description;  // UTF-8, at most 40 characters of code page 437
  int security = 0;         // -32768..32767
  int purgeAge = 0;         // 0..65535
  bool netMail = false, accessEqual = false, allPublic = false, userDeletion = false,
       packBackup = false;
  // The length byte, when it is not the description's length: above 40, or covering a zero
  // byte and what follows it. Never below the description's length.
  std::optional<int> lengthByte;
  // Offsets 4 + description length up to 43: exactly 40 minus the description's length in
  // bytes, or empty when they are all zero. An exact count, so that bytes given for another
  // description are refused rather than shifted; an import of a changed description leaves
  // those it was exported with to the board (asChangeOf).
  std::vector<std::uint8_t> behindDescription;
  // Offsets 50..127 with the trailing zero bytes left off; empty when all are zero.
  std::vector<std::uint8_t> rest;
  // A flag byte other than 0 and 1, in the order Net-Mail, Access-Equal, All-Public,
  // User-Deletion, Pack-Backup. Any byte but 0 means the flag is set, so its bool is true;
  // a text whose bool disagrees with its byte is refused, unless an import changed the bool
  // and left the byte as exported (asChangeOf).
  std::array<std::optional<int>, 5> flagBytes;

  bool operator==(const ConferenceText&) const = default;
};

inline constexpr std::size_t kRestSize = 78;

// The names of the five flags as the text formats spell them, in the order of flagBytes.
inline constexpr std::array<const char*, 5> kFlagKeys = {"netMail", "accessEqual", "allPublic",
                                                         "userDeletion", "packBackup"};

ConferenceText conferenceText(const data::ConferenceRecord& record, int number);

// Why a text cannot become a record: the field (a ConferenceText member name, "flagBytes.netMail"
// for a flag byte) and the reason.
struct TextFault {
  std::string field;
  std::string message;

  bool operator==(const TextFault&) const = default;
};

// Which of a text's checks textFaults makes.
enum class TextChecks : std::uint8_t {
  All,
  // Only those that hold whatever record of the board the text changes: not the length byte
  // against the description, nor the count of the bytes behind it, nor a flag byte against
  // its flag, which asChangeOf may set aside. An import makes those once it has the board.
  FieldsAlone,
};

// The record the text describes, or the first fault found. The number is not looked at.
[[nodiscard]] std::variant<data::ConferenceRecord, TextFault> conferenceRecord(
    const ConferenceText& text);
// Every fault of the text, in the order of its fields; empty when conferenceRecord succeeds
// (with TextChecks::All).
std::vector<TextFault> textFaults(const ConferenceText& text, TextChecks checks = TextChecks::All);

// The text as a change of `held`, the board's record of its number, made as the editor makes
// it. Where the text changes a field (differs from what conferenceText(held) says), the extras
// that it left as that export gives them are no instruction: a changed description is set as
// M sets it, the length byte to its length and the bytes behind it as `held` has them, and a
// changed flag is 1 or 0 whatever byte it had. An extra that was changed too stays, and must
// fit then. A text that changes nothing comes back as it is.
ConferenceText asChangeOf(const ConferenceText& text, const data::ConferenceRecord& held);

// A fault in an imported text: where (line and column from 1, 0 when none), the field (empty
// when none) and why.
struct InputFault {
  int line = 0;
  int column = 0;
  std::string field;
  std::string message;

  bool operator==(const InputFault&) const = default;
};

// Where one conference's fields were read, so that a fault found in them after the reading
// (against the board, asChangeOf) is shown where the field is.
class ConferencePlaces {
 public:
  // The place of each field that a TextFault can name, asked of the reader: its line and
  // column, the field as the input names it, and the start of the message (the CSV extra's
  // item letter).
  static ConferencePlaces of(const std::function<InputFault(const std::string& field)>& where);

  // The fault at the place of its field.
  InputFault placed(const TextFault& fault) const;

 private:
  std::vector<std::pair<std::string, InputFault>> fields_;
};

// For a reader of the text formats that counts conferences without a limit of its own.
inline constexpr std::size_t kAnyNumberOfConferences = static_cast<std::size_t>(-1);

// "more than 256 conferences; a board holds at most 256": the fault of a text that holds more
// conferences than its reader takes.
std::string tooManyConferences(std::size_t most);

// The most faults an import keeps to show; the rest are only counted, so that a hostile input
// of a million faults costs neither the memory nor the screen.
inline constexpr std::size_t kFaultsKept = 20;

// What an import read: the conferences sorted by number, and the faults found. The conferences
// are only the file's content when there are no faults.
struct ParseResult {
  std::vector<ConferenceText> conferences;
  // Where each conference's fields are, in the order of `conferences`.
  std::vector<ConferencePlaces> places;
  // The first kFaultsKept faults, in the order they were found.
  std::vector<InputFault> faults;
  // All the faults found, those not kept included.
  std::size_t faultCount = 0;

  void addFault(InputFault fault);
};

// Sorts the conferences, and their places with them, by number.
void sortByNumber(ParseResult& result);

// The records that the conferences of a text read without faults make on a board that holds
// `board`: a conference numbered within it as a change of its record (asChangeOf), one beyond
// it as the text says, every check made (TextChecks::All). The conferences become the texts
// the records are made of; each fault is added to `result` at the place of its field, and the
// records are only whole when none is.
std::vector<data::ConferenceRecord> recordsOnBoard(
    ParseResult& result, const std::vector<data::ConferenceRecord>& board);

// Where one conference's number was read, for numberFaults.
struct NumberSeen {
  int number = 0;
  int line = 0;
  int column = 0;
  std::string field;
};

// The faults of a set of conference numbers that is not exactly 1..N (N the count): a number
// outside that range, one given twice, and, as one fault, those missing.
std::vector<InputFault> numberFaults(const std::vector<NumberSeen>& seen);

// Upper-case hex of the bytes, two digits each.
std::string hexText(const std::vector<std::uint8_t>& bytes);

// Code page 437 bytes as UTF-8 text, byte for character.
std::string cp437ToUtf8(std::string_view bytes);
// The bytes of a hex string (either case), or nothing when it is not whole pairs of hex digits.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text);

}  // namespace text
