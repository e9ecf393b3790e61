// The node record and the who's-on scan on a board laid out in a scratch directory that stands
// for drive C:, with faults put in by the test file layer, real nodes played by child
// processes, and time kept by the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/program_stop.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::ProgramStop;
using data_test::FaultyFileLayer;
using data_test::NodeHold;
using data_test::NodeProcess;
using data_test::writeBytes;
using test_support::FakeClock;
using test_support::stopOf;
using Op = FaultyFileLayer::Op;
using Bytes = std::vector<std::uint8_t>;

TEST(CleanPathTest, TakesOutBlanksThenTrailingBackslashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS\\ ", "C:\\BBS"},
      {"C:\\", "C:"},
      {"\\", ""},
      {"", ""},
      {"C:\\MY BBS", "C:\\MYBBS"},
      {" C : \\ B B S \\ \\ ", "C:\\BBS"},
      {"C:\\BBS\\\\\\", "C:\\BBS"},
      {"\\\\\\", ""},
      // Inner and leading backslashes, case and other characters stay.
      {"\\\\SERVER\\Bbs\\\\Msgs", "\\\\SERVER\\Bbs\\\\Msgs"},
      {"c:\\bbs\t\\", "c:\\bbs\t"},
      {"\xB0\\\xDB\\", "\xB0\\\xDB"},
  };
  for (const auto& [text, expected] : cases) {
    // The quotes in the message make blanks at either end of a failing text visible.
    EXPECT_EQ(data::cleanPath(text), expected) << '"' << text << '"';
  }
}

// 256 bytes with the two directory texts at their offsets and nothing else.
Bytes nodeBytes(const std::string& whosOnDir, const std::string& messageDir) {
  // Each text is a length byte followed by its characters: length at 18 with text from 19, and
  // length at 105 with text from 106. That gives the first text room for 105 - 19 = 86 characters
  // and the second 256 - 106 = 150. Nothing is cut here, so callers must keep within those sizes.
  Bytes bytes(256, 0);
  bytes[18] = static_cast<std::uint8_t>(whosOnDir.size());
  std::copy(whosOnDir.begin(), whosOnDir.end(), bytes.begin() + 19);
  bytes[105] = static_cast<std::uint8_t>(messageDir.size());
  std::copy(messageDir.begin(), messageDir.end(), bytes.begin() + 106);
  return bytes;
}

// One 6-byte record per status; the unused bytes are set so that they cannot pass for zeros.
Bytes whosOnBytes(const std::vector<std::int16_t>& statuses) {
  Bytes bytes;
  for (const std::int16_t status : statuses) {
    // The signed status becomes an unsigned word before it is split, so the shift brings in no
    // sign bits. The low byte is stored first: -2 is 0xFFFE and goes out as FE FF.
    const auto word = static_cast<std::uint16_t>(status);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(word & 0xFF),
                               static_cast<std::uint8_t>(word >> 8), 0xA5, 0xA5, 0xA5, 0xA5});
  }
  return bytes;
}

// Stands in for the sysop's screen. Besides counting, it can run a hook in the middle of the scan,
// which lets a test look at state that is gone once checkBoardIdle returns.
class CountingWarnings final : public data::BoardWarnings {
 public:
  void busyWarning() override {
    ++shown;
    if (onWarning) {
      onWarning();
    }
  }
  int shown = 0;
  // Empty by default, in which case a warning is just counted.
  std::function<void()> onWarning;
};

// Members are built in the order they are declared, and later ones use earlier ones: the
// directories must exist before the working directory moves into home, and files needs shared,
// which needs layer and clock. Keep that order when adding members.
class NodeFilesTest : public testing::Test {
 protected:
  // Static because the member initializers call it while the fixture is still being built. It
  // creates the directory and hands back its path, so a member can be set and its directory made
  // in one step.
  static std::string madeDir(const fs::path& path) {
    fs::create_directories(path);
    return path.string();
  }

