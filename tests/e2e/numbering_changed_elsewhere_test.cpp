// Two real editors on one board: one inserts, deletes or (through --import) adds conferences
// while the other shows the board as it was. The other one never writes into what has become
// another conference, never deletes the wrong one, never appends over one it did not count and
// never dies on the working copy: its next key says "The Conference Areas Were Changed By
// Another torv!" on row 16 and shows the conference it was on by its new number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = data::kRecordSize;
constexpr const char* kChanged = "The Conference Areas Were Changed By Another torv!";

testing::AssertionResult answer(PtySession& torv,
                                const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [prompt, keys] : steps) {
    if (!torv.waitForRowText(16, prompt)) {
      return testing::AssertionFailure() << "no prompt \"" << prompt << "\"\n" << torv.screenText();
    }
    torv.sendText(keys);
  }
  return testing::AssertionSuccess();
}

// X's insert of "Retro Gaming" before `before`, renaming the message files, to its end.
testing::AssertionResult insertRetroGaming(PtySession& x, int before, int countAfter) {
  x.sendChar('i');
  const testing::AssertionResult answered =
      answer(x, {{"Insert Before Which Area? ", std::to_string(before) + "\r"},
                 {"Description for New Area? ", "Retro Gaming\r"},
                 {"Security Level for New Conference? ", "25\r"},
                 {"Rename associated message files? ", "y"}});
  if (!answered) {
    return answered;
  }
  if (!x.waitForRowText(6, recordTitle(before, countAfter))) {
    return testing::AssertionFailure() << x.screenText();
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult deleteConference(PtySession& x, int number, int countAfter) {
  x.sendChar('d');
  const testing::AssertionResult answered =
      answer(x, {{"Conference to Delete? ", std::to_string(number) + "\r"},
                 {"DELETE THIS CONFERENCE? ", "y"},
                 {"Rename associated message files? ", "y"}});
  if (!answered) {
    return answered;
  }
  if (!x.waitFor([&] {
        return x.rowText(6).find("Of " + std::to_string(countAfter)) != std::string::npos;
      })) {
    return testing::AssertionFailure() << x.screenText();
  }
  return testing::AssertionSuccess();
}

// The notice on Y's next key, then the record screen it brings: conference `shown` of `count`.
testing::AssertionResult noticeThenShows(PtySession& y, int shown, int count) {
  if (!y.waitForRowText(16, kChanged)) {
    return testing::AssertionFailure() << "no notice\n" << y.screenText();
  }
  y.sendChar(' ');  // ends the notice early; not a menu key
  if (!y.waitForRowText(6, recordTitle(shown, count))) {
    return testing::AssertionFailure() << y.screenText();
  }
  if (!y.waitFor([&] { return y.rowText(16).find("Changed") == std::string::npos; })) {
    return testing::AssertionFailure() << y.screenText();
  }
  return testing::AssertionSuccess();
}

void quit(PtySession& torv) {
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0)) << torv.screenText();
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string recordOf(const std::string& file, int number) {
  return file.substr(static_cast<std::size_t>(number - 1) * kRecord, kRecord);
}

class NumberingChangedElsewhere : public testing::Test {
 protected:
  void SetUp() override {
    board = fixtures::makeDemoBoard(dir.path());
    original = readFile(board.conferenceFile);
    x.emplace(torvOn(board));
    y.emplace(torvOn(board));
    ASSERT_TRUE(x->waitForRowText(6, recordTitle(1, 12))) << x->screenText();
    ASSERT_TRUE(y->waitForRowText(6, recordTitle(1, 12))) << y->screenText();
  }
  void TearDown() override {
    for (std::optional<PtySession>* torv : {&x, &y}) {
      if (*torv) {
        quit(**torv);
      }
    }
  }

  ScratchDir dir;
  fixtures::DemoBoard board;
  std::string original;
  std::optional<PtySession> x;
  std::optional<PtySession> y;
};

// Y still shows "Of 12" when X has inserted before 4: its D 3 would have deleted the
// staff room, whose message files would then have had no conference.
TEST_F(NumberingChangedElsewhere, ADeleteOnTheOldViewDeletesNothing) {
  ASSERT_TRUE(insertRetroGaming(*x, 4, 13));
  const std::string inserted = readFile(board.conferenceFile);
  y->sendChar('d');
  ASSERT_TRUE(noticeThenShows(*y, 1, 13));
  EXPECT_FALSE(y->waitForRowText(16, "Conference to Delete? ", std::chrono::milliseconds(300)));
  EXPECT_EQ(readFile(board.conferenceFile), inserted);
  EXPECT_EQ(readFile(board.messageFile(13, ".DAT")), fixtures::demoMessageFileContents(12, ".DAT"));
}

// Y's A would have written conference 13 over the staff room that X's insert moved there.
TEST_F(NumberingChangedElsewhere, AnAddOnTheOldViewOverwritesNothing) {
  ASSERT_TRUE(insertRetroGaming(*x, 4, 13));
  const std::string inserted = readFile(board.conferenceFile);
  y->sendChar('a');
  ASSERT_TRUE(noticeThenShows(*y, 1, 13));
  EXPECT_EQ(readFile(board.conferenceFile), inserted);
  // Now it adds, as conference 14.
  y->sendChar('a');
  ASSERT_TRUE(answer(*y, {{"Description for New Conference? ", "Added By Y\r"},
                          {"Security Level for New Area? ", "5\r"}}));
  ASSERT_TRUE(y->waitFor([&] { return readFile(board.conferenceFile).size() == 14 * kRecord; }))
      << y->screenText();
  const std::string added = readFile(board.conferenceFile);
  EXPECT_EQ(added.substr(0, 13 * kRecord), inserted);
  EXPECT_EQ(recordOf(added, 14).substr(4, 10), "Added By Y");
}

// One sysop alone: the editor open, an import adding conference 13 from the command line,
// then A in the editor.
TEST_F(NumberingChangedElsewhere, AnImportsAddIsSeenBeforeTheEditorsAdd) {
  x->sendChar('q');
  ASSERT_EQ(x->waitExit(), ExitStatus::exitedWith(0));
  x.reset();
  const fs::path json = dir.path() / "conferences.json";
  ASSERT_EQ(runPiped(torvOn(board, {"--export", json.string()})).status, ExitStatus::exitedWith(0));
  std::string text = readFile(json);
  // The export's last conference again, as a 13th.
  const std::size_t last = text.rfind("    {\n      \"number\": 12,");
  ASSERT_NE(last, std::string::npos);
  std::string thirteenth = text.substr(last, text.rfind("\n    }") + 6 - last);
  thirteenth.replace(thirteenth.find("\"number\": 12"), 12, "\"number\": 13");
  text.insert(text.rfind("\n    }") + 6, ",\n" + thirteenth);
  writeFile(json, text);
  const PipedRun imported = runPiped(torvOn(board, {"--import", json.string()}));
  ASSERT_EQ(imported.status, ExitStatus::exitedWith(0)) << imported.err;
  const std::string withImport = readFile(board.conferenceFile);
  ASSERT_EQ(withImport.size(), 13 * kRecord);

  y->sendChar('a');
  ASSERT_TRUE(noticeThenShows(*y, 1, 13));
  EXPECT_EQ(readFile(board.conferenceFile), withImport);
}

// Y shows conference 4, "FidoNet NetMail"; X inserts before 2; Y's S would have written 77 into
// "FidoNet Programming Echo", which is number 4 now. Y follows its conference to number 5.
TEST_F(NumberingChangedElsewhere, AFieldChangeOnTheOldViewFollowsItsConference) {
  y->sendText("+++");
  ASSERT_TRUE(y->waitForRowText(6, recordTitle(4, 12))) << y->screenText();
  const std::string description = y->rowText(7);
  ASSERT_TRUE(insertRetroGaming(*x, 2, 13));
  const std::string inserted = readFile(board.conferenceFile);
  y->sendChar('s');
  ASSERT_TRUE(noticeThenShows(*y, 5, 13));
  EXPECT_EQ(y->rowText(7), description);
  EXPECT_EQ(readFile(board.conferenceFile), inserted);
  // S now changes the conference on screen, and only it.
  y->sendChar('s');
  ASSERT_TRUE(answer(*y, {{"New Security Level for Conference? ", "77\r"}}));
  ASSERT_TRUE(y->waitFor([&] { return readFile(board.conferenceFile) != inserted; }));
  const std::string after = readFile(board.conferenceFile);
  for (int number = 1; number <= 13; ++number) {
    if (number != 5) {
      EXPECT_EQ(recordOf(after, number), recordOf(inserted, number)) << number;
    }
  }
  EXPECT_EQ(static_cast<unsigned char>(after[4 * kRecord]), 77);
}

// X deletes 5; Y's - from conference 1 would have shown "12 Of 12" with conference 1's fields
// and its S 77 written a 12th record; its insert would have died on the working copy.
TEST_F(NumberingChangedElsewhere, StepsAndAnInsertOnTheOldViewAfterADelete) {
  ASSERT_TRUE(deleteConference(*x, 5, 11));
  const std::string deleted = readFile(board.conferenceFile);
  y->sendChar('-');
  ASSERT_TRUE(noticeThenShows(*y, 1, 11));
  y->sendChar('-');
  ASSERT_TRUE(y->waitForRowText(6, recordTitle(11, 11))) << y->screenText();
  EXPECT_EQ(readFile(board.conferenceFile), deleted);

  // Y is on the last conference, 11; X deletes 2, and Y's conference is number 10 of 10.
  ASSERT_TRUE(deleteConference(*x, 2, 10));
  const std::string twice = readFile(board.conferenceFile);
  y->sendChar('i');
  ASSERT_TRUE(noticeThenShows(*y, 10, 10));
  EXPECT_EQ(readFile(board.conferenceFile), twice);
  EXPECT_FALSE(y->hasExited());
}

}  // namespace
}  // namespace e2e
