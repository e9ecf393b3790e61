// Damaged and foreign data files met by whole runs of the program: QMMCONF.DAT of every size
// that is not a whole number of records, description length bytes past the field's 40
// characters, flag bytes other than 0 and 1, QMNODE.DAT cut short or with length bytes past
// their room, QMWHOSON.DAT of 0 to 13 bytes, and board files whose names exist in two letter
// cases. Each run must end as the program ends on sound files, read nothing past a buffer
// (the sanitizer build watches), and change no byte that its command does not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board_run.h"

namespace faults_test {
namespace {

constexpr std::size_t kRecord = 128;
constexpr std::size_t kNetMail = 2;

fixtures::DemoBoardOptions conferences(int n) {
  fixtures::DemoBoardOptions options;
  options.conferences = n;
  return options;
}

// n bytes in which every offset differs from its neighbours, none of them 0.
std::string markedBytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) {
    bytes += static_cast<char>(1 + (i * 37 + i / 251) % 255);
  }
  return bytes;
}

char flipped(char flag) {
  return flag != 0 ? 0 : 1;
}

// The record screen drawn last for conference `number` of `count`.
console::ScreenBuffer lastRecordScreen(const BoardRun& run, int number, int count) {
  const std::string title =
      "RECORD NUMBER " + std::to_string(number) + " Of " + std::to_string(count);
  console::ScreenBuffer shown;
  for (const console::ScreenBuffer& frame : run.terminal->frames()) {
    if (frame.rowText(6).find(title) != std::string::npos) {
      shown = frame;
    }
  }
  return shown;
}

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST(ConferenceFileOfAnOddSize, TheCommandLineEditsOnlyWholeRecordsAndKeepsTheTail) {
  BoardRun run(conferences(1));
  for (std::size_t size = 1; size < 3 * kRecord + kRecord; ++size) {
    if (size % kRecord == 0) {
      continue;
    }
    SCOPED_TRACE("QMMCONF.DAT of " + std::to_string(size) + " bytes");
    const std::string original = markedBytes(size);
    const std::size_t whole = size / kRecord;
    putFile(run.board.conferenceFile, original);
    // The part of a record at the end is no conference: its number is refused, and the line
    // behind the message counts only the whole records.
    EXPECT_EQ(run.commandLine(" /a:" + std::to_string(whole + 1) + " /n"), 1);
    const std::string held = whole == 0   ? "no conferences"
                             : whole == 1 ? "conference 1 only"
                                          : "conferences 1 to " + std::to_string(whole);
    EXPECT_EQ(run.errors(), "torv: no conference " + std::to_string(whole + 1) +
                                "; QMMCONF.DAT holds " + held + "\n");
    EXPECT_EQ(run.fatalText(), "You must specify a Conference Number on the command line!");
    ASSERT_EQ(run.conferenceBytes(), original);
    if (whole == 0) {
      continue;
    }
    // The last whole record is edited in place and the bytes behind it stay.
    ASSERT_EQ(run.commandLine(" /a:" + std::to_string(whole) + " /n"), 0);
    EXPECT_EQ(run.count, static_cast<int>(whole));
    std::string expected = original;
    const std::size_t flag = (whole - 1) * kRecord + kNetMail;
    expected[flag] = flipped(expected[flag]);
    ASSERT_EQ(run.conferenceBytes(), expected);
  }
}

TEST(ConferenceFileOfAnOddSize, TheEditorWrapsToTheLastWholeRecord) {
  BoardRun run(conferences(1));
  for (const std::size_t size : {1u, 100u, 127u, 129u, 255u, 300u, 383u}) {
    SCOPED_TRACE("QMMCONF.DAT of " + std::to_string(size) + " bytes");
    const std::string original = markedBytes(size);
    const std::size_t whole = size / kRecord;
    putFile(run.board.conferenceFile, original);
    // Back from conference 1 to the last one, and N there; without a whole record the N is
    // refused with a notice, which the blank takes down.
    ASSERT_EQ(run.interactive(whole > 0 ? "-NQ" : "-N Q"), 0);
    std::string expected = original;
    if (whole > 0) {
      const std::size_t flag = (whole - 1) * kRecord + kNetMail;
      expected[flag] = flipped(expected[flag]);
    }
    EXPECT_EQ(run.conferenceBytes(), expected);
  }
}