  // The node record in memory, as loadNodePaths would leave it.
  void nodeRecordNames(const std::string& whosOnDir) {
    // The directory text goes in uncleaned, since the scan does the cleaning itself. The message
    // directory is a filler the scan tests do not look at, and messagePath is not set here.
    const Bytes bytes = nodeBytes(whosOnDir, "C:\\QUILLMAR\\MSGS");
    std::copy(bytes.begin(), bytes.end(), files.node.bytes.begin());
  }
  void whosOnFile(const Bytes& bytes) { writeBytes(nodes / "QMWHOSON.DAT", bytes); }

  // Lists read attempts, not successes: a denied read is logged as well, so a repeated offset
  // means a retry. Three denials and a success on record 0 give {0, 0, 0, 0}.
  std::vector<std::uint64_t> readOffsets() const {
    std::vector<std::uint64_t> out;
    for (const auto& call : layer.calls) {
      if (call.op == Op::Read) {
        out.push_back(call.offset);
      }
    }
    return out;
  }

  test_support::ScratchDir scratch;
  const fs::path drive{scratch.path()};  // drive C:
  const std::string home = madeDir(drive / "QUILLMAR");
  const fs::path nodes = madeDir(drive / "QUILLMAR" / "NODES");
  test_support::WorkingDir here{home};
  const std::string nodeFile = home + "/QMNODE.DAT";
  FakeClock clock;
  data::PosixFileLayer real;
  // Passes calls on to the real layer, logs them in calls and returns the faults queued with
  // failNext. Real file sharing between processes therefore still takes effect in these tests.
  FaultyFileLayer layer{real, &clock};
  data::SharedAccess shared{layer, clock};
  // Drive letters are turned into directories through these variables. C is the one entry, so a
  // path on another drive, such as Q:, has nowhere to go.
  std::map<std::string, std::string> variables{{"TORV_DRIVE_C", drive.string()}};
  data::NodeFiles files{shared, [this](const std::string& name) {
                          const auto it = variables.find(name);
                          return it == variables.end() ? std::nullopt
                                                       : std::optional<std::string>(it->second);
                        }};
  CountingWarnings warnings;
};

// ---- LoadNodePaths

TEST_F(NodeFilesTest, LoadReadsRecordZeroReadOnlyDenyingNoneAndCleansTheMessagePath) {
  Bytes bytes = nodeBytes("C:\\QUILLMAR\\NODES\\", "C:\\QUILLMAR\\MY MSGS\\ ");
  bytes[0] = 0x77;              // bytes no field explains come along with the record
  bytes.resize(3 * 256, 0x5A);  // records after the first are not read
  writeBytes(nodeFile, bytes);
  files.loadNodePaths();
  // The record keeps both texts exactly as stored; the cleaned form exists in messagePath alone.
  // There the blanks go first, giving "C:\\QUILLMAR\\MYMSGS\\", and then the last backslash.
  EXPECT_EQ(files.node.whosOnDir(), "C:\\QUILLMAR\\NODES\\");
  EXPECT_EQ(files.node.messageDir(), "C:\\QUILLMAR\\MY MSGS\\ ");
  EXPECT_EQ(files.messagePath, "C:\\QUILLMAR\\MYMSGS");
  // The range compared is the 256 bytes of the record, so the 0x5A filler from the second record
  // on plays no part.
  EXPECT_TRUE(std::equal(files.node.bytes.begin(), files.node.bytes.end(), bytes.begin()));
  ASSERT_EQ(layer.calls.size(), 3u);
  EXPECT_EQ(layer.calls[0].op, Op::Open);
  // 0x40 is the DOS open mode for reading only while denying other programs nothing, so a load
  // does not get in the way of nodes using the file.
  EXPECT_EQ(layer.calls[0].code, 0x40);
  EXPECT_EQ(layer.calls[1].op, Op::Read);
  EXPECT_EQ(layer.calls[1].offset, 0u);
  EXPECT_EQ(layer.calls[2].op, Op::Close);
  EXPECT_FALSE(shared.file(data::FileKind::Node).isOpen());
  // The mode used for the load does not linger: afterwards the shared open mode is 0x02, reading
  // and writing, for whatever is opened next.
  EXPECT_EQ(shared.openMode(), 0x02);
}

