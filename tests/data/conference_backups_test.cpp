// The conference file's dated backups: their names and order, the TORV_BACKUPS setting, and
// keeping and dropping backups on real files in a scratch directory made current, with faults
// and power cuts put in at the file-layer seam, nodes played by child processes and time kept
// by the fake clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/backup_names.h"
#include "data/safety/backup_setting.h"
#include "data/safety/conference_backups.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/forwarding_file_layer.h"
#include "support/param_name.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::BackupOutcome;
using data::BackupSetting;
using data::BackupStamp;
using data::BackupState;
using data::BackupStep;
using data::DosResult;
using data_test::FaultyFileLayer;
using data_test::nodeHold;
using data_test::NodeProcess;
using data_test::rampBytes;
using data_test::readBytes;
using data_test::writeBytes;
using test_support::FakeClock;
using Op = FaultyFileLayer::Op;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDir = "torv-backups";

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string inDir(const std::string& name) {
  return std::string(kDir) + "/" + name;
}

std::string temporaryName() {
  return data::backupTemporaryName(::getpid());
}

// What a directory holds: each entry's name with its bytes, "<dir>", "<fifo>" or "-> target".
std::map<std::string, std::string> contentsOf(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) {
    return out;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[name] = "<dir>";
    } else if (entry.is_fifo()) {
      // Never opened: a read would wait for a writer.
      out[name] = "<fifo>";
    } else {
      const Bytes bytes = readBytes(entry.path().string());
      out[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return out;
}

// --- Names ---

TEST(BackupNamesTest, NameIsTheLocalTimeWithASuffixFromTheSecondOn) {
  struct Case {
    data::LocalTime time;
    std::uint32_t sequence;
    const char* name;
  };
  const Case cases[] = {
      {{.year = 2026, .month = 5, .day = 1, .hour = 8}, 1, "QMMCONF-20260501-080000.DAT"},
      {{.year = 2026, .month = 5, .day = 1, .hour = 8}, 2, "QMMCONF-20260501-080000-2.DAT"},
      {{.year = 1999, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59},
       1,
       "QMMCONF-19991231-235959.DAT"},
      {{.year = 2030, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5, .hundredths = 99},
       17,
       "QMMCONF-20300102-030405-17.DAT"},
  };
  for (const Case& c : cases) {
    const std::string name = data::backupFileName({data::backupTime(c.time), c.sequence});
    EXPECT_EQ(name, c.name);
    // And the name reads back as what made it.
    const std::optional<BackupStamp> stamp = data::parseBackupFileName(name);
    ASSERT_TRUE(stamp.has_value()) << name;
    EXPECT_EQ(stamp->sequence, c.sequence) << name;
    EXPECT_EQ(data::backupFileName(*stamp), name);
  }
}

TEST(BackupNamesTest, OnlyTheExactFormIsABackupsName) {
  const char* backups[] = {
      "QMMCONF-20260501-080000.DAT",
      "QMMCONF-20260501-080000-2.DAT",
      "QMMCONF-20260501-080000-999999.DAT",
      "QMMCONF-00011231-235959.DAT",
  };
  for (const char* name : backups) {
    EXPECT_TRUE(data::parseBackupFileName(name).has_value()) << name;
  }
  const char* others[] = {
      "qmmconf-20260501-080000.dat",
      "QMMCONF-20260501-080000.dat",
      "QMMCONF-20260501-080000.DAT.tmp",
      "QMMCONF-20260501-080000.DAT~",
      "xQMMCONF-20260501-080000.DAT",
      "QMMCONF-20260501-080000-1.DAT",
      "QMMCONF-20260501-080000-0.DAT",
      "QMMCONF-20260501-080000-02.DAT",
      "QMMCONF-20260501-080000-.DAT",
      "QMMCONF-20260501-080000-1000000.DAT",
      "QMMCONF-20260501-080000-2x.DAT",
      "QMMCONF-20260501-080000--2.DAT",
      "QMMCONF-20260501080000.DAT",
      "QMMCONF-2026051-080000.DAT",
      "QMMCONF-20260501-08000.DAT",
      "QMMCONF-202605010-80000.DAT",
      "QMMCONF-20261301-080000.DAT",
      "QMMCONF-20260001-080000.DAT",
      "QMMCONF-20260500-080000.DAT",
      "QMMCONF-20260532-080000.DAT",
      "QMMCONF-20260501-240000.DAT",
      "QMMCONF-20260501-086000.DAT",
      "QMMCONF-20260501-080060.DAT",
      "QMMCONF-2026050a-080000.DAT",
      "QMMCONF-+2026051-080000.DAT",
      "QMMCONF-partial-123.tmp",
      "QMMCONF.DAT",
      "QMMCONF-.DAT",
      "",
  };
  for (const char* name : others) {
    EXPECT_FALSE(data::parseBackupFileName(name).has_value()) << name;
  }
  for (const std::uint32_t attempt : {1u, 2u, 20u}) {
    const std::string temporary = data::backupTemporaryName(::getpid(), attempt);
    EXPECT_FALSE(data::parseBackupFileName(temporary).has_value()) << temporary;
  }
}

TEST(BackupNamesTest, TemporaryNamesHoldTheProcessAndFromTheSecondOnTheAttempt) {
  EXPECT_EQ(data::backupTemporaryName(4242), "QMMCONF-partial-4242.tmp");
  EXPECT_EQ(data::backupTemporaryName(4242, 1), "QMMCONF-partial-4242.tmp");
  EXPECT_EQ(data::backupTemporaryName(4242, 2), "QMMCONF-partial-4242-2.tmp");
  EXPECT_EQ(data::backupTemporaryName(4242, 20), "QMMCONF-partial-4242-20.tmp");
}

// The time first, then the suffix as a number: -10 comes after -9, which the names' bytes
// would put the other way round.
TEST(BackupNamesTest, BackupsSortByTimeThenByTheSuffixsNumber) {
  const std::vector<std::string> oldestFirst = {
      "QMMCONF-19991231-235959-3.DAT",  "QMMCONF-20260430-235959.DAT",
      "QMMCONF-20260430-235959-2.DAT",  "QMMCONF-20260430-235959-9.DAT",
      "QMMCONF-20260430-235959-10.DAT", "QMMCONF-20260501-000000.DAT",
      "QMMCONF-20260501-000001.DAT",    "QMMCONF-20261001-000000.DAT",
  };
  std::vector<BackupStamp> stamps;
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
    stamps.push_back(*data::parseBackupFileName(*it));
  }
  std::sort(stamps.begin(), stamps.end());
  std::vector<std::string> sorted;
  for (const BackupStamp& stamp : stamps) {
    sorted.push_back(data::backupFileName(stamp));
  }
  EXPECT_EQ(sorted, oldestFirst);
}

// --- TORV_BACKUPS ---

TEST(BackupSettingTest, OnlyAPlainNumberUpTo9999IsTakenAndAnythingElseKeepsTheDefault) {
  using Source = BackupSetting::Source;
  struct Case {
    const char* value;
    std::uint32_t keep;
    Source source;
  };
  const Case cases[] = {
      {nullptr, 5, Source::Unset},
      {"0", 0, Source::Given},
      {"1", 1, Source::Given},
      {"5", 5, Source::Given},
      {"12", 12, Source::Given},
      {"007", 7, Source::Given},
      {"000", 0, Source::Given},
      {"00000000000000000000000000003", 3, Source::Given},
      {"9999", 9999, Source::Given},
      // Turning the backups off takes a deliberate 0: an empty value does not.
      {"", 5, Source::Rejected},
      {"-1", 5, Source::Rejected},
      {"-0", 5, Source::Rejected},
      {"+3", 5, Source::Rejected},
      {" 3", 5, Source::Rejected},
      {"3 ", 5, Source::Rejected},
      {"3\n", 5, Source::Rejected},
      {"three", 5, Source::Rejected},
      {"3x", 5, Source::Rejected},
      {"0x10", 5, Source::Rejected},
      {"1e3", 5, Source::Rejected},
      {"2.5", 5, Source::Rejected},
      {"10000", 5, Source::Rejected},
      {"4294967296", 5, Source::Rejected},
      // Wraps to 1 in 32 bits, and to 0 in 64 bits.
      {"4294967297", 5, Source::Rejected},
      {"18446744073709551616", 5, Source::Rejected},
      {"99999999999999999999999999999", 5, Source::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : std::string("\"") + c.value + "\"");
    const BackupSetting setting = data::parseBackupSetting(c.value);
    EXPECT_EQ(setting.keep, c.keep);
    EXPECT_EQ(setting.source, c.source);
  }
}

