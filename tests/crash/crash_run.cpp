// The crash tests' runs of torv-crashpoint and the rules for what a crash leaves.
#include "tests/crash/crash_run.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <stdexcept>

#include "data/board/conference_record.h"
#include "support/file_text.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace crash_test {
namespace {

// Size in bytes of one conference record. Record n starts at (n - 1) * 128, so the third one
// starts at byte 256, and a file's size divided by this gives its record count.
constexpr std::size_t kRecord = 128;

// An absent file gives nullopt and an empty one an empty string, so comparing two boards tells the
// two cases apart.
std::optional<std::string> readIfThere(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) {
    return std::nullopt;
  }
  return e2e::readFile(file);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  // Truncating drops whatever a longer older file held, and binary mode keeps the record bytes as
  // they are.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open sets the stream's fail state and the write leaves it set, so a file that cannot
  // be opened throws here too.
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

// The digits start at index 5, behind the five letters, and end at the dot: for QMMSG12.IDX the
// dot is at 7, so two characters are taken and give 12. A leading zero is dropped, and a name
// without digits there makes stoi throw.
int conferenceNumberOf(const std::string& messageName) {
  // QMMSGnn.EXT
  const std::size_t dot = messageName.find('.');
  return std::stoi(messageName.substr(5, dot - 5));
}

// The dot stays in the result, as in the scenario's ids (".IDX"). The name must have a dot, or
// substr throws.
std::string extensionOf(const std::string& messageName) {
  return messageName.substr(messageName.find('.'));
}

// An id with an empty extension stands for all files of its conference.
bool isMissing(const Scenario& scenario, int conference, std::string_view extension) {
  return std::any_of(scenario.missing.begin(), scenario.missing.end(), [&](const auto& id) {
    return id.conference == conference && (id.extension.empty() || id.extension == extension);
  });
}

// The title that tells playScenario the command is done. With 5 conferences, a delete ends on
// record 1 of 4, an insert given up on record 1 of 5, and an insert before 2 on the new record, 2
// of 6.
std::string finalTitle(const Scenario& scenario) {
  if (scenario.command == Command::Delete) {
    return e2e::recordTitle(1, scenario.conferences - 1);
  }
  if (scenario.giveUp) {
    return e2e::recordTitle(1, scenario.conferences);
  }
  return e2e::recordTitle(scenario.number, scenario.conferences + 1);
}

// The message directory after the first `count` logged erases and renames.
std::map<std::string, std::string> withFirstMoves(std::map<std::string, std::string> messages,
                                                  const std::vector<LoggedStep>& moves,
                                                  std::size_t count) {
  // The map is passed by value, so the caller's stays as it was. The count must not exceed the
  // number of moves, which movesDone sees to.
  for (std::size_t i = 0; i < count; ++i) {
    const LoggedStep& step = moves[i];
    if (step.kind == "erase") {
      // The log may give a whole path while the map is keyed by bare file names. Erasing a name
      // that is not there changes nothing.
      messages.erase(std::filesystem::path(step.what).filename().string());
    } else {
      // The separator is four characters long. In "QMMSG05.IDX -> QMMSG06.IDX" it stands at 11, so
      // the old name is the first 11 characters and the new one starts at 15.
      const std::size_t arrow = step.what.find(" -> ");
      const std::string from =
          std::filesystem::path(step.what.substr(0, arrow)).filename().string();
      const std::string to = std::filesystem::path(step.what.substr(arrow + 4)).filename().string();
      // Taking the node out lets the key change without copying the file's bytes. A file that is
      // not there gives an empty node, so its rename counts as a move but changes nothing.
      auto node = messages.extract(from);
      if (!node.empty()) {
        node.key() = to;
        messages.insert(std::move(node));
      }
    }
  }
  return messages;
}

// A blank follows each name, the last one too, so the failure messages go on with their next word
// directly.
std::string names(const std::map<std::string, std::string>& messages) {
  std::string out;
  for (const auto& [name, bytes] : messages) {
    out += name + " ";
  }
  return out;
}

}  // namespace

void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

std::string crashPointProgram() {
  return TORV_CRASHPOINT_BINARY;
}

