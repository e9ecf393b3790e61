// The command-line edit's report: the words that had no effect, and the changes with -v.
#include "shell/command_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "shell/output_lines.h"

namespace shell {
namespace {

// What the edit does with the first occurrence of a switch.
enum class Use { Conference, ResponseFile, Security, PurgeDays, Flag };

// The switches that the edit looks up, each in the form it asks for.
struct KnownSwitch {
  std::string_view name;
  SwitchKind kind;
  Use use;
  std::string_view what;   // the value's name in a line
  std::string_view hint;   // the value's placeholder: /s:N
  std::string_view range;  // the values that take effect
};

constexpr KnownSwitch kKnownSwitches[] = {
    {"/a", SwitchKind::Value, Use::Conference, "conference number", "N", ""},
    {"/cmdline", SwitchKind::Value, Use::ResponseFile, "response file", "FILE", ""},
    {"/s", SwitchKind::Value, Use::Security, "security level", "N", "-32768..32767"},
    {"/o", SwitchKind::Value, Use::PurgeDays, "purge age", "N", "1..65535"},
    {"/#", SwitchKind::Flag, Use::Flag, "", "", ""},
    {"/b", SwitchKind::Flag, Use::Flag, "", "", ""},
    {"/n", SwitchKind::Flag, Use::Flag, "", "", ""},
    {"/p", SwitchKind::Flag, Use::Flag, "", "", ""},
    {"/u", SwitchKind::Flag, Use::Flag, "", "", ""},
};

const KnownSwitch* knownSwitch(std::string_view name) {
  for (const KnownSwitch& known : kKnownSwitches) {
    if (known.name == name) {
      return &known;
    }
  }
  return nullptr;
}

// What switchValueNumber would read if the value fitted: a sign, then decimal digits or $ and
// hex digits. Whether it is a number at all, and whether all its digits are 0.
struct NumberShape {
  bool number;
  bool zero;
};

NumberShape numberShape(std::string_view value) {
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {false, false};
  }
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  if (value.front() == '+' || value.front() == '-') {
    value.remove_prefix(1);
  }
  const bool hex = !value.empty() && value.front() == '$';
  if (hex) {
    value.remove_prefix(1);
  }
  if (value.empty()) {
    return {false, false};
  }
  const bool digits = std::all_of(value.begin(), value.end(), [hex](char c) {
    const bool decimal = c >= '0' && c <= '9';
    return decimal || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
  });
  return {digits, digits && value.find_first_not_of('0') == std::string_view::npos};
}

// Judges the value of the first /s or /o by the edit's own tests; nullopt when it takes effect.
std::optional<IgnoredReason> valueProblem(Use use, std::string_view value) {
  const std::int32_t number = switchValueNumber(value);
  if (number == 0) {
    const NumberShape shape = numberShape(value);
    if (!shape.number) {
      return IgnoredReason::NotANumber;
    }
    // A number too big for 32 bits reads as 0 as well; it is out of range all the same.
    return shape.zero ? IgnoredReason::Zero : IgnoredReason::OutOfRange;
  }
  const bool fits = use == Use::Security
                        ? number >= std::numeric_limits<std::int16_t>::min() &&
                              number <= std::numeric_limits<std::int16_t>::max()
                        : number > 0 && number <= std::numeric_limits<std::uint16_t>::max();
  return fits ? std::nullopt : std::optional(IgnoredReason::OutOfRange);
}

// One occurrence of a known switch in either form, and why it changes nothing (nullopt when
// it takes effect).
struct Occurrence {
  SwitchSpan span;
  const KnownSwitch* known;
  std::optional<IgnoredReason> problem;
};

// The value of an occurrence as it was written, behind its colon or equals sign.
std::string_view valueText(const Switches& switches, const SwitchSpan& span,
                           const KnownSwitch& known) {
  const std::size_t from = span.begin + known.name.size() + 1;
  return from >= span.end ? std::string_view()
                          : std::string_view(switches.commandText()).substr(from, span.end - from);
}

std::vector<Occurrence> occurrences(const Switches& switches) {
  std::vector<Occurrence> found;
  for (const KnownSwitch& known : kKnownSwitches) {
    for (const SwitchKind form : {SwitchKind::Flag, SwitchKind::Value}) {
      const std::vector<SwitchSpan> spans = switches.switchSpans(known.name, form);
      for (std::size_t i = 0; i < spans.size(); ++i) {
        std::optional<IgnoredReason> problem;
        if (form != known.kind) {
          problem = known.kind == SwitchKind::Flag ? IgnoredReason::TakesNoValue
                                                   : IgnoredReason::NeedsValue;
        } else if (i > 0) {
          // The lookups take the first. A flag asks only whether it is there, and a copy of the
          // first value asks for what the first does; only another value is lost.
          if (known.kind == SwitchKind::Value &&
              valueText(switches, spans[i], known) != valueText(switches, spans[0], known)) {
            problem = IgnoredReason::GivenBefore;
          }
        } else if (known.use == Use::ResponseFile) {
          if (switches.responseStart() == std::string::npos) {
            problem = IgnoredReason::ResponseFileUnread;
          }
        } else if (known.use == Use::Security || known.use == Use::PurgeDays) {
          problem = valueProblem(known.use, switches.switchText(known.name));
        }
        found.push_back({spans[i], &known, problem});
      }
    }
  }
  // A name that ends the text stands in both forms; the form the edit asks for says why.
  const auto rank = [](const Occurrence& o) {
    const bool otherForm =
        o.problem == IgnoredReason::TakesNoValue || o.problem == IgnoredReason::NeedsValue;
    return std::pair(o.span.begin, otherForm);
  };
  std::sort(found.begin(), found.end(),
            [&rank](const Occurrence& a, const Occurrence& b) { return rank(a) < rank(b); });
  return found;
}

bool overlaps(const SwitchSpan& a, const SwitchSpan& b) {
  return a.begin < b.end && b.begin < a.end;
}

// The runs of characters above the blank, as the command tail's words are.
std::vector<SwitchSpan> wordsOf(const std::string& text) {
  std::vector<SwitchSpan> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') {
      ++at;
    }
    const std::size_t begin = at;
    while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ') {
      ++at;
    }
    if (at > begin) {
      words.push_back({begin, at});
    }
  }
  return words;
}

