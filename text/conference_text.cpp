// The conference record as the text formats see it, and the checks that make it a record again.
#include "text/conference_text.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>

#include "console/cp437.h"
#include "data/platform/hex_digits.h"

namespace text {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code points of well-formed UTF-8 (no overlong forms, no surrogates), or nothing.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) {
      return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string codePoint(char32_t c) {
  // Four digits at the least, as code points are written.
  int digits = 4;
  while (digits < 6 && (static_cast<std::uint32_t>(c) >> (4 * digits)) != 0) {
    ++digits;
  }
  return "U+" + data::hexDigits(c, digits);
}

bool allZero(const std::uint8_t* first, const std::uint8_t* last) {
  return std::all_of(first, last, [](std::uint8_t b) { return b == 0; });
}

std::uint8_t* flagByte(data::ConferenceRecord& r, std::size_t i) {
  std::uint8_t* const bytes[] = {&r.netMail, &r.accessEqual, &r.allPublic, &r.userDeletion,
                                 &r.packBackup};
  return bytes[i];
}

bool* flagBool(ConferenceText& t, std::size_t i) {
  bool* const flags[] = {&t.netMail, &t.accessEqual, &t.allPublic, &t.userDeletion, &t.packBackup};
  return flags[i];
}

bool flagSet(const ConferenceText& t, std::size_t i) {
  const bool flags[] = {t.netMail, t.accessEqual, t.allPublic, t.userDeletion, t.packBackup};
  return flags[i];
}

}  // namespace

ConferenceText conferenceText(const data::ConferenceRecord& record, int number) {
  ConferenceText text;
  text.number = number;
  text.security = record.security;
  text.purgeAge = record.purgeDays;

  const std::size_t covered =
      std::min<std::size_t>(record.descriptionLength, data::kDescriptionRoom);
  const auto* chars = record.descriptionChars.data();
  // A zero byte shows as a blank and would come back as one, so the description stops there
  // and the zero goes with the bytes behind it.
  const std::size_t length =
      static_cast<std::size_t>(std::find(chars, chars + covered, std::uint8_t{0}) - chars);
  for (std::size_t i = 0; i < length; ++i) {
    appendUtf8(text.description, console::cp437ToUnicode(chars[i]));
  }
  if (record.descriptionLength != length) {
    text.lengthByte = record.descriptionLength;
  }
  if (!allZero(chars + length, chars + data::kDescriptionRoom)) {
    text.behindDescription.assign(chars + length, chars + data::kDescriptionRoom);
  }

  const auto* rest = record.rest.data();
  const auto* restEnd = rest + record.rest.size();
  while (restEnd != rest && restEnd[-1] == 0) {
    --restEnd;
  }
  text.rest.assign(rest, restEnd);

  data::ConferenceRecord flags = record;
  for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
    const std::uint8_t byte = *flagByte(flags, i);
    *flagBool(text, i) = byte != 0;
    if (byte > 1) {
      text.flagBytes[i] = byte;
    }
  }
  return text;
}

