// The conferences to and from CSV; libcsv reads the fields, this file gives them meaning.
#include "text/conference_csv.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>

namespace text {

namespace {

constexpr std::array<std::string_view, 10> kColumns = {
    "number",       "description", "security",      "purge_age",   "net_mail",
    "access_equal", "all_public",  "user_deletion", "pack_backup", "extra"};
constexpr std::size_t kFirstFlagColumn = 4;
constexpr std::size_t kExtraColumn = 9;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- Export ----

std::string field(std::string_view value) {
  const bool quoted = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quoted) {
    return std::string(value);
  }
  std::string out = "\"";
  for (const char c : value) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out + "\"";
}

std::string extraText(const ConferenceText& c) {
  std::vector<std::string> items;
  if (c.lengthByte) {
    items.push_back("L" + hexText({static_cast<std::uint8_t>(*c.lengthByte)}));
  }
  if (!c.behindDescription.empty()) {
    items.push_back("B" + hexText(c.behindDescription));
  }
  if (!c.rest.empty()) {
    items.push_back("R" + hexText(c.rest));
  }
  for (std::size_t i = 0; i < c.flagBytes.size(); ++i) {
    if (c.flagBytes[i]) {
      items.push_back("F" + std::to_string(i + 1) + "=" +
                      hexText({static_cast<std::uint8_t>(*c.flagBytes[i])}));
    }
  }
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : ";") + item;
  }
  return text;
}

// ---- Reading the rows ----

// The longest field read. The longest an export writes is an extra with every item, under 300
// bytes; a description takes at most 120.
constexpr std::size_t kLongestField = 1024;

struct Row {
  int line = 0;
  // The fields up to one more than the columns, which is enough to say that a row has too many;
  // the rest are only counted.
  std::vector<std::string> fields;
  std::size_t fieldCount = 0;
};

struct Collected {
  std::vector<Row> rows;
  Row current;
  int line = 1;
  bool rowOpen = false;
};

void onField(void* bytes, std::size_t size, void* data) {
  auto& c = *static_cast<Collected*>(data);
  if (++c.current.fieldCount <= kColumns.size() + 1) {
    c.current.fields.emplace_back(bytes == nullptr ? ""
                                                   : std::string(static_cast<char*>(bytes), size));
  }
}

void onRowEnd(int /*terminator*/, void* data) {
  auto& c = *static_cast<Collected*>(data);
  c.rows.push_back(std::move(c.current));
  c.current = Row{};
  c.rowOpen = false;
}

// RFC 4180: blanks are part of a field.
int noBlanks(unsigned char /*c*/) {
  return 0;
}

// The rows, or the fault that stopped libcsv.
std::variant<std::vector<Row>, InputFault> readRows(std::string_view text,
                                                    std::size_t mostConferences) {
  std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? 3 : 0;
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    return InputFault{0, 0, "", "out of memory"};
  }
  csv_set_space_func(&parser, noBlanks);
  Collected c;
  std::size_t lineStart = 0;
  // One byte at a time, so that a row's first line is known when libcsv hands its fields over.
  for (std::size_t i = start; i < text.size(); ++i) {
    const char byte = text[i];
    if (!c.rowOpen && byte != '\r' && byte != '\n') {
      c.rowOpen = true;
      c.current.line = c.line;
    }
    if (csv_parse(&parser, &text[i], 1, onField, onRowEnd, &c) != 1) {
      const int error = csv_error(&parser);
      csv_free(&parser);
      return InputFault{c.line, static_cast<int>(i - lineStart) + 1, "",
                        error == CSV_EPARSE ? "a quote that does not open or close a field"
                                            : csv_strerror(error)};
    }
    // libcsv holds the field being read in a buffer of its own, which grows with the field.
    if (parser.entry_pos > kLongestField) {
      csv_free(&parser);
      return InputFault{c.line, static_cast<int>(i - lineStart) + 1, "",
                        "a field longer than 1024 bytes, far longer than any export writes"};
    }
    // The header and the conferences: a row more is refused as soon as it is read.
    if (!c.rows.empty() && c.rows.size() - 1 > mostConferences) {
      csv_free(&parser);
      return InputFault{c.rows.back().line, 0, "", tooManyConferences(mostConferences)};
    }
    if (byte == '\n' || (byte == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++c.line;
      lineStart = i + 1;
    }
  }
  const int openLine = c.current.line;
  if (csv_fini(&parser, onField, onRowEnd, &c) != 0) {
    csv_free(&parser);
    return InputFault{openLine, 0, "", "a quoted field is not closed"};
  }
  csv_free(&parser);
  // The last row, when no line end follows it.
  if (!c.rows.empty() && c.rows.size() - 1 > mostConferences) {
    return InputFault{c.rows.back().line, 0, "", tooManyConferences(mostConferences)};
  }
  return std::move(c.rows);
}

