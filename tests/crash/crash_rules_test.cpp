// The crash rules on hand-made boards: each way a crash could harm the files is caught, and
// the states a sound crash leaves pass; the README's recovery keeps the right file in each
// case. Without this the sweeps could pass by a rule that never fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "tests/crash/crash_run.h"

namespace crash_test {
namespace {

// Tries the crash rules on boards held in memory as strings. InsertBoard builds the files before
// and after an insert and the renames that lead from one to the other; its renamed method gives
// the states in between. One test passes sound states to crashLeftBoardSound, the next spoils such
// states one way at a time and checks the message as well as the verdict. The last gives
// recoveredConferenceFile whole and cut conference files beside a whole working copy and checks
// which of the two it returns.
constexpr std::size_t kRecord = 128;

// Joins the encoded records in the order given; the numbers choose the demo conferences, not their
// positions.
std::string records(std::initializer_list<int> numbers) {
  std::string out;
  for (const int number : numbers) {
    const data::RecordBytes bytes = fixtures::demoConference(number).encode();
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

// The record that the insert adds: demo conference 1 with another description and security.
std::string typedRecord() {
  data::ConferenceRecord record = fixtures::demoConference(1);
  record.setDescription(kNewDescription);
  record.security = 42;
  const data::RecordBytes bytes = record.encode();
  return std::string(bytes.begin(), bytes.end());
}

std::string messageName(int number, std::string_view extension) {
  return fixtures::messageFileName(number, extension);
}

// Insert before conference 1 of 2.
struct InsertBoard {
  Scenario scenario{"Insert", Command::Insert, 2, 1, {}, false};
  BoardFiles before;
  BoardFiles finished;
  std::vector<LoggedStep> steps;

  InsertBoard() {
    before.conferenceFile = records({1, 2});
    // A stale copy from some earlier command: its records match no state of this board, so a rule
    // cannot mistake it for a copy of the conference file.
    before.workingCopy = records({200, 201, 202});
    finished.conferenceFile = typedRecord() + records({1, 2});
    // A finished insert leaves the old conference file behind as the working copy.
    finished.workingCopy = before.conferenceFile;
    std::uint32_t n = 0;
    // Highest number first: 2's files move to 3 before 1's move to 2. The other way round, 1's
    // files would land on 2's.
    for (const int from : {2, 1}) {
      for (const std::string_view extension : fixtures::kMessageExtensions) {
        before.messages[messageName(from, extension)] =
            fixtures::demoMessageFileContents(from, extension);
        // The contents stay those of the old number under the new name, which is how a file can be
        // followed through the renames.
        finished.messages[messageName(from + 1, extension)] =
            fixtures::demoMessageFileContents(from, extension);
        steps.push_back({++n, "rename",
                         messageName(from, extension) + " -> " + messageName(from + 1, extension)});
      }
    }
  }

  // Finished records, the first `done` renames made.
  BoardFiles renamed(std::size_t done) const {
    // Takes both record files as finished, because the renames start only once the conference file
    // is complete; only the message files go back to their old names. `done` must not exceed the
    // number of steps.
    BoardFiles files = finished;
    files.messages = before.messages;
    for (std::size_t i = 0; i < done; ++i) {
      const std::string& what = steps[i].what;
      // A step reads "old -> new", so the first space ends the old name and the last one precedes
      // the new.
      const std::string from = what.substr(0, what.find(' '));
      const std::string to = what.substr(what.rfind(' ') + 1);
      files.messages[to] = files.messages[from];
      files.messages.erase(from);
    }
    return files;
  }
};

TEST(CrashRules, SoundStatesPass) {
  const InsertBoard board;
  BoardFiles copying = board.before;
  copying.workingCopy = records({1});  // the copy cut short
  // Here the conference file is being written again and holds only the new record; the board is
  // sound because the working copy has all the old ones.
  BoardFiles rebuilding = board.before;
  rebuilding.conferenceFile = typedRecord();
  rebuilding.workingCopy = board.before.conferenceFile;
  const BoardFiles sound[] = {board.before,     copying,          rebuilding,
                              board.renamed(0), board.renamed(5), board.finished};
  for (std::size_t i = 0; i < std::size(sound); ++i) {
    EXPECT_TRUE(
        crashLeftBoardSound(board.scenario, board.before, board.finished, board.steps, sound[i]))
        << "state " << i;
  }
}

TEST(CrashRules, EachHarmIsCaught) {
  const InsertBoard board;
  const std::string dat1 = messageName(1, ".DAT");
  const std::string dat2 = messageName(2, ".DAT");
  const std::string dat3 = messageName(3, ".DAT");
  struct Harm {
    const char* what;
    BoardFiles files;
    const char* caughtAs;  // in the rule's message
  };
  std::vector<Harm> harms;
  {
    BoardFiles files = board.before;
    // Record 2 is now in neither file: the working copy still holds 200 to 202.
    files.conferenceFile = records({1});  // cut, and the working copy is the stale one
    harms.push_back({"cut file without its copy", files, "QMMCONF.$$$ is not the file"});
  }
  {
    BoardFiles files = board.finished;
    files.workingCopy = records({1});
    harms.push_back({"finished file, copy not as before", files, "QMMCONF.$$$ is not the file"});
  }
  {
    // One message file has moved while the conference file holds just the new record, though no
    // rename may come before that file is complete.
    BoardFiles files = board.renamed(1);
    files.conferenceFile = typedRecord();
    harms.push_back({"renamed before the file was finished", files, "touched before"});
  }
  {
    BoardFiles files = board.renamed(4);
    files.messages[dat3] = "damaged";
    harms.push_back({"bytes changed", files, "no message file held"});
  }
  {
    // 1's .DAT renamed over the 3 that 2's had just become.
    BoardFiles files = board.renamed(1);
    // What 2's .DAT held is gone, and 1's now lies under 3, while its only proper names are 1 and
    // 2.
    files.messages[dat3] = files.messages[dat1];
    files.messages.erase(dat1);
    harms.push_back({"replaced by a rename", files, "under the wrong name"});
  }
  {
    BoardFiles files = board.renamed(1);
    // Names 2 and 3 are each proper for this file, but not both at once.
    files.messages[dat2] = files.messages[dat3];
    harms.push_back({"under two names", files, "under 2 names"});
  }
  {
    BoardFiles files = board.renamed(1);
    files.messages.erase(dat3);
    harms.push_back({"lost", files, "lost"});
  }
  {
    BoardFiles files = board.renamed(4);
    files.messages[messageName(7, ".DAT")] = files.messages[dat3];
    files.messages.erase(dat3);
    harms.push_back({"under a name that is none of its own", files, "under the wrong name"});
  }
  {
    // Conference 2's .IDX moved while its .DAT has not: each file under one of its names,
    // but not in torv's order.
    BoardFiles files = board.renamed(0);
    // The first step moves 2's .DAT, so a moved .IDX with that .DAT still in place matches no
    // number of completed steps.
    const std::string idx2 = messageName(2, ".IDX");
    files.messages[messageName(3, ".IDX")] = files.messages[idx2];
    files.messages.erase(idx2);
    harms.push_back({"out of order", files, "first erases and renames"});
  }
  {
    BoardFiles files = board.renamed(8);
    files.messages[dat1] = "a stray file";
    harms.push_back({"a file from nowhere", files, "no message file held"});
  }
  for (const Harm& harm : harms) {
    const testing::AssertionResult result =
        crashLeftBoardSound(board.scenario, board.before, board.finished, board.steps, harm.files);
    EXPECT_FALSE(result) << harm.what;
    // The message must match too, or a harm could pass this test by tripping a different rule.
    EXPECT_NE(std::string(result.message()).find(harm.caughtAs), std::string::npos)
        << harm.what << ": " << result.message();
  }
}

TEST(CrashRules, TheRecoveryKeepsTheWholeFile) {
  const std::string old = records({1, 2, 3});
  struct Case {
    const char* what;
    Command command;
    std::string conferenceFile;
    bool keepsIt;
  };
  // Length alone cannot decide. With 128-byte records, the insert cut before its last record has 3
  // x 128 = 384 bytes, just as the untouched file has, yet only the untouched one is kept.
  const Case cases[] = {
      {"insert: untouched", Command::Insert, old, true},
      {"insert: finished", Command::Insert, records({1}) + typedRecord() + records({2, 3}), true},
      {"insert: cut before the last record", Command::Insert,
       records({1}) + typedRecord() + records({2}), false},
      {"insert: cut before the new record", Command::Insert, records({1}), false},
      {"insert: cut right after the new file was made", Command::Insert, "", false},
      {"delete: untouched", Command::Delete, old, true},
      {"delete: finished", Command::Delete, records({1, 3}), true},
      {"delete: cut before the last record", Command::Delete, records({1}), false},
  };
  for (const Case& c : cases) {
    // The command works at conference 2 of 3, so a finished insert has four records with the new
    // one second, and a finished delete has records 1 and 3.
    Scenario scenario{"", c.command, 3, 2, {}, false};
    BoardFiles crashed;
    crashed.conferenceFile = c.conferenceFile;
    // The working copy is whole in each case, so it is the right answer whenever the conference
    // file is not kept.
    crashed.workingCopy = old;
    EXPECT_EQ(recoveredConferenceFile(scenario, crashed), c.keepsIt ? c.conferenceFile : old)
        << c.what;
  }
}

}  // namespace
}  // namespace crash_test
