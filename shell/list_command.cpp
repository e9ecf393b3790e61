// The --list command: the conference file read as a node reads it, shown as a table of
// conferences or as one conference in full with the bytes torv leaves alone.
#include "shell/list_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "data/board/conference_reader.h"
#include "data/platform/board_names.h"
#include "data/platform/dos_result.h"
#include "data/platform/hex_digits.h"
#include "data/platform/program_stop.h"
#include "editor/record_screen.h"
#include "shell/fatal_error.h"
#include "shell/output_lines.h"
#include "shell/recover_command.h"
#include "text/conference_text.h"

namespace shell {

namespace {

constexpr const char* kConferenceFileName = "QMMCONF.DAT";
// The two offsets serve the printed output only; the bytes themselves come from the decoded
// record's own members.
constexpr std::size_t kDescriptionAt = 4;
constexpr std::size_t kRestAt = 50;
constexpr std::size_t kHexPerLine = 16;

// Characters, not bytes: every code page 437 glyph takes one column of a terminal.
std::size_t displayWidth(std::string_view text) {
  // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so an accented
  // letter stored as C3 A9 counts once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

enum class Align : std::uint8_t { Left, Right };

// Text wider than its column comes back whole, pushing the rest of the line to the right rather
// than losing characters. The comparison also keeps the unsigned subtraction from wrapping.
std::string padded(const std::string& text, std::size_t width, Align align) {
  const std::size_t used = displayWidth(text);
  const std::string fill(used < width ? width - used : 0, ' ');
  return align == Align::Left ? text + fill : fill + text;
}

struct Column {
  std::size_t width;
  Align align;
};

constexpr std::size_t kColumnCount = 9;
// Matched by position with the cells of headerRow and conferenceRow, so a column added or moved
// here must change in both of them.
constexpr std::array<Column, kColumnCount> kColumns = {{
    {3, Align::Left},
    {data::kDescriptionRoom, Align::Left},
    {8, Align::Right},
    {5, Align::Right},
    {3, Align::Left},
    {3, Align::Left},
    {3, Align::Left},
    {3, Align::Left},
    {3, Align::Left},
}};

// The cells padded to their columns, two blanks between, nothing trailing.
std::string row(const std::array<std::string, kColumnCount>& cells) {
  std::string line;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    line += (i == 0 ? "" : "  ") + padded(cells[i], kColumns[i].width, kColumns[i].align);
  }
  // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased as it should be.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string yesNo(std::uint8_t flag) {
  return flag != 0 ? "yes" : "no";
}

// Lines of `bytes` as found at record offset `at`: the offset, the bytes in hex, and printable
// ASCII beside them (anything else as a dot), as hexdump -C shows them.
void appendHex(std::vector<std::string>& lines, std::size_t at,
               std::span<const std::uint8_t> bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += kHexPerLine) {
    const auto part = bytes.subspan(start, std::min(kHexPerLine, bytes.size() - start));
    std::string offset = std::to_string(at + start);
    std::string line =
        "  " + std::string(3 - std::min<std::size_t>(3, offset.size()), '0') + offset + " ";
    std::string shown;
    for (const std::uint8_t byte : part) {
      line += " " + data::hexDigits(byte, 2);
      shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    line += std::string(3 * (kHexPerLine - part.size()), ' ') + "  |" + shown + "|";
    lines.push_back(line);
  }
}

std::string headerRow() {
  return row({"No.", "Description", "Security", "Purge", "NET", "ACC", "PUB", "DEL", "BAK"});
}

// The table shows any non-zero flag byte as a plain yes; a byte such as 7 is told apart only in
// the output of conferenceLines.
std::string conferenceRow(std::uint64_t number, const data::ConferenceRecord& record) {
  return row({std::to_string(number), descriptionText(record), std::to_string(record.security),
              std::to_string(record.purgeDays), yesNo(record.netMail), yesNo(record.accessEqual),
              yesNo(record.allPublic), yesNo(record.userDeletion), yesNo(record.packBackup)});
}

// Zero takes the plural as well: "0 bytes", "1 byte", "2 bytes".
std::string counted(std::uint64_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// What the words after --list ask for: every conference, or one by its number.
struct ListRequest {
  // Set once the complaint has been written, so the caller has nothing more to print and only
  // returns the failure code.
  bool refused = false;
  std::optional<std::uint64_t> number;
  std::string word;  // the number as given
};

ListRequest parseRequest(const std::vector<std::string>& arguments, std::FILE* err) {
  ListRequest request;
  if (arguments.size() > 2) {
    printLine(err, "torv: %s takes one conference number at most; see torv --help", kListWord);
    request.refused = true;
    return request;
  }
  if (arguments.size() == 2) {
    const std::string& word = arguments[1];
    const bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    std::uint64_t value = 0;
    if (digits) {
      const auto parsed = std::from_chars(word.data(), word.data() + word.size(), value);
      if (parsed.ec == std::errc::result_out_of_range) {
        // Far past any conference file; it is answered as out of range.
        value = std::numeric_limits<std::uint64_t>::max();
      }
    }
    if (!digits) {
      printLine(err, "torv: %s takes a conference number, not \"%s\"; see torv --help", kListWord,
                word.c_str());
      request.refused = true;
      return request;
    }
    request.number = value;
    request.word = word;
  }
  return request;
}

void printLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    putLine(out, line);
  }
}

void reportLeftover(std::uint64_t bytes, std::FILE* err) {
  const std::uint64_t leftover = bytes % data::kRecordSize;
  if (leftover != 0) {
    printLine(err, "torv: %s: %s left over after %s", kConferenceFileName,
              counted(leftover, "byte").c_str(),
              counted(bytes / data::kRecordSize, "whole record").c_str());
  }
}

void reportUnreadable(std::uint64_t number, data::DosResult result, std::FILE* err) {
  printLine(err, "torv: conference %llu could not be read (DOS error %d)",
            static_cast<unsigned long long>(number), data::dosNumber(result));
}

int reportUnopened(data::DosResult result, std::FILE* err) {
  printLine(err, "torv: %s could not be read (DOS error %d); nothing was listed",
            kConferenceFileName, data::dosNumber(result));
  return kListFailed;
}

int listAll(const data::ConferenceReading& reading, std::FILE* out, std::FILE* err) {
  // A record that could not be read leaves a gap: the others keep their own numbers.
  std::vector<std::string> lines = {headerRow()};
  for (std::size_t i = 0; i < reading.records.size(); ++i) {
    lines.push_back(conferenceRow(reading.numbers[i], reading.records[i]));
  }
  printLines(out, lines);
  reportLeftover(reading.bytes, err);
  for (const auto& [number, result] : reading.unread) {
    reportUnreadable(number, result, err);
  }
  return reading.unread.empty() ? kListDone : kListFailed;
}

int listOne(data::ConferenceReader& reader, const ListRequest& request, std::FILE* out,
            std::FILE* err) {
  const std::uint64_t number = *request.number;
  const std::uint64_t count = reader.wholeRecords();
  if (number < 1 || number > count) {
    printLine(err, "torv: %s", noConferenceText(request.word, count).c_str());
    return kListFailed;
  }
  const data::ConferenceReader::Read got = reader.read(number - 1);
  if (got.gone) {
    printLine(err, "torv: no conference %llu; %s was cut short while it was read",
              static_cast<unsigned long long>(number), kConferenceFileName);
    return kListFailed;
  }
  if (got.result != data::DosResult::Ok) {
    reportUnreadable(number, got.result, err);
    return kListFailed;
  }
  printLines(out, conferenceLines(data::ConferenceRecord::decode(got.bytes), number, count));
  reportLeftover(reader.bytes(), err);
  return kListDone;
}

// The conference file at `path` listed as the request asks.
int listBoard(const ListRequest& request, const std::string& path, data::FileLayer& layer,
              data::Clock& clock, std::FILE* out, std::FILE* err) {
  if (request.number) {
    data::ConferenceReader reader(layer, clock);
    data::DosResult opened = reader.open(path);
    if (opened == data::DosResult::Ok) {
      opened = reader.takeSize();
    }
    return opened == data::DosResult::Ok ? listOne(reader, request, out, err)
                                         : reportUnopened(opened, err);
  }
  const data::ConferenceReading reading =
      data::readAllConferences(layer, clock, path, data::UnreadRecord::Skip);
  const data::DosResult opened =
      reading.opened != data::DosResult::Ok ? reading.opened : reading.sized;
  return opened == data::DosResult::Ok ? listAll(reading, out, err) : reportUnopened(opened, err);
}

}  // namespace

