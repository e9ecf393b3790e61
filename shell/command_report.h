// What a command-line edit tells the sysop on standard error: the words of the command text that
// had no effect, and with -v each change as it was written; as they come without a terminal,
// once the terminal is given back with one.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "shell/session.h"
#include "shell/switches.h"

namespace shell {

// Why a word of the command text had no effect.
enum class IgnoredReason {
  UnknownSwitch,       // /netmail, /n1, /q:5
  NotASwitch,          // a word without a slash or minus in front, such as 20 in "/s 20"
  NotANumber,          // /s:abc, /o: (the value is no number, or there is none)
  OutOfRange,          // /s:40000, /o:'-5'
  Zero,                // /s:0: 0 leaves the field as it is
  GivenBefore,         // a second /s or /n: the lookups take the first
  TakesNoValue,        // /n:1
  NeedsValue,          // /s alone with a word behind it
  ResponseFileUnread,  // /cmdline:FILE that could not be opened
};

struct IgnoredWord {
  std::string word;
  IgnoredReason reason;
  std::string switchName;  // the switch the word was taken for, lower case ("/s"); or ""
  bool fromResponseFile;
};

// The words of the command text that change nothing, in the order of the text, judged by the
// lookups that the edit makes (a word that holds a switch that takes effect, such as a/n or
// /a:3/n, counts as having an effect). The /a switch is taken as having an effect: when its
// number is wrong the run stops with its own message. Call it once the response file is read.
std::vector<IgnoredWord> ignoredWords(const Switches& switches);

// One line, without its newline: "torv: /netmail: unknown switch, ignored". A word from the
// response file names the file.
std::string ignoredWordLine(const IgnoredWord& ignored, const std::string& responseFile);

// The fields that the command-line switches change, in the order the edit applies them.
enum class EditedField {
  Security,
  PurgeDays,
  AccessEqual,
  PackBackup,
  NetMail,
  AllPublic,
  UserDeletion
};

// "torv: conference 3: security 20 -> 77", or nothing when the field is the same in both.
std::optional<std::string> changeLine(int conference, EditedField field,
                                      const data::ConferenceRecord& before,
                                      const data::ConferenceRecord& after);

// Where the edit's lines go: standard error as they come when the run draws nothing; on a
// terminal, where they would be written over the screens, the run's closing notes, which reach
// standard error once the terminal is given back.
class CommandReport {
 public:
  // Silent.
  CommandReport() = default;
  CommandReport(std::FILE* err, bool verbose) : err_(err), verbose_(verbose) {}
  // Each line without its "torv: " is kept in `notes`, in order.
  CommandReport(std::vector<std::string>& notes, bool verbose)
      : notes_(&notes), verbose_(verbose) {}
  // The session's report stream when it has one (the run draws nothing), else its closing
  // notes; -v from the session's command text.
  static CommandReport forSession(Session& session);

  // Writes a line for every word that had no effect.
  void reportIgnoredWords(const Switches& switches) const;
  // With -v, writes the line for a change that has been written.
  void reportChange(int conference, EditedField field, const data::ConferenceRecord& before,
                    const data::ConferenceRecord& after) const;

 private:
  void writeLine(const std::string& line) const;

  std::FILE* err_ = nullptr;
  std::vector<std::string>* notes_ = nullptr;
  bool verbose_ = false;
};

}  // namespace shell