TEST_F(NodeFilesTest, LoadFindsTheNodeFileInAnyLetterCase) {
  writeBytes(home + "/qmnode.dat", nodeBytes("C:\\NODES", "C:\\MSGS"));
  files.loadNodePaths();
  EXPECT_EQ(files.messagePath, "C:\\MSGS");
}

TEST_F(NodeFilesTest, LoadWithoutANodeFileIsFatal10BeforeAnyOpen) {
  // Not here at all; in another directory only; a directory of that name.
  writeBytes(nodes / "QMNODE.DAT", nodeBytes("C:\\NODES", "C:\\MSGS"));
  const ProgramStop missing = stopOf([&] { files.loadNodePaths(); });
  EXPECT_EQ(missing.kind(), ProgramStop::Kind::Fatal);
  EXPECT_EQ(missing.number(), 10);
  // The line for the sysop names the directory that was searched.
  EXPECT_EQ(missing.detail(), "QMNODE.DAT was looked for in " + fs::canonical(home).string() +
                                  ", in any letter case");
  fs::create_directory(nodeFile);
  EXPECT_EQ(stopOf([&] { files.loadNodePaths(); }).number(), 10);
  // The search by name is settled without the file layer, so neither failure leaves even an open
  // in the log.
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(NodeFilesTest, ShortNodeFileUsesTheBytesThatAreThere) {
  const Bytes full = nodeBytes("C:\\BB", "C:\\QUILLMAR\\MSGS");
  struct Case {
    std::size_t size;
    const char* whosOnDir;
    std::string messageDir;
  };
  // The sizes sit around the length bytes. At 105 bytes the last offset is 104, one short of the
  // second length, which stays 0 and gives an empty text. At 110 bytes the length 16 is there but
  // just four characters, offsets 106 to 109, so 12 zeros fill the rest. At 255 the missing byte
  // lies beyond both texts.
  const Case cases[] = {
      {0, "", ""},
      {60, "C:\\BB", ""},
      {105, "C:\\BB", ""},
      // The text is cut inside: the missing characters are the fresh record's zeros.
      {110, "C:\\BB", std::string("C:\\Q") + std::string(12, '\0')},
      {255, "C:\\BB", "C:\\QUILLMAR\\MSGS"},
  };
  for (const Case& c : cases) {
    writeBytes(nodeFile, Bytes(full.begin(), full.begin() + static_cast<long>(c.size)));
    // A new object for each size starts from a record of zeros. A short read leaves the bytes past
    // its end alone, so a reused object could show bytes from an earlier load.
    data::NodeFiles fresh(shared);
    fresh.loadNodePaths();
    EXPECT_EQ(fresh.node.whosOnDir(), c.whosOnDir) << c.size << " bytes";
    EXPECT_EQ(fresh.node.messageDir(), c.messageDir) << c.size << " bytes";
    EXPECT_TRUE(std::all_of(fresh.node.bytes.begin() + static_cast<long>(c.size),
                            fresh.node.bytes.end(), [](std::uint8_t b) { return b == 0; }))
        << c.size << " bytes";
    EXPECT_FALSE(shared.file(data::FileKind::Node).isOpen());
  }
  // A short read is accepted as it is and does not count as a denial, so there is no waiting.
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(NodeFilesTest, LengthBytesRunningPastTheirRoomAreCutToIt) {
  // The limits are the room before the next field: 86 for the first text, which ends at offset
  // 104, and 150 for the second, which ends at 255. A length of 87 or 255 therefore gives 86
  // characters and reads nothing of the message directory. Both tables are walked by one index and
  // must keep the same number of rows.
  const std::pair<std::uint8_t, std::size_t> whosOn[] = {{85, 85}, {86, 86}, {87, 86}, {255, 86}};
  const std::pair<std::uint8_t, std::size_t> message[] = {
      {149, 149}, {150, 150}, {151, 150}, {255, 150}};
  for (std::size_t k = 0; k < std::size(whosOn); ++k) {
    Bytes bytes = data_test::rampBytes(256, 0x40);
    bytes[18] = whosOn[k].first;
    bytes[105] = message[k].first;
    writeBytes(nodeFile, bytes);
    files.loadNodePaths();
    const auto text = [&](std::size_t from, std::size_t n) {
      return std::string(bytes.begin() + static_cast<long>(from),
                         bytes.begin() + static_cast<long>(from + n));
    };
    EXPECT_EQ(files.node.whosOnDir(), text(19, whosOn[k].second)) << int{whosOn[k].first};
    EXPECT_EQ(files.node.messageDir(), text(106, message[k].second)) << int{message[k].first};
  }
}

// A node that has QMNODE.DAT open denying everything keeps the open refused; it is tried
// again every 750 ms.
TEST_F(NodeFilesTest, LoadWaitsForANodeThatHoldsTheFileDenyingAll) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  auto node = std::make_unique<NodeProcess>(NodeHold{nodeFile, 0x12, std::nullopt});
  // Without a hold that really took, the load would succeed at once and the test would say nothing
  // about waiting.
  ASSERT_TRUE(node->held());
  clock.onSleep = [&] {
    // The hold ends during the third wait, so opens one to three are refused and the fourth gets
    // in: three sleeps, four opens.
    if (clock.sleeps.size() == 3) {
      node->release();
    }
  };
  files.loadNodePaths();
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 750));
  EXPECT_EQ(layer.count(Op::Open), 4);
  EXPECT_EQ(files.messagePath, "C:\\MSGS");
}