// The value comes from outside: what could move the cursor, end the line or end the quotes
// is shown as \xNN, and a long value is cut.
TEST(BackupSettingTest, RejectedValueIsNamedWithItsOutsideBytesEscaped) {
  struct Case {
    std::string value;
    std::string shown;
  };
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"3 ", "\"3 \""},
      {"3\n", "\"3\\x0A\""},
      {"\x1b[2J\x1b]0;owned\x07", "\"\\x1B[2J\\x1B]0;owned\\x07\""},
      {std::string{'1', '\0', '2'}, "\"1\\x002\""},
      {"\x7f\x9b", "\"\\x7F\\x9B\""},
      {"f\xc3\xbcnf", "\"f\\xC3\\xBCnf\""},
      {"say \"5\" \\x41", "\"say \\x225\\x22 \\x5Cx41\""},
      {std::string(64, '9'), "\"" + std::string(64, '9') + "\""},
      {std::string(65, '9') + "\x1b", "\"" + std::string(64, '9') + "\"... (66 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(data::rejectedSettingText(c.value),
              "TORV_BACKUPS=" + c.shown +
                  " is not a number of backups from 0 to 9999; it counts as not set, so 5 are "
                  "kept");
  }
}

TEST(BackupSettingTest, TheSettingComesFromTheEnvironment) {
  const char* before = std::getenv(data::kBackupsVariable);
  const std::optional<std::string> saved =
      before == nullptr ? std::nullopt : std::optional<std::string>(before);
  ASSERT_EQ(::setenv(data::kBackupsVariable, "2", 1), 0);
  EXPECT_EQ(data::backupSettingFromEnvironment().keep, 2u);
  ASSERT_EQ(::setenv(data::kBackupsVariable, "0", 1), 0);
  EXPECT_EQ(data::backupSettingFromEnvironment().keep, 0u);
  ASSERT_EQ(::unsetenv(data::kBackupsVariable), 0);
  EXPECT_EQ(data::backupSettingFromEnvironment().source, BackupSetting::Source::Unset);
  if (saved) {
    ::setenv(data::kBackupsVariable, saved->c_str(), 1);
  }
}

// --- Keeping backups ---

class BackupTest : public testing::Test {
 protected:
  BackupOutcome keep(std::uint32_t n) { return data::keepConferenceBackup(layer, clock, n); }

  void at(int hour, int minute, int second) {
    clock.setTime((hour * 3600LL + minute * 60 + second) * 100);
  }

  // Every open and create that was granted has been closed again.
  void expectNothingLeftOpen() const {
    int granted = 0;
    for (const auto& call : layer.calls) {
      if ((call.op == Op::Open || call.op == Op::Create) && call.result == DosResult::Ok) {
        ++granted;
      }
    }
    EXPECT_EQ(layer.count(Op::Close), granted);
  }

  test_support::ScratchDir dir;
  test_support::WorkingDir cwd{dir.path()};
  // 08:00:00 on Friday 1 May 2026.
  FakeClock clock{8 * test_support::kHour, {.year = 2026, .month = 5, .day = 1, .weekday = 5}};
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
};

// Sizes around the copy's blocks of 2048 and sizes that are no whole number of records.
TEST_F(BackupTest, BackupIsAnExactCopyNamedForTheTimeItWasTaken) {
  struct Case {
    std::size_t size;
    int second;
  };
  const Case cases[] = {{0, 1}, {1, 2}, {127, 3}, {128, 4}, {2048, 5}, {2049, 6}, {6 * 128 + 5, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    at(8, 0, c.second);
    const Bytes source = rampBytes(c.size, static_cast<std::uint8_t>(c.size));
    writeBytes("QMMCONF.DAT", source);
    layer.calls.clear();
    const BackupOutcome out = keep(100);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(out.path, inDir("QMMCONF-20260501-08000" + std::to_string(c.second) + ".DAT"));
    EXPECT_EQ(readBytes(out.path), source);
    EXPECT_EQ(readBytes("QMMCONF.DAT"), source);
    expectNothingLeftOpen();
  }
  // One backup for each, and nothing else.
  EXPECT_EQ(contentsOf(kDir).size(), std::size(cases));
}

TEST_F(BackupTest, BoardInLowerCaseIsBackedUpUnderTheSameNames) {
  const Bytes source = rampBytes(640, 3);
  writeBytes("qmmconf.dat", source);
  const BackupOutcome out = keep(5);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.path, "torv-backups/QMMCONF-20260501-080000.DAT");
  EXPECT_EQ(readBytes(out.path), source);
  EXPECT_FALSE(fs::exists("QMMCONF.DAT"));
}

TEST_F(BackupTest, MissingDirectoryIsMadeAndItsNameCommitted) {
  writeBytes("QMMCONF.DAT", rampBytes(256));
  const mode_t mask = ::umask(022);
  const BackupOutcome out = keep(5);
  ::umask(mask);
  ASSERT_EQ(out.state, BackupState::Kept);
  struct stat st {};
  ASSERT_EQ(::stat(kDir, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The home directory is committed after the new directory is made, before the copy starts.
  std::vector<std::string> order;
  for (const auto& call : layer.calls) {
    if (call.op == Op::MakeDirectory || call.op == Op::CommitDirectory || call.op == Op::Create) {
      order.push_back(call.path);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{kDir, ".", inDir(temporaryName()), kDir}));
}

// A node keeps QMMCONF.DAT open for reading and writing, denying nothing, and the backup
// reads it all the same: it denies nothing either.
TEST_F(BackupTest, NodesThatHaveTheFileOpenDoNotStopTheBackup) {
  const Bytes source = rampBytes(3000, 9);
  writeBytes("QMMCONF.DAT", source);
  NodeProcess node(nodeHold(dir / "QMMCONF.DAT", 0x42));
  ASSERT_TRUE(node.held());
  const BackupOutcome out = keep(5);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(readBytes(out.path), source);
  EXPECT_TRUE(clock.sleeps.empty());
  for (const auto& call : layer.calls) {
    if (call.op == Op::Open) {
      EXPECT_EQ(call.code, 0x40 | data::kOpenNoLink);
    }
  }
}

// A node's record lock refuses the block that holds it; the read is tried every 625 ms, and
// the name stays that of the moment the backup began although the clock has moved on.
TEST_F(BackupTest, BlockThatANodeHasLockedIsWaitedFor) {
  const Bytes source = rampBytes(3000, 9);
  writeBytes("QMMCONF.DAT", source);
  data_test::NodeHold hold = nodeHold(dir / "QMMCONF.DAT", 0x42);
  hold.lock = data_test::Region{2048 + 128, 128};
  NodeProcess node(hold);
  ASSERT_TRUE(node.held());
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 3) {
      node.release();
    }
  };
  const BackupOutcome out = keep(5);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 625));
  EXPECT_EQ(out.path, "torv-backups/QMMCONF-20260501-080000.DAT");
  EXPECT_EQ(readBytes(out.path), source);
  expectNothingLeftOpen();
}

