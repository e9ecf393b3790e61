// Hostile command lines and response files met by whole runs of the program: response files
// with very long lines, NUL bytes and bytes above 127, command tails of odd bytes, and command
// lines of thousands of characters. No run may crash or read past its text, and each changes
// exactly the bytes its switches ask for, or none.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board_run.h"
#include "support/param_name.h"

namespace faults_test {
namespace {

constexpr std::size_t kRecord = 128;

fixtures::DemoBoardOptions conferences(int n) {
  fixtures::DemoBoardOptions options;
  options.conferences = n;
  return options;
}

using namespace std::string_literals;

struct ResponseCase {
  const char* name;
  std::string bytes;  // the response file
  int exitCode;
  bool flipsNetMailOf2;  // else the file stays as it was
  // Words that do not fit the command text: the run is refused before it reads the board.
  bool refused = false;
};

// Shown by name when a case fails.
void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileResponseFile : public testing::TestWithParam<ResponseCase> {};

TEST_P(HostileResponseFile, ChangesOnlyWhatItsSwitchesAskFor) {
  const ResponseCase& c = GetParam();
  BoardRun run(conferences(3));
  putFile(run.home() / "EDIT.LST", c.bytes);
  std::string expected = run.conferenceBytes();
  if (c.flipsNetMailOf2) {
    expected[kRecord + 2] = expected[kRecord + 2] != 0 ? 0 : 1;
  }
  EXPECT_EQ(run.commandLine(" /cmdline=EDIT.LST"), c.exitCode);
  EXPECT_EQ(run.conferenceBytes(), expected);
  if (c.refused) {
    EXPECT_EQ(run.errors(),
              "torv: the response file EDIT.LST holds more than the command text's 255 "
              "characters; nothing was changed\n");
  } else if (c.exitCode == 1) {
    EXPECT_EQ(run.fatalText(), "You must specify a Conference Number on the command line!");
  }
}

const std::string kLong(100000, 'z');
const std::string kHigh = [] {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) {
    bytes += static_cast<char>(0x80 + i % 0x80);
  }
  return bytes;
}();

INSTANTIATE_TEST_SUITE_P(
    Files, HostileResponseFile,
    testing::Values(
        ResponseCase{"NulAndHighByteLines", "\0\0\0\n\xFF\xFE\xFD\n/a:2\n/n\n"s, 0, true},
        ResponseCase{"NulInsideTheLine", "\0/a:2 \0/n /n\0"s, 0, true},
        // Only a blank, a minus or a slash ends a value: one that holds a NUL is no number.
        ResponseCase{"NulInsideTheValue", "/a:2\0 /n"s, 1, false},
        ResponseCase{"NulEndingTheValue", "/a:2\0/n"s, 1, false},
        ResponseCase{"HighBytesAfterTheFlag", "/a:2 /n\xFF"s, 0, false},
        // A line that fills the command text would drop the switches behind it (here /n,
        // which the edit would then leave out while ending as if all was done).
        ResponseCase{"AVeryLongFirstLine", kLong + "\n/a:2 /n\n", 1, false, true},
        ResponseCase{"AVeryLongLineBetween", "/a:2\n" + kLong + "\n/n\n", 1, false, true},
        ResponseCase{"HighBytesWithoutALineEnd", "/a:2 /n\n" + kHigh, 1, false, true},
        // Blank lines only add blanks, but so many that /n no longer fits.
        ResponseCase{"ManyEmptyLines", "/a:2" + std::string(50000, '\n') + "/n", 1, false, true},
        // Blanks that do not fit are dropped without harm.
        ResponseCase{"ManyEmptyLinesAtTheEnd", "/a:2 /n" + std::string(50000, '\n'), 0, true},
        ResponseCase{"HighBytesThatFit", "/a:2 /n\n" + kHigh.substr(0, 200), 0, true},
        ResponseCase{"CarriageReturnsOnly", "/a:2\r/n\r"s, 0, true},
        // "5 /n" is no number, so the level stays; a flag is looked for in the whole text,
        // quotes or not.
        ResponseCase{"QuoteNeverClosed", "/a:2 /s:'5 /n"s, 0, true}),
    test_support::ParamName());

struct TailCase {
  const char* name;
  std::string tail;
  int exitCode;
  bool flipsNetMailOf1;
};

// Shown by name when a case fails.
void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileCommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(HostileCommandTail, ChangesOnlyWhatItsSwitchesAskFor) {
  const TailCase& c = GetParam();
  BoardRun run(conferences(3));
  std::string expected = run.conferenceBytes();
  if (c.flipsNetMailOf1) {
    expected[2] = expected[2] != 0 ? 0 : 1;
  }
  EXPECT_EQ(run.commandLine(c.tail), c.exitCode);
  EXPECT_EQ(run.conferenceBytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, HostileCommandTail,
    testing::Values(TailCase{"ControlBytesAround", " \x01\x02/a:1 \t/n\x7F", 0, false},
                    // A tab is no delimiter, so the value is "1" and a tab: no number.
                    TailCase{"TabBehindTheNumber", " /a:1\t/n", 1, false},
                    TailCase{"HighByteInTheNumber", " /a:1\xFF /n", 1, false},
                    TailCase{"HighByteBehindTheFlag", " /a:1 /n\xE9", 0, false},
                    TailCase{"FlagAtTheVeryEnd", " /a:1 /n", 0, true},
                    // The value switch's name at the very end has an empty value.
                    TailCase{"NameAtTheVeryEnd", " /n /a", 1, false},
                    TailCase{"ValueAtTheEndOfAFullText", " " + std::string(246, 'x') + " /n /a:1",
                             0, true},
                    TailCase{"HexBeyond32Bits", " /a:$100000001 /n", 1, false},
                    TailCase{"DecimalBeyond31Bits", " /a:2147483649 /n", 1, false},
                    TailCase{"MinusTheLowest", " /a:'-2147483648' /n", 1, false},
                    TailCase{"OnlyQuotes", " /a:'' /n", 1, false}),
    test_support::ParamName());

// torv's own arguments, with "torv" in front, as main gets them.
int runWithArguments(BoardRun& run, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"torv"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  test_support::WorkingDir cwd(run.home().string());
  return shell::runProgramOn(static_cast<int>(words.size()), argv.data(), run.faults);
}

TEST(HostileCommandLine, ThousandsOfCharactersAreRefusedBeforeAnyFileIsTouched) {
  const std::vector<std::vector<std::string>> lines = {
      {"/a:1", "/n", std::string(5000, 'x')},
      std::vector<std::string>(2000, "/n"),
      {std::string(100000, '\xFF')},
      {"/a:1", std::string(300, ' '), "/n"},
  };
  for (const std::vector<std::string>& arguments : lines) {
    BoardRun run(conferences(3));
    const std::string before = run.conferenceBytes();
    EXPECT_EQ(runWithArguments(run, arguments), 1);
    EXPECT_TRUE(run.layer.calls.empty());
    EXPECT_EQ(run.conferenceBytes(), before);
  }
}

}  // namespace
}  // namespace faults_test