TEST_F(NodeFilesTest, LoadWhileANodeDeniesAllForTenSecondsIsRunTimeError103) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  NodeProcess node(NodeHold{nodeFile, 0x12, std::nullopt});
  ASSERT_TRUE(node.held());
  const ProgramStop stop = stopOf([&] { files.loadNodePaths(); });
  EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime);
  EXPECT_EQ(stop.number(), 103);
  EXPECT_EQ(stop.place(), "LoadNodePaths");
  EXPECT_EQ(layer.lastResult(Op::Open), DosResult::AccessDenied);
  // Thirteen waits make 9,750 ms, still under ten seconds; the fourteenth makes 10,500 ms and ends
  // the attempts.
  EXPECT_EQ(clock.elapsedSleepMs(), 14 * 750);
  EXPECT_EQ(layer.count(Op::Read), 0);
}

TEST_F(NodeFilesTest, LoadWhoseOpenFailsOtherwiseIsRunTimeError103AtOnce) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  // Waiting is kept for a denied open, which another node can clear by closing the file. Other
  // errors stop the program on the first attempt.
  layer.failNext(Op::Open, DosResult::DriveNotReady);
  const ProgramStop stop = stopOf([&] { files.loadNodePaths(); });
  EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime);
  EXPECT_EQ(stop.number(), 103);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(NodeFilesTest, LoadRetriesADeniedReadEvery625Ms) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  layer.failNext(Op::Read, DosResult::AccessDenied, 3);
  files.loadNodePaths();
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 625));
  // Each retry goes back to the same offset, so a denied read does not move on to a later record.
  EXPECT_EQ(readOffsets(), std::vector<std::uint64_t>(4, 0));
  EXPECT_EQ(files.messagePath, "C:\\MSGS");
}