// A node that denies reading keeps the backup from opening the file; after ten seconds the
// backup fails, before it has made anything.
TEST_F(BackupTest, FileThatANodeHoldsDenyingReadsFailsTheBackupAfterTenSeconds) {
  writeBytes("QMMCONF.DAT", rampBytes(3000, 9));
  NodeProcess node(nodeHold(dir / "QMMCONF.DAT", 0x12));
  ASSERT_TRUE(node.held());
  const BackupOutcome out = keep(5);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, BackupStep::OpenSource);
  EXPECT_EQ(out.result, DosResult::AccessDenied);
  EXPECT_GE(clock.elapsedSleepMs(), 10'000);
  EXPECT_LT(clock.elapsedSleepMs(), 11'000);
  EXPECT_FALSE(fs::exists(kDir));
}

TEST_F(BackupTest, SecondBackupsOfOneSecondTakeTheNextSuffix) {
  const auto backUp = [&](std::uint8_t tag) {
    writeBytes("QMMCONF.DAT", rampBytes(300, tag));
    const BackupOutcome out = keep(100);
    EXPECT_EQ(out.state, BackupState::Kept);
    if (out.state == BackupState::Kept) {
      // Each is its own copy of the file as it was.
      EXPECT_EQ(readBytes(out.path), rampBytes(300, tag)) << out.path;
    }
    return out.path;
  };
  EXPECT_EQ(backUp(1), "torv-backups/QMMCONF-20260501-080000.DAT");
  EXPECT_EQ(backUp(2), "torv-backups/QMMCONF-20260501-080000-2.DAT");
  EXPECT_EQ(backUp(3), "torv-backups/QMMCONF-20260501-080000-3.DAT");
  // A name that is taken in another letter case is taken all the same.
  writeBytes(inDir("qmmconf-20260501-080000-4.dat"), bytesOf("the sysop's"));
  EXPECT_EQ(backUp(4), "torv-backups/QMMCONF-20260501-080000-5.DAT");
  // A gap is not filled: the new one goes after the highest, so that it sorts as the newest.
  fs::remove(inDir("QMMCONF-20260501-080000-2.DAT"));
  EXPECT_EQ(backUp(5), "torv-backups/QMMCONF-20260501-080000-6.DAT");
  at(8, 0, 1);
  EXPECT_EQ(backUp(6), "torv-backups/QMMCONF-20260501-080001.DAT");
  EXPECT_EQ(readBytes(inDir("qmmconf-20260501-080000-4.dat")), bytesOf("the sysop's"));
}

// Another torv takes the name between the listing and the rename: its file stays, and this
// backup takes the next suffix.
TEST_F(BackupTest, NameTakenJustBeforeTheRenameIsNeitherReplacedNorLost) {
  class NameTaker final : public test_support::ForwardingFileLayer {
   public:
    using ForwardingFileLayer::ForwardingFileLayer;
    DosResult rename(const std::string& from, const std::string& to) override {
      if (!taken) {
        taken = true;
        writeBytes(to, bytesOf("the other torv's"));
      }
      return ForwardingFileLayer::rename(from, to);
    }
    bool taken = false;
  };
  const Bytes source = rampBytes(1000, 6);
  writeBytes("QMMCONF.DAT", source);
  NameTaker taker(layer);
  const BackupOutcome out = data::keepConferenceBackup(taker, clock, 5);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.path, "torv-backups/QMMCONF-20260501-080000-2.DAT");
  EXPECT_EQ(readBytes(out.path), source);
  EXPECT_EQ(readBytes(inDir("QMMCONF-20260501-080000.DAT")), bytesOf("the other torv's"));
  EXPECT_FALSE(fs::exists(inDir(temporaryName())));
}

// The board's directory is writable by the nodes and their users, and torv-backups may be too:
// whatever has been put under this process's temporary name (a link to a file of the
// sysop's, say) is neither opened nor changed, and the copy is made under the next name.
TEST_F(BackupTest, TemporaryNameThatIsTakenIsPassedOverAndLeftAsItIs) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& at);
  };
  const Case cases[] = {
      {"a link to a file", [](const std::string& at) { fs::create_symlink("../victim", at); }},
      {"a link to nothing", [](const std::string& at) { fs::create_symlink("../nowhere", at); }},
      {"a file", [](const std::string& at) { writeBytes(at, bytesOf("someone's")); }},
      {"a directory", [](const std::string& at) { fs::create_directory(at); }},
      {"a named pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  const Bytes source = rampBytes(3000, 4);
  writeBytes("QMMCONF.DAT", source);
  writeBytes("victim", bytesOf("the sysop's"));
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDir);
    fs::create_directory(kDir);
    c.plant(inDir(temporaryName()));
    const auto before = contentsOf(kDir);
    at(8, 0, ++second);
    layer.calls.clear();
    const BackupOutcome out = keep(5);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(readBytes(out.path), source);
    EXPECT_FALSE(fs::is_symlink(out.path));
    EXPECT_EQ(readBytes("victim"), bytesOf("the sysop's"));
    // The planted entry is as it was, and besides it there is only the new backup.
    auto after = contentsOf(kDir);
    EXPECT_EQ(after.erase(out.path.substr(std::string(kDir).size() + 1)), 1u);
    EXPECT_EQ(after, before);
    expectNothingLeftOpen();
  }
}

// Every temporary name of this process taken: the backup fails before anything is written,
// names the last name tried, and changes nothing; a name set free again is used.
TEST_F(BackupTest, AllTemporaryNamesTakenFailsTheBackupCleanly) {
  writeBytes("QMMCONF.DAT", rampBytes(500, 8));
  writeBytes("victim", bytesOf("the sysop's"));
  fs::create_directory(kDir);
  for (std::uint32_t attempt = 1; attempt <= 20; ++attempt) {
    fs::create_symlink("../victim", inDir(data::backupTemporaryName(::getpid(), attempt)));
  }
  const auto before = contentsOf(kDir);
  const BackupOutcome out = keep(5);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, BackupStep::CreateTemporary);
  EXPECT_EQ(out.result, DosResult::AccessDenied);
  EXPECT_EQ(out.path, inDir(data::backupTemporaryName(::getpid(), 20)));
  EXPECT_NE(out.reason.find("is taken"), std::string::npos) << out.reason;
  EXPECT_EQ(contentsOf(kDir), before);
  EXPECT_EQ(readBytes("victim"), bytesOf("the sysop's"));
  EXPECT_EQ(layer.count(Op::Write), 0);
  expectNothingLeftOpen();

  fs::remove(inDir(data::backupTemporaryName(::getpid(), 20)));
  const BackupOutcome again = keep(5);
  ASSERT_EQ(again.state, BackupState::Kept);
  EXPECT_EQ(readBytes(again.path), rampBytes(500, 8));
  EXPECT_FALSE(fs::exists(inDir(data::backupTemporaryName(::getpid(), 20))));
}

TEST_F(BackupTest, ZeroBackupsDoesNothingAtAll) {
  writeBytes("QMMCONF.DAT", rampBytes(300));
  BackupOutcome out = keep(0);
  EXPECT_EQ(out.state, BackupState::Disabled);
  EXPECT_FALSE(fs::exists(kDir));
  // Backups kept before are not dropped either.
  fs::create_directory(kDir);
  writeBytes(inDir("QMMCONF-20260101-000000.DAT"), bytesOf("old"));
  out = keep(0);
  EXPECT_EQ(out.state, BackupState::Disabled);
  EXPECT_EQ(contentsOf(kDir),
            (std::map<std::string, std::string>{{"QMMCONF-20260101-000000.DAT", "old"}}));
  EXPECT_TRUE(layer.calls.empty());
}

// Five backups of other times around a crowd of names that are not backups. Their times on
// the disk run the other way round from their names, so an order by modification time would
// drop the wrong ones.
class PruneTest : public BackupTest {
 protected:
  // Oldest first by name.
  const std::vector<std::string> backups = {
      "QMMCONF-20241231-000000-2.DAT",  "QMMCONF-20250101-120000.DAT",
      "QMMCONF-20260430-235959.DAT",    "QMMCONF-20260430-235959-9.DAT",
      "QMMCONF-20260430-235959-10.DAT",
  };
  static constexpr const char* kNew = "QMMCONF-20260501-080000.DAT";

  void layOut() {
    fs::remove_all(kDir);
    fs::remove("outside.DAT");
    fs::create_directory(kDir);
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < backups.size(); ++i) {
      writeBytes(inDir(backups[i]), bytesOf(backups[i]));
      fs::last_write_time(inDir(backups[i]), now - std::chrono::hours(1 + i));
    }
    for (const char* name :
         {"notes.txt", "QMMCONF-20200101-000000.DAT.bak", "qmmconf-20200101-000000.dat",
          "QMMCONF-20200101-000000-1.DAT", "QMMCONF-20200101-000000-02.DAT",
          "QMMCONF-20201301-000000.DAT", "QMMCONF-partial-1.tmp", "QMMCONF.DAT"}) {
      writeBytes(inDir(name), bytesOf(name));
      fs::last_write_time(inDir(name), now - std::chrono::hours(100));
    }
    // A directory and a link of a backup's name are no backups, and the link is not followed.
    fs::create_directory(inDir("QMMCONF-20200101-000001.DAT"));
    writeBytes("outside.DAT", bytesOf("outside"));
    fs::create_symlink("../outside.DAT", inDir("QMMCONF-20200101-000002.DAT"));
    others = contentsOf(kDir);
    for (const std::string& name : backups) {
      others.erase(name);
    }
  }

  std::map<std::string, std::string> others;
};