namespace {

// Fills the record from the text and collects every fault, going on past each one so that an
// import can report them all at once.
std::vector<TextFault> buildRecord(const ConferenceText& text, data::ConferenceRecord& record,
                                   TextChecks checks) {
  const bool all = checks == TextChecks::All;
  std::vector<TextFault> faults;

  // The description's length in bytes, unknown while the description is at fault.
  std::optional<std::size_t> length;
  const auto characters = decodeUtf8(text.description);
  if (!characters) {
    faults.push_back(TextFault{"description", "is not valid UTF-8"});
  } else if (characters->size() > data::kDescriptionRoom) {
    faults.push_back(TextFault{"description", "has " + std::to_string(characters->size()) +
                                                  " characters, at most 40 fit"});
  } else {
    std::size_t n = 0;
    for (const char32_t c : *characters) {
      const auto byte = console::unicodeToCp437(c);
      // A zero byte would show as a blank; it is only ever carried as a byte behind.
      if (!byte || *byte == 0) {
        faults.push_back(
            TextFault{"description", "character " + codePoint(c) + " is not in code page 437"});
        break;
      }
      record.descriptionChars[n++] = *byte;
    }
    if (n == characters->size()) {
      length = n;
    }
  }

  if (text.security < std::numeric_limits<std::int16_t>::min() ||
      text.security > std::numeric_limits<std::int16_t>::max()) {
    faults.push_back(
        TextFault{"security", std::to_string(text.security) + " is outside -32768..32767"});
  }
  record.security = static_cast<std::int16_t>(text.security);
  if (text.purgeAge < 0 || text.purgeAge > std::numeric_limits<std::uint16_t>::max()) {
    faults.push_back(TextFault{"purgeAge", std::to_string(text.purgeAge) + " is outside 0..65535"});
  }
  record.purgeDays = static_cast<std::uint16_t>(text.purgeAge);

  if (text.lengthByte) {
    if (*text.lengthByte < 0 || *text.lengthByte > 255) {
      faults.push_back(
          TextFault{"lengthByte", std::to_string(*text.lengthByte) + " is outside 0..255"});
    } else if (all && length && static_cast<std::size_t>(*text.lengthByte) < *length) {
      faults.push_back(TextFault{"lengthByte", std::to_string(*text.lengthByte) +
                                                   " is less than the description's " +
                                                   std::to_string(*length) + " characters"});
    }
    record.descriptionLength = static_cast<std::uint8_t>(*text.lengthByte);
  } else if (length) {
    record.descriptionLength = static_cast<std::uint8_t>(*length);
  }

  if (!text.behindDescription.empty() && length) {
    const std::size_t room = data::kDescriptionRoom - *length;
    if (text.behindDescription.size() != room) {
      if (all) {
        faults.push_back(TextFault{
            "behindDescription", "has " + std::to_string(text.behindDescription.size()) +
                                     " bytes; behind a description of " + std::to_string(*length) +
                                     " characters there are " + std::to_string(room)});
      }
    } else {
      std::copy(text.behindDescription.begin(), text.behindDescription.end(),
                record.descriptionChars.begin() + static_cast<std::ptrdiff_t>(*length));
    }
  }

  if (text.rest.size() > kRestSize) {
    faults.push_back(
        TextFault{"rest", "has " + std::to_string(text.rest.size()) + " bytes, at most 78 fit"});
  } else {
    std::copy(text.rest.begin(), text.rest.end(), record.rest.begin());
  }

  ConferenceText flags = text;
  for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
    const bool set = *flagBool(flags, i);
    const auto& byte = text.flagBytes[i];
    const std::string field = std::string("flagBytes.") + kFlagKeys[i];
    if (!byte) {
      *flagByte(record, i) = set ? 1 : 0;
    } else if (*byte < 0 || *byte > 255) {
      faults.push_back(TextFault{field, std::to_string(*byte) + " is outside 0..255"});
    } else if ((*byte != 0) != set) {
      if (all) {
        faults.push_back(TextFault{field, "byte " + std::to_string(*byte) + " means " +
                                              (*byte != 0 ? "set" : "not set") + ", but " +
                                              kFlagKeys[i] + " is " + (set ? "true" : "false")});
      }
    } else {
      *flagByte(record, i) = static_cast<std::uint8_t>(*byte);
    }
  }
  return faults;
}

}  // namespace

std::variant<data::ConferenceRecord, TextFault> conferenceRecord(const ConferenceText& text) {
  data::ConferenceRecord record;
  std::vector<TextFault> faults = buildRecord(text, record, TextChecks::All);
  if (!faults.empty()) {
    return faults.front();
  }
  return record;
}

std::vector<TextFault> textFaults(const ConferenceText& text, TextChecks checks) {
  data::ConferenceRecord record;
  return buildRecord(text, record, checks);
}

ConferenceText asChangeOf(const ConferenceText& text, const data::ConferenceRecord& held) {
  const ConferenceText now = conferenceText(held, text.number);
  ConferenceText change = text;
  if (text.description != now.description) {
    if (text.lengthByte == now.lengthByte) {
      change.lengthByte.reset();
    }
    // Left as exported, the bytes behind the old description are what M leaves behind the new
    // one: those on disk from its length on. A description that is no record's keeps the
    // text's, for its own fault to be said.
    const auto characters = decodeUtf8(text.description);
    if (text.behindDescription == now.behindDescription && characters &&
        characters->size() <= data::kDescriptionRoom) {
      const auto* chars = held.descriptionChars.data();
      const auto* behind = chars + characters->size();
      const auto* end = chars + data::kDescriptionRoom;
      change.behindDescription.clear();
      if (!allZero(behind, end)) {
        change.behindDescription.assign(behind, end);
      }
    }
  }
  for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
    if (flagSet(text, i) != flagSet(now, i) && text.flagBytes[i] == now.flagBytes[i]) {
      change.flagBytes[i].reset();
    }
  }
  return change;
}