std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() == '+') {
    return std::nullopt;
  }
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

// Where a fault of conferenceRecord goes in a row: its column, and the extra's item letter.
std::pair<std::string_view, std::string> columnOf(const std::string& textField) {
  if (textField == "description") {
    return {"description", ""};
  }
  if (textField == "security") {
    return {"security", ""};
  }
  if (textField == "purgeAge") {
    return {"purge_age", ""};
  }
  if (textField == "lengthByte") {
    return {"extra", "L: "};
  }
  if (textField == "behindDescription") {
    return {"extra", "B: "};
  }
  if (textField == "rest") {
    return {"extra", "R: "};
  }
  for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
    if (textField == std::string("flagBytes.") + kFlagKeys[i]) {
      return {"extra", "F" + std::to_string(i + 1) + ": "};
    }
  }
  return {"", ""};
}

// Where each of kColumns is in the rows, by the header's order.
using ColumnPlaces = std::array<std::size_t, kColumns.size()>;

// The header's faults: a column that is not one of kColumns, one named twice, one missing.
// Without a fault, every column's place.
std::optional<ColumnPlaces> readHeader(const Row& header, ParseResult& result) {
  const auto fault = [&](std::string message) {
    result.addFault(InputFault{header.line, 0, "", std::move(message)});
  };
  ColumnPlaces places{};
  std::array<bool, kColumns.size()> seen{};
  bool anyKnown = false;
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string& name = header.fields[i];
    const auto known = std::find(kColumns.begin(), kColumns.end(), name);
    if (known == kColumns.end()) {
      faults.push_back("the header's column \"" + name + "\" is not one of this format");
      continue;
    }
    anyKnown = true;
    const auto column = static_cast<std::size_t>(known - kColumns.begin());
    if (seen[column]) {
      faults.push_back("the header names the column \"" + name + "\" twice");
      continue;
    }
    seen[column] = true;
    places[column] = i;
  }
  // A first row that names no column at all is no header: the data itself, most likely.
  if (!anyKnown) {
    fault(
        "the first row must be the header number,description,security,purge_age,net_mail,"
        "access_equal,all_public,user_deletion,pack_backup,extra (its columns in any order)");
    return std::nullopt;
  }
  for (std::string& message : faults) {
    fault(std::move(message));
  }
  if (header.fieldCount > header.fields.size()) {
    fault("the header has " + std::to_string(header.fieldCount) + " columns; this format has " +
          std::to_string(kColumns.size()));
  }
  for (std::size_t column = 0; column < kColumns.size(); ++column) {
    if (!seen[column]) {
      fault("the header lacks the column \"" + std::string(kColumns[column]) + "\"");
    }
  }
  if (result.faultCount != 0) {
    return std::nullopt;
  }
  return places;
}

class RowReader {
 public:
  RowReader(ParseResult& result, const ColumnPlaces& places) : result_(result), places_(places) {}

