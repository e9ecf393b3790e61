// The crash-point layer counts exactly the calls that can change a file, and stops before or
// after the chosen one: a stop in the wrong place would let the sweeps pass without ever
// cutting the program where they say.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "support/file_text.h"
#include "tests/crash/crash_point_layer.h"
#include "tests/e2e/scratch_dir.h"

namespace crash {
namespace {

using test_support::writeText;

struct Stopped {};

constexpr std::uint8_t kReadDenyNone = 0x40;

// A small session that touches every kind of call once: open and read (no step), create (1),
// write (2), close after the write (3), close of the read-only handle (no step), rename (4),
// erase (5).
std::uint32_t session(data::FileLayer& layer, const std::filesystem::path& dir) {
  const data::OpenOutcome input = layer.open((dir / "A").string(), kReadDenyNone);
  EXPECT_EQ(input.result, data::DosResult::Ok);
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(layer.readAt(input.handle, 0, buffer).result, data::DosResult::Ok);
  const data::OpenOutcome output = layer.create((dir / "B").string());
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  static_cast<void>(layer.writeAt(output.handle, 0, bytes));  // the step a kill may cut
  EXPECT_EQ(layer.close(output.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.close(input.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.rename((dir / "B").string(), (dir / "C").string()), data::DosResult::Ok);
  EXPECT_EQ(layer.erase((dir / "A").string()), data::DosResult::Ok);
  return 5;
}

TEST(CrashPointLayer, CountsOnlyTheCallsThatChangeFiles) {
  e2e::ScratchDir dir;
  writeText(dir.path() / "A", "old");
  data::PosixFileLayer real;
  int logPipe[2];
  ASSERT_EQ(pipe(logPipe), 0);
  CrashPointLayer layer(real, CrashPlan{0, Cut::Before, logPipe[1]});
  const std::uint32_t expected = session(layer, dir.path());
  EXPECT_EQ(layer.steps(), expected);
  close(logPipe[1]);
  std::string log;
  char chunk[512];
  for (ssize_t n; (n = read(logPipe[0], chunk, sizeof chunk)) > 0;) {
    log.append(chunk, static_cast<std::size_t>(n));
  }
  close(logPipe[0]);
  std::istringstream lines(log);
  std::vector<std::string> kinds;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string kind;
    fields >> number >> kind;
    EXPECT_EQ(number, std::to_string(kinds.size() + 1));
    kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"create", "write", "close", "rename", "erase"}));
  // The calls went through to the files.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "A"));
  std::ifstream c(dir.path() / "C");
  std::string text;
  c >> text;
  EXPECT_EQ(text, "new");
}

// What the directory holds after the stop, for each step and cut.
struct StopCase {
  std::uint32_t step;
  Cut cut;
  bool bThere;
  std::string bText;
  bool cThere;
  bool aThere;
};

TEST(CrashPointLayer, StopsJustBeforeOrJustAfterTheChosenStep) {
  const StopCase cases[] = {
      {1, Cut::Before, false, "", false, true},  // nothing created yet
      {1, Cut::After, true, "", false, true},    // created, still empty
      {2, Cut::Before, true, "", false, true},    {2, Cut::After, true, "new", false, true},
      {4, Cut::Before, true, "new", false, true},  // not renamed yet
      {4, Cut::After, false, "", true, true},      // renamed
      {5, Cut::Before, false, "", true, true},     // A not erased yet
      {5, Cut::After, false, "", true, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + (c.cut == Cut::Before ? " before" : " after"));
    e2e::ScratchDir dir;
    writeText(dir.path() / "A", "old");
    data::PosixFileLayer real;
    std::uint32_t stoppedAt = 0;
    CrashPointLayer layer(real, CrashPlan{c.step, c.cut, -1}, [&] { throw Stopped{}; });
    try {
      session(layer, dir.path());
    } catch (const Stopped&) {
      stoppedAt = layer.steps();
    }
    ASSERT_EQ(stoppedAt, c.step);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "B"), c.bThere);
    if (c.bThere) {
      std::ifstream b(dir.path() / "B");
      std::string text;
      b >> text;
      EXPECT_EQ(text, c.bText);
    }
    EXPECT_EQ(std::filesystem::exists(dir.path() / "C"), c.cThere);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "A"), c.aThere);
  }
}

TEST(CrashPointLayer, RefusesSettingsThatWouldRunUncut) {
  const std::pair<const char*, const char*> bad[] = {
      {"TORV_CRASH_STEP", "seven"},
      {"TORV_CRASH_STEP", "7x"},
      {"TORV_CRASH_STEP", "-1"},
      {"TORV_CRASH_CUT", "during"},
  };
  for (const auto& [name, value] : bad) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    ASSERT_EQ(setenv(name, value, 1), 0);
    CrashPlan plan;
    std::string error;
    EXPECT_FALSE(planFromEnvironment(plan, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    unsetenv(name);
  }
  ASSERT_EQ(setenv("TORV_CRASH_STEP", "12", 1), 0);
  ASSERT_EQ(setenv("TORV_CRASH_CUT", "after", 1), 0);
  CrashPlan plan;
  std::string error;
  EXPECT_TRUE(planFromEnvironment(plan, error)) << error;
  EXPECT_EQ(plan.step, 12u);
  EXPECT_EQ(plan.cut, Cut::After);
  unsetenv("TORV_CRASH_STEP");
  unsetenv("TORV_CRASH_CUT");
}

}  // namespace
}  // namespace crash