std::string fieldName(EditedField field) {
  switch (field) {
    case EditedField::Security:
      return "security";
    case EditedField::PurgeDays:
      return "purge age";
    case EditedField::AccessEqual:
      return "access equal to user security";
    case EditedField::PackBackup:
      return "pack backup file";
    case EditedField::NetMail:
      return "Net-Mail";
    case EditedField::AllPublic:
      return "all messages public";
    case EditedField::UserDeletion:
      return "user deletion";
  }
  return "";
}

// The field's value as a line shows it: a number, or Yes and No for a flag.
std::string fieldValue(EditedField field, const data::ConferenceRecord& record) {
  const auto yesNo = [](std::uint8_t flag) { return std::string(flag != 0 ? "Yes" : "No"); };
  switch (field) {
    case EditedField::Security:
      return std::to_string(record.security);
    case EditedField::PurgeDays:
      return std::to_string(record.purgeDays);
    case EditedField::AccessEqual:
      return yesNo(record.accessEqual);
    case EditedField::PackBackup:
      return yesNo(record.packBackup);
    case EditedField::NetMail:
      return yesNo(record.netMail);
    case EditedField::AllPublic:
      return yesNo(record.allPublic);
    case EditedField::UserDeletion:
      return yesNo(record.userDeletion);
  }
  return "";
}

bool sameField(EditedField field, const data::ConferenceRecord& a,
               const data::ConferenceRecord& b) {
  switch (field) {
    case EditedField::Security:
      return a.security == b.security;
    case EditedField::PurgeDays:
      return a.purgeDays == b.purgeDays;
    default:
      // A flag of 2 and one of 1 both read as Yes, and the editor treats them alike.
      return fieldValue(field, a) == fieldValue(field, b);
  }
}

}  // namespace

