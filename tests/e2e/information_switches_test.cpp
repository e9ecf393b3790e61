// --version, --help, -h and /? answer on standard output and end with exit code 0
// without touching any file: an empty directory stays empty, no fatal error 8, and
// on a board, with switches around them, no file of the board is even opened.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/tree_watch.h"

namespace e2e {
namespace {

struct Question {
  const char* name;
  const char* argument;
  const char* answerHolds;
};

class InformationSwitches : public testing::TestWithParam<Question> {};

TEST_P(InformationSwitches, AnswerOnStandardOutputAndTouchNothing) {
  const Question& question = GetParam();
  ScratchDir dir;
  Launch launch = torvIn(dir.path(), {question.argument});
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));

  EXPECT_NE(torv.standardOutput().find(question.answerHolds), std::string::npos)
      << torv.standardOutput();
  EXPECT_EQ(torv.standardOutput().find('\x1b'), std::string::npos) << torv.standardOutput();
  EXPECT_EQ(torv.standardError(), "");
  EXPECT_EQ(torv.terminalOutput(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InformationSwitches,
    testing::Values(Question{"Version", "--version", "torv " TORV_VERSION "\n"},
                    Question{"Help", "--help", "/a"}, Question{"ShortHelp", "-h", "/a"},
                    Question{"DosHelp", "/?", "/a"}),
    test_support::ParamName());

struct WordsAround {
  const char* name;
  std::vector<std::string> arguments;
  const char* answerHolds;
};

// Shown by name when a case fails.
void PrintTo(const WordsAround& c, std::ostream* os) {
  *os << c.name;
}

class InformationWordsAnywhere : public testing::TestWithParam<WordsAround> {};

// Today's edit words around the question are not obeyed: not even QMMCONF.DAT or the response
// file is opened, and the first question word decides the answer.
TEST_P(InformationWordsAnywhere, AnswerAndOpenNoFileOfTheBoard) {
  const WordsAround& c = GetParam();
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  std::ofstream(board.home / "EDIT.LST", std::ios::binary) << "/a:3 /n\r\n";
  const TreeSnapshot before = snapshotTree(dir.path());
  TreeWatch watch(dir.path());

  Launch launch = torvOn(board, c.arguments);
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_NE(torv.standardOutput().find(c.answerHolds), std::string::npos) << torv.standardOutput();
  EXPECT_EQ(torv.standardError(), "");
  EXPECT_EQ(torv.terminalOutput(), "");

  EXPECT_EQ(watch.events(), std::vector<std::string>{});
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InformationWordsAnywhere,
    testing::Values(
        WordsAround{"HelpFirst", {"--help", "/a:3", "/n"}, "Usage:"},
        WordsAround{"ShortHelpBetween", {"/a:3", "-h", "/n"}, "Usage:"},
        WordsAround{"DosHelpLast", {"/a:3", "/n", "/?"}, "Usage:"},
        WordsAround{"VersionLast", {"/a:3", "/n", "--version"}, "torv " TORV_VERSION "\n"},
        WordsAround{"HelpWithAResponseFile", {"/cmdline=EDIT.LST", "--help"}, "Usage:"},
        WordsAround{"VersionBeforeHelp", {"--version", "-h"}, "torv " TORV_VERSION "\n"}),
    test_support::ParamName());

}  // namespace
}  // namespace e2e
