// The switch lookups as a table of {command text, question, answer}, and the response file.
#include "shell/switches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

enum class Ask { Present, Text, Number, FlagPosition, ValuePosition, ValueCount };

struct Case {
  std::string tail;
  Ask ask;
  std::string name;
  std::string expected;  // "true"/"false", the text, or the number in decimal
};

std::string answer(const Switches& s, const Case& c) {
  switch (c.ask) {
    case Ask::Present:
      return s.switchPresent(c.name) ? "true" : "false";
    case Ask::Text:
      return s.switchText(c.name);
    case Ask::Number:
      return std::to_string(s.switchNumber(c.name));
    case Ask::FlagPosition:
      return std::to_string(s.switchPosition(c.name, SwitchKind::Flag));
    case Ask::ValuePosition:
      return std::to_string(s.switchPosition(c.name, SwitchKind::Value));
    case Ask::ValueCount:
      return std::to_string(s.switchCount(c.name, SwitchKind::Value));
  }
  return "?";
}

TEST(Switches, AnswersTheTable) {
  const Case cases[] = {
      // Minus for slash, any case, both value signs, a flag followed by the end.
      {" -A:3 /s=20 /b", Ask::Number, "/a", "3"},
      {" -A:3 /s=20 /b", Ask::Number, "/s", "20"},
      {" -A:3 /s=20 /b", Ask::Present, "/b", "true"},
      {" -A:3 /s=20 /b", Ask::Present, "/n", "false"},
      {" -A:3 /s=20 /b", Ask::ValuePosition, "/a", "2"},
      // A blank instead of the colon: no value switch; the name at the end of
      // the text counts in both forms, with an empty value.
      {" /a 3", Ask::Text, "/a", ""},
      {" /a 3", Ask::Number, "/a", "0"},
      {" /a 3", Ask::Present, "/a", "true"},
      {" /s", Ask::ValuePosition, "/s", "2"},
      {" /s", Ask::Text, "/s", ""},
      {" /b:1", Ask::Present, "/b", "false"},
      {" /bx", Ask::Present, "/b", "false"},
      {" /a5", Ask::Text, "/a", ""},
      {" /a5", Ask::ValuePosition, "/a", "0"},
      // The value ends at a blank, a minus or a slash outside quotes.
      {" /s:-5", Ask::Number, "/s", "0"},
      {" /s:'-5'", Ask::Number, "/s", "-5"},
      {" /s:\"-5\"", Ask::Number, "/s", "-5"},
      {" /s:'-5\"", Ask::Number, "/s", "-5"},  // either quote closes what either opened
      {" /cmdline='MY-LIST.TXT' /n", Ask::Text, "/cmdline", "MY-LIST.TXT"},
      {" /cmdline=A/B", Ask::Text, "/cmdline", "A"},
      {" /cmdline='a b'c /n", Ask::Text, "/cmdline", "a bc"},
      {" /a:12/n", Ask::Number, "/a", "12"},
      {" /a:12/n", Ask::Present, "/n", "true"},
      // Numbers: sign, decimal below 2^31, $hex as a 32-bit pattern, trimmed.
      {" /s:$1F", Ask::Number, "/s", "31"},
      {" /s:$ff", Ask::Number, "/s", "255"},
      {" /s:$FFFFFFFF", Ask::Number, "/s", "-1"},
      {" /s:$100000000", Ask::Number, "/s", "0"},
      // Leading zeros do not count against the eight digits of 32 bits.
      {" /o:'$000000005'", Ask::Number, "/o", "5"},
      {" /s:$00000000FFFFFFFF", Ask::Number, "/s", "-1"},
      {" /s:'-$0000000001'", Ask::Number, "/s", "-1"},
      {" /s:$0000000100000000", Ask::Number, "/s", "0"},
      {" /s:$0FFFFFFFFF", Ask::Number, "/s", "0"},
      {" /s:12x", Ask::Number, "/s", "0"},
      {" /s:", Ask::Number, "/s", "0"},
      {" /s:+7", Ask::Number, "/s", "7"},
      {" /s:2147483647", Ask::Number, "/s", "2147483647"},
      {" /s:2147483648", Ask::Number, "/s", "0"},
      {" /s:' 42 '", Ask::Number, "/s", "42"},
      {" /s:'4 2'", Ask::Number, "/s", "0"},
      {" /s:$", Ask::Number, "/s", "0"},
      {" /s:'+'", Ask::Number, "/s", "0"},
      {" /s:'--5'", Ask::Number, "/s", "0"},
      // A search goes on behind an occurrence that is not in the asked form.
      {" /bx /b", Ask::FlagPosition, "/b", "6"},
      {" /a5 /a:6", Ask::Number, "/a", "6"},
      {" /cmd", Ask::Text, "/cmdline", ""},
      {" /cmdlinex=LIST.TXT", Ask::Text, "/cmdline", ""},
      {"", Ask::Present, "/a", "false"},
      // Counting finds every occurrence that a lookup could have found.
      {" /a:2 /A=4 -a:5", Ask::ValueCount, "/a", "3"},
      {" /a 3 /a5 /ab:1 /a:2", Ask::ValueCount, "/a", "1"},
      {" /a:2 /a", Ask::ValueCount, "/a", "2"},  // the end of the text counts in both forms
      {" /a:2/a:3", Ask::ValueCount, "/a", "2"},
      {" /n /b", Ask::ValueCount, "/a", "0"},
      {"", Ask::ValueCount, "/a", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(Switches(c.tail), c), c.expected) << "'" << c.tail << "' " << c.name;
  }
}