TEST_F(NodeFilesTest, LoadWhoseReadStaysDeniedGoesOnWithTheRecordUnchanged) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  // More denials than the load will use up, so that the time limit ends the retries and not the
  // end of the faults.
  layer.failNext(Op::Read, DosResult::AccessDenied, 100);
  files.loadNodePaths();
  // 16 attempts at 625 ms apart come to 10,000 ms. Unlike a denied open, a read that stays denied
  // does not stop the program: the load carries on with its record of zeros, whose message
  // directory has length 0, and so messagePath is empty.
  EXPECT_EQ(layer.count(Op::Read), 16);
  EXPECT_EQ(layer.lastResult(Op::Read), DosResult::AccessDenied);
  EXPECT_EQ(files.node.bytes, (std::array<std::uint8_t, 256>{}));
  EXPECT_EQ(files.messagePath, "");
  EXPECT_FALSE(shared.file(data::FileKind::Node).isOpen());
}

TEST_F(NodeFilesTest, LoadWhoseReadFindsNoFileOrPathIsFatal10) {
  writeBytes(nodeFile, nodeBytes("C:\\NODES", "C:\\MSGS"));
  for (const DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound}) {
    // The file exists and opens, so the error comes from the read alone. It ends in the same fatal
    // 10 as a file that is not there.
    layer.failNext(Op::Read, result);
    const ProgramStop stop = stopOf([&] { files.loadNodePaths(); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Fatal);
    EXPECT_EQ(stop.number(), 10);
  }
}

// ---- CheckBoardIdle

TEST_F(NodeFilesTest, IdleBoardGivesTrueWithoutAWarning) {
  nodeRecordNames("C:\\QUILLMAR\\NODES\\");
  Bytes thirteen = whosOnBytes({-1, -1});
  thirteen.push_back(0);  // a 0 that would count as a caller on if it were a record
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t reads;
  };
  // Only whole 6-byte records are read: 5 bytes hold none, 13 hold two with one byte over. The
  // idle statuses include -256, whose low byte is 0, so the sign has to come from the full word.
  const Case cases[] = {
      {"empty", {}, 0},
      {"5 bytes of zeros", Bytes(5, 0), 0},
      {"13 bytes", thirteen, 2},
      {"4 idle nodes", whosOnBytes({-1, -2, -32768, -256}), 4},
  };
  for (const Case& c : cases) {
    whosOnFile(c.bytes);
    // Clearing the log makes front and back the open and close of this one scan.
    layer.calls.clear();
    EXPECT_TRUE(files.checkBoardIdle(warnings)) << c.what;
    EXPECT_EQ(readOffsets().size(), c.reads) << c.what;
    EXPECT_EQ(layer.calls.front().code, 0x40) << c.what;
    EXPECT_EQ(layer.calls.back().op, Op::Close) << c.what;
    EXPECT_FALSE(shared.file(data::FileKind::WhosOn).isOpen()) << c.what;
  }
  EXPECT_EQ(warnings.shown, 0);
  EXPECT_EQ(shared.openMode(), 0x02);
}

TEST_F(NodeFilesTest, CallerStatusOfZeroOrMoreIsACallerOn) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  // Little-endian: 255 is FF 00, -256 is 00 FF.
  const std::pair<std::int16_t, bool> cases[] = {
      {0, true},   {1, true},   {255, true},   {256, true},     {32767, true},
      {-1, false}, {-2, false}, {-256, false}, {-32768, false},
  };
  for (const auto& [status, busy] : cases) {
    whosOnFile(whosOnBytes({status}));
    // The count runs on across the cases, so each is judged by how much it adds.
    const int before = warnings.shown;
    EXPECT_EQ(files.checkBoardIdle(warnings), !busy) << status;
    EXPECT_EQ(warnings.shown - before, busy ? 1 : 0) << status;
    EXPECT_EQ(files.whosOn.callerStatus(), status);
    EXPECT_FALSE(shared.file(data::FileKind::WhosOn).isOpen()) << status;
  }
}

