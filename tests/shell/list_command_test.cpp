// torv --list in the shell: the table of conferences with its columns aligned by characters
// (code page 437 shown as UTF-8), one conference in full with the bytes torv does not
// interpret, the refusals of a bad number or further words, and the command on real boards: a
// missing or short conference file, a file refused for good, and nodes holding it.
#include "shell/list_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "faulty_file_layer.h"
#include "interrupted_change_cases.h"
#include "node_process.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

using data::DosResult;
using data_test::FaultyFileLayer;
using data_test::NodeHold;
using data_test::NodeProcess;
using Op = FaultyFileLayer::Op;

// Fixes the columns: number from 0, description from 5 with room for 40, security ending at 54,
// purge at 61, then the five flags from 64 in steps of 5. Two blanks stand between columns.
const std::string kHeader =
    "No.  Description                               Security  Purge  NET  ACC  PUB  DEL  BAK";

// The code points of UTF-8 text, so that columns are compared as a terminal shows them.
std::u32string codePoints(const std::string& text) {
  // Expects valid UTF-8: the lead byte alone decides how many bytes follow, and they are read
  // without a check. For é, C3 A9, the lead gives 3 and the next byte 0x29, so 3 * 64 + 41 = 233,
  // U+00E9.
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass as
    // a one-byte character.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points += point;
    i += length;
  }
  return points;
}

// Returns lines that end in a newline; text after the last newline is dropped, so "a\nb" gives
// only "a".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // In the step start moves first, because the search for the next newline begins from it.
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(ListCommandWord, IsOnlyTheFirstWordSpelledExactly) {
  // The word counts only in first place, as "/a:3" before it shows, and whatever follows it does
  // not matter here: bad further words are refused later by the command itself.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--list"}, true}, {{"--list", "3"}, true},     {{"--list", "3", "4"}, true},
      {{}, false},        {{"/a:3", "--list"}, false}, {{"--LIST"}, false},
      {{"-list"}, false}, {{"--list=3"}, false},       {{"--check"}, false},
  };
  for (const auto& [arguments, list] : cases) {
    EXPECT_EQ(isListCommand(arguments), list) << testing::PrintToString(arguments);
  }
}

// Builds a record with flag bytes of 0 or 1 from bits: 1 netMail, 2 accessEqual, 4 allPublic, 8
// userDeletion, 16 packBackup. So 31 sets all five and 4 only allPublic.
data::ConferenceRecord made(const std::string& description, std::int16_t security,
                            std::uint16_t purgeDays, std::uint8_t flags) {
  data::ConferenceRecord record;
  record.setDescription(description);
  record.security = security;
  record.purgeDays = purgeDays;
  record.netMail = flags & 1 ? 1 : 0;
  record.accessEqual = flags & 2 ? 1 : 0;
  record.allPublic = flags & 4 ? 1 : 0;
  record.userDeletion = flags & 8 ? 1 : 0;
  record.packBackup = flags & 16 ? 1 : 0;
  return record;
}

// One row per case: the widest values, a flag byte of 255 (on, as the screen shows it), an
// empty description, code page 437 glyphs that take two or three bytes in UTF-8, and a length
// byte above 40.
TEST(ListingText, EveryFieldInItsColumn) {
  data::ConferenceRecord flags255 = made("Other tools", 5, 7, 0);
  flags255.netMail = 255;
  flags255.packBackup = 2;
  data::ConferenceRecord tooLong = made(std::string(40, 'x'), 1, 1, 0);
  // The length claims 200 characters, but the row must stop at the 40 there are and keep its
  // columns.
  tooLong.descriptionLength = 200;
  const std::pair<data::ConferenceRecord, std::string> cases[] = {
      {made("Widest", -32768, 65535, 31),
       "1    Widest                                      -32768  65535  yes  yes  yes  yes  yes"},
      {made("", 0, 0, 0),
       "1                                                     0      0  no   no   no   no   no"},
      {flags255,
       "1    Other tools                                      5      7  yes  no   no   no   yes"},
      {made("\xC9\xCD\xBB Box \x01 \x82t\x82", 10, 3, 4),
       "1    ╔═╗ Box ☺ été                                   10      3  no   no   yes  no   no"},
      {tooLong,
       "1    xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx         1      1  no   no   no   no   no"},
  };
  for (const auto& [record, row] : cases) {
    // Each record is listed alone, so every expected row is numbered 1.
    EXPECT_EQ(listingLines({record}), (std::vector<std::string>{kHeader, row}));
  }
}