TEST_F(PruneTest, KeepsTheNewestByNameAndNeverTouchesAnythingElse) {
  struct Case {
    std::uint32_t keep;
    std::set<std::string> left;  // besides the new one
  };
  const Case cases[] = {
      {1, {}},
      {2, {"QMMCONF-20260430-235959-10.DAT"}},
      {3, {"QMMCONF-20260430-235959-10.DAT", "QMMCONF-20260430-235959-9.DAT"}},
      {4,
       {"QMMCONF-20260430-235959-10.DAT", "QMMCONF-20260430-235959-9.DAT",
        "QMMCONF-20260430-235959.DAT"}},
      {6, {backups.begin(), backups.end()}},
      {9999, {backups.begin(), backups.end()}},
  };
  const Bytes source = rampBytes(1500, 2);
  writeBytes("QMMCONF.DAT", source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    layOut();
    const BackupOutcome out = keep(c.keep);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(out.path, inDir(kNew));
    EXPECT_EQ(out.dropped, backups.size() - c.left.size());
    EXPECT_EQ(out.pruneResult, DosResult::Ok);

    std::map<std::string, std::string> expected = others;
    for (const std::string& name : c.left) {
      expected[name] = name;
    }
    expected[kNew] = std::string(source.begin(), source.end());
    EXPECT_EQ(contentsOf(kDir), expected);
    EXPECT_EQ(readBytes("outside.DAT"), bytesOf("outside"));
  }
}

// After the end of summer time the clock shows an hour again: the new backup's name sorts
// before those of the hour before, and it is kept all the same. Those later names cannot be
// told from made-up ones, so they are left alone until the clock has passed them, and then
// they are pruned as any other.
TEST_F(PruneTest, NewBackupIsKeptWhenItsNameSortsBeforeOlderOnes) {
  fs::create_directory(kDir);
  for (const char* name : {"QMMCONF-20260501-083000.DAT", "QMMCONF-20260501-090000.DAT"}) {
    writeBytes(inDir(name), bytesOf(name));
  }
  writeBytes("QMMCONF.DAT", bytesOf("now"));
  BackupOutcome out = keep(2);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.dropped, 0u);
  EXPECT_EQ(contentsOf(kDir), (std::map<std::string, std::string>{
                                  {"QMMCONF-20260501-080000.DAT", "now"},
                                  {"QMMCONF-20260501-083000.DAT", "QMMCONF-20260501-083000.DAT"},
                                  {"QMMCONF-20260501-090000.DAT", "QMMCONF-20260501-090000.DAT"},
                              }));

  at(9, 30, 0);
  writeBytes("QMMCONF.DAT", bytesOf("later"));
  out = keep(2);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.dropped, 2u);
  EXPECT_EQ(contentsOf(kDir), (std::map<std::string, std::string>{
                                  {"QMMCONF-20260501-090000.DAT", "QMMCONF-20260501-090000.DAT"},
                                  {"QMMCONF-20260501-093000.DAT", "later"},
                              }));
}

// Names that torv did not make, or that it cannot have made before now, never push a real
// backup out: three real backups stay beside names of times to come, from one second ahead to
// the year 9999, whatever the number kept, and the future names are never removed.
TEST_F(PruneTest, NamesOfTimesToComeAreNeitherCountedNorRemoved) {
  struct Case {
    std::uint32_t keep;
    std::set<std::string> realLeft;
  };
  const std::vector<std::string> real = {
      "QMMCONF-20260401-000000.DAT", "QMMCONF-20260410-000000.DAT", "QMMCONF-20260501-075959.DAT"};
  const std::vector<std::string> future = {
      "QMMCONF-99991231-235950.DAT", "QMMCONF-99991231-235951.DAT", "QMMCONF-99991231-235952.DAT",
      "QMMCONF-99991231-235953.DAT", "QMMCONF-20260502-000000.DAT", "QMMCONF-20260501-080001.DAT"};
  const Case cases[] = {
      {5, {real.begin(), real.end()}},
      {4, {real.begin(), real.end()}},
      {3, {real[1], real[2]}},
      {1, {}},
  };
  writeBytes("QMMCONF.DAT", rampBytes(256, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    fs::remove_all(kDir);
    fs::create_directory(kDir);
    for (const std::string& name : real) {
      writeBytes(inDir(name), bytesOf(name));
    }
    for (const std::string& name : future) {
      writeBytes(inDir(name), bytesOf(name));
    }
    const BackupOutcome out = keep(c.keep);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(out.path, inDir(kNew));
    EXPECT_EQ(out.dropped, real.size() - c.realLeft.size());
    EXPECT_EQ(out.pruneResult, DosResult::Ok);
    const auto left = contentsOf(kDir);
    for (const std::string& name : real) {
      EXPECT_EQ(left.contains(name), c.realLeft.contains(name)) << name;
    }
    for (const std::string& name : future) {
      EXPECT_TRUE(left.contains(name)) << name;
    }
    EXPECT_TRUE(left.contains(kNew));
  }
}

// Says that another user owns the files of the names it is given.
class OtherOwnerLayer final : public test_support::ForwardingFileLayer {
 public:
  OtherOwnerLayer(data::FileLayer& inner, std::set<std::string> names)
      : ForwardingFileLayer(inner), names_(std::move(names)) {}

  data::StatusOutcome status(const std::string& path) override {
    data::StatusOutcome out = ForwardingFileLayer::status(path);
    if (names_.contains(fs::path(path).filename().string())) {
      out.status.owner = static_cast<std::uint32_t>(::geteuid()) + 1000;
    }
    return out;
  }

 private:
  std::set<std::string> names_;
};

// Another user can write torv-backups, and can make names of past times that sort between
// torv's backups, so that a count by name alone would drop real backups in their place. The
// owner rule keeps them out: files of another user are neither counted nor removed, and
// neither is a file with a second name elsewhere (a hard link, which torv never makes).
TEST_F(PruneTest, FilesThatAreNotTorvsOwnAreNeitherCountedNorRemoved) {
  fs::create_directory(kDir);
  const std::vector<std::string> real = {
      "QMMCONF-20260401-000000.DAT", "QMMCONF-20260410-000000.DAT", "QMMCONF-20260420-000000.DAT"};
  const std::set<std::string> foreign = {
      "QMMCONF-20200101-000000.DAT", "QMMCONF-20260405-000000.DAT", "QMMCONF-20260415-000000.DAT",
      "QMMCONF-20260425-000000.DAT"};
  for (const std::string& name : real) {
    writeBytes(inDir(name), bytesOf(name));
  }
  for (const std::string& name : foreign) {
    writeBytes(inDir(name), bytesOf("someone's"));
  }
  writeBytes("kept-elsewhere", bytesOf("linked"));
  fs::create_hard_link("kept-elsewhere", inDir("QMMCONF-20260402-000000.DAT"));
  writeBytes("QMMCONF.DAT", rampBytes(256, 3));
  OtherOwnerLayer owners(layer, foreign);
  const BackupOutcome out = data::keepConferenceBackup(owners, clock, 3);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.dropped, 1u);
  const auto left = contentsOf(kDir);
  EXPECT_FALSE(left.contains(real[0]));
  EXPECT_TRUE(left.contains(real[1]));
  EXPECT_TRUE(left.contains(real[2]));
  EXPECT_TRUE(left.contains(kNew));
  for (const std::string& name : foreign) {
    EXPECT_EQ(left.at(name), "someone's") << name;
  }
  EXPECT_EQ(left.at("QMMCONF-20260402-000000.DAT"), "linked");
}

// The new backup is safe before anything is dropped, so a backup that cannot be dropped is
// reported beside it, and the command need not be refused.
TEST_F(PruneTest, OldBackupThatCannotBeDroppedIsReportedAndStays) {
  struct Case {
    const char* name;
    Op op;
    int passFirst;  // calls of op that go through first
    std::uint32_t dropped;
    std::set<std::string> stay;
  };
  const Case cases[] = {
      // The oldest beyond the two is dropped first, so the first refusal keeps it.
      {"erase refused", Op::Erase, 0, 2, {"QMMCONF-20241231-000000-2.DAT"}},
      {"second erase refused", Op::Erase, 1, 2, {"QMMCONF-20250101-120000.DAT"}},
      // The listings before the prune: the one that finds the directory, the one that names
      // the backup.
      {"listing fails",
       Op::ListDirectory,
       2,
       0,
       {"QMMCONF-20241231-000000-2.DAT", "QMMCONF-20250101-120000.DAT",
        "QMMCONF-20260430-235959.DAT"}},
  };
  writeBytes("QMMCONF.DAT", rampBytes(128, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layOut();
    layer.failAfter(c.op, DosResult::DriveNotReady, c.passFirst);
    const BackupOutcome out = keep(3);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(readBytes(out.path), rampBytes(128, 1));
    EXPECT_EQ(out.dropped, c.dropped);
    EXPECT_EQ(out.pruneResult, DosResult::DriveNotReady);
    const auto left = contentsOf(kDir);
    for (const std::string& name : c.stay) {
      EXPECT_TRUE(left.contains(name)) << name;
    }
    // The two newest are always there.
    EXPECT_TRUE(left.contains("QMMCONF-20260430-235959-10.DAT"));
    EXPECT_TRUE(left.contains(kNew));
  }
}

// A temporary file that a torv which died left behind is no backup: it does not count against
// the number kept, and it is left where it is.
TEST_F(PruneTest, LeftoverTemporaryFileIsNeitherCountedNorRemoved) {
  fs::create_directory(kDir);
  const std::string leftover = data::backupTemporaryName(::getpid() + 1);
  writeBytes(inDir(leftover), rampBytes(700, 5));
  writeBytes(inDir("QMMCONF-20260430-120000.DAT"), bytesOf("old"));
  writeBytes("QMMCONF.DAT", rampBytes(128, 1));
  const BackupOutcome out = keep(2);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.dropped, 0u);
  const auto left = contentsOf(kDir);
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(left.at("QMMCONF-20260430-120000.DAT"), "old");
  EXPECT_EQ(readBytes(inDir(leftover)), rampBytes(700, 5));
}