std::string noConferenceText(const std::string& number, std::uint64_t count) {
  const std::string held = count == 0   ? "no conferences"
                           : count == 1 ? "conference 1 only"
                                        : "conferences 1 to " + std::to_string(count);
  return "no conference " + number + "; " + kConferenceFileName + " holds " + held;
}

// Looks at the first argument only, and the test for an empty list must come before front().
// Whatever follows the word is left to parseRequest.
bool isListCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kListWord;
}

std::string descriptionText(const data::ConferenceRecord& record) {
  return text::cp437ToUtf8(record.description());
}

// Numbers the records 1, 2, 3 by their place in the vector. It therefore suits a complete list
// only; listAll keeps its own numbers because unreadable records leave gaps.
std::vector<std::string> listingLines(const std::vector<data::ConferenceRecord>& records) {
  std::vector<std::string> lines = {headerRow()};
  std::uint64_t number = 0;
  for (const data::ConferenceRecord& record : records) {
    lines.push_back(conferenceRow(++number, record));
  }
  return lines;
}

std::vector<std::string> conferenceLines(const data::ConferenceRecord& record, std::uint64_t number,
                                         std::uint64_t conferenceCount) {
  // The record screen's lines, readable outside code page 437, with the byte of a flag that is
  // neither 0 nor 1 said (the screen shows it as set).
  const std::array<std::string, editor::kFieldLines> screen = editor::fieldLines(record);
  const std::array<std::uint8_t, editor::kFieldLines> flags = {0,
                                                               0,
                                                               record.netMail,
                                                               record.accessEqual,
                                                               record.allPublic,
                                                               record.userDeletion,
                                                               0,
                                                               record.packBackup};
  std::vector<std::string> lines = {
      editor::recordTitle(static_cast<std::int64_t>(number - 1), conferenceCount)};
  for (std::size_t i = 0; i < screen.size(); ++i) {
    std::string line = text::cp437ToUtf8(screen[i]);
    if (flags[i] > 1) {
      line += " (byte " + std::to_string(flags[i]) + ")";
    }
    lines.push_back(std::move(line));
  }
  std::string length = "Description Length...... : " + std::to_string(record.descriptionLength);
  if (record.descriptionLength > data::kDescriptionRoom) {
    length += " (more than " + std::to_string(data::kDescriptionRoom) + "; " +
              std::to_string(data::kDescriptionRoom) + " characters shown)";
  }
  lines.push_back(length);

  const std::size_t covered =
      std::min<std::size_t>(record.descriptionLength, data::kDescriptionRoom);
  if (covered == data::kDescriptionRoom) {
    lines.push_back("Description bytes behind the length: none");
  } else {
    const std::size_t from = kDescriptionAt + covered;
    lines.push_back("Description bytes behind the length (offsets " + std::to_string(from) +
                    " to " + std::to_string(kDescriptionAt + data::kDescriptionRoom - 1) + "):");
    appendHex(lines, from, std::span(record.descriptionChars).subspan(covered));
  }
  lines.push_back("Bytes not interpreted (offsets " + std::to_string(kRestAt) + " to " +
                  std::to_string(data::kRecordSize - 1) + "):");
  appendHex(lines, kRestAt, record.rest);
  return lines;
}

int runListCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                   data::Clock& clock, std::FILE* out, std::FILE* err) {
  const ListRequest request = parseRequest(arguments, err);
  int code = kListFailed;
  if (!request.refused) {
    const std::optional<std::string> path = data::findNormalFile(layer, "", kConferenceFileName);
    if (path) {
      // The listing shows the file as it is, also in the middle of an insert or delete; the
      // sysop must know that it is not the board as it was nor as it will be.
      noteInterruptedChange(layer, err);
      code = listBoard(request, *path, layer, clock, out, err);
    } else {
      // The program's own message for a board without its conference file.
      putLine(err, fatalMessage(data::Fatal::ConferenceFileMissing));
    }
  }
  code = checkedOutput(out, err, code);
  std::fflush(err);
  return code;
}

}  // namespace shell