TEST(ListingText, AnEmptyFileIsTheHeaderAlone) {
  EXPECT_EQ(listingLines({}), std::vector<std::string>{kHeader});
}

using test_support::CapturedStream;

// Joins the encoded records with nothing before or between them, so record n starts at byte (n -
// 1) * 128.
std::string fileBytes(const std::vector<data::ConferenceRecord>& records) {
  std::string bytes;
  for (const data::ConferenceRecord& record : records) {
    const data::RecordBytes b = record.encode();
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

class ListCommandTest : public testing::Test {
 protected:
  void layOut(const fixtures::DemoBoardOptions& options = {}) {
    board = fixtures::makeDemoBoard(dir.path(), options);
    home.emplace(board.home.string());
  }
  void layOutConferences(int count) {
    fixtures::DemoBoardOptions options;
    options.conferences = count;
    layOut(options);
  }
  void layOutBytes(const std::string& bytes) {
    fixtures::DemoBoardOptions options;
    options.conferenceFileBytes = bytes;
    layOut(options);
  }
  int run(const std::vector<std::string>& arguments = {"--list"}) {
    return runListCommand(arguments, layer, clock, out.get(), err.get());
  }
  // The listing only reads: every open read-only denying nothing, nothing written or locked.
  // The home directory is listed for a journal in any letter case.
  void expectOnlyReadsDenyingNothing() {
    for (const FaultyFileLayer::Call& call : layer.calls) {
      EXPECT_TRUE(call.op == Op::Open || call.op == Op::Size || call.op == Op::Read ||
                  call.op == Op::Close || call.op == Op::ListDirectory)
          << static_cast<int>(call.op);
      if (call.op == Op::Open) {
        EXPECT_EQ(call.code, 0x40);
      }
    }
  }

  // Declared first and so destroyed last: home is gone before the directory it points into.
  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  std::optional<test_support::WorkingDir> home;
  data::PosixFileLayer posix;
  test_support::FakeClock clock;
  // Refers to posix and clock, so both must be declared before it.
  FaultyFileLayer layer{posix, &clock};
  CapturedStream out;
  CapturedStream err;
};

// The whole listing of the three-conference board. Several tests compare with it to show that a
// wait, a leftover byte or another node changes nothing on standard output.
const std::string kThreeConferences =
    kHeader +
    "\n"
    "1    Main Board - General Chat                        0     90  no   no   yes  yes  yes\n"
    "2    Sysop's Corner                                 999    365  no   yes  no   no   yes\n"
    "3    FidoNet Programming Echo                        20     30  yes  no   yes  no   yes\n";

TEST_F(ListCommandTest, ThreeConferenceBoardIsListedWhole) {
  layOutConferences(3);
  EXPECT_EQ(run(), kListDone);
  EXPECT_EQ(out.text(), kThreeConferences);
  EXPECT_EQ(err.text(), "");
  // A single open serves the count and all three records, and its handle is given back.
  EXPECT_EQ(layer.count(Op::Open), 1);
  EXPECT_EQ(layer.count(Op::Close), 1);
  expectOnlyReadsDenyingNothing();
}

TEST_F(ListCommandTest, ConferenceFileInLowerCaseWithoutTheNodeFileIsListed) {
  fixtures::DemoBoardOptions options;
  options.conferences = 3;
  options.homeFileNames = fixtures::NameCase::Lower;
  // The listing must not depend on the node file, nor on the conference file's name being in
  // capitals.
  options.nodeFile = false;
  layOut(options);
  EXPECT_EQ(run(), kListDone);
  EXPECT_EQ(out.text(), kThreeConferences);
  EXPECT_EQ(err.text(), "");
}

TEST_F(ListCommandTest, DescriptionsAreShownInUtf8AndTheColumnsCountCharacters) {
  layOut();
  EXPECT_EQ(run(), kListDone);
  const std::vector<std::string> lines = linesOf(out.text());
  // The header and the 12 conferences of the default board, so lines[11] is conference 11.
  ASSERT_EQ(lines.size(), 13U);
  EXPECT_EQ(
      lines[11],
      "11   Café Français - Chat en français                10    180  no   no   yes  yes  no");
  // In every row the columns start (or, right-aligned, end) at the header's places, counted in
  // characters: a description counted in bytes would push the rest of its row to the left.
  for (const std::string& line : lines) {
    const std::u32string points = codePoints(line);
    // 86 and not 87, because a row ending in "no" is not padded to the width of "yes". It also
    // keeps the indexes below, at most 85, inside the row.
    ASSERT_GE(points.size(), 86U) << line;
    // These are the pairs of blanks between the columns; the one after the number, for instance,
    // is 3 and 4.
    for (const std::size_t blank :
         {3U, 4U, 45U, 46U, 55U, 56U, 62U, 63U, 67U, 68U, 72U, 73U, 77U, 78U, 82U, 83U}) {
      EXPECT_EQ(points[blank], U' ') << line << " at " << blank;
    }
    // Left-aligned columns are checked at their first character, security and purge at their last,
    // 54 and 61. The final flag is checked at 84 and 85, since even "no" fills both.
    for (const std::size_t filled : {0U, 5U, 54U, 61U, 64U, 69U, 74U, 79U, 84U, 85U}) {
      EXPECT_NE(points[filled], U' ') << line << " at " << filled;
    }
  }
  EXPECT_EQ(codePoints(lines[0]).size(), 87U);
}

TEST_F(ListCommandTest, OneConferenceInFullWithTheDescriptionBytesBehindItsLength) {
  layOut();
  EXPECT_EQ(run({"--list", "2"}), kListDone);
  // The description starts at offset 4, so 14 characters end before 18 and 26 bytes remain up to
  // 43. Dump rows count 16 bytes from the start of their section, not from multiples of 16, and
  // bytes outside printable ASCII appear as dots.
  EXPECT_EQ(out.text(),
            "MESSAGE SYSTEM RECORD NUMBER 2 Of 12\n"
            "Conference Description.. : Sysop's Corner\n"
            "Conference Security..... : 999\n"
            "Net-Mail Conference..... : No\n"
            "Msg Conference Access... : Equal To User Security\n"
            "Public Msg Conference... : Private Messages Allowed\n"
            "User Message Deletion... : NOT Allowed\n"
            "Purge Msgs Older Than... : 365 days\n"
            "Msg Pack Backup File.... : Yes\n"
            "Description Length...... : 14\n"
            "Description bytes behind the length (offsets 18 to 43):\n"
            "  018  20 2D 20 50 72 69 76 61 74 65 20 44 69 73 63 75  | - Private Discu|\n"
            "  034  73 73 69 6F 6E 73 00 00 00 00                    |ssions....|\n"
            "Bytes not interpreted (offsets 50 to 127):\n"
            "  050  41 52 45 41 30 30 32 00 0E A7 FF 00 00 00 00 00  |AREA002.........|\n"
            "  066  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|\n"
            "  082  00 00 00 00 00 00 00 00 19 00 00 00 00 00 00 00  |................|\n"
            "  098  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|\n"
            "  114  00 00 00 00 00 00 00 00 00 00 00 00 02 00        |..............|\n");
  EXPECT_EQ(err.text(), "");
  expectOnlyReadsDenyingNothing();
}

TEST_F(ListCommandTest, OddRecordInFullShowsItsFlagBytesLengthAndUninterpretedBytes) {
  // 36 characters of text and four box glyphs fill the room of 40 exactly, so nothing can be left
  // behind the description.
  data::ConferenceRecord odd =
      made("Forty characters of text with a box \xC4\xC4\xC4\xC4", 300, 212, 2 | 8);
  // A flag byte other than 0 or 1 is printed next to its meaning, as in "Yes (byte 255)"; the
  // accessEqual byte of 1 is shown without it.
  odd.netMail = 255;
  odd.userDeletion = 7;
  odd.descriptionLength = 57;
  for (std::size_t i = 0; i < odd.rest.size(); ++i) {
    // Runs from 1 to 77 * 3 + 1 = 232 without wrapping, so all 78 bytes differ and a shifted or
    // repeated dump row would show.
    odd.rest[i] = static_cast<std::uint8_t>(i * 3 + 1);
  }
  // The odd record goes second, after an ordinary one, so the command must also pick the right
  // record.
  layOutBytes(fileBytes({fixtures::demoConference(1), odd}));
  EXPECT_EQ(run({"--list", "2"}), kListDone);
  EXPECT_EQ(out.text(),
            "MESSAGE SYSTEM RECORD NUMBER 2 Of 2\n"
            "Conference Description.. : Forty characters of text with a box ────\n"
            "Conference Security..... : 300\n"
            "Net-Mail Conference..... : Yes (byte 255)\n"
            "Msg Conference Access... : Equal To User Security\n"
            "Public Msg Conference... : Private Messages Allowed\n"
            "User Message Deletion... : Allowed (byte 7)\n"
            "Purge Msgs Older Than... : 212 days\n"
            "Msg Pack Backup File.... : No\n"
            "Description Length...... : 57 (more than 40; 40 characters shown)\n"
            "Description bytes behind the length: none\n"
            "Bytes not interpreted (offsets 50 to 127):\n"
            "  050  01 04 07 0A 0D 10 13 16 19 1C 1F 22 25 28 2B 2E  |...........\"%(+.|\n"
            "  066  31 34 37 3A 3D 40 43 46 49 4C 4F 52 55 58 5B 5E  |147:=@CFILORUX[^|\n"
            "  082  61 64 67 6A 6D 70 73 76 79 7C 7F 82 85 88 8B 8E  |adgjmpsvy|......|\n"
            "  098  91 94 97 9A 9D A0 A3 A6 A9 AC AF B2 B5 B8 BB BE  |................|\n"
            "  114  C1 C4 C7 CA CD D0 D3 D6 D9 DC DF E2 E5 E8        |..............|\n");
  EXPECT_EQ(err.text(), "");
}

// What a refused number says, and whether the file had to be opened to know it.
struct RefusedCase {
  std::vector<std::string> arguments;
  const char* message;
  // True for a word made of digits alone: it can only be refused once the file has told how many
  // conferences there are. Anything else is refused before the file is touched.
  bool opened;
};

TEST_F(ListCommandTest, NumbersOutOfRangeAndOtherWordsAreRefusedWithNothingListed) {
  const RefusedCase cases[] = {
      {{"--list", "0"}, "torv: no conference 0; QMMCONF.DAT holds conferences 1 to 3\n", true},
      {{"--list", "4"}, "torv: no conference 4; QMMCONF.DAT holds conferences 1 to 3\n", true},
      {{"--list", "65540"},
       "torv: no conference 65540; QMMCONF.DAT holds conferences 1 to 3\n",
       true},
      {{"--list", "99999999999999999999999"},
       "torv: no conference 99999999999999999999999; QMMCONF.DAT holds conferences 1 to 3\n",
       true},
      {{"--list", "abc"},
       "torv: --list takes a conference number, not \"abc\"; see torv --help\n",
       false},
      {{"--list", "-1"},
       "torv: --list takes a conference number, not \"-1\"; see torv --help\n",
       false},
      {{"--list", "+2"},
       "torv: --list takes a conference number, not \"+2\"; see torv --help\n",
       false},
      {{"--list", "2x"},
       "torv: --list takes a conference number, not \"2x\"; see torv --help\n",
       false},
      {{"--list", ""},
       "torv: --list takes a conference number, not \"\"; see torv --help\n",
       false},
      {{"--list", "2", "3"},
       "torv: --list takes one conference number at most; see torv --help\n",
       false},
      {{"--list", "/a:3", "/n"},
       "torv: --list takes one conference number at most; see torv --help\n",
       false},
      // A word pasted with an escape in it is shown, not obeyed by the terminal.
      {{"--list", "\x1B[2J"},
       "torv: --list takes a conference number, not \"\\x1B[2J\"; see torv --help\n",
       false},
  };
  layOutConferences(3);
  for (const RefusedCase& refused : cases) {
    CapturedStream caseOut;
    CapturedStream caseErr;
    layer.calls.clear();
    EXPECT_EQ(runListCommand(refused.arguments, layer, clock, caseOut.get(), caseErr.get()),
              kListFailed);
    EXPECT_EQ(caseOut.text(), "");
    EXPECT_EQ(caseErr.text(), refused.message);
    EXPECT_EQ(layer.count(Op::Open), refused.opened ? 1 : 0)
        << testing::PrintToString(refused.arguments);
  }
}

TEST_F(ListCommandTest, NumberOnABoardOfOneOrNoConferencesSaysWhatThereIs) {
  // The range "1 to N" would read wrongly for one conference or none, so each has wording of its
  // own.
  const std::pair<int, const char*> cases[] = {
      {1, "torv: no conference 2; QMMCONF.DAT holds conference 1 only\n"},
      {0, "torv: no conference 2; QMMCONF.DAT holds no conferences\n"},
  };
  for (const auto& [count, message] : cases) {
    layOutConferences(count);
    CapturedStream caseOut;
    CapturedStream caseErr;
    EXPECT_EQ(runListCommand({"--list", "2"}, layer, clock, caseOut.get(), caseErr.get()),
              kListFailed);
    EXPECT_EQ(caseOut.text(), "");
    EXPECT_EQ(caseErr.text(), message);
  }
}

TEST_F(ListCommandTest, WithoutTheConferenceFileTheProgramsFatalMessageAndOne) {
  fixtures::DemoBoardOptions options;
  options.conferenceFile = false;
  layOut(options);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list"}, std::vector<std::string>{"--list", "1"}}) {
    CapturedStream caseOut;
    CapturedStream caseErr;
    EXPECT_EQ(runListCommand(arguments, layer, clock, caseOut.get(), caseErr.get()), kListFailed);
    EXPECT_EQ(caseOut.text(), "");
    EXPECT_EQ(caseErr.text(), "QMMCONF.DAT not found!\n");
  }
  // Covers both runs: a missing file is noticed without an attempt to open it, and so without
  // waiting and trying again.
  EXPECT_EQ(layer.count(Op::Open), 0);
}

TEST_F(ListCommandTest, BytesLeftOverAreToldOnStandardErrorAndTheWholeRecordsListed) {
  const std::string whole = fixtures::demoConferenceFileBytes(3);
  // Three records are 384 bytes; 44 more make 428, which is 3 * 128 with 44 over. The second case
  // is there for the singular "1 byte".
  const std::pair<std::string, const char*> cases[] = {
      {whole + std::string(44, 'x'),
       "torv: QMMCONF.DAT: 44 bytes left over after 3 whole records\n"},
      {whole + "x", "torv: QMMCONF.DAT: 1 byte left over after 3 whole records\n"},
  };
  for (const auto& [bytes, message] : cases) {
    layOutBytes(bytes);
    CapturedStream caseOut;
    CapturedStream caseErr;
    // Leftover bytes are only a warning: the result is still success and standard output stays as
    // it would be without them.
    EXPECT_EQ(runListCommand({"--list"}, layer, clock, caseOut.get(), caseErr.get()), kListDone);
    EXPECT_EQ(caseOut.text(), kThreeConferences);
    EXPECT_EQ(caseErr.text(), message);
  }
  // The part of a record does not count as a conference of its own.
  EXPECT_EQ(run({"--list", "4"}), kListFailed);
  EXPECT_EQ(out.text(), "");
  // The refusal stands alone: the board still has its one byte too many, but that is not mentioned
  // here.
  EXPECT_EQ(err.text(), "torv: no conference 4; QMMCONF.DAT holds conferences 1 to 3\n");
}

TEST_F(ListCommandTest, OpenRefusedForTenSecondsIsUnreadableWithNothingListed) {
  layOutConferences(3);
  // The refusals must outnumber the attempts made in ten seconds, or a later open would succeed
  // and the board would be listed.
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  EXPECT_EQ(run(), kListFailed);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "torv: QMMCONF.DAT could not be read (DOS error 5); nothing was listed\n");
  // The waiting is read from the fake clock that was handed to the command, not measured in real
  // time.
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_EQ(clock.sleeps.front(), data::kOpenRetryMs);
}