// The warning is shown while the file is still open, then the file is closed, and no record
// after the busy one is read.
TEST_F(NodeFilesTest, FirstBusyRecordEndsTheScan) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  bool openDuringWarning = false;
  warnings.onWarning = [&] { openDuringWarning = shared.file(data::FileKind::WhosOn).isOpen(); };
  // Statuses on the left, expected read offsets on the right, six bytes per record. With {-1, 2,
  // -1, 0}, record 0 is idle and record 1 is busy, so the reads are at 0 and 6 and the last two
  // records are left alone.
  const std::pair<std::vector<std::int16_t>, std::vector<std::uint64_t>> cases[] = {
      {{0, 5, -1, 3}, {0}},
      {{-1, 2, -1, 0}, {0, 6}},
      {{-1, -1, -1, 7}, {0, 6, 12, 18}},
  };
  for (const auto& [statuses, offsets] : cases) {
    whosOnFile(whosOnBytes(statuses));
    layer.calls.clear();
    warnings.shown = 0;
    EXPECT_FALSE(files.checkBoardIdle(warnings));
    EXPECT_EQ(readOffsets(), offsets);
    EXPECT_EQ(warnings.shown, 1);
    // The hook sets the flag anew on each warning, and exactly one warning was shown, so the value
    // belongs to this case.
    EXPECT_TRUE(openDuringWarning);
    EXPECT_EQ(layer.calls.back().op, Op::Close);
    EXPECT_FALSE(shared.file(data::FileKind::WhosOn).isOpen());
  }
}

TEST_F(NodeFilesTest, WhosOnPathIsTheCleanedWhosOnDirWithTheFileName) {
  // "NODES" has no drive or leading backslash and is taken from the working directory, here home.
  // An empty, "\\" or "C:\\" text cleans to "" or "C:", and the added "\\QMWHOSON.DAT" then makes
  // it a path from the root.
  const std::pair<const char*, fs::path> cases[] = {
      {"C:\\QUILLMAR\\NODES\\ ", nodes / "QMWHOSON.DAT"},
      {"c:\\quillmar\\nodes", nodes / "QMWHOSON.DAT"},
      {"NODES", nodes / "QMWHOSON.DAT"},
      {"C:\\QUILLMAR\\MY NODES", drive / "QUILLMAR" / "MYNODES" / "QMWHOSON.DAT"},
      // The root of the current drive: the board's drive C:.
      {"", drive / "QMWHOSON.DAT"},
      {"\\", drive / "QMWHOSON.DAT"},
      {"C:\\", drive / "QMWHOSON.DAT"},
  };
  // Named without the blank, because cleaning turns "MY NODES" into "MYNODES" before the path is
  // used.
  fs::create_directory(drive / "QUILLMAR" / "MYNODES");
  for (const auto& [whosOnDir, place] : cases) {
    nodeRecordNames(whosOnDir);
    EXPECT_EQ(files.whosOnPath(), data::cleanPath(whosOnDir) + "\\QMWHOSON.DAT");
    // A busy record only in the file that should be read.
    writeBytes(place, whosOnBytes({0}));
    // False can come only from the file at place: with no file where the scan looks, it would stop
    // with fatal 11 instead. Removing the file afterwards keeps that true for the next case.
    EXPECT_FALSE(files.checkBoardIdle(warnings)) << '"' << whosOnDir << '"';
    fs::remove(place);
  }
}

TEST_F(NodeFilesTest, FileInOtherLetterCaseOnDiskIsFound) {
  // The fixture has already made NODES in capitals. It must go, or the search could match that
  // directory instead of the lower-case one.
  fs::remove_all(nodes);
  fs::create_directories(drive / "QUILLMAR" / "nodes");
  writeBytes(drive / "QUILLMAR" / "nodes" / "QmWhosOn.Dat", whosOnBytes({-1, 4}));
  nodeRecordNames("c:\\Quillmar\\NODES");
  EXPECT_FALSE(files.checkBoardIdle(warnings));
  EXPECT_EQ(readOffsets(), (std::vector<std::uint64_t>{0, 6}));
}

