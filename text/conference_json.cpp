// The conferences to and from JSON through nlohmann-json, with the places of keys found by a
// small scan of the text, since nlohmann-json does not keep where a value was.
#include "text/conference_json.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace text {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kFormat = "torv-conferences";
constexpr int kVersion = 1;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- Export ----

ordered_json conferenceJson(const ConferenceText& c) {
  ordered_json o;
  o["number"] = c.number;
  o["description"] = c.description;
  o["security"] = c.security;
  o["purgeAge"] = c.purgeAge;
  o["netMail"] = c.netMail;
  o["accessEqual"] = c.accessEqual;
  o["allPublic"] = c.allPublic;
  o["userDeletion"] = c.userDeletion;
  o["packBackup"] = c.packBackup;
  if (c.lengthByte) {
    o["lengthByte"] = *c.lengthByte;
  }
  if (!c.behindDescription.empty()) {
    o["behindDescription"] = hexText(c.behindDescription);
  }
  if (!c.rest.empty()) {
    o["rest"] = hexText(c.rest);
  }
  ordered_json flags = ordered_json::object();
  for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
    if (c.flagBytes[i]) {
      flags[kFlagKeys[i]] = *c.flagBytes[i];
    }
  }
  if (!flags.empty()) {
    o["flagBytes"] = flags;
  }
  return o;
}

// ---- Where things are in the text ----

// One object of the text: where its '{' is and where each of its keys is, in order.
struct ObjectPlaces {
  std::size_t open = 0;
  std::vector<std::pair<std::string, std::size_t>> keys;
  // Each key's last occurrence, as nlohmann-json keeps the last value of a repeated key; a map,
  // so that an object of many thousand keys is looked up without a walk through all of them.
  std::map<std::string, std::size_t, std::less<>> last;

  void add(std::string name, std::size_t offset) {
    last.insert_or_assign(name, offset);
    keys.emplace_back(std::move(name), offset);
  }

  std::optional<std::size_t> key(std::string_view name) const {
    const auto it = last.find(name);
    if (it == last.end()) {
      return std::nullopt;
    }
    return it->second;
  }
};

struct ElementPlaces {
  std::size_t start = 0;
  ObjectPlaces object;     // when the element is an object
  ObjectPlaces flagBytes;  // when it has a "flagBytes" object
};

struct Places {
  ObjectPlaces top;
  std::vector<ElementPlaces> conferences;
};

// Walks text that nlohmann-json has already accepted, so it trusts the syntax. It descends only
// into the top object, the "conferences" array, its objects and their "flagBytes"; anything
// else is skipped without recursion, however deep it nests.
class PlaceScanner {
 public:
  explicit PlaceScanner(std::string_view text) : text_(text) {}