TEST(ConferenceFileOfAnOddSize, ARebuildWritesWholeRecordsAndTheWorkingCopyKeepsTheTail) {
  BoardRun run(conferences(1));
  for (const std::size_t size : {std::size_t{50}, 3 * kRecord + 1, 3 * kRecord + 127}) {
    SCOPED_TRACE("QMMCONF.DAT of " + std::to_string(size) + " bytes");
    const std::string original = markedBytes(size);
    const std::size_t whole = size / kRecord;
    putFile(run.board.conferenceFile, original);
    fs::remove(run.home() / "QMMCONF.$$$");
    // Delete conference 2 where there is one, else insert before any number (no record is
    // asked for when there are none); No to the rename question either way.
    const std::string keys = whole > 0 ? "D2\rYNQ" : "I1\rNQ";
    ASSERT_EQ(run.interactive(keys), 0);
    EXPECT_EQ(run.workingCopyBytes(), original);
    const std::string expected =
        whole > 0 ? original.substr(0, kRecord) + original.substr(2 * kRecord, kRecord) : "";
    EXPECT_EQ(run.conferenceBytes(), expected);
  }
}

TEST(DescriptionLengthPastItsField, ShowsFortyCharactersAndKeepsTheLengthByte) {
  BoardRun run(conferences(2));
  run.keepFrames = true;
  const std::string demo = fixtures::demoConferenceFileBytes(2);
  for (int length = 41; length <= 255; ++length) {
    SCOPED_TRACE("length byte " + std::to_string(length));
    std::string original = demo;
    original[3] = static_cast<char>(length);
    for (std::size_t i = 4; i < 44; ++i) {
      original[i] = static_cast<char>('A' + (i - 4) % 26);
    }
    putFile(run.board.conferenceFile, original);
    ASSERT_EQ(run.interactive("NQ"), 0);
    std::string expected = original;
    expected[kNetMail] = flipped(expected[kNetMail]);
    EXPECT_EQ(run.conferenceBytes(), expected);
    EXPECT_EQ(lastRecordScreen(run, 1, 2).rowText(7),
              padded("Conference Description.. : " + original.substr(4, 40)));
  }
}

TEST(DescriptionLengthPastItsField, ANewDescriptionSetsALengthThatFits) {
  BoardRun run(conferences(2));
  std::string original = fixtures::demoConferenceFileBytes(2);
  original[3] = static_cast<char>(200);
  putFile(run.board.conferenceFile, original);
  ASSERT_EQ(run.interactive("MShort\rQ"), 0);
  std::string expected = original;
  expected[3] = 5;
  expected.replace(4, 5, "Short");
  EXPECT_EQ(run.conferenceBytes(), expected);
}

TEST(FlagBytesOtherThanZeroAndOne, EachSwitchTurnsItsOwnFlagOffAndLeavesTheOthers) {
  struct Flag {
    const char* name;
    std::size_t offset;
  };
  const Flag flags[] = {{"/n", 2}, {"/#", 44}, {"/p", 45}, {"/u", 46}, {"/b", 47}};
  BoardRun run(conferences(2));
  const std::string demo = fixtures::demoConferenceFileBytes(2);
  for (int value = 2; value <= 255; ++value) {
    std::string original = demo;
    for (const Flag& flag : flags) {
      original[flag.offset] = static_cast<char>(value);
    }
    for (const Flag& flag : flags) {
      SCOPED_TRACE(std::string(flag.name) + " on a flag byte of " + std::to_string(value));
      putFile(run.board.conferenceFile, original);
      ASSERT_EQ(run.commandLine(std::string(" /a:1 ") + flag.name), 0);
      std::string expected = original;
      expected[flag.offset] = 0;
      ASSERT_EQ(run.conferenceBytes(), expected);
    }
  }
}