// The messages are keyed by bare file name, so boards in different directories compare equal when
// their files do. An absent conference file or working copy is not an error here: the rules
// further down judge it.
BoardFiles readBoard(const fixtures::DemoBoard& board) {
  BoardFiles files;
  files.conferenceFile = readIfThere(board.home / "QMMCONF.DAT");
  files.workingCopy = readIfThere(board.home / "QMMCONF.$$$");
  for (const auto& entry : std::filesystem::directory_iterator(board.messageDir)) {
    files.messages[entry.path().filename().string()] = e2e::readFile(entry.path());
  }
  return files;
}

fixtures::DemoBoard makeScenarioBoard(const std::filesystem::path& dir, const Scenario& scenario) {
  fixtures::DemoBoardOptions options;
  options.conferences = scenario.conferences;
  options.missingMessageFiles = scenario.missing;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir, options);
  std::string stale;
  for (int number = 200; number < 203; ++number) {
    const data::RecordBytes bytes = fixtures::demoConference(number).encode();
    stale.append(bytes.begin(), bytes.end());
  }
  writeFile(board.home / "QMMCONF.$$$", stale);
  return board;
}

std::vector<LoggedStep> readStepLog(const std::filesystem::path& log) {
  // A backup's names hold the time and the process number, which differ from run to run.
  static const std::regex backupName("torv-backups/[^ ]*");
  std::vector<LoggedStep> steps;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    LoggedStep step;
    fields >> step.number >> step.kind;
    // The rest of the line is taken whole, because a rename holds blanks around its arrow. A line
    // with nothing after the kind leaves this field empty and still counts as a step.
    std::getline(fields >> std::ws, step.what);
    step.what = std::regex_replace(step.what, backupName, "torv-backups/(backup)");
    steps.push_back(step);
  }
  return steps;
}

// Step 0 is the uncut run, whatever `after` says. Otherwise the text reads like "after step 7".
std::string describe(const KillPoint& point) {
  if (point.step == 0) {
    return "uncut";
  }
  return std::string(point.after ? "after" : "before") + " step " + std::to_string(point.step);
}

RunOutcome playScenario(e2e::PtySession& torv, const Scenario& scenario) {
  RunOutcome outcome;
  std::vector<std::pair<std::string, std::string>> answers;
  const std::string number = std::to_string(scenario.number) + "\r";
  if (scenario.command == Command::Insert) {
    torv.sendChar('i');
    answers = {{"Insert Before Which Area? ", number},
               {"Description for New Area? ", std::string(kNewDescription) + "\r"},
               {"Security Level for New Conference? ", scenario.giveUp ? "0\r" : "42\r"}};
    if (!scenario.giveUp) {
      answers.emplace_back("Rename associated message files? ", "\r");
    }
  } else {
    torv.sendChar('d');
    answers = {{"Conference to Delete? ", number},
               {"DELETE THIS CONFERENCE? ", "y"},
               {"Rename associated message files? ", "\r"}};
  }
  for (const auto& [prompt, keys] : answers) {
    if (!torv.waitForRowText(16, prompt)) {
      outcome.played = torv.hasExited() ? Played::Ended : Played::Stuck;
      outcome.screen = torv.screenText();
      if (outcome.played == Played::Ended) {
        outcome.status = torv.waitExit();
      }
      return outcome;
    }
    torv.sendText(keys);
  }
  // Each missing file rings the bell and pauses; a key ends the pause.
  const std::string title = finalTitle(scenario);
  int bells = torv.bells();
  for (;;) {
    const bool changed = torv.waitFor(
        [&] { return torv.bells() > bells || torv.rowText(6).find(title) != std::string::npos; });
    if (!changed) {
      outcome.played = torv.hasExited() ? Played::Ended : Played::Stuck;
      outcome.screen = torv.screenText();
      if (outcome.played == Played::Ended) {
        outcome.status = torv.waitExit();
      }
      return outcome;
    }
    if (torv.rowText(6).find(title) != std::string::npos) {
      break;
    }
    bells = torv.bells();
    torv.sendChar(' ');
  }
  torv.sendChar('q');
  outcome.status = torv.waitExit();
  outcome.played = Played::Completed;
  outcome.screen = torv.screenText();
  return outcome;
}

