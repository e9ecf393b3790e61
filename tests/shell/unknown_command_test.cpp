// Which first words are refused as mistyped commands, which command each is taken to mean, and
// that the refusal comes before the run opens any file.
#include "shell/unknown_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "shell/usage.h"

namespace shell {
namespace {

TEST(CloseCommand, NamesTheOneCommandWithinTwoLettersOrACase) {
  struct Case {
    const char* word;
    std::optional<std::string_view> meant;
  };
  const Case cases[] = {
      {"--chek", "--check"},       // a letter dropped
      {"--lst", "--list"},         //
      {"--checkk", "--check"},     // a letter added
      {"--chekc", "--check"},      // two letters swapped
      {"--recovre", "--recover"},  //
      {"--exprot", "--export"},    //
      {"--imoprt", "--import"},    //
      {"--vresion", "--version"},  //
      {"--he", "--help"},          // two letters dropped
      {"--chack", "--check"},      // a letter changed
      {"--Check", "--check"},      // another case
      {"--LIST", "--list"},        //
      {"--VERSOIN", "--version"},  // another case and a swap
      {"---check", "--check"},     // a minus sign too many
      {"--xport", std::nullopt},   // as close to --export as to --import
      {"--frobnicate", std::nullopt},
      {"--csv", std::nullopt},
      {"--dry-run", std::nullopt},
      {"--", std::nullopt},
      {"--chexyz", std::nullopt},  // three letters away
  };
  for (const Case& c : cases) {
    EXPECT_EQ(closeCommand(c.word), c.meant) << c.word;
  }
}

TEST(UnknownCommandText, RefusesOnlyAFirstWordThatPassesForACommand) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{"--chek"}, "unknown command --chek (did you mean --check?)"},
      {{"--Check", "/a:3"}, "unknown command --Check (did you mean --check?)"},
      {{"-list"}, "unknown command -list (did you mean --list?)"},
      {{"-LIST", "7"}, "unknown command -LIST (did you mean --list?)"},
      {{"-help"}, "unknown command -help (did you mean --help?)"},
      {{"--frobnicate"}, "unknown command --frobnicate"},
      {{"--"}, "unknown command --"},
      {{"--a:3", "/n"}, "unknown command --a:3"},
      // The commands themselves, and what is no command's look-alike, go on as before.
      {{"--check"}, std::nullopt},
      {{"--recover"}, std::nullopt},
      {{"--list", "7"}, std::nullopt},
      {{"--export", "--csv"}, std::nullopt},
      {{"--import", "-"}, std::nullopt},
      {{"--help"}, std::nullopt},
      {{"--version"}, std::nullopt},
      {{}, std::nullopt},
      {{"/a:3", "--chek"}, std::nullopt},  // only the first word is a command
      {{"-A:3", "/n"}, std::nullopt},      // one-minus switches stay switches
      {{"-v", "/a:3"}, std::nullopt},
      {{"-lst"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{"/list"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unknownCommandText(c.arguments), c.text) << testing::PrintToString(c.arguments);
  }
}

using UnknownCommandRun = SessionTest;

// The whole program: exit code 1, the line on standard error, not one call to the file layer;
// a help word behind the mistyped one still answers.
TEST_F(UnknownCommandRun, IsRefusedWithoutTouchingAFileAndHelpStillAnswers) {
  writeBytes("QMMCONF.DAT", fiveRecordBoard());
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--chek"}, 1, "", "torv: unknown command --chek (did you mean --check?)\n"},
      {{"-list", "3"}, 1, "", "torv: unknown command -list (did you mean --list?)\n"},
      {{"--chek\x1B[2J"}, 1, "", "torv: unknown command --chek\\x1B[2J\n"},
      {{"--lst", "--help"}, 0, usageText(), ""},
  };
  for (const Case& c : cases) {
    WatchedFileLayer layer;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runProgramWith(c.words, layer);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.words[0];
    EXPECT_EQ(out, c.out) << c.words[0];
    EXPECT_EQ(err, c.err) << c.words[0];
    EXPECT_EQ(layer.calls, 0) << c.words[0];
    EXPECT_EQ(fileBytes(), fiveRecordBoard()) << c.words[0];
  }
}

}  // namespace
}  // namespace shell