ConferencePlaces ConferencePlaces::of(
    const std::function<InputFault(const std::string& field)>& where) {
  ConferencePlaces places;
  std::vector<std::string> fields = {"description", "security",          "purgeAge",
                                     "lengthByte",  "behindDescription", "rest"};
  for (const char* flag : kFlagKeys) {
    fields.push_back(std::string("flagBytes.") + flag);
  }
  for (std::string& field : fields) {
    InputFault at = where(field);
    places.fields_.emplace_back(std::move(field), std::move(at));
  }
  return places;
}

InputFault ConferencePlaces::placed(const TextFault& fault) const {
  for (const auto& [field, at] : fields_) {
    if (field == fault.field) {
      return InputFault{at.line, at.column, at.field, at.message + fault.message};
    }
  }
  return InputFault{0, 0, fault.field, fault.message};
}

void sortByNumber(ParseResult& result) {
  std::vector<std::size_t> order(result.conferences.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return result.conferences[a].number < result.conferences[b].number;
  });
  std::vector<ConferenceText> conferences;
  std::vector<ConferencePlaces> places;
  for (const std::size_t i : order) {
    conferences.push_back(std::move(result.conferences[i]));
    if (i < result.places.size()) {
      places.push_back(std::move(result.places[i]));
    }
  }
  result.conferences = std::move(conferences);
  result.places = std::move(places);
}

std::vector<data::ConferenceRecord> recordsOnBoard(
    ParseResult& result, const std::vector<data::ConferenceRecord>& board) {
  std::vector<data::ConferenceRecord> records;
  for (std::size_t i = 0; i < result.conferences.size(); ++i) {
    ConferenceText& text = result.conferences[i];
    if (text.number >= 1 && static_cast<std::size_t>(text.number) <= board.size()) {
      text = asChangeOf(text, board[static_cast<std::size_t>(text.number) - 1]);
    }
    data::ConferenceRecord record;
    for (const TextFault& fault : buildRecord(text, record, TextChecks::All)) {
      result.addFault(i < result.places.size() ? result.places[i].placed(fault)
                                               : InputFault{0, 0, fault.field, fault.message});
    }
    records.push_back(record);
  }
  return records;
}

std::string tooManyConferences(std::size_t most) {
  return "more than " + std::to_string(most) + " conferences; a board holds at most " +
         std::to_string(most);
}

void ParseResult::addFault(InputFault fault) {
  if (faults.size() < kFaultsKept) {
    faults.push_back(std::move(fault));
  }
  ++faultCount;
}

std::vector<InputFault> numberFaults(const std::vector<NumberSeen>& seen) {
  std::vector<InputFault> faults;
  const auto count = static_cast<long long>(seen.size());
  std::map<int, const NumberSeen*> first;
  for (const NumberSeen& s : seen) {
    if (s.number < 1 || s.number > count) {
      faults.push_back(InputFault{s.line, s.column, s.field,
                                  std::to_string(s.number) + " is outside 1.." +
                                      std::to_string(count) + " (one number per conference)"});
      continue;
    }
    const auto [at, added] = first.emplace(s.number, &s);
    if (!added) {
      faults.push_back(InputFault{s.line, s.column, s.field,
                                  std::to_string(s.number) + " is given twice, first at line " +
                                      std::to_string(at->second->line)});
    }
  }
  std::string missing;
  int missingCount = 0;
  for (long long n = 1; n <= count; ++n) {
    if (first.count(static_cast<int>(n)) == 0) {
      // A long list helps no one; the first few say where to look.
      if (++missingCount <= 10) {
        missing += (missing.empty() ? "" : ", ") + std::to_string(n);
      }
    }
  }
  if (missingCount > 10) {
    // "and N more" in words the compiler cannot lay out as " mor" + "e", which lintian would
    // take for a misspelling in the binary.
    missing += ", with " + std::to_string(missingCount - 10) + " further ones";
  }
  if (missingCount > 0) {
    faults.push_back(InputFault{
        0, 0, "number",
        "no conference has the number" + std::string(missingCount == 1 ? " " : "s ") + missing});
  }
  return faults;
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    appendUtf8(text, console::cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return text;
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
  return data::hexOfBytes(bytes);
}

std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text) {
  return data::bytesOfHex(text);
}

}  // namespace text