// Starts the crash-point program with the kill point in its environment and plays the scenario. A
// kill can come before the first screen, during the command or not at all, and an outcome that is
// Ended or Completed carries the exit status.
RunOutcome runScenario(const fixtures::DemoBoard& board, const Scenario& scenario,
                       const KillPoint& point, const std::filesystem::path& log) {
  e2e::Launch launch;
  launch.program = crashPointProgram();
  launch.workingDirectory = board.home;
  // The default kill point gives step "0" and "before", which is how the uncut runs are asked for.
  launch.environment = {
      {"TORV_DRIVE_C", board.driveRoot.string()},
      {"TORV_CRASH_STEP", std::to_string(point.step)},
      {"TORV_CRASH_CUT", point.after ? "after" : "before"},
      {"TORV_CRASH_LOG", log.string()},
  };
  e2e::PtySession torv(launch);
  // Keys are typed only once the first record shows. A run killed while starting up does not get
  // that far and is reported from here.
  if (!torv.waitForRowText(6, e2e::recordTitle(1, scenario.conferences))) {
    RunOutcome outcome;
    outcome.played = torv.hasExited() ? Played::Ended : Played::Stuck;
    outcome.screen = torv.screenText();
    outcome.status = torv.waitExit();
    return outcome;
  }
  RunOutcome outcome = playScenario(torv, scenario);
  // A completed run already has its status from playScenario. For one that ended on the way it is
  // fetched here, so that callers can check for SIGKILL; a stuck run keeps none.
  if (outcome.played == Played::Ended) {
    outcome.status = torv.waitExit();
  }
  return outcome;
}

// Goes the way of runScenario with another program and no kill point. The outcome of playScenario
// is passed on as it is, so a run that ends during the command has no status.
RunOutcome runPowerLossScenario(const fixtures::DemoBoard& board, const Scenario& scenario,
                                const std::filesystem::path& out) {
  e2e::Launch launch;
  launch.program = TORV_POWERLOSS_BINARY;
  launch.workingDirectory = board.home;
  launch.environment = {{"TORV_DRIVE_C", board.driveRoot.string()},
                        {"TORV_POWER_LOSS_OUT", out.string()}};
  e2e::PtySession torv(launch);
  if (!torv.waitForRowText(6, e2e::recordTitle(1, scenario.conferences))) {
    RunOutcome outcome;
    outcome.played = torv.hasExited() ? Played::Ended : Played::Stuck;
    outcome.screen = torv.screenText();
    outcome.status = torv.waitExit();
    return outcome;
  }
  return playScenario(torv, scenario);
}

// No key is typed. The screen is read after the exit, so that it holds the last of the output.
Recovery recoverWithTorv(const fixtures::DemoBoard& board) {
  e2e::Launch launch;
  launch.program = e2e::torvProgram();
  launch.arguments = {"--recover"};
  launch.workingDirectory = board.home;
  launch.environment = {{"TORV_DRIVE_C", board.driveRoot.string()}};
  e2e::PtySession torv(launch);
  Recovery recovery;
  recovery.status = torv.waitExit();
  recovery.output = torv.screenText();
  return recovery;
}

int changeEntries(const fixtures::DemoBoard& board, const Scenario& scenario) {
  const std::filesystem::path history = board.home / "torv-backups" / "HISTORY";
  if (!std::filesystem::exists(history)) {
    return 0;
  }
  const std::string text = test_support::readText(history.string());
  const std::string word = scenario.command == Command::Insert ? " insert " : " delete ";
  const std::string change = word + "conference=" + std::to_string(scenario.number) + " ";
  int found = 0;
  for (std::size_t at = text.find(change); at != std::string::npos;
       at = text.find(change, at + 1)) {
    ++found;
  }
  return found;
}

// Unlike operator==, this leaves the working copy out: a recovered board may differ there and
// still be the board expected.
bool sameBoard(const BoardFiles& board, const BoardFiles& expected) {
  return board.conferenceFile == expected.conferenceFile && board.messages == expected.messages;
}

// Gives a conference number; callers add the extension. Insert before 2 keeps 1 and turns 2 into
// 3. Delete 2 keeps 1, gives nullopt for 2 and turns 3 into 2. An insert given up moves nothing.
std::optional<int> destinyOf(const Scenario& scenario, int from) {
  if (scenario.command == Command::Insert) {
    if (scenario.giveUp) {
      return from;
    }
    return from >= scenario.number ? from + 1 : from;
  }
  if (from == scenario.number) {
    return std::nullopt;
  }
  return from > scenario.number ? from - 1 : from;
}