// --- A backup that holds the file already ---

// Inserts refused or given up after their backup, one after another on an unchanged file: the
// first makes a backup, the others find that it holds the file already, make none and drop
// none, so that the backups from before the first stay. A change to the file makes a new one
// and prunes again.
TEST_F(PruneTest, TheSameBytesAgainMakeNoBackupAndPushNoneOut) {
  layOut();
  const Bytes source = rampBytes(1500, 2);
  writeBytes("QMMCONF.DAT", source);
  const BackupOutcome first = keep(3);
  ASSERT_EQ(first.state, BackupState::Kept);
  ASSERT_EQ(first.dropped, 3u);
  const auto afterFirst = contentsOf(kDir);
  for (int minute = 1; minute <= 5; ++minute) {
    SCOPED_TRACE(minute);
    at(8, minute, 0);
    layer.calls.clear();
    const BackupOutcome again = keep(3);
    EXPECT_EQ(again.state, BackupState::Same);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(again.dropped, 0u);
    EXPECT_EQ(contentsOf(kDir), afterFirst);
    EXPECT_EQ(layer.count(Op::Create), 0);
    EXPECT_EQ(layer.count(Op::Write), 0);
    EXPECT_EQ(layer.count(Op::Erase), 0);
    expectNothingLeftOpen();
  }
  at(9, 0, 0);
  Bytes changed = source;
  changed[700] ^= 1;
  writeBytes("QMMCONF.DAT", changed);
  const BackupOutcome later = keep(3);
  ASSERT_EQ(later.state, BackupState::Kept);
  EXPECT_EQ(later.path, inDir("QMMCONF-20260501-090000.DAT"));
  EXPECT_EQ(later.dropped, 1u);
  EXPECT_EQ(readBytes(later.path), changed);
  EXPECT_EQ(readBytes(first.path), source);
}

// Only the newest of torv's own backups, by the rules of pruning, can stand for the file, and
// only when it holds every byte of it and no more; what is not torv's own is passed over as
// pruning passes it over. In every other case a new backup is made.
TEST_F(BackupTest, OnlyTheNewestOwnBackupHoldingEveryByteStandsForTheFile) {
  const Bytes source = rampBytes(2500, 4);  // more than one block of the comparison
  Bytes oneByteOff = source;
  oneByteOff[2400] ^= 0x80;
  Bytes longer = source;
  longer.push_back(0);
  const Bytes shorter(source.begin(), source.end() - 1);
  struct Case {
    const char* name;
    std::function<void()> plant;  // torv-backups is there and empty before
    std::string standsFor = "";   // the backup that holds the file, or none: a new one is made
    std::set<std::string> otherOwners = {};
  };
  const std::string newest = "QMMCONF-20260501-070000.DAT";
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    writeBytes(inDir(name), bytes);
  };
  const Case cases[] = {
      {"the newest holds it",
       [&] {
         put("QMMCONF-20260501-060000.DAT", oneByteOff);
         put(newest, source);
       },
       newest},
      {"the newest own holds it, beside names that are not torv's",
       [&] {
         put(newest, source);
         put("QMMCONF-20260501-075959.DAT", oneByteOff);
         put("QMMCONF-20260501-090000.DAT", oneByteOff);  // of a time to come
         put("qmmconf-20260501-079999.dat", oneByteOff);
         writeBytes("elsewhere", oneByteOff);
         fs::create_symlink("../elsewhere", inDir("QMMCONF-20260501-075959-2.DAT"));
       },
       newest,
       {"QMMCONF-20260501-075959.DAT"}},
      {"one byte differs", [&] { put(newest, oneByteOff); }},
      {"a byte more", [&] { put(newest, longer); }},
      {"a byte less", [&] { put(newest, shorter); }},
      {"an older one holds it",
       [&] {
         put("QMMCONF-20260501-060000.DAT", source);
         put(newest, oneByteOff);
       }},
      {"a later suffix of the same second differs",
       [&] {
         put(newest, source);
         put("QMMCONF-20260501-070000-2.DAT", oneByteOff);
       }},
      {"the one that holds it is another user's",
       [&] {
         put("QMMCONF-20260501-060000.DAT", oneByteOff);
         put(newest, source);
       },
       {newest}},
      {"the one that holds it has a second name",
       [&] {
         writeBytes("elsewhere", source);
         fs::create_hard_link("elsewhere", inDir(newest));
       }},
      {"the one that holds it is of a time to come",
       [&] { put("QMMCONF-20260501-090000.DAT", source); }},
      {"the one that holds it is a link",
       [&] {
         writeBytes("elsewhere", source);
         fs::create_symlink("../elsewhere", inDir(newest));
       }},
      {"the one that holds it is no backup's name",
       [&] { put("qmmconf-20260501-070000.dat", source); }},
  };
  writeBytes("QMMCONF.DAT", source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDir);
    fs::remove("elsewhere");
    fs::create_directory(kDir);
    c.plant();
    const auto before = contentsOf(kDir);
    OtherOwnerLayer owners(layer, c.otherOwners);
    const BackupOutcome out = data::keepConferenceBackup(owners, clock, 100);
    if (c.standsFor.empty()) {
      ASSERT_EQ(out.state, BackupState::Kept);
      EXPECT_EQ(out.path, inDir("QMMCONF-20260501-080000.DAT"));
    } else {
      ASSERT_EQ(out.state, BackupState::Same);
      EXPECT_EQ(out.path, inDir(c.standsFor));
      EXPECT_EQ(contentsOf(kDir), before);
    }
    EXPECT_EQ(readBytes(out.path), source);
  }
}

// The newest backup is read no further than its size, which must be the file's; the file and
// the backup are each read only once over, and an empty file stands for an empty backup.
TEST_F(BackupTest, TheComparisonReadsNoMoreThanTheBackupHolds) {
  struct Case {
    std::size_t fileBytes;
    std::size_t backupBytes;
    BackupState state;
    int reads;  // of the file and the backup together, before any copy
  };
  const Case cases[] = {
      {0, 0, BackupState::Same, 1},  // the file's end, no block of either
      {128, 128, BackupState::Same, 3},
      {2048, 2048, BackupState::Same, 3},
      {2049, 2049, BackupState::Same, 5},
      // Sizes that differ are told apart without a read of the backup.
      {128, 1u << 20, BackupState::Kept, 0},
      {1u << 20, 128, BackupState::Kept, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileBytes) + " against " + std::to_string(c.backupBytes));
    fs::remove_all(kDir);
    fs::create_directory(kDir);
    writeBytes("QMMCONF.DAT", rampBytes(c.fileBytes, 5));
    writeBytes(inDir("QMMCONF-20260501-070000.DAT"), rampBytes(c.backupBytes, 5));
    FaultyFileLayer reads(real, &clock);
    // Every read fails after the comparison's, so that the count is the comparison's alone.
    reads.failAfter(Op::Read, DosResult::ReadFault, c.reads);
    const BackupOutcome out = data::keepConferenceBackup(reads, clock, 5);
    if (c.state == BackupState::Same) {
      EXPECT_EQ(out.state, BackupState::Same);
      EXPECT_EQ(out.path, inDir("QMMCONF-20260501-070000.DAT"));
      EXPECT_EQ(reads.count(Op::Read), c.reads);
    } else {
      // The copy's first read is the one that fails: nothing was read for the comparison.
      EXPECT_EQ(out.state, BackupState::Failed);
      EXPECT_EQ(out.step, BackupStep::ReadSource);
      EXPECT_EQ(reads.count(Op::Read), 1);
    }
    EXPECT_EQ(reads.count(Op::Close), reads.count(Op::Open) + reads.count(Op::Create));
  }
}