TEST_F(NodeFilesTest, MissingFileDirectoryOrDriveIsFatal11) {
  // Makes an ordinary file that one of the cases uses in the place of a directory.
  writeBytes(nodeFile, {});
  struct Case {
    const char* whosOnDir;
    DosResult result;
    int opens;
    std::string detail;  // after "QMWHOSON.DAT was looked for at "
  };
  const std::string linuxHome = fs::canonical(home).string();
  // On a known drive the message gives the Linux path first and the DOS path in brackets. A drive
  // without a directory cannot be turned into a Linux path, so no open is tried and the message
  // names the variable to set.
  const Case cases[] = {
      {"C:\\QUILLMAR\\NODES", DosResult::FileNotFound, 1,
       linuxHome + "/NODES/QMWHOSON.DAT (C:\\QUILLMAR\\NODES\\QMWHOSON.DAT)"},
      {"C:\\QUILLMAR\\NOWHERE", DosResult::PathNotFound, 1,
       linuxHome + "/NOWHERE/QMWHOSON.DAT (C:\\QUILLMAR\\NOWHERE\\QMWHOSON.DAT)"},
      // A file, not a directory.
      {"C:\\QUILLMAR\\QMNODE.DAT", DosResult::PathNotFound, 1,
       linuxHome + "/QMNODE.DAT/QMWHOSON.DAT (C:\\QUILLMAR\\QMNODE.DAT\\QMWHOSON.DAT)"},
      // A drive with no directory.
      {"Q:\\QUILLMAR\\NODES", DosResult::PathNotFound, 0,
       "Q:\\QUILLMAR\\NODES\\QMWHOSON.DAT, but drive Q: has no directory: set TORV_DRIVE_Q"},
  };
  for (const Case& c : cases) {
    nodeRecordNames(c.whosOnDir);
    layer.calls.clear();
    const ProgramStop stop = stopOf([&] { files.checkBoardIdle(warnings); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Fatal) << c.whosOnDir;
    EXPECT_EQ(stop.number(), 11) << c.whosOnDir;
    // The Q: case makes no open, so it has no open result to compare.
    if (c.opens > 0) {
      EXPECT_EQ(layer.lastResult(Op::Open), c.result) << c.whosOnDir;
    }
    EXPECT_EQ(layer.count(Op::Open), c.opens) << c.whosOnDir;
    EXPECT_EQ(stop.detail(), "QMWHOSON.DAT was looked for at " + c.detail) << c.whosOnDir;
  }
  EXPECT_EQ(warnings.shown, 0);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(NodeFilesTest, ScanWhoseOpenStaysDeniedOrFailsIsRunTimeError103) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  whosOnFile(whosOnBytes({-1}));
  struct Case {
    DosResult result;
    int attempts;
  };
  // Denied: an attempt every 750 ms until 10 whole seconds have passed.
  const Case cases[] = {{DosResult::AccessDenied, 14}, {DosResult::GeneralFailure, 1}};
  for (const Case& c : cases) {
    clock.sleeps.clear();
    layer.calls.clear();
    // Exactly as many faults as attempts expected: one open more would succeed, and the scan would
    // return instead of stopping.
    layer.failNext(Op::Open, c.result, c.attempts);
    const ProgramStop stop = stopOf([&] { files.checkBoardIdle(warnings); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime) << data::dosNumber(c.result);
    EXPECT_EQ(stop.number(), 103);
    EXPECT_EQ(stop.place(), "CheckBoardIdle");
    EXPECT_EQ(layer.count(Op::Open), c.attempts);
    EXPECT_EQ(clock.elapsedSleepMs(), c.result == DosResult::AccessDenied ? 14 * 750 : 0);
  }
  EXPECT_EQ(layer.count(Op::Read), 0);
  EXPECT_EQ(warnings.shown, 0);
}

// The board's nodes keep QMWHOSON.DAT open for reading and writing; the scan still gets in.
TEST_F(NodeFilesTest, ScanReadsAFileThatNodesHoldOpen) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  whosOnFile(whosOnBytes({-1, -1, 1}));
  // 0x42 is reading and writing while denying nothing, which goes together with the scan's own
  // 0x40. The busy status is in the third record, so the scan has to read through the held file to
  // reach it.
  NodeProcess node(NodeHold{(nodes / "QMWHOSON.DAT").string(), 0x42, std::nullopt});
  ASSERT_TRUE(node.held());
  EXPECT_FALSE(files.checkBoardIdle(warnings));
  EXPECT_TRUE(clock.sleeps.empty());
}

// Record 0 is denied for 6.25 s, record 1 (locked by a node) for another 6.25 s: each record
// has its own 10 seconds, so record 1's caller is still seen.
TEST_F(NodeFilesTest, EachRecordHasItsOwnTenSeconds) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  whosOnFile(whosOnBytes({-1, 0}));
  auto node = std::make_unique<NodeProcess>(
      NodeHold{(nodes / "QMWHOSON.DAT").string(), 0x42, data_test::Region{6, 6}});
  ASSERT_TRUE(node->held());
  layer.failNext(Op::Read, DosResult::AccessDenied, 10);
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 20) {
      node->release();
    }
  };
  EXPECT_FALSE(files.checkBoardIdle(warnings));
  // Ten waits for record 0 and ten for record 1 make 12.5 seconds. Under one limit for the whole
  // scan, record 1 would be given up while the buffer still held record 0's -1, and the board
  // would pass for idle.
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(20, 625));
  // Each record takes ten denied reads and one that succeeds, so 2 * 11 = 22.
  EXPECT_EQ(readOffsets().size(), 22u);
  EXPECT_EQ(warnings.shown, 1);
}