  Places scan() {
    Places places;
    std::size_t i = text_.substr(0, kByteOrderMark.size()) == kByteOrderMark ? 3 : 0;
    i = blank(i);
    if (at(i) == '{') {
      object(i, places.top, [&](const std::string& key, std::size_t v) {
        if (key == "conferences" && at(v) == '[') {
          places.conferences.clear();
          return array(v, places.conferences);
        }
        return skip(v);
      });
    }
    return places;
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  std::size_t blank(std::size_t i) const {
    while (i < text_.size() &&
           (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n' || text_[i] == '\r')) {
      ++i;
    }
    return i;
  }

  // The end of the string starting at i, one past its closing quote.
  std::size_t stringEnd(std::size_t i) const {
    ++i;
    while (i < text_.size() && text_[i] != '"') {
      i += text_[i] == '\\' ? 2 : 1;
    }
    return i + 1;
  }

  std::size_t skip(std::size_t i) const {
    if (at(i) == '"') {
      return stringEnd(i);
    }
    if (at(i) == '{' || at(i) == '[') {
      int depth = 0;
      while (i < text_.size()) {
        const char c = text_[i];
        if (c == '"') {
          i = stringEnd(i);
          continue;
        }
        depth += (c == '{' || c == '[') ? 1 : (c == '}' || c == ']') ? -1 : 0;
        ++i;
        if (depth == 0) {
          break;
        }
      }
      return i;
    }
    while (i < text_.size() &&
           std::string_view(",]} \t\r\n").find(text_[i]) == std::string_view::npos) {
      ++i;
    }
    return i;
  }

  template <typename OnValue>
  std::size_t object(std::size_t i, ObjectPlaces& places, OnValue onValue) {
    places.open = i;
    i = blank(i + 1);
    while (at(i) == '"') {
      const std::size_t keyEnd = stringEnd(i);
      // nlohmann-json reads the key, escapes and all, as it read it before.
      const std::string key =
          json::parse(text_.substr(i, keyEnd - i), nullptr, false).get<std::string>();
      places.add(key, i);
      i = blank(keyEnd);  // at ':'
      i = blank(onValue(key, blank(i + 1)));
      if (at(i) == ',') {
        i = blank(i + 1);
      }
    }
    return i + 1;  // past '}'
  }

  std::size_t array(std::size_t i, std::vector<ElementPlaces>& elements) {
    i = blank(i + 1);
    while (i < text_.size() && at(i) != ']') {
      ElementPlaces& element = elements.emplace_back();
      element.start = i;
      if (at(i) == '{') {
        i = object(i, element.object, [&](const std::string& key, std::size_t v) {
          if (key == "flagBytes" && at(v) == '{') {
            element.flagBytes = ObjectPlaces{};
            return object(v, element.flagBytes,
                          [&](const std::string&, std::size_t w) { return skip(w); });
          }
          return skip(v);
        });
      } else {
        i = skip(i);
      }
      i = blank(i);
      if (at(i) == ',') {
        i = blank(i + 1);
      }
    }
    return i + 1;
  }

  std::string_view text_;
};

// Line and column from 1 of a byte offset.
class LineMap {
 public:
  explicit LineMap(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        starts_.push_back(i + 1);
      }
    }
  }
  std::pair<int, int> at(std::size_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    return {static_cast<int>(it - starts_.begin()) + 1, static_cast<int>(offset - *it) + 1};
  }

 private:
  std::vector<std::size_t> starts_;
};

// ---- Syntax ----

// A place in the text that counts how far nlohmann-json's reader has taken it, so that a stop
// made by the builder below has a place in the text as well.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(std::string_view text, std::size_t at, std::size_t* taken)
      : text_(text), at_(at), taken_(taken) {}

  reference operator*() const { return text_[at_]; }
  CountingIterator& operator++() {
    *taken_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  std::string_view text_;
  std::size_t at_;
  std::size_t* taken_;
};

// The document built from nlohmann-json's events, keeping where and why it stopped, so that no
// exception is needed and a number too large to hold has a place as well. It stops as soon as
// the text holds more than a board's conferences, or more values than such a file could, so
// that a hostile input is never built whole in memory.
class BoundedDom final : public nlohmann::json_sax<json> {
 public:
  BoundedDom(json& result, const std::size_t& taken, std::size_t mostConferences)
      : result_(result),
        taken_(taken),
        mostConferences_(mostConferences),
        mostValues_(mostConferences > kAnyNumberOfConferences / kValuesPerConference
                        ? kAnyNumberOfConferences
                        : mostConferences * kValuesPerConference) {}