// --- Failures ---

enum class Where : std::uint8_t { Source, Home, Directory, Temporary, Backup };

struct FaultCase {
  const char* name;
  void (*inject)(FaultyFileLayer&);
  bool directoryThere;
  BackupStep step;
  DosResult result;
  Where where;
};

// A failing case shows by its name, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class BackupFaultTest : public BackupTest, public testing::WithParamInterface<FaultCase> {};

// Whatever fails, the caller is told where and why, and torv-backups holds what it held
// before: no new backup, no temporary file, nothing dropped.
TEST_P(BackupFaultTest, FailureIsReportedAndLeavesNoNewName) {
  const FaultCase& c = GetParam();
  const Bytes source = rampBytes(5000, 7);
  writeBytes("QMMCONF.DAT", source);
  if (c.directoryThere) {
    fs::create_directory(kDir);
    for (const char* name : {"QMMCONF-20260101-000000.DAT", "QMMCONF-20260201-000000.DAT"}) {
      writeBytes(inDir(name), bytesOf(name));
    }
  }
  const auto before = contentsOf(kDir);
  c.inject(layer);

  const BackupOutcome out = keep(1);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, c.step);
  EXPECT_EQ(out.result, c.result);
  switch (c.where) {
    case Where::Source:
      EXPECT_EQ(out.path, "QMMCONF.DAT");
      break;
    case Where::Home:
      EXPECT_EQ(out.path, ".");
      break;
    case Where::Directory:
      EXPECT_EQ(out.path, kDir);
      break;
    case Where::Temporary:
      EXPECT_EQ(out.path, inDir(temporaryName()));
      break;
    case Where::Backup:
      EXPECT_EQ(out.path, inDir("QMMCONF-20260501-080000.DAT"));
      break;
  }
  EXPECT_EQ(contentsOf(kDir), before);
  EXPECT_EQ(readBytes("QMMCONF.DAT"), source);
  expectNothingLeftOpen();

  // Nothing stays behind that keeps the next backup from being made.
  const BackupOutcome again = data::keepConferenceBackup(real, clock, 1);
  ASSERT_EQ(again.state, BackupState::Kept);
  EXPECT_EQ(readBytes(again.path), source);
}

const FaultCase kFaultCases[] = {
    {"SourceCannotBeOpened",
     [](FaultyFileLayer& l) { l.failNext(Op::Open, DosResult::DriveNotReady); }, true,
     BackupStep::OpenSource, DosResult::DriveNotReady, Where::Source},
    {"DirectoryCannotBeListed",
     [](FaultyFileLayer& l) { l.failNext(Op::ListDirectory, DosResult::GeneralFailure); }, true,
     BackupStep::FindDirectory, DosResult::GeneralFailure, Where::Directory},
    {"DirectoryCannotBeMade",
     [](FaultyFileLayer& l) { l.failNext(Op::MakeDirectory, DosResult::AccessDenied); }, false,
     BackupStep::MakeDirectory, DosResult::AccessDenied, Where::Directory},
    {"NewDirectoryCannotBeCommitted",
     [](FaultyFileLayer& l) { l.failNext(Op::CommitDirectory, DosResult::WriteFault); }, false,
     BackupStep::CommitDirectory, DosResult::WriteFault, Where::Home},
    {"TemporaryCannotBeCreated",
     [](FaultyFileLayer& l) { l.failNext(Op::Create, DosResult::AccessDenied); }, true,
     BackupStep::CreateTemporary, DosResult::AccessDenied, Where::Temporary},
    {"ReadFails", [](FaultyFileLayer& l) { l.failAfter(Op::Read, DosResult::ReadFault, 1); }, true,
     BackupStep::ReadSource, DosResult::ReadFault, Where::Source},
    {"DiskFullHalfWayThroughABlock", [](FaultyFileLayer& l) { l.shortWriteAfter(1); }, true,
     BackupStep::WriteTemporary, DosResult::ShortWrite, Where::Temporary},
    {"DiskFullAtTheFirstWrite",
     [](FaultyFileLayer& l) { l.failNext(Op::Write, DosResult::ShortWrite); }, true,
     BackupStep::WriteTemporary, DosResult::ShortWrite, Where::Temporary},
    {"WriteFails", [](FaultyFileLayer& l) { l.failAfter(Op::Write, DosResult::WriteFault, 2); },
     true, BackupStep::WriteTemporary, DosResult::WriteFault, Where::Temporary},
    {"SourceCloseFails", [](FaultyFileLayer& l) { l.failNext(Op::Close, DosResult::ReadFault); },
     true, BackupStep::CloseSource, DosResult::ReadFault, Where::Source},
    {"CommitFails", [](FaultyFileLayer& l) { l.failNext(Op::Commit, DosResult::WriteFault); }, true,
     BackupStep::CommitTemporary, DosResult::WriteFault, Where::Temporary},
    {"CommitFindsTheDiskFull",
     [](FaultyFileLayer& l) { l.failNext(Op::Commit, DosResult::ShortWrite); }, true,
     BackupStep::CommitTemporary, DosResult::ShortWrite, Where::Temporary},
    {"TemporaryCloseFails",
     [](FaultyFileLayer& l) { l.failAfter(Op::Close, DosResult::WriteFault, 1); }, true,
     BackupStep::CloseTemporary, DosResult::WriteFault, Where::Temporary},
    {"RenameFails", [](FaultyFileLayer& l) { l.failNext(Op::Rename, DosResult::GeneralFailure); },
     true, BackupStep::Rename, DosResult::GeneralFailure, Where::Backup},
    // Refused while the name is still free: no other torv took it, so no other name is tried.
    {"RenameRefused", [](FaultyFileLayer& l) { l.failNext(Op::Rename, DosResult::AccessDenied); },
     true, BackupStep::Rename, DosResult::AccessDenied, Where::Backup},
    // After the rename: the backup is taken back, as it might not outlive a power cut.
    {"DirectoryCannotBeCommitted",
     [](FaultyFileLayer& l) { l.failNext(Op::CommitDirectory, DosResult::WriteFault); }, true,
     BackupStep::CommitDirectory, DosResult::WriteFault, Where::Directory},
    {"SourceStaysLockedForTenSeconds",
     [](FaultyFileLayer& l) { l.failNext(Op::Read, DosResult::AccessDenied, 100); }, true,
     BackupStep::ReadSource, DosResult::AccessDenied, Where::Source},
};

INSTANTIATE_TEST_SUITE_P(Faults, BackupFaultTest, testing::ValuesIn(kFaultCases),
                         test_support::ParamName());

TEST_F(BackupTest, MissingSourceOrADirectoryThatIsAFileFailsAndMakesNothing) {
  BackupOutcome out = keep(5);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, BackupStep::OpenSource);
  EXPECT_EQ(out.result, DosResult::FileNotFound);
  EXPECT_FALSE(fs::exists(kDir));

  writeBytes("QMMCONF.DAT", rampBytes(128));
  writeBytes(kDir, bytesOf("a file"));
  out = keep(5);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, BackupStep::FindDirectory);
  EXPECT_EQ(out.result, DosResult::PathNotFound);
  EXPECT_EQ(readBytes(kDir), bytesOf("a file"));
  expectNothingLeftOpen();
}

// --- A torv-backups that is no real directory, or stops being one ---

// A directory of someone else's with backups of its own, which a link of torv-backups's name
// leads to: torv must never prune, write or list there.
class ForeignDirectoryTest : public BackupTest {
 protected:
  void SetUp() override {
    writeBytes("QMMCONF.DAT", rampBytes(3000, 5));
    fs::create_directory("victim");
    for (const char* name : {"QMMCONF-20250101-000000.DAT", "QMMCONF-20250201-000000.DAT",
                             "QMMCONF-20250301-000000.DAT", "notes.txt"}) {
      writeBytes("victim/" + std::string(name), bytesOf(name));
    }
    victim = contentsOf("victim");
  }

  std::map<std::string, std::string> victim;
};