std::vector<IgnoredWord> ignoredWords(const Switches& switches) {
  const std::string& text = switches.commandText();
  const std::vector<Occurrence> found = occurrences(switches);
  std::vector<IgnoredWord> ignored;
  for (const SwitchSpan& word : wordsOf(text)) {
    const std::string_view wordText =
        std::string_view(text).substr(word.begin, word.end - word.begin);
    const bool effective = std::any_of(found.begin(), found.end(), [&](const Occurrence& o) {
      return !o.problem && overlaps(o.span, word);
    });
    if (effective) {
      continue;
    }
    IgnoredWord entry{
        std::string(wordText), IgnoredReason::NotASwitch, "",
        switches.responseStart() != std::string::npos && word.begin >= switches.responseStart()};
    const auto first = std::find_if(found.begin(), found.end(),
                                    [&](const Occurrence& o) { return overlaps(o.span, word); });
    if (first != found.end()) {
      // A value that runs on over a blank (in quotes) was named with the word it began in.
      if (first->span.begin < word.begin) {
        continue;
      }
      entry.reason = *first->problem;
      entry.switchName = std::string(first->known->name);
    } else if (wordText.front() == '/' || wordText.front() == '-') {
      entry.reason = IgnoredReason::UnknownSwitch;
    }
    ignored.push_back(std::move(entry));
  }
  return ignored;
}

std::string ignoredWordLine(const IgnoredWord& ignored, const std::string& responseFile) {
  const KnownSwitch* known = knownSwitch(ignored.switchName);
  const std::string name = ignored.switchName;
  const std::string what = known != nullptr ? std::string(known->what) : std::string();
  std::string why;
  switch (ignored.reason) {
    case IgnoredReason::UnknownSwitch:
      why = "unknown switch";
      break;
    case IgnoredReason::NotASwitch:
      why = "not a switch";
      break;
    case IgnoredReason::NotANumber:
      why = what + " is not a number";
      break;
    case IgnoredReason::OutOfRange:
      why = what + " out of range (" + std::string(known != nullptr ? known->range : "") + ")";
      break;
    case IgnoredReason::Zero:
      why = "0 leaves the " + what + " as it is";
      break;
    case IgnoredReason::GivenBefore:
      why = name + " given before; only the first counts";
      break;
    case IgnoredReason::TakesNoValue:
      why = name + " takes no value";
      break;
    case IgnoredReason::NeedsValue:
      why = name + " needs a value (" + name + ":" +
            std::string(known != nullptr ? known->hint : "") + ")";
      break;
    case IgnoredReason::ResponseFileUnread:
      why = "the response file cannot be opened";
      break;
  }
  const std::string where = ignored.fromResponseFile ? " (in " + responseFile + ")" : "";
  return "torv: " + ignored.word + where + ": " + why + ", ignored";
}

std::optional<std::string> changeLine(int conference, EditedField field,
                                      const data::ConferenceRecord& before,
                                      const data::ConferenceRecord& after) {
  if (sameField(field, before, after)) {
    return std::nullopt;
  }
  return "torv: conference " + std::to_string(conference) + ": " + fieldName(field) + " " +
         fieldValue(field, before) + " -> " + fieldValue(field, after);
}

CommandReport CommandReport::forSession(Session& session) {
  if (session.reportStream == nullptr) {
    return CommandReport(session.closingNotes, session.switches.verbose());
  }
  return CommandReport(session.reportStream, session.switches.verbose());
}

void CommandReport::reportIgnoredWords(const Switches& switches) const {
  if (err_ == nullptr && notes_ == nullptr) {
    return;
  }
  const std::string responseFile = switches.switchText("/cmdline");
  for (const IgnoredWord& ignored : ignoredWords(switches)) {
    writeLine(ignoredWordLine(ignored, responseFile));
  }
}

void CommandReport::reportChange(int conference, EditedField field,
                                 const data::ConferenceRecord& before,
                                 const data::ConferenceRecord& after) const {
  if ((err_ == nullptr && notes_ == nullptr) || !verbose_) {
    return;
  }
  if (const std::optional<std::string> line = changeLine(conference, field, before, after)) {
    writeLine(*line);
  }
}

void CommandReport::writeLine(const std::string& line) const {
  if (notes_ != nullptr) {
    // The closing notes are printed behind a "torv: " of their own.
    constexpr std::string_view kPrefix = "torv: ";
    notes_->push_back(line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : line);
    return;
  }
  // The words may come from a response file, which need not be the sysop's own.
  putLine(err_, line);
  std::fflush(err_);
}

}  // namespace shell