// A read that stays denied leaves the buffer as it was: a fresh one (zeros) counts as a caller
// on; after an idle scan it holds the last idle record.
TEST_F(NodeFilesTest, ReadDeniedForTenSecondsTestsTheBufferUnchanged) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  whosOnFile(whosOnBytes({-1}));
  // 16 denials use up the full ten seconds for one record and leave no fault over, so the next
  // scan reads normally.
  layer.failNext(Op::Read, DosResult::AccessDenied, 16);
  EXPECT_FALSE(files.checkBoardIdle(warnings));
  EXPECT_EQ(layer.lastResult(Op::Read), DosResult::AccessDenied);
  EXPECT_EQ(warnings.shown, 1);

  // This scan reads the -1 into the buffer. The file is then changed to 0, but the denied read
  // cannot fetch it, so the next scan tests the old -1 and again gives true.
  EXPECT_TRUE(files.checkBoardIdle(warnings));
  whosOnFile(whosOnBytes({0}));
  layer.failNext(Op::Read, DosResult::AccessDenied, 16);
  EXPECT_TRUE(files.checkBoardIdle(warnings));
  EXPECT_EQ(files.whosOn.callerStatus(), -1);
  EXPECT_EQ(warnings.shown, 1);
  EXPECT_FALSE(shared.file(data::FileKind::WhosOn).isOpen());
}

TEST_F(NodeFilesTest, ScanWhoseReadFindsNoFileOrPathIsFatal11) {
  nodeRecordNames("C:\\QUILLMAR\\NODES");
  whosOnFile(whosOnBytes({-1, -1}));
  for (const DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound}) {
    // The records are there and the open succeeds, so the fault hits the read of record 0. The
    // scan treats it like a missing file, with fatal 11, and shows no warning.
    layer.failNext(Op::Read, result);
    const ProgramStop stop = stopOf([&] { files.checkBoardIdle(warnings); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Fatal);
    EXPECT_EQ(stop.number(), 11);
  }
  EXPECT_EQ(warnings.shown, 0);
}

}  // namespace