TEST_F(ForeignDirectoryTest, NameThatIsNoRealDirectoryRefusesTheBackupAndIsNotUsed) {
  struct Case {
    const char* kind;  // as the reason names it
    void (*plant)();
  };
  const Case cases[] = {
      {"a symbolic link", [] { fs::create_directory_symlink("victim", kDir); }},
      {"a symbolic link", [] { fs::create_symlink("victim/notes.txt", kDir); }},
      {"a symbolic link", [] { fs::create_directory_symlink("nowhere", kDir); }},
      {"a regular file", [] { writeBytes(kDir, bytesOf("a file")); }},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo(kDir, 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove(kDir);
    c.plant();
    const auto home = contentsOf(".");
    layer.calls.clear();
    const BackupOutcome out = keep(2);
    EXPECT_EQ(out.state, BackupState::Failed);
    EXPECT_EQ(out.step, BackupStep::FindDirectory);
    EXPECT_EQ(out.result, DosResult::PathNotFound);
    EXPECT_EQ(out.path, kDir);
    EXPECT_EQ(out.reason, std::string("torv-backups is ") + c.kind + ", not a directory");
    // Nothing was listed, made or removed, here or where the link leads.
    EXPECT_EQ(layer.count(Op::ListDirectory), 0);
    EXPECT_EQ(layer.count(Op::MakeDirectory), 0);
    EXPECT_EQ(layer.count(Op::Create), 0);
    EXPECT_EQ(layer.count(Op::Erase), 0);
    EXPECT_EQ(contentsOf("."), home);
    EXPECT_EQ(contentsOf("victim"), victim);
    expectNothingLeftOpen();
  }
}

// Runs `act` once, at the chosen moment of a backup: another user who swaps torv-backups
// between torv's look at it and its use of a name in it.
class SwapLayer final : public test_support::ForwardingFileLayer {
 public:
  enum class When : std::uint8_t {
    CopyCommitted,  // the copy is complete; the rename is next
    PruneListed,    // the pruning has listed torv-backups; its look at each entry is next
    LookedAgain,    // an old backup chosen for removal is about to be looked at once more
    FirstRemoval,   // one old backup is gone; the second removal is next
  };

  SwapLayer(data::FileLayer& inner, When when, std::function<void()> act)
      : ForwardingFileLayer(inner), when_(when), act_(std::move(act)) {}

  DosResult commit(data::FileHandle handle) override {
    const DosResult result = ForwardingFileLayer::commit(handle);
    at(When::CopyCommitted);
    return result;
  }
  DosResult rename(const std::string& from, const std::string& to) override {
    const DosResult result = ForwardingFileLayer::rename(from, to);
    renamed_ = renamed_ || result == DosResult::Ok;
    return result;
  }
  data::ListingOutcome listDirectory(const std::string& path) override {
    data::ListingOutcome listing = ForwardingFileLayer::listDirectory(path);
    if (renamed_) {
      at(When::PruneListed);
    }
    return listing;
  }
  data::StatusOutcome status(const std::string& path) override {
    if (renamed_ && path != kDir && ++looks_[path] == 2) {
      at(When::LookedAgain);
    }
    return ForwardingFileLayer::status(path);
  }
  DosResult erase(const std::string& path) override {
    const DosResult result = ForwardingFileLayer::erase(path);
    at(When::FirstRemoval);
    return result;
  }

 private:
  void at(When when) {
    if (when == when_ && act_) {
      std::exchange(act_, nullptr)();
    }
  }

  When when_;
  std::function<void()> act_;
  bool renamed_ = false;
  std::map<std::string, int> looks_;  // after the rename, of each name but torv-backups
};

// What another user does to torv-backups: the real one is moved aside each time.
void swapForLink() {
  fs::rename(kDir, "moved-aside");
  fs::create_directory_symlink("victim", kDir);
}
void swapForDirectory() {
  fs::rename(kDir, "moved-aside");
  fs::create_directory(kDir);
}
void removeDirectory() {
  fs::rename(kDir, "moved-aside");
}

// Swapped after the copy is made and before it is named: the rename would go by names into
// another directory, where a file put under the temporary's name would be renamed in its
// place. The backup fails, and the other directory is as it was.
TEST_F(ForeignDirectoryTest, DirectorySwappedBeforeTheRenameFailsTheBackup) {
  struct Case {
    const char* name;
    void (*swap)();
    DosResult result;
    const char* reason;
  };
  const Case cases[] = {
      {"link", swapForLink, DosResult::AccessDenied,
       "torv-backups was replaced by a symbolic link during the backup"},
      {"other directory", swapForDirectory, DosResult::AccessDenied,
       "torv-backups was replaced by another directory during the backup"},
      {"removed", removeDirectory, DosResult::FileNotFound,
       "torv-backups was removed during the backup"},
  };
  writeBytes("victim/" + temporaryName(), bytesOf("planted"));
  victim = contentsOf("victim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDir);
    fs::remove_all("moved-aside");
    fs::create_directory(kDir);
    SwapLayer swapper(layer, SwapLayer::When::CopyCommitted, c.swap);
    const BackupOutcome out = data::keepConferenceBackup(swapper, clock, 2);
    EXPECT_EQ(out.state, BackupState::Failed);
    EXPECT_EQ(out.step, BackupStep::FindDirectory);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.path, kDir);
    EXPECT_EQ(out.reason, c.reason);
    EXPECT_EQ(contentsOf("victim"), victim);
    EXPECT_EQ(layer.count(Op::Rename), 0);
    // The copy stays where it was made, under its temporary name: the name torv-backups/...
    // no longer leads to it, so it is not removed through that name.
    EXPECT_EQ(readBytes("moved-aside/" + temporaryName()), rampBytes(3000, 5));
    for (const auto& [name, bytes] : contentsOf("moved-aside")) {
      EXPECT_FALSE(data::parseBackupFileName(name).has_value()) << name;
    }
    expectNothingLeftOpen();
  }
}

// Swapped once the pruning has listed torv-backups, so that its look at each entry goes
// through the link, or after the first old backup is dropped: the other directory holds
// files of the same names, which a removal by name would take. The new backup is kept (it is
// safe in the real directory), and pruning stops at the swap.
TEST_F(ForeignDirectoryTest, DirectorySwappedBeforeARemovalStopsThePruning) {
  struct Case {
    const char* name;
    SwapLayer::When when;
    void (*swap)();
    std::uint32_t dropped;
  };
  const Case cases[] = {
      {"link after the listing", SwapLayer::When::PruneListed, swapForLink, 0},
      {"link after the first removal", SwapLayer::When::FirstRemoval, swapForLink, 1},
      {"other directory after the first removal", SwapLayer::When::FirstRemoval, swapForDirectory,
       1},
  };
  const std::vector<std::string> old = {
      "QMMCONF-20250101-000000.DAT", "QMMCONF-20250201-000000.DAT", "QMMCONF-20250301-000000.DAT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kDir);
    fs::remove_all("moved-aside");
    fs::create_directory(kDir);
    for (const std::string& name : old) {
      writeBytes(inDir(name), bytesOf("real " + name));
    }
    SwapLayer swapper(layer, c.when, c.swap);
    const BackupOutcome out = data::keepConferenceBackup(swapper, clock, 1);
    ASSERT_EQ(out.state, BackupState::Kept);
    EXPECT_EQ(out.dropped, c.dropped);
    EXPECT_EQ(out.pruneResult, DosResult::AccessDenied);
    EXPECT_EQ(contentsOf("victim"), victim);
    // In the real directory, the new backup and the old ones not yet dropped.
    const auto real = contentsOf("moved-aside");
    EXPECT_EQ(real.size(), 1 + old.size() - c.dropped);
    const Bytes copy = rampBytes(3000, 5);
    EXPECT_EQ(real.at("QMMCONF-20260501-080000.DAT"), std::string(copy.begin(), copy.end()));
  }
}

// An old backup replaced by a link after it was chosen for removal: the link is not removed,
// and neither is what it leads to.
TEST_F(ForeignDirectoryTest, OldBackupReplacedByALinkIsNotRemoved) {
  fs::create_directory(kDir);
  writeBytes(inDir("QMMCONF-20250101-000000.DAT"), bytesOf("old"));
  const std::string chosen = inDir("QMMCONF-20250101-000000.DAT");
  SwapLayer swapper(layer, SwapLayer::When::LookedAgain, [&] {
    fs::remove(chosen);
    fs::create_symlink("../victim/QMMCONF-20250101-000000.DAT", chosen);
  });
  const BackupOutcome out = data::keepConferenceBackup(swapper, clock, 1);
  ASSERT_EQ(out.state, BackupState::Kept);
  EXPECT_EQ(out.dropped, 0u);
  EXPECT_EQ(out.pruneResult, DosResult::AccessDenied);
  EXPECT_TRUE(fs::is_symlink(chosen));
  EXPECT_EQ(contentsOf("victim"), victim);
}

