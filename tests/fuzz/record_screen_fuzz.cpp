// A conference record's 128 bytes through the record codec and onto the record screen.
// Input: the 128 record bytes (zeros make up a shorter input), the 0-based record index
// (int16, little-endian), the record count (uint16), and one byte that picks what the screen
// held before.
//
// What must hold: decoding and encoding gives the very bytes read, whatever they are; the
// screen shows the record's fields and its number, leaves the banner, the prompt rows and the
// cells right of the menu lines as they were, hides the cursor, shows any non-zero flag as it
// shows 1, and drawing the same record again changes nothing.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/kit.h"
#include "data/board/conference_record.h"
#include "editor/record_screen.h"
#include "fuzz_support.h"
#include "support/scripted_terminal.h"

namespace {

constexpr std::uint8_t kBefore = 0x5A;  // an attribute the record screen never uses

// Every cell holds a character picked by `seed` in kBefore.
void fillBefore(console::Kit& kit, std::uint8_t seed) {
  std::string cells(console::kCellCount, ' ');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = static_cast<char>((seed + i * 31) & 0xFF);
  }
  kit.putTextAttr(1, 1, kBefore, cells);
}

bool rowUnchanged(const console::ScreenBuffer& now, const console::ScreenBuffer& before, int row) {
  for (int column = 1; column <= console::kColumns; ++column) {
    if (!(now.at(column, row) == before.at(column, row))) {
      return false;
    }
  }
  return true;
}

bool rowInAttr(const console::ScreenBuffer& screen, int row, std::uint8_t attr) {
  for (int column = 1; column <= console::kColumns; ++column) {
    if (screen.at(column, row).attr != attr) {
      return false;
    }
  }
  return true;
}

// The text of a row from a column on, without the blanks at its end.
std::string trimmedFrom(const console::ScreenBuffer& screen, int row, int column) {
  std::string text = screen.rowText(row).substr(static_cast<std::size_t>(column - 1));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

data::ConferenceRecord withPlainFlags(data::ConferenceRecord record) {
  for (std::uint8_t* flag : {&record.netMail, &record.accessEqual, &record.allPublic,
                             &record.userDeletion, &record.packBackup}) {
    *flag = *flag != 0 ? 1 : 0;
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  data::RecordBytes bytes{};
  const std::string_view recordPart = input.bytes(data::kRecordSize);
  std::memcpy(bytes.data(), recordPart.data(), recordPart.size());
  const auto index = static_cast<std::int16_t>(input.word());
  const std::uint16_t count = input.word();
  const std::uint8_t seed = input.byte();

  // The codec.
  const data::ConferenceRecord record = data::ConferenceRecord::decode(bytes);
  FUZZ_CHECK(record.encode() == bytes);
  const std::string description = record.description();
  const std::size_t shown = bytes[3] < data::kDescriptionRoom ? bytes[3] : data::kDescriptionRoom;
  FUZZ_CHECK(description.size() == shown);
  FUZZ_CHECK(std::memcmp(description.data(), bytes.data() + 4, shown) == 0);
  if (bytes[3] <= data::kDescriptionRoom) {
    data::ConferenceRecord again = record;
    again.setDescription(description);
    FUZZ_CHECK(again.encode() == bytes);
  }

  // The screen.
  test_support::ScriptedTerminal terminal;
  console::Kit kit(terminal);
  fillBefore(kit, seed);
  const console::ScreenBuffer before = kit.buffer();
  editor::drawRecordScreen(kit, record, index, count);
  const console::ScreenBuffer& screen = kit.buffer();

  for (const int row : {1, 2, 3, 4, 5, 15, 16}) {
    FUZZ_CHECK(rowUnchanged(screen, before, row));
  }
  FUZZ_CHECK(rowInAttr(screen, 6, 0x0E));
  for (int row = 7; row <= 14; ++row) {
    FUZZ_CHECK(rowInAttr(screen, row, 0x0F));
  }
  FUZZ_CHECK(rowInAttr(screen, 18, 0x0F));
  // Rows 19 to 25: the menu line from column 1, then what was there.
  for (int row = 19; row <= 25; ++row) {
    int column = 1;
    while (column <= console::kColumns && screen.at(column, row).attr == 0x0F) {
      ++column;
    }
    FUZZ_CHECK(column > 1);
    for (; column <= console::kColumns; ++column) {
      FUZZ_CHECK(screen.at(column, row) == before.at(column, row));
    }
  }

  // The title names the record as the operator counts (index + 1) and the count, in full.
  long number = 0;
  unsigned long total = 0;
  char end = 0;
  const std::string title = trimmedFrom(screen, 6, 1);
  FUZZ_CHECK(std::sscanf(title.c_str(), " MESSAGE SYSTEM RECORD NUMBER %ld Of %lu%c", &number,
                         &total, &end) == 2);
  FUZZ_CHECK(number == index + 1L);
  FUZZ_CHECK(total == count);

  // The description's characters as stored, and nothing after them.
  const std::string row7 = screen.rowText(7);
  FUZZ_CHECK(row7.compare(0, 27, "Conference Description.. : ") == 0);
  FUZZ_CHECK(row7.compare(27, shown, description) == 0);
  FUZZ_CHECK(row7.find_first_not_of(' ', 27 + shown) == std::string::npos);

  long security = 0;
  FUZZ_CHECK(std::sscanf(screen.rowText(8).c_str(), "Conference Security..... : %ld%c", &security,
                         &end) == 2 &&
             end == ' ');
  FUZZ_CHECK(security == record.security);
  unsigned long purge = 0;
  FUZZ_CHECK(std::sscanf(screen.rowText(13).c_str(), "Purge Msgs Older Than... : %lu days%c",
                         &purge, &end) == 2 &&
             end == ' ');
  FUZZ_CHECK(purge == record.purgeDays);

  FUZZ_CHECK(kit.cursorState().shape == console::CursorShape::Hidden);

  // Drawing again over its own screen changes nothing.
  const console::ScreenBuffer first = screen;
  editor::drawRecordScreen(kit, record, index, count);
  FUZZ_CHECK(kit.buffer() == first);

  // Any non-zero flag byte reads as on.
  test_support::ScriptedTerminal otherTerminal;
  console::Kit other(otherTerminal);
  fillBefore(other, seed);
  editor::drawRecordScreen(other, withPlainFlags(record), index, count);
  FUZZ_CHECK(other.buffer() == first);
  return 0;
}