testing::AssertionResult finishedAsExpected(const Scenario& scenario, const BoardFiles& before,
                                            const BoardFiles& finished) {
  const std::size_t records = before.conferenceFile->size() / kRecord;
  std::size_t expectedRecords = records;
  if (scenario.command == Command::Delete) {
    expectedRecords = records - 1;
  } else if (!scenario.giveUp) {
    expectedRecords = records + 1;
  }
  if (!finished.conferenceFile || finished.conferenceFile->size() != expectedRecords * kRecord) {
    return testing::AssertionFailure()
           << "QMMCONF.DAT does not hold " << expectedRecords << " records";
  }
  // An insert given up at its prompts changed nothing, the working copy from before included.
  if (scenario.giveUp ? finished.workingCopy != before.workingCopy
                      : finished.workingCopy != before.conferenceFile) {
    return testing::AssertionFailure() << "QMMCONF.$$$ is not the file as it was before";
  }
  // The records that stay keep their order; the inserted one stands at its place.
  const std::string& old = *before.conferenceFile;
  const std::string& now = *finished.conferenceFile;
  const std::size_t p = static_cast<std::size_t>(scenario.number - 1) * kRecord;
  std::string expectedBytes = old;
  if (scenario.command == Command::Delete) {
    expectedBytes.erase(p, kRecord);
  } else if (!scenario.giveUp) {
    expectedBytes.insert(p, now.substr(p, kRecord));
    const auto record = data::ConferenceRecord::decode(std::span<const std::uint8_t, kRecord>(
        reinterpret_cast<const std::uint8_t*>(&now[p]), kRecord));
    if (record.description() != kNewDescription || record.security != 42) {
      return testing::AssertionFailure() << "the inserted record is not the one typed";
    }
  }
  if (now != expectedBytes) {
    return testing::AssertionFailure() << "QMMCONF.DAT's old records are not where they belong";
  }
  std::map<std::string, std::string> expected;
  for (int from = 1; from <= scenario.conferences; ++from) {
    const std::optional<int> to = destinyOf(scenario, from);
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      if (to && !isMissing(scenario, from, extension)) {
        expected[fixtures::messageFileName(*to, extension)] =
            fixtures::demoMessageFileContents(from, extension);
      }
    }
  }
  if (finished.messages != expected) {
    return testing::AssertionFailure() << "the message files are " << names(finished.messages)
                                       << "instead of " << names(expected);
  }
  return testing::AssertionSuccess();
}