// --- Power cuts ---

// The power fails at the chosen call that changes the disk: that call and every later one
// reach nothing, each file loses what was written to it since its last commit (it keeps half
// its bytes), and the run ends there.
class PowerCutLayer final : public test_support::ForwardingFileLayer {
 public:
  struct Cut {};

  PowerCutLayer(data::FileLayer& inner, int cutAt) : ForwardingFileLayer(inner), cutAt_(cutAt) {}

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    if (dead_) {
      return {DosResult::DriveNotReady, data::kNoHandle};
    }
    const data::OpenOutcome out = ForwardingFileLayer::open(path, openMode);
    paths_[out.handle] = path;
    return out;
  }
  data::OpenOutcome create(const std::string& path) override {
    if (!step()) {
      return {DosResult::DriveNotReady, data::kNoHandle};
    }
    const data::OpenOutcome out = ForwardingFileLayer::create(path);
    paths_[out.handle] = path;
    return out;
  }
  data::OpenOutcome createNew(const std::string& path) override {
    if (!step()) {
      return {DosResult::DriveNotReady, data::kNoHandle};
    }
    const data::OpenOutcome out = ForwardingFileLayer::createNew(path);
    paths_[out.handle] = path;
    return out;
  }
  data::StatusOutcome status(const std::string& path) override {
    if (dead_) {
      return {DosResult::DriveNotReady, {}};
    }
    return ForwardingFileLayer::status(path);
  }
  data::TransferOutcome readAt(data::FileHandle h, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    if (dead_) {
      return {DosResult::DriveNotReady, 0};
    }
    return ForwardingFileLayer::readAt(h, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    if (!step()) {
      return {DosResult::DriveNotReady, 0};
    }
    unsynced_.insert(paths_[h]);
    return ForwardingFileLayer::writeAt(h, offset, bytes);
  }
  data::DosResult commit(data::FileHandle h) override {
    if (!step()) {
      return DosResult::DriveNotReady;
    }
    const DosResult result = ForwardingFileLayer::commit(h);
    if (result == DosResult::Ok) {
      unsynced_.erase(paths_[h]);
    }
    return result;
  }
  data::DosResult close(data::FileHandle h) override {
    return step() ? ForwardingFileLayer::close(h) : DosResult::DriveNotReady;
  }
  data::DosResult rename(const std::string& from, const std::string& to) override {
    if (!step()) {
      return DosResult::DriveNotReady;
    }
    const DosResult result = ForwardingFileLayer::rename(from, to);
    if (result == DosResult::Ok && unsynced_.erase(from) > 0) {
      unsynced_.insert(to);
    }
    return result;
  }
  data::DosResult erase(const std::string& path) override {
    return step() ? ForwardingFileLayer::erase(path) : DosResult::DriveNotReady;
  }
  data::DosResult makeDirectory(const std::string& path) override {
    return step() ? ForwardingFileLayer::makeDirectory(path) : DosResult::DriveNotReady;
  }
  data::DosResult commitDirectory(const std::string& path) override {
    return step() ? ForwardingFileLayer::commitDirectory(path) : DosResult::DriveNotReady;
  }
  data::ListingOutcome listDirectory(const std::string& path) override {
    if (dead_) {
      return {DosResult::DriveNotReady, {}};
    }
    return ForwardingFileLayer::listDirectory(path);
  }

 private:
  // Counts a call that changes the disk; false once the power is off.
  bool step() {
    if (dead_) {
      return false;
    }
    if (++steps_ == cutAt_) {
      dead_ = true;
      for (const std::string& path : unsynced_) {
        if (fs::is_regular_file(path)) {
          fs::resize_file(path, fs::file_size(path) / 2);
        }
      }
      throw Cut{};
    }
    return true;
  }

  int cutAt_;
  int steps_ = 0;
  bool dead_ = false;
  std::map<data::FileHandle, std::string> paths_;
  std::set<std::string> unsynced_;
};

// A cut at every step of a backup, with torv-backups there (two old backups, two to keep) and
// missing: every file under a backup's name is a complete copy, the old backups are dropped
// only once the new one is safe, and the next run, after the restart, keeps a backup as
// usual.
TEST_F(BackupTest, PowerCutAtAnyStepLeavesOnlyCompleteBackups) {
  const Bytes source = rampBytes(5000, 11);
  writeBytes("QMMCONF.DAT", source);
  const std::string sourceText(source.begin(), source.end());
  const std::vector<std::string> old = {"QMMCONF-20260101-000000.DAT",
                                        "QMMCONF-20260201-000000.DAT"};
  for (const bool directoryThere : {true, false}) {
    int cuts = 0;
    for (int cutAt = 1;; ++cutAt) {
      SCOPED_TRACE(std::string(directoryThere ? "directory there" : "no directory") +
                   ", cut at step " + std::to_string(cutAt));
      fs::remove_all(kDir);
      if (directoryThere) {
        fs::create_directory(kDir);
        for (const std::string& name : old) {
          writeBytes(inDir(name), bytesOf(name));
        }
      }
      bool finished = false;
      {
        data::PosixFileLayer posix;
        PowerCutLayer power(posix, cutAt);
        try {
          const BackupOutcome out = data::keepConferenceBackup(power, clock, 2);
          EXPECT_EQ(out.state, BackupState::Kept);
          finished = true;
        } catch (const PowerCutLayer::Cut&) {
          ++cuts;
        }
      }
      std::size_t complete = 0;
      for (const auto& [name, bytes] : contentsOf(kDir)) {
        if (name == temporaryName()) {
          continue;
        }
        ASSERT_TRUE(data::parseBackupFileName(name).has_value()) << name;
        EXPECT_TRUE(bytes == sourceText || bytes == name) << name << " is not complete";
        ++complete;
      }
      if (directoryThere) {
        EXPECT_GE(complete, 2u);
      }

      // A backup that the cut run completed, the newest, stands for the restart's: it holds
      // the file as it is.
      std::optional<std::pair<data::BackupStamp, std::string>> newest;
      for (const auto& [name, bytes] : contentsOf(kDir)) {
        if (const auto stamp = data::parseBackupFileName(name);
            stamp && (!newest || newest->first < *stamp)) {
          newest.emplace(*stamp, name);
        }
      }
      const bool completed = newest && readBytes(inDir(newest->second)) == source;
      const auto cutLeft = contentsOf(kDir);
      data::PosixFileLayer restarted;
      const BackupOutcome after = data::keepConferenceBackup(restarted, clock, 2);
      ASSERT_EQ(after.state, completed ? BackupState::Same : BackupState::Kept);
      if (completed) {
        EXPECT_EQ(after.path, inDir(newest->second));
      }
      EXPECT_EQ(readBytes(after.path), source);
      // The cut run's temporary file stays, as a dead process's does: a new file is made only
      // where no name is. The restart here has the same process number, so it is this one.
      auto left = contentsOf(kDir);
      if (completed) {
        // Nothing was made or pruned: the cut run's prune, if it did not get to it, waits for
        // the next backup that is made.
        EXPECT_EQ(left, cutLeft);
      }
      left.erase(temporaryName());
      EXPECT_LE(left.size(), completed ? 3u : 2u);
      for (const auto& [name, bytes] : left) {
        EXPECT_TRUE(data::parseBackupFileName(name).has_value()) << name;
      }
      if (finished) {
        break;
      }
    }
    // The copy's three blocks alone are more steps than this.
    EXPECT_GT(cuts, 5);
  }
}

}  // namespace

namespace {

// A link planted in place of QMMCONF.DAT never has its file's bytes copied into a backup,
// which others could read: the backup fails at its source, and nothing is made.
TEST_F(BackupTest, AConferenceFileThatIsALinkIsNotCopied) {
  writeBytes("victim", bytesOf("root's secret"));
  fs::create_symlink(fs::absolute("victim"), "QMMCONF.DAT");
  const BackupOutcome out = keep(5);
  EXPECT_EQ(out.state, BackupState::Failed);
  EXPECT_EQ(out.step, BackupStep::OpenSource);
  EXPECT_EQ(out.result, DosResult::AccessDenied);
  EXPECT_FALSE(fs::exists(kDir));
  expectNothingLeftOpen();
}

}  // namespace