TEST(Switches, CommandTextHoldsAtMost255Characters) {
  const Switches s(" /a:1" + std::string(300, 'x'));
  EXPECT_EQ(s.commandText().size(), 255U);
}

// A fresh directory to read response files in.
class ResponseFile : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  test_support::ScratchDir dir_;
  test_support::WorkingDir inside_{dir_.path().string()};
  data::PosixFileLayer layer;
};

TEST_F(ResponseFile, LinesJoinTheTailBehindOneBlankEach) {
  write("LIST.TXT", "/a:2\r\n/n\n");
  Switches s(" /cmdline=LIST.TXT");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText(), " /cmdline=LIST.TXT /a:2 /n");
  EXPECT_EQ(s.switchNumber("/a"), 2);
  EXPECT_TRUE(s.switchPresent("/n"));
}

TEST_F(ResponseFile, IsFoundInAnyLetterCaseAndReadOnce) {
  write("edit.lst", "/a:2 /p\n/cmdline=OTHER.LST");
  write("OTHER.LST", "/u");
  Switches s(" /cmdline=EDIT.LST");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText(), " /cmdline=EDIT.LST /a:2 /p /cmdline=OTHER.LST");
  EXPECT_FALSE(s.switchPresent("/u"));
}

TEST_F(ResponseFile, AMissingFileChangesNothing) {
  Switches s(" /cmdline=NONE.LST /a:1");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText(), " /cmdline=NONE.LST /a:1");
  Switches none(" /a:1");
  none.loadResponseFile(layer);
  EXPECT_EQ(none.commandText(), " /a:1");
}

TEST_F(ResponseFile, LongLinesAndTheWholeAreCutTo255) {
  write("LONG.LST", std::string(300, 'y') + "\n/n\n");
  Switches s(" /cmdline=LONG.LST");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText().size(), 255U);
  EXPECT_EQ(s.commandText(), (" /cmdline=LONG.LST " + std::string(300, 'y')).substr(0, 255));
  EXPECT_FALSE(s.switchPresent("/n"));  // dropped with the rest beyond 255
}