TEST(FlagBytesOtherThanZeroAndOne, ShowAsOnAndTurnOffAtTheFirstFlip) {
  BoardRun run(conferences(2));
  std::string original = fixtures::demoConferenceFileBytes(2);
  for (const std::size_t offset : {2u, 44u, 45u, 46u, 47u}) {
    original[offset] = static_cast<char>(0x80);
  }
  putFile(run.board.conferenceFile, original);
  run.keepFrames = true;
  ASSERT_EQ(run.interactive("Q"), 0);
  const console::ScreenBuffer screen = lastRecordScreen(run, 1, 2);
  EXPECT_EQ(screen.rowText(9), padded("Net-Mail Conference..... : Yes"));
  EXPECT_EQ(screen.rowText(10), padded("Msg Conference Access... : Equal To User Security"));
  EXPECT_EQ(screen.rowText(11), padded("Public Msg Conference... : All Messages Marked As Public"));
  EXPECT_EQ(screen.rowText(12), padded("User Message Deletion... : Allowed"));
  EXPECT_EQ(screen.rowText(14), padded("Msg Pack Backup File.... : Yes"));
  EXPECT_EQ(run.conferenceBytes(), original);

  ASSERT_EQ(run.interactive("NNQ"), 0);  // off, then on as 1
  std::string expected = original;
  expected[kNetMail] = 1;
  EXPECT_EQ(run.conferenceBytes(), expected);
}

TEST(NodeFileCutShort, NeverGoesOnWithoutTheWhosOnFileAndChangesNothing) {
  BoardRun run(conferences(3));
  const std::string node = fixtures::nodeFileBytes("C:\\QUILLMAR\\NODES\\", "C:\\QUILLMAR\\MSGS\\");
  // The who's-on directory's text ends at byte 36; from there on the board is found.
  constexpr std::size_t kWhosOnDirEnd = 18 + 1 + 18;
  const std::string conferenceFile = run.conferenceBytes();
  const auto messages = treeOf(run.board.messageDir);
  for (std::size_t size = 0; size < 256; ++size) {
    SCOPED_TRACE("QMNODE.DAT of " + std::to_string(size) + " bytes");
    putFile(run.board.nodeFile, node.substr(0, size));
    // D asks the who's-on file first; the conference offered is kept.
    const int code = run.interactive("D1\rNQ");
    if (size >= kWhosOnDirEnd) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(run.output(), "");
    } else if (code == 1) {
      // The bytes that are missing read as NULs, which end the path as they end a DOS one:
      // what is left names no file, or a directory, which does not open.
      EXPECT_EQ(run.fatalText(), "QMWHOSON.DAT not found!");
    } else {
      EXPECT_EQ(code, 103);
      EXPECT_EQ(run.output(), "Runtime error 103 at CheckBoardIdle.\n");
    }
    ASSERT_EQ(run.conferenceBytes(), conferenceFile);
    ASSERT_EQ(fileBytes(run.board.nodeFile), node.substr(0, size));
    ASSERT_FALSE(fs::exists(run.home() / "QMMCONF.$$$"));
  }
  EXPECT_EQ(treeOf(run.board.messageDir), messages);
}