  bool null() override { return counted() && place(nullptr); }
  bool boolean(bool value) override { return counted() && place(value); }
  bool number_integer(json::number_integer_t value) override { return counted() && place(value); }
  bool number_unsigned(json::number_unsigned_t value) override { return counted() && place(value); }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) override {
    return counted() && place(value);
  }
  bool string(json::string_t& value) override { return counted() && place(value); }
  bool binary(json::binary_t& value) override { return counted() && place(json::binary(value)); }
  bool start_object(std::size_t /*size*/) override {
    if (!counted() || !place(json::value_t::object)) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool key(json::string_t& value) override {
    if (depth_ == 1) {
      topKey_ = value;
    }
    // The last value of a key given twice is the one kept, as nlohmann-json's own builder does.
    member_ = &(*open_.back())[value];
    return true;
  }
  bool end_object() override {
    --depth_;
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) override {
    if (!counted() || !place(json::value_t::array)) {
      return false;
    }
    if (depth_ == 1 && topKey_ == "conferences") {
      inConferences_ = true;
      conferences_ = 0;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) {
      inConferences_ = false;
    }
    --depth_;
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                   const json::exception& error) override {
    position_ = position;
    message_ = error.what();
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  const std::string& field() const { return field_; }
  // nlohmann-json's message without its exception name and its own place.
  std::string message() const {
    std::string_view m = message_;
    if (const auto close = m.find("] "); m.substr(0, 1) == "[" && close != std::string::npos) {
      m.remove_prefix(close + 2);
    }
    if (m.substr(0, 11) == "parse error") {
      if (const auto colon = m.find(": "); colon != std::string::npos) {
        m.remove_prefix(colon + 2);
      }
    }
    return std::string(m);
  }

 private:
  // Counts a value that starts here; false, with the reason kept, past either limit.
  bool counted() {
    if (++values_ > mostValues_) {
      return stop("", "more than " + std::to_string(mostValues_) +
                          " values, far more than an export of " +
                          std::to_string(mostConferences_) + " conferences holds");
    }
    if (inConferences_ && depth_ == 2 && ++conferences_ > mostConferences_) {
      return stop("conferences", tooManyConferences(mostConferences_));
    }
    return true;
  }

  // The value put where the text has it: the whole document, the next element of the array
  // open, or the member of the object open whose key came last. An object or array placed so
  // is open until its end.
  template <typename Value>
  bool place(Value&& value) {
    json* placed = nullptr;
    if (open_.empty()) {
      result_ = json(std::forward<Value>(value));
      placed = &result_;
    } else if (open_.back()->is_array()) {
      open_.back()->emplace_back(std::forward<Value>(value));
      placed = &open_.back()->back();
    } else {
      *member_ = json(std::forward<Value>(value));
      placed = member_;
    }
    if (placed->is_object() || placed->is_array()) {
      open_.push_back(placed);
    }
    return true;
  }

  bool stop(std::string field, std::string message) {
    position_ = taken_;
    field_ = std::move(field);
    message_ = std::move(message);
    failed_ = true;
    return false;
  }

  // A conference with every extra holds 19 values; this leaves room for any reformatting, and
  // makes 65536 for a board's 256.
  static constexpr std::size_t kValuesPerConference = 256;

  json& result_;
  std::vector<json*> open_;  // the objects and arrays not yet ended, the innermost last
  json* member_ = nullptr;   // where the value of the last key goes
  const std::size_t& taken_;
  std::size_t mostConferences_;
  std::size_t mostValues_;
  std::size_t depth_ = 0;  // the objects and arrays open
  std::string topKey_;     // the last key of the top object
  bool inConferences_ = false;
  std::size_t conferences_ = 0;
  std::size_t values_ = 0;
  bool failed_ = false;
  std::size_t position_ = 0;
  std::string field_;
  std::string message_;
};

// ---- Reading the values ----

class Reader {
 public:
  Reader(std::string_view text, const Places& places, ParseResult& result)
      : lines_(text), places_(places), result_(result) {}

  void document(const json& doc) {
    if (!doc.is_object()) {
      fault(0, "", "the text must be one object with format, version and conferences");
      return;
    }
    const ObjectPlaces& top = places_.top;
    keysCheck(doc, top, "", {"format", "version", "conferences"});
    if (const auto* format = field(doc, top, "", "format")) {
      if (!format->is_string() || format->get<std::string>() != kFormat) {
        fault(where(top, "format"), "format", "must be \"torv-conferences\"");
      }
    }
    if (const auto* version = field(doc, top, "", "version")) {
      if (!version->is_number_integer() || version->get<long long>() != kVersion) {
        fault(where(top, "version"), "version", "must be 1, the only version this program reads");
      }
    }
    const auto* conferences = field(doc, top, "", "conferences");
    if (conferences == nullptr) {
      return;
    }
    if (!conferences->is_array()) {
      fault(where(top, "conferences"), "conferences", "must be an array");
      return;
    }
    std::vector<NumberSeen> numbers;
    for (std::size_t i = 0; i < conferences->size(); ++i) {
      static const ElementPlaces kNowhere;
      const ElementPlaces& element =
          i < places_.conferences.size() ? places_.conferences[i] : kNowhere;
      conference((*conferences)[i], element, "conferences[" + std::to_string(i) + "]", numbers);
    }
    for (InputFault& f : numberFaults(numbers)) {
      if (f.line == 0) {
        f.field = "conferences";
      }
      result_.addFault(std::move(f));
    }
  }

 private:
  void fault(std::size_t offset, std::string field, std::string message) {
    const auto [line, column] = lines_.at(offset);
    result_.addFault(InputFault{line, column, std::move(field), std::move(message)});
  }

  static std::size_t where(const ObjectPlaces& o, std::string_view key) {
    return o.key(key).value_or(o.open);
  }

  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  // Unknown keys, and keys given more than once (nlohmann-json would keep only the last).
  void keysCheck(const json& o, const ObjectPlaces& places, const std::string& path,
                 std::initializer_list<std::string_view> known) {
    std::set<std::string_view> seen;
    for (const auto& [key, offset] : places.keys) {
      if (!seen.insert(key).second) {
        fault(offset, join(path, key), "is given twice");
      }
    }
    for (const auto& item : o.items()) {
      if (std::find(known.begin(), known.end(), item.key()) == known.end()) {
        fault(where(places, item.key()), join(path, item.key()), "is not a key of this format");
      }
    }
  }

  // The value of a key that must be there, or nullptr after reporting it missing.
  const json* field(const json& o, const ObjectPlaces& places, const std::string& path,
                    std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end()) {
      fault(places.open, join(path, key), "is missing");
      return nullptr;
    }
    return &*it;
  }

  std::optional<int> integer(const json& value, std::size_t offset, const std::string& name) {
    if (value.is_number_float()) {
      fault(offset, name, "must be a whole number");
      return std::nullopt;
    }
    if (!value.is_number()) {
      fault(offset, name, "must be a number");
      return std::nullopt;
    }
    // The field's own range is conferenceRecord's to check; here only what an int holds.
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        fault(offset, name, std::to_string(n) + " is far out of range");
        return std::nullopt;
      }
      return static_cast<int>(n);
    }
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
      fault(offset, name, std::to_string(n) + " is far out of range");
      return std::nullopt;
    }
    return static_cast<int>(n);
  }

  void conference(const json& c, const ElementPlaces& places, const std::string& path,
                  std::vector<NumberSeen>& numbers) {
    if (!c.is_object()) {
      fault(places.start, path, "must be an object");
      return;
    }
    const ObjectPlaces& o = places.object;
    const std::size_t before = result_.faultCount;
    keysCheck(
        c, o, path,
        {"number", "description", "security", "purgeAge", "netMail", "accessEqual", "allPublic",
         "userDeletion", "packBackup", "lengthByte", "behindDescription", "rest", "flagBytes"});
    ConferenceText text;
    const auto readInt = [&](std::string_view key, int& out) {
      if (const json* v = field(c, o, path, key)) {
        if (const auto n = integer(*v, where(o, key), join(path, key))) {
          out = *n;
          return true;
        }
      }
      return false;
    };
    if (readInt("number", text.number)) {
      const auto [line, column] = lines_.at(where(o, "number"));
      numbers.push_back(NumberSeen{text.number, line, column, join(path, "number")});
    }
    readInt("security", text.security);
    readInt("purgeAge", text.purgeAge);
    if (const json* v = field(c, o, path, "description")) {
      if (v->is_string()) {
        text.description = v->get<std::string>();
      } else {
        fault(where(o, "description"), join(path, "description"), "must be a string");
      }
    }
    bool* const flags[] = {&text.netMail, &text.accessEqual, &text.allPublic, &text.userDeletion,
                           &text.packBackup};
    for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
      if (const json* v = field(c, o, path, kFlagKeys[i])) {
        if (v->is_boolean()) {
          *flags[i] = v->get<bool>();
        } else {
          fault(where(o, kFlagKeys[i]), join(path, kFlagKeys[i]), "must be true or false");
        }
      }
    }
    if (const auto it = c.find("lengthByte"); it != c.end()) {
      text.lengthByte = integer(*it, where(o, "lengthByte"), join(path, "lengthByte"));
    }
    const auto readHex = [&](std::string_view key, std::vector<std::uint8_t>& out) {
      const auto it = c.find(key);
      if (it == c.end()) {
        return;
      }
      const auto bytes = it->is_string() ? hexBytes(it->get<std::string>()) : std::nullopt;
      if (bytes) {
        out = *bytes;
      } else {
        fault(where(o, key), join(path, key), "must be a string of hex digit pairs");
      }
    };
    readHex("behindDescription", text.behindDescription);
    readHex("rest", text.rest);
    if (const auto it = c.find("flagBytes"); it != c.end()) {
      const std::string flagPath = join(path, "flagBytes");
      if (!it->is_object()) {
        fault(where(o, "flagBytes"), flagPath, "must be an object");
      } else {
        keysCheck(*it, places.flagBytes, flagPath,
                  {kFlagKeys[0], kFlagKeys[1], kFlagKeys[2], kFlagKeys[3], kFlagKeys[4]});
        for (std::size_t i = 0; i < kFlagKeys.size(); ++i) {
          if (const auto f = it->find(kFlagKeys[i]); f != it->end()) {
            text.flagBytes[i] =
                integer(*f, where(places.flagBytes, kFlagKeys[i]), join(flagPath, kFlagKeys[i]));
          }
        }
      }
    }

    if (result_.faultCount != before) {
      return;
    }
    const ConferencePlaces here = ConferencePlaces::of([&](const std::string& field) {
      // "flagBytes.netMail" is placed at netMail inside flagBytes.
      const auto dot = field.find('.');
      const std::size_t offset =
          dot == std::string::npos
              ? where(o, field)
              : where(places.flagBytes, std::string_view(field).substr(dot + 1));
      const auto [line, column] = lines_.at(offset);
      return InputFault{line, column, join(path, field), ""};
    });
    for (const TextFault& f : textFaults(text, TextChecks::FieldsAlone)) {
      result_.addFault(here.placed(f));
    }
    if (result_.faultCount == before) {
      result_.conferences.push_back(std::move(text));
      result_.places.push_back(here);
    }
  }

  LineMap lines_;
  const Places& places_;
  ParseResult& result_;
};

}  // namespace