TEST_F(ListCommandTest, RecordRefusedAWhileIsWaitedForAndListed) {
  layOutConferences(3);
  // The second read is refused, and so is its first retry.
  layer.failAfter(Op::Read, DosResult::AccessDenied, 1);
  layer.failNext(Op::Read, DosResult::AccessDenied, 1);
  EXPECT_EQ(run(), kListDone);
  EXPECT_EQ(out.text(), kThreeConferences);
  EXPECT_EQ(err.text(), "");
  // Two refusals, two pauses, each of the length used for records and not the one used for
  // opening.
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{data::kRecordRetryMs, data::kRecordRetryMs}));
}

TEST_F(ListCommandTest, NodesHoldingTheFileAsTheyDoAndDenyingWritesDoNotStopIt) {
  layOutConferences(3);
  // A node's open reading and writing and denying nothing, and a read denying writes.
  for (const std::uint8_t mode : {std::uint8_t{0x42}, std::uint8_t{0x20}}) {
    // Made anew in each pass, so the hold of the first mode ends before the second is tried.
    NodeProcess node(data_test::nodeHold(board.conferenceFile.string(), mode));
    ASSERT_TRUE(node.held()) << static_cast<int>(mode);
    CapturedStream caseOut;
    CapturedStream caseErr;
    EXPECT_EQ(runListCommand({"--list"}, layer, clock, caseOut.get(), caseErr.get()), kListDone);
    EXPECT_EQ(caseOut.text(), kThreeConferences);
    EXPECT_EQ(caseErr.text(), "");
  }
  // Neither mode conflicts with an open that denies nothing, so the listing must get through at
  // the first attempt, without a single pause.
  EXPECT_TRUE(clock.sleeps.empty());
}

