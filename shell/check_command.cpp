// The text of the board's health report, its exit code, and the --check command.
#include "shell/check_command.h"

#include <cstdint>
#include <string_view>
#include <variant>

#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"
#include "data/platform/program_stop.h"
#include "data/safety/structure_hold.h"
#include "shell/board_limits.h"
#include "shell/fatal_error.h"
#include "shell/output_lines.h"

namespace shell {

namespace {

// Turns a survey of the board into lines of text and an exit code. runCheckCommand takes the
// survey once, and both reportLines and checkExitCode work from it, so the lines and the code
// agree. Findings and information are variants, worded by one lambda for each alternative. Writing
// to the streams happens in runCheckCommand; the other functions build and return values.
std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// "1 conference", "12 conferences".
std::string counted(std::uint64_t count, std::string_view word) {
  // Only a count of 1 drops the "s", so 0 gives "0 conferences". The word must form its plural
  // with a plain "s".
  return number(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

std::string conference(std::uint64_t number) {
  // The parameter hides the function number() in here, which is why std::to_string is called
  // directly.
  return "conference " + std::to_string(number) + ": ";
}

std::string dosError(data::DosResult result) {
  return data::dosErrorText(result);
}

// The flags' names as the menu and the manual page write them.
std::string flagName(data::Flag flag) {
  switch (flag) {
    case data::Flag::NetMail:
      return "Net-Mail";
    case data::Flag::AccessEqual:
      return "Access-Equal";
    case data::Flag::AllPublic:
      return "All-Public";
    case data::Flag::UserDeletion:
      return "User-Deletion";
    case data::Flag::PackBackup:
      return "Pack-Backup";
  }
  return "flag";
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // The separator goes in front of a name once the text holds something, so "a" and "b" give "a,
    // b" with no comma at either end.
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

constexpr std::string_view kNoMessageBases = "message bases not checked";

// What torv --recover would do about a journal.
std::string journalOutlook(const data::JournalPresent& journal) {
  switch (journal.outlook) {
    case data::JournalOutlook::InUse:
      return "a torv is changing the conferences now";
    case data::JournalOutlook::NothingLeft:
      return "nothing is left to do; torv --recover removes it";
    case data::JournalOutlook::PutBack:
      return journal.change +
             " was cut short before QMMCONF.DAT was rebuilt; torv --recover puts QMMCONF.$$$ "
             "back";
    case data::JournalOutlook::Finish:
      return journal.change +
             " was cut short after QMMCONF.DAT was rebuilt; torv --recover finishes its renames";
    case data::JournalOutlook::Unreadable:
      return "it cannot be read (" + dosError(journal.result) + ")";
    case data::JournalOutlook::Untrusted:
      return "torv does not trust it: " + journal.reason +
             "; torv --recover does nothing on it, look at it and remove it";
  }
  return "unknown";
}

// Inherits from every lambda it is given and pulls their call operators into one overload set,
// from which std::visit picks by the alternative's type. There is no catch-all handler, so an
// alternative that no lambda accepts is a compile error rather than a silent gap.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Lets Overloaded{...} deduce its parameters from the lambdas, whose types cannot be written out.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// What a file in the way of a change keeps from running.
std::string blockedText(const std::string& name) {
  const auto is = [&](const char* own) { return data::sameNameIgnoringCase(name, own); };
  if (is("QMMCONF.DAT")) {
    return "torv writes no conference through it";
  }
  if (is("QMMCONF.$$$")) {
    return "insert and delete refuse to run until it is removed";
  }
  if (is(data::kStructureLockName)) {
    return "add, insert, delete and --import refuse to run until it is removed";
  }
  return "insert and delete refuse to keep their backups there until it is removed";
}

std::string workingCopyText(data::WorkingCopyState state) {
  switch (state) {
    case data::WorkingCopyState::Absent:
      return "absent";
    case data::WorkingCopyState::Equal:
      return "equal to QMMCONF.DAT";
    case data::WorkingCopyState::OneRecordShorter:
      return "one record shorter than QMMCONF.DAT (as after an insert)";
    case data::WorkingCopyState::OneRecordLonger:
      return "one record longer than QMMCONF.DAT (as after a delete)";
  }
  return "unknown";
}

// Whole records count as conferences and the remainder is named in bytes: three records and 5
// bytes give "3 conferences and 5 bytes". A size of 0 gives "0 conferences".
std::string backupSize(std::uint64_t bytes) {
  std::string text = counted(bytes / data::kRecordSize, "conference");
  if (bytes % data::kRecordSize != 0) {
    text += " and " + counted(bytes % data::kRecordSize, "byte");
  }
  return text;
}

}  // namespace

bool isCheckCommand(const std::vector<std::string>& arguments) {
  // The empty test must come first, since front() on an empty vector is undefined. Further words
  // are not looked at here; runCheckCommand refuses them.
  return !arguments.empty() && arguments.front() == kCheckWord;
}

std::string findingText(const data::Finding& finding) {
  return std::visit(
      Overloaded{
          [](const data::LeftoverBytes& f) {
            return "QMMCONF.DAT: " + counted(f.bytes, "byte") + " left over after " +
                   counted(f.wholeRecords, "whole record");
          },
          [](const data::TooManyConferences& f) {
            return "QMMCONF.DAT: " + counted(f.count, "conference") + " (more than " +
                   number(data::kMostConferences) + ")";
          },
          [](const data::LongDescription& f) {
            return conference(f.conference) + "description length " + number(f.length) +
                   " (more than " + number(data::kDescriptionRoom) + ")";
          },
          [](const data::FlagValue& f) {
            return conference(f.conference) + flagName(f.flag) + " flag " + number(f.value) +
                   " (not 0 or 1)";
          },
          [](const data::UnreadableRecord& f) {
            return conference(f.conference) + "record could not be read (" + dosError(f.result) +
                   ")";
          },
          [](const data::MissingMessageFile& f) {
            return conference(f.conference) + f.name + " missing";
          },
          [](const data::MessageFileWithoutConference& f) {
            return f.name + ": no conference " + number(f.number);
          },
          [](const data::NamesInTwoCases& f) {
            return joined(f.names) + ": names that differ only in letter case (torv uses " +
                   f.names.front() + ")";
          },
          [](const data::NodeFileMissing&) {
            return "QMNODE.DAT missing: " + std::string(kNoMessageBases);
          },
          [](const data::NodeFileUnreadable&) {
            return "QMNODE.DAT could not be read: " + std::string(kNoMessageBases);
          },
          [](const data::MessageDirectoryMissing& f) {
            return "message directory not found: " + f.where + "; " + std::string(kNoMessageBases);
          },
          [](const data::MessageDirectoryUnreadable& f) {
            return "message directory could not be listed (" + dosError(f.result) +
                   "): " + f.where + "; " + std::string(kNoMessageBases);
          },
          [](const data::WorkingCopyUnreadable& f) {
            return "working copy QMMCONF.$$$: could not be read (" + dosError(f.result) + ")";
          },
          [](const data::WorkingCopyOther& f) {
            if (f.copyBytes == f.fileBytes) {
              return "working copy QMMCONF.$$$: other (the size of QMMCONF.DAT, " +
                     counted(f.differingRecords, "record") + " differ)";
            }
            return "working copy QMMCONF.$$$: other (" + counted(f.copyBytes, "byte") +
                   ", QMMCONF.DAT " + counted(f.fileBytes, "byte") + ")";
          },
          [](const data::JournalPresent& f) {
            return "journal " + f.name + " present: " + journalOutlook(f);
          },
          [](const data::BlockingFile& f) {
            return f.name + " is " + data::fileTypeName(f.type) + ": " + blockedText(f.name);
          },
          [](const data::ReadOnlyConferenceFile& f) {
            return f.name + " is read-only: torv changes no conference in it";
          },
      },
      finding);
}

std::string informationText(const data::Information& information) {
  return kInformationPrefix +
         std::visit(Overloaded{
                        [](const data::OtherToolsFlag& i) {
                          return conference(i.conference) + flagName(i.flag) + " flag " +
                                 number(data::kOtherToolsOn) + " (on, as other tools write it)";
                        },
                        [](const data::MessageDirectoryFound& i) {
                          return "message directory " + i.where;
                        },
                        [](const data::NoMessageFilesYet& i) {
                          return conference(i.conference) + "no message files yet";
                        },
                        [](const data::WorkingCopy& i) {
                          return "working copy QMMCONF.$$$: " + workingCopyText(i.state);
                        },
                        [](const data::BackupFound& i) {
                          if (i.result != data::DosResult::Ok) {
                            return "backup " + i.path + ": could not be read (" +
                                   dosError(i.result) + ")";
                          }
                          return "backup " + i.path + ": " + backupSize(i.bytes);
                        },
                        [](const data::BackupsUnreadable& i) {
                          return "backups " + i.path + ": could not be listed (" +
                                 dosError(i.result) + ")";
                        },
                    },
                    information);
}

std::vector<std::string> reportLines(const data::BoardSurvey& survey) {
  std::vector<std::string> lines;
  // No lines at all means the board was not checked. A checked board gives at least the summary,
  // even with nothing to report.
  if (survey.outcome != data::BoardSurvey::Outcome::Checked) {
    return lines;
  }
  for (const data::Information& information : survey.report.information) {
    lines.push_back(informationText(information));
  }
  for (const data::Finding& finding : survey.report.findings) {
    lines.push_back(findingText(finding));
  }
  // Information lines are left out of this count, so a board with 3 conferences, two information
  // lines and one finding ends in "summary: 3 conferences, 1 finding".
  const std::size_t findings = survey.report.findings.size();
  lines.push_back("summary: " + counted(survey.conferences, "conference") + ", " +
                  (findings == 0 ? std::string("no findings") : counted(findings, "finding")));
  return lines;
}

int checkExitCode(const data::BoardSurvey& survey) {
  // Tested before the findings, because a survey that was not carried out may have an empty list
  // too and would then pass as whole.
  if (survey.outcome != data::BoardSurvey::Outcome::Checked) {
    return kCheckNotChecked;
  }
  return survey.report.findings.empty() ? kCheckWhole : kCheckFindings;
}

int runCheckCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                    data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                    std::FILE* err) {
  if (arguments.size() > 1) {
    printLine(err, "torv: %s takes no other words; see torv --help", kCheckWord);
    return kCheckNotChecked;
  }
  const data::BoardSurvey survey = data::surveyBoard(layer, clock, environment);
  switch (survey.outcome) {
    case data::BoardSurvey::Outcome::ConferenceFileMissing:
      // The program's own message for a board without its conference file.
      putLine(err, fatalMessage(data::Fatal::ConferenceFileMissing));
      break;
    case data::BoardSurvey::Outcome::ConferenceFileUnreadable:
      printLine(err, "torv: QMMCONF.DAT could not be read (DOS error %d); nothing was checked",
                data::dosNumber(survey.result));
      break;
    case data::BoardSurvey::Outcome::ConferenceFileNotRegular:
      std::fprintf(err, "torv: QMMCONF.DAT is %s, not the conference file; nothing was checked\n",
                   data::fileTypeName(survey.type));
      break;
    case data::BoardSurvey::Outcome::ConferenceFileTooLarge:
      std::fprintf(err, "torv: %s; nothing was checked\n", tooLargeText(survey.bytes).c_str());
      break;
    case data::BoardSurvey::Outcome::Checked:
      // The names come from directory listings and QMNODE.DAT, which others may write.
      for (const std::string& line : reportLines(survey)) {
        putLine(out, line);
      }
      break;
  }
  // A report that did not get through is no report: 1, as for a board that was not checked.
  const int code = checkedOutput(out, err, checkExitCode(survey));
  std::fflush(err);
  return code;
}

}  // namespace shell
