// --version, --help and /? answer on standard output and end with exit code 0
// without touching any file: an empty directory stays empty, no fatal error 8.
#include <gtest/gtest.h>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"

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

INSTANTIATE_TEST_SUITE_P(Cases, InformationSwitches,
                         testing::Values(Question{"Version", "--version", "2.1"},
                                         Question{"Help", "--help", "/a"},
                                         Question{"DosHelp", "/?", "/a"}),
                         [](const testing::TestParamInfo<Question>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