// A node that keeps one record locked past ten seconds keeps only that one from the listing:
// its line is left out, the others keep their numbers, and standard error says which it was.
TEST_F(ListCommandTest, NodeLockingARecordKeepsOnlyThatOneFromTheListing) {
  layOutConferences(3);
  // Offset 128 and length 128 cover exactly the second record; the first and third stay readable.
  NodeProcess node(NodeHold{board.conferenceFile.string(), 0x42, data_test::Region{128, 128}});
  ASSERT_TRUE(node.held());
  // One unreadable record makes the result a failure, although the other two are still listed.
  EXPECT_EQ(run(), kListFailed);
  EXPECT_EQ(out.text(),
            kHeader +
                "\n"
                "1    Main Board - General Chat                        0     90  no   no   yes  "
                "yes  yes\n"
                "3    FidoNet Programming Echo                        20     30  yes  no   yes  "
                "no   yes\n");
  EXPECT_EQ(err.text(), "torv: conference 2 could not be read (DOS error 5)\n");
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_EQ(clock.sleeps.front(), data::kRecordRetryMs);

  // The node still holds its lock here: asking for the locked conference fails, and asking for its
  // neighbour works as usual.
  const std::pair<const char*, const char*> cases[] = {
      {"2", "torv: conference 2 could not be read (DOS error 5)\n"},
      {"3", ""},
  };
  for (const auto& [number, message] : cases) {
    CapturedStream caseOut;
    CapturedStream caseErr;
    // An empty message marks the case that must succeed.
    const bool refused = *message != '\0';
    EXPECT_EQ(runListCommand({"--list", number}, layer, clock, caseOut.get(), caseErr.get()),
              refused ? kListFailed : kListDone);
    EXPECT_EQ(caseErr.text(), message);
    if (refused) {
      EXPECT_EQ(caseOut.text(), "");
    } else {
      EXPECT_EQ(linesOf(caseOut.text()).at(1),
                "Conference Description.. : FidoNet Programming Echo");
    }
  }
}