// The text is still cut as DOS cut it, but a dropped word is marked, so that the run can be
// refused rather than edit without a switch or with a number cut short.
TEST_F(ResponseFile, DroppedWordsAreMarkedAndDroppedBlanksAreNot) {
  const std::string head = " /cmdline=CUT.LST";
  struct Case {
    const char* what;
    std::string bytes;
    bool cutShort;
  };
  const Case cases[] = {
      {"fits", "/a:2 /n\n", false},
      {"a line longer than the text", std::string(300, 'y') + "\n", true},
      {"a switch behind a long line", std::string(236, 'y') + "\n/n\n", true},
      {"a number cut in two", std::string(255 - head.size() - 4, 'y') + " /a:12\n", true},
      {"blank lines past the end", "/a:2 /n" + std::string(400, '\n'), false},
      {"blanks and tabs past the end", "/a:2 /n " + std::string(400, ' ') + "\t\n", false},
      {"a byte above 127 past the end", "/a:2 /n" + std::string(300, ' ') + "\xE9", true},
  };
  for (const Case& c : cases) {
    write("CUT.LST", c.bytes);
    Switches s(head);
    s.loadResponseFile(layer);
    EXPECT_LE(s.commandText().size(), 255U) << c.what;
    EXPECT_EQ(s.responseCutShort(), c.cutShort) << c.what;
  }
}

TEST_F(ResponseFile, CtrlZEndsTheFileAndCrEndsALine) {
  write("DOS.LST", std::string("/a:4\r/b\x1A/n\n", 11));
  Switches s(" /cmdline=DOS.LST");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText(), " /cmdline=DOS.LST /a:4 /b");
}

TEST_F(ResponseFile, ADirectoryIsPassedOverAsAFileThatCannotBeOpened) {
  fs::create_directory("ADIR");
  Switches s(" /cmdline=adir /a:1");
  s.loadResponseFile(layer);
  EXPECT_EQ(s.commandText(), " /cmdline=adir /a:1");
}

// A name with a backslash or a drive letter is a DOS path, found as the board's other DOS paths
// are; any other name is a Linux one, as before.
TEST_F(ResponseFile, IsFoundUnderADosPathOrALinuxPath) {
  const fs::path root = fs::current_path();
  fs::create_directories("sub");
  fs::create_directories("bbs/lists");
  write("sub/list.txt", "/p\n");
  write("bbs/lists/flags.lst", "/n\n");
  fs::current_path("bbs");
  const data::EnvironmentLookup drives = [&](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional<std::string>(root.string()) : std::nullopt;
  };
  struct Case {
    std::string name;
    const char* flag;  // the flag the file holds, or nullptr when nothing may be read
  };
  const Case cases[] = {
      {"LISTS\\FLAGS.LST", "/n"},     {"C:\\SUB\\LIST.TXT", "/p"},
      {"c:lists\\flags.lst", "/n"},  // from the current directory of the current drive
      {"\\SUB\\LIST.TXT", "/p"},     // from the root of the current drive
      {"..\\SUB\\LIST.TXT", "/p"},    {".\\LISTS\\NONE.LST", nullptr},
      {"E:\\SUB\\LIST.TXT", nullptr},  // a drive that is not set
      {"'LISTS/FLAGS.LST'", "/n"},    {"'" + (root / "SUB" / "LIST.TXT").string() + "'", "/p"},
  };
  for (const Case& c : cases) {
    const std::string tail = " /a:1 /cmdline=" + c.name;
    Switches s(tail);
    s.loadResponseFile(layer, drives);
    if (c.flag == nullptr) {
      EXPECT_EQ(s.commandText(), tail) << c.name;
    } else {
      EXPECT_EQ(s.commandText(), tail + " " + c.flag) << c.name;
    }
  }
}

TEST_F(ResponseFile, AReadFailureAfterTheOpenIsARuntimeError) {
  // The process's own memory opens, but reading at address 0 fails.
  Switches s(" /cmdline='/proc/self/mem'");
  try {
    s.loadResponseFile(layer);
    FAIL() << "no stop";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime);
    EXPECT_NE(stop.number(), 0);
    EXPECT_EQ(stop.place(), "LoadResponseFile");
  }
}

}  // namespace
}  // namespace shell