std::string exportJson(const std::vector<ConferenceText>& conferences) {
  ordered_json doc;
  doc["format"] = kFormat;
  doc["version"] = kVersion;
  doc["conferences"] = ordered_json::array();
  for (const ConferenceText& c : conferences) {
    doc["conferences"].push_back(conferenceJson(c));
  }
  // A description that is not UTF-8 cannot come from a record; a caller's own text with one
  // gets U+FFFD rather than an exception.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

ParseResult readConferencesJson(std::string_view text, std::size_t mostConferences) {
  ParseResult result;
  json doc;
  std::size_t taken = 0;
  BoundedDom dom(doc, taken, mostConferences);
  static_cast<void>(json::sax_parse(CountingIterator(text, 0, &taken),
                                    CountingIterator(text, text.size(), &taken), &dom));
  if (dom.failed()) {
    const std::size_t offset = std::min(dom.position() == 0 ? 0 : dom.position() - 1, text.size());
    const auto [line, column] = LineMap(text).at(offset);
    result.addFault(InputFault{line, column, dom.field(), dom.message()});
    return result;
  }
  const Places places = PlaceScanner(text).scan();
  Reader(text, places, result).document(doc);
  sortByNumber(result);
  return result;
}

ParseResult parseConferencesJson(std::string_view text, std::size_t mostConferences) {
  ParseResult result = readConferencesJson(text, mostConferences);
  static_cast<void>(recordsOnBoard(result, {}));
  return result;
}

bool looksLikeJson(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

}  // namespace text