TEST(NodeFileLengthBytesPastTheirRoom, AreCutToTheRoomAndTheBoardIsFound) {
  fixtures::DemoBoardOptions options = conferences(3);
  BoardRun run(options);
  // Both texts padded with blanks to the end of their room, their length bytes at 255: the
  // who's-on text would run into the message directory's length byte, and that one past the
  // end of the record.
  std::string node = fixtures::nodeFileBytes("C:\\QUILLMAR\\NODES\\", "C:\\QUILLMAR\\MSGS\\");
  std::fill(node.begin() + 19 + 18, node.begin() + 105, ' ');
  std::fill(node.begin() + 106 + 17, node.end(), ' ');
  node[18] = static_cast<char>(255);
  node[105] = static_cast<char>(255);
  putFile(run.board.nodeFile, node);
  const std::string before = run.conferenceBytes();
  // Delete conference 2 and let its files go: 3's move down to 2.
  ASSERT_EQ(run.interactive("D2\rYYQ"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before.substr(0, kRecord) + before.substr(2 * kRecord));
  for (const std::string_view extension : fixtures::kMessageExtensions) {
    EXPECT_EQ(fileBytes(run.board.messageFile(2, extension)),
              fixtures::demoMessageFileContents(3, extension));
    EXPECT_FALSE(fs::exists(run.board.messageFile(3, extension)));
  }
}

TEST(WhosOnFileOfFewBytes, OnlyWholeRecordsCountAndAnyBusyOneRefuses) {
  BoardRun run(conferences(3));
  const std::string conferenceFile = run.conferenceBytes();
  const std::string idle = std::string("\xFF\xFF\x01\x00\x5A\x0D", 6);
  const std::string busy = std::string("\x00\x00\x01\x00\x5A\x0D", 6);
  for (std::size_t size = 0; size <= 13; ++size) {
    for (const bool lastBusy : {false, true}) {
      SCOPED_TRACE("QMWHOSON.DAT of " + std::to_string(size) + " bytes" +
                   (lastBusy ? ", the last whole record busy" : ""));
      // The part of a record at the end is NULs, which a whole record would read as a caller.
      std::string whosOn;
      const std::size_t records = size / 6;
      for (std::size_t r = 0; r < records; ++r) {
        whosOn += lastBusy && r + 1 == records ? busy : idle;
      }
      whosOn.resize(size, '\0');
      putFile(run.board.whosOnFile, whosOn);
      putFile(run.board.conferenceFile, conferenceFile);
      ASSERT_EQ(run.interactive("ANew Area\r5\rQ"), 0);
      const bool refused = lastBusy && records > 0;
      EXPECT_EQ(run.count, refused ? 3 : 4);
      EXPECT_EQ(run.conferenceBytes().size(), (refused ? 3 : 4) * kRecord);
      EXPECT_EQ(run.conferenceBytes().substr(0, 3 * kRecord), conferenceFile);
      EXPECT_EQ(fileBytes(run.board.whosOnFile), whosOn);
    }
  }
}

// Every message-base file's bytes, whatever its name, and how many files hold them.
std::multiset<std::string> contentsOf(const fs::path& dir) {
  std::multiset<std::string> contents;
  for (const auto& [name, bytes] : treeOf(dir)) {
    contents.insert(bytes);
  }
  return contents;
}

TEST(MessageFilesInTwoLetterCases, NoFileIsOverwrittenOrLost) {
  struct Case {
    const char* name;
    std::string_view keys;  // the popup takes the key after the command's answers
  };
  for (const Case& c : {Case{"delete 1", "D1\rYxQ"}, Case{"insert before 1", "I1\rxQ"},
                        Case{"delete 2", "D2\rYxQ"}}) {
    SCOPED_TRACE(c.name);
    BoardRun run(conferences(3));
    // A second set of conference 2's files, in small letters, with bytes of their own.
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      putFile(
          run.board.messageDir / fixtures::messageFileName(2, extension, fixtures::NameCase::Lower),
          "twin " + std::string(extension));
    }
    const std::multiset<std::string> expected = contentsOf(run.board.messageDir);
    const std::string conferences = fileBytes(run.home() / "QMMCONF.DAT");
    // The name in capitals is the one found, so the twin stays where it is and a rename would
    // come onto its name: the command is refused before anything is changed.
    EXPECT_EQ(run.interactive(c.keys), 0) << run.output();
    EXPECT_EQ(contentsOf(run.board.messageDir), expected);
    EXPECT_EQ(fileBytes(run.home() / "QMMCONF.DAT"), conferences);
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      EXPECT_EQ(fileBytes(run.board.messageDir /
                          fixtures::messageFileName(2, extension, fixtures::NameCase::Lower)),
                "twin " + std::string(extension));
    }
  }
}

TEST(ConferenceFileInTwoLetterCases, OnlyTheOneInCapitalsIsEditedAndRebuilt) {
  BoardRun run(conferences(3));
  const std::string twin = markedBytes(5 * kRecord);
  putFile(run.home() / "qmmconf.dat", twin);
  const std::string before = run.conferenceBytes();
  ASSERT_EQ(run.commandLine(" /a:1 /n"), 0);
  std::string expected = before;
  expected[kNetMail] = flipped(expected[kNetMail]);
  EXPECT_EQ(run.conferenceBytes(), expected);
  ASSERT_EQ(run.interactive("I2\rNew Area\r5\rNQ"), 0);
  EXPECT_EQ(run.count, 4);
  EXPECT_EQ(run.workingCopyBytes(), expected);
  EXPECT_EQ(run.conferenceBytes().size(), 4 * kRecord);
  EXPECT_EQ(fileBytes(run.home() / "qmmconf.dat"), twin);
}

}  // namespace
}  // namespace faults_test
