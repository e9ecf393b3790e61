// The word commands' table: the first word picks a command, no other word does, and every
// command but the recovery is refused on a conference file too large to number.
#include "shell/word_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

TEST(WordCommands, OnlyTheFirstWordNamesACommand) {
  for (const char* word : {"--check", "--recover", "--list", "--export", "--import"}) {
    SCOPED_TRACE(word);
    const WordCommand* command = findWordCommand({word, "x"});
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->word, word);
    EXPECT_EQ(findWordCommand({"/a:1", word}), nullptr);
  }
  EXPECT_EQ(findWordCommand({}), nullptr);
  EXPECT_EQ(findWordCommand({"--CHECK"}), nullptr);
  EXPECT_EQ(findWordCommand({"--help"}), nullptr);  // answered before any command runs
}

TEST(WordCommands, AFileTooLargeToNumberRefusesAllButTheRecoveryAndTheHistory) {
  test_support::ScratchDir dir;
  const test_support::WorkingDir here(dir.path().string());
  {
    // One record more than torv numbers, as a sparse file.
    std::FILE* file = std::fopen("QMMCONF.DAT", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 32768L * 128 - 1, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0, file), 0);
    std::fclose(file);
  }
  data::PosixFileLayer layer;
  test_support::FakeClock clock;
  const data::EnvironmentLookup environment = [](const std::string&) {
    return std::optional<std::string>();
  };
  for (const WordCommand& command : wordCommands()) {
    SCOPED_TRACE(std::string(command.word));
    test_support::CapturedStream out;
    test_support::CapturedStream err;
    WordContext context{layer, clock, environment, out.get(), err.get()};
    const std::optional<int> code = runWordCommand({std::string(command.word)}, context);
    ASSERT_TRUE(code.has_value());
    const bool refused = err.text().find("more than the 32767 torv works on") != std::string::npos;
    // A recovery may be what puts such a file right; the history reads only its own file.
    EXPECT_EQ(refused, command.word != "--recover" && command.word != "--history") << err.text();
    if (refused) {
      EXPECT_EQ(*code, 1);
    }
  }
  EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 32768u * 128);
}

}  // namespace
}  // namespace shell