TEST_F(ListCommandTest, NodeHoldingTheFileDenyingAllPastTenSecondsMakesItUnreadable) {
  layOutConferences(3);
  // Unlike the record lock above, this hold already stops the open, so not even conference 1 alone
  // can be shown.
  NodeProcess node(data_test::nodeHold(board.conferenceFile.string(), 0x12));
  ASSERT_TRUE(node.held());
  EXPECT_EQ(run({"--list", "1"}), kListFailed);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "torv: QMMCONF.DAT could not be read (DOS error 5); nothing was listed\n");
  // More than one open shows that the file was tried again during the wait, not given up after the
  // first refusal.
  EXPECT_GT(layer.count(Op::Open), 1);
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
}

TEST_F(ListCommandTest, AListingThatCannotBeWrittenIsAFailureThatSaysWhy) {
  layOut();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list"}, std::vector<std::string>{"--list", "2"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    CapturedStream caseErr;
    EXPECT_EQ(runListCommand(arguments, layer, clock, full, caseErr.get()), kListFailed);
    std::fclose(full);
    EXPECT_EQ(caseErr.text(), "torv: standard output cannot be written: No space left on device\n");
  }
}

// In the middle of an insert or delete the listing shows QMMCONF.DAT as it is, and says first
// that the board is in the middle of a change, which torv --recover finishes.
TEST_F(ListCommandTest, DuringAnInterruptedChangeTheFileIsListedAndTheChangeSaid) {
  for (const interrupted_cases::Case& c : interrupted_cases::cases(3)) {
    SCOPED_TRACE(c.name);
    layOutConferences(3);
    const std::shared_ptr<void> held = c.layOut(posix, board);
    const std::string said = c.line.empty() ? "" : c.line + "\n";
    CapturedStream caseOut;
    CapturedStream caseErr;
    EXPECT_EQ(runListCommand({"--list"}, layer, clock, caseOut.get(), caseErr.get()), kListDone);
    EXPECT_EQ(caseOut.text(), kThreeConferences);
    EXPECT_EQ(caseErr.text(), said);

    CapturedStream oneOut;
    CapturedStream oneErr;
    EXPECT_EQ(runListCommand({"--list", "3"}, layer, clock, oneOut.get(), oneErr.get()), kListDone);
    EXPECT_EQ(linesOf(oneOut.text()).at(1), "Conference Description.. : FidoNet Programming Echo");
    EXPECT_EQ(oneErr.text(), said);

    // A refused number is refused as before, after the same line.
    CapturedStream noOut;
    CapturedStream noErr;
    EXPECT_EQ(runListCommand({"--list", "4"}, layer, clock, noOut.get(), noErr.get()), kListFailed);
    EXPECT_EQ(noErr.text(), said + "torv: no conference 4; QMMCONF.DAT holds conferences 1 to 3\n");
    home.reset();
    std::filesystem::remove_all(dir.path() / "QUILLMAR");
  }
}

// Numbers past the 16-bit ones of the editor: the record of a file this long is still titled by
// its own number and the file's count.
TEST_F(ListCommandTest, ARecordPastTheEditorsNumbersKeepsItsNumber) {
  layOutBytes(std::string(40000 * data::kRecordSize, '\0'));
  EXPECT_EQ(run({"--list", "40000"}), kListDone) << err.text();
  EXPECT_EQ(linesOf(out.text()).front(), "MESSAGE SYSTEM RECORD NUMBER 40000 Of 40000");
}

}  // namespace
}  // namespace shell