// The checks go from the conference file to the message files, each with its own failure text. The
// finished board and its steps must come from an uncut run of the same scenario, since they are
// the measure here.
testing::AssertionResult crashLeftBoardSound(const Scenario& scenario, const BoardFiles& before,
                                             const BoardFiles& finished,
                                             const std::vector<LoggedStep>& finishedSteps,
                                             const BoardFiles& crashed) {
  if (!crashed.conferenceFile) {
    return testing::AssertionFailure() << "QMMCONF.DAT is gone";
  }
  const bool asBefore = crashed.conferenceFile == before.conferenceFile;
  const bool asFinished = crashed.conferenceFile == finished.conferenceFile;
  // While QMMCONF.DAT is unchanged, the working copy may hold anything, such as the stale records
  // or half a copy. From the first change on it must be the old file, even when the new one is
  // finished.
  if (!asBefore && crashed.workingCopy != before.conferenceFile) {
    return testing::AssertionFailure()
           << "QMMCONF.DAT has changed (" << crashed.conferenceFile->size()
           << " bytes) and QMMCONF.$$$ is not the file as it was before ("
           << (crashed.workingCopy ? std::to_string(crashed.workingCopy->size()) + " bytes"
                                   : std::string("missing"))
           << ")" << (asFinished ? "" : "; QMMCONF.DAT is not whole either");
  }
  if (crashed.messages != before.messages && !asFinished) {
    return testing::AssertionFailure()
           << "message files were touched before QMMCONF.DAT was finished";
  }

  // Every file of the board is in one place, with its own bytes.
  std::map<std::string, std::string> owners;  // bytes -> the name they had before
  for (const auto& [name, bytes] : before.messages) {
    // The bytes serve as a file's identity, so each message file must hold different ones. Were
    // two alike, one name would replace the other here and its file would be reported as lost.
    owners[bytes] = name;
  }
  std::map<std::string, int> seen;
  for (const auto& [name, bytes] : crashed.messages) {
    const auto owner = owners.find(bytes);
    // A file cut short ends up here too, since its bytes match none of the old ones.
    if (owner == owners.end()) {
      return testing::AssertionFailure()
             << name << " holds bytes that no message file held before: a file was overwritten";
    }
    const int from = conferenceNumberOf(owner->second);
    const std::optional<int> to = destinyOf(scenario, from);
    const std::string extension = extensionOf(owner->second);
    // The old name is accepted whatever the command. The new one is accepted only if the
    // conference has a destiny: a deleted conference's bytes may stay where they were but not turn
    // up elsewhere.
    if (name != owner->second && (!to || name != fixtures::messageFileName(*to, extension))) {
      return testing::AssertionFailure()
             << "the bytes of " << owner->second << " are under the wrong name " << name;
    }
    ++seen[owner->second];
  }
  for (const auto& [name, bytes] : before.messages) {
    // A name not seen above starts at 0 here, which is a loss unless the command erases that file.
    const int count = seen[name];
    const bool erasable = !destinyOf(scenario, conferenceNumberOf(name)).has_value();
    if (count > 1) {
      return testing::AssertionFailure()
             << "the bytes of " << name << " are under " << count << " names";
    }
    if (count == 0 && !erasable) {
      return testing::AssertionFailure() << "the bytes of " << name << " are lost";
    }
  }

  // The erases and renames done are the first ones of the finished run, in its order.
  if (movesDone(before, finishedSteps, crashed)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the message files " << names(crashed.messages)
                                     << "are not what any number of the finished run's first "
                                        "erases and renames gives";
}

std::vector<LoggedStep> messageMoves(const std::vector<LoggedStep>& steps) {
  std::vector<LoggedStep> moves;
  std::copy_if(steps.begin(), steps.end(), std::back_inserter(moves), [](const LoggedStep& step) {
    // Both spellings are looked for anywhere in the text, so either side of a rename can match.
    // Steps on QMMCONF files are left out.
    const bool messageFile = step.what.find("QMMSG") != std::string::npos ||
                             step.what.find("qmmsg") != std::string::npos;
    return messageFile && (step.kind == "erase" || step.kind == "rename");
  });
  return moves;
}

std::optional<std::size_t> movesDone(const BoardFiles& before,
                                     const std::vector<LoggedStep>& finishedSteps,
                                     const BoardFiles& now) {
  const std::vector<LoggedStep> moves = messageMoves(finishedSteps);
  // The end is included, so that all moves done is tried too. Each try starts again from the old
  // directory. When a move changed nothing, because its file was absent, two counts fit and the
  // smaller is given.
  for (std::size_t done = 0; done <= moves.size(); ++done) {
    if (withFirstMoves(before.messages, moves, done) == now.messages) {
      return done;
    }
  }
  return std::nullopt;
}

std::optional<std::string> recoveredConferenceFile(const Scenario& scenario,
                                                   const BoardFiles& crashed) {
  const std::size_t c = static_cast<std::size_t>(scenario.conferences);
  // The division drops a partial record: 700 bytes count as 5 records.
  const std::size_t records = crashed.conferenceFile->size() / kRecord;
  bool whole = true;
  if (scenario.command == Command::Delete) {
    // Finished (C - 1), untouched or put back (C); anything shorter is cut.
    whole = records + 1 >= c;
  } else if (records < c) {
    // An untouched file has C records and a finished insert C + 1, so fewer means the rebuild was
    // cut.
    whole = false;
  } else if (records == c && !scenario.giveUp) {
    // Untouched, or cut just before the last record: then the new conference stands at its
    // place, as a look at it in torv shows.
    const std::size_t p = static_cast<std::size_t>(scenario.number - 1) * kRecord;
    // With 5 conferences and an insert before 2, a file cut at 5 of its 6 records has the new
    // conference at byte 128, where an untouched file has the old second one. This needs a board
    // on which no conference already bears the new description.
    const auto record = data::ConferenceRecord::decode(std::span<const std::uint8_t, kRecord>(
        reinterpret_cast<const std::uint8_t*>(crashed.conferenceFile->data() + p), kRecord));
    whole = record.description() != kNewDescription;
  }
  // If the working copy is absent, the result is nullopt: there is nothing to put back.
  return whole ? crashed.conferenceFile : crashed.workingCopy;
}

}  // namespace crash_test