  void row(const Row& row, std::vector<NumberSeen>& numbers) {
    line_ = row.line;
    before_ = result_.faultCount;
    if (row.fieldCount != kColumns.size()) {
      fault("", "has " + std::to_string(row.fieldCount) + " columns, " +
                    std::to_string(kColumns.size()) + " expected");
      return;
    }
    const auto cell = [&](std::size_t column) -> const std::string& {
      return row.fields[places_[column]];
    };
    ConferenceText text;
    if (const auto n = integer(cell(0), "number")) {
      text.number = *n;
      numbers.push_back(NumberSeen{*n, line_, 0, "number"});
    }
    text.description = cell(1);
    if (const auto n = integer(cell(2), "security")) {
      text.security = *n;
    }
    if (const auto n = integer(cell(3), "purge_age")) {
      text.purgeAge = *n;
    }
    bool* const flags[] = {&text.netMail, &text.accessEqual, &text.allPublic, &text.userDeletion,
                           &text.packBackup};
    for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
      const std::string& value = cell(kFirstFlagColumn + i);
      if (value == "0" || value == "1") {
        *flags[i] = value == "1";
      } else {
        fault(kColumns[kFirstFlagColumn + i], "must be 0 or 1");
      }
    }
    extra(cell(kExtraColumn), text);
    if (result_.faultCount != before_) {
      return;
    }
    const ConferencePlaces here = ConferencePlaces::of([&](const std::string& field) {
      const auto [column, item] = columnOf(field);
      return InputFault{line_, 0, std::string(column), item};
    });
    for (const TextFault& f : textFaults(text, TextChecks::FieldsAlone)) {
      result_.addFault(here.placed(f));
    }
    if (result_.faultCount == before_) {
      result_.conferences.push_back(std::move(text));
      result_.places.push_back(here);
    }
  }

 private:
  void fault(std::string_view column, std::string message) {
    result_.addFault(InputFault{line_, 0, std::string(column), std::move(message)});
  }

  std::optional<int> integer(std::string_view value, std::string_view column) {
    const auto n = wholeNumber(value);
    if (!n) {
      fault(column, "\"" + std::string(value) + "\" is not a whole number");
      return std::nullopt;
    }
    // The field's own range is conferenceRecord's to check; here only what an int holds.
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) {
      fault(column, std::string(value) + " is far out of range");
      return std::nullopt;
    }
    return static_cast<int>(*n);
  }

  void extra(std::string_view value, ConferenceText& text) {
    if (value.empty()) {
      return;
    }
    std::string seen;
    std::size_t from = 0;
    while (from <= value.size()) {
      const std::size_t to = std::min(value.find(';', from), value.size());
      // The letters may be in either case, like the hex digits.
      std::string item(value.substr(from, to - from));
      if (!item.empty()) {
        item[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
      }
      from = to + 1;
      // The letter, and for a flag its digit, say which item it is.
      const std::string key = item.substr(0, item.substr(0, 1) == "F" ? 2 : 1);
      if (item.empty()) {
        fault("extra", "has an empty item");
        continue;
      }
      if (seen.find(key + ",") != std::string::npos) {
        fault("extra", key + " is given twice");
        continue;
      }
      seen += key + ",";
      const auto bad = [&](std::string_view why) {
        fault("extra", "\"" + item + "\": " + std::string(why));
      };
      if (item[0] == 'L') {
        const auto bytes = hexBytes(std::string_view(item).substr(1));
        if (!bytes || bytes->size() != 1) {
          bad("L takes two hex digits");
        } else {
          text.lengthByte = (*bytes)[0];
        }
      } else if (item[0] == 'B' || item[0] == 'R') {
        const auto bytes = hexBytes(std::string_view(item).substr(1));
        if (!bytes) {
          bad("not pairs of hex digits");
        } else {
          (item[0] == 'B' ? text.behindDescription : text.rest) = *bytes;
        }
      } else if (item[0] == 'F') {
        const auto bytes = item.size() > 3 && item[2] == '='
                               ? hexBytes(std::string_view(item).substr(3))
                               : std::nullopt;
        if (item.size() < 2 || item[1] < '1' || item[1] > '5' || !bytes || bytes->size() != 1) {
          bad("a flag byte is F, the flag's number 1 to 5, '=' and two hex digits");
        } else {
          text.flagBytes[static_cast<std::size_t>(item[1] - '1')] = (*bytes)[0];
        }
      } else {
        bad("an item starts with L, B, R or F");
      }
    }
  }

  ParseResult& result_;
  const ColumnPlaces& places_;
  int line_ = 0;
  std::size_t before_ = 0;
};

}  // namespace

std::string exportCsv(const std::vector<ConferenceText>& conferences) {
  std::string out;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    out += (i == 0 ? "" : ",") + std::string(kColumns[i]);
  }
  out += "\r\n";
  for (const ConferenceText& c : conferences) {
    out += std::to_string(c.number) + "," + field(c.description) + "," +
           std::to_string(c.security) + "," + std::to_string(c.purgeAge);
    for (const bool flag : {c.netMail, c.accessEqual, c.allPublic, c.userDeletion, c.packBackup}) {
      out += flag ? ",1" : ",0";
    }
    out += "," + extraText(c) + "\r\n";
  }
  return out;
}

ParseResult readConferencesCsv(std::string_view text, std::size_t mostConferences) {
  ParseResult result;
  auto rows = readRows(text, mostConferences);
  if (auto* fault = std::get_if<InputFault>(&rows)) {
    result.addFault(std::move(*fault));
    return result;
  }
  const auto& all = std::get<std::vector<Row>>(rows);
  if (all.empty()) {
    result.addFault(InputFault{1, 0, "", "no header row"});
    return result;
  }
  // Without every column found once, no row can be read with meaning.
  const std::optional<ColumnPlaces> places = readHeader(all[0], result);
  if (!places) {
    return result;
  }
  RowReader reader(result, *places);
  std::vector<NumberSeen> numbers;
  for (std::size_t i = 1; i < all.size(); ++i) {
    reader.row(all[i], numbers);
  }
  for (InputFault& f : numberFaults(numbers)) {
    result.addFault(std::move(f));
  }
  sortByNumber(result);
  return result;
}

ParseResult parseConferencesCsv(std::string_view text, std::size_t mostConferences) {
  ParseResult result = readConferencesCsv(text, mostConferences);
  static_cast<void>(recordsOnBoard(result, {}));
  return result;
}

}  // namespace text
