// The demo board generator: the layout on disk, the bytes of each file
// against hand-made expectations, and its options.
#include "tools/demo_board.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/scratch_dir.h"

namespace fixtures {
namespace {

using e2e::readFile;
using e2e::ScratchDir;
namespace fs = std::filesystem;

// Builds boards in scratch directories and compares the returned paths and the written bytes with
// values spelled out by hand. Tests that touch the disk work in a ScratchDir of their own: they
// call makeDemoBoard on it or on a subdirectory, then read the files back. Others check the record
// and message generators directly, up to the full 256 conferences. Two-byte numbers go through
// int16At, which joins them low byte first and needs both bytes inside the string. It widens
// through unsigned types so that a byte of 0x80 or more doesn't spread its sign over the other,
// and FF FF comes out as -1.
int int16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8)));
}

TEST(DemoBoard, LaysOutTheBoardUnderTheDriveRoot) {
  ScratchDir dir;
  const DemoBoard board = makeDemoBoard(dir.path());
  EXPECT_EQ(board.driveRoot, dir.path());
  EXPECT_EQ(board.environmentLine(), "TORV_DRIVE_C=" + dir.path().string());
  EXPECT_EQ(board.home, dir.path() / "QUILLMAR");
  EXPECT_EQ(board.conferenceFile, dir.path() / "QUILLMAR" / "QMMCONF.DAT");
  EXPECT_EQ(board.nodeFile, dir.path() / "QUILLMAR" / "QMNODE.DAT");
  EXPECT_EQ(board.whosOnFile, dir.path() / "QUILLMAR" / "NODES" / "QMWHOSON.DAT");
  EXPECT_EQ(board.messageDir, dir.path() / "QUILLMAR" / "MSGS");
  EXPECT_EQ(board.messageFile(3, ".IDX"), dir.path() / "QUILLMAR" / "MSGS" / "QMMSG03.IDX");

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(board.messageDir)) {
    names.insert(entry.path().filename().string());
  }
  // The default board has 12 conferences with four files each, 12 * 4 = 48. The iterator doesn't
  // descend into subdirectories, and the count also catches stray files.
  EXPECT_EQ(names.size(), 48u);
  for (const char* name : {"QMMSG01.DAT", "QMMSG09.PTR", "QMMSG10.LMR", "QMMSG12.IDX"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  EXPECT_EQ(fs::file_size(board.conferenceFile), 12u * 128u);
  EXPECT_EQ(fs::file_size(board.nodeFile), 256u);
  // Six bytes per node, so 24 bytes stand for the default four nodes.
  EXPECT_EQ(fs::file_size(board.whosOnFile), 24u);
}

TEST(DemoBoard, ConferenceRecordsHoldTheirFieldsAtTheirOffsets) {
  ScratchDir dir;
  const DemoBoard board = makeDemoBoard(dir.path());
  const std::string bytes = readFile(board.conferenceFile);

  // Conference 1: security 0, flags 0 0 1 1 1, purge 90.
  const std::string first = bytes.substr(0, 128);
  // The explicit length matters: built from the literal alone, the string would end at the first
  // zero byte. The bytes are the security word, one flag and the description length, 0x19 = 25.
  EXPECT_EQ(first.substr(0, 4), std::string("\x00\x00\x00\x19", 4));
  EXPECT_EQ(first.substr(4, 25), "Main Board - General Chat");
  // Four flag bytes from offset 44, then the purge days as a word with its low byte first: 5A 00
  // is 90.
  EXPECT_EQ(first.substr(44, 6), std::string("\x00\x01\x01\x01\x5A\x00", 6));
  EXPECT_EQ(first.substr(50, 7), "AREA001");
  EXPECT_EQ(first.substr(126, 2), std::string("\x01\x00", 2));

  // Conference 2: security 999, an older description behind the length.
  const std::string second = bytes.substr(128, 128);
  // E7 03 is 0x03E7 = 999. The length byte 0x0E = 14 covers only "Sysop's Corner"; the characters
  // after it are leftovers that a reader must not show.
  EXPECT_EQ(second.substr(0, 4), std::string("\xE7\x03\x00\x0E", 4));
  EXPECT_EQ(second.substr(4, 36), "Sysop's Corner - Private Discussions");
  EXPECT_EQ(second.substr(48, 2), std::string("\x6D\x01", 2));  // 365

  // Conference 7 carries a flag byte of 255; conference 12 fills all 40.
  EXPECT_EQ(static_cast<unsigned char>(bytes[6 * 128 + 2]), 255);
  EXPECT_EQ(bytes[11 * 128 + 3], 40);
  EXPECT_EQ(bytes.substr(11 * 128 + 4, 40), "Co-SysOps' Staff Room and Board Planning");
  // Conference 11's description is code page 437.
  EXPECT_EQ(bytes.substr(10 * 128 + 4, 4), "Caf\x82");
}

TEST(DemoBoard, EveryConferenceDiffersAndStaysInTheEditorsRanges) {
  const auto records = demoConferences(256);
  std::set<std::string> descriptions;
  // The element type is taken from the record's own field, so the set follows if that field
  // changes size.
  std::set<decltype(data::ConferenceRecord::rest)> rests;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    EXPECT_GE(r.security, 0) << i + 1;
    EXPECT_LE(r.security, 999) << i + 1;
    EXPECT_GE(r.purgeDays, 3) << i + 1;
    EXPECT_LE(r.purgeDays, 365) << i + 1;
    EXPECT_GT(r.descriptionLength, 0) << i + 1;
    EXPECT_LE(r.descriptionLength, 40) << i + 1;
    descriptions.insert(r.description());
    rests.insert(r.rest);
    // A record from the bulk call must equal the one made singly; index i holds conference i + 1.
    EXPECT_EQ(r, demoConference(static_cast<int>(i) + 1));
  }
  // Sets drop duplicates, so full sizes prove that no two conferences share a description or the
  // same remaining bytes. A record written in the wrong place can then be told apart.
  EXPECT_EQ(descriptions.size(), 256u);
  EXPECT_EQ(rests.size(), 256u);
}

TEST(DemoBoard, NodeFileNamesTheDirectoriesAsLengthPrefixedTexts) {
  ScratchDir dir;
  const DemoBoard board = makeDemoBoard(dir.path());
  const std::string bytes = readFile(board.nodeFile);
  ASSERT_EQ(bytes.size(), 256u);
  // The first text has its length at 18 and its characters from 19, so these 18 characters end at
  // offset 36 and the filler starts at 37.
  EXPECT_EQ(bytes[18], 18);
  EXPECT_EQ(bytes.substr(19, 18), "C:\\QUILLMAR\\NODES\\");
  // The second text follows the same pattern with its length at 105, which leaves the first one
  // 105 - 19 = 86 characters of room.
  EXPECT_EQ(bytes[105], 17);
  EXPECT_EQ(bytes.substr(106, 17), "C:\\QUILLMAR\\MSGS\\");
  // Behind each text, its room holds leftovers only the length byte cuts off.
  EXPECT_EQ(bytes[37], 'Z');
  EXPECT_EQ(bytes[255], 'Z');
}

TEST(DemoBoard, WhosOnFileHasOneRecordPerNode) {
  ScratchDir dir;
  DemoBoardOptions options;
  options.nodes = 5;
  options.callersOn = {1, 4};
  const DemoBoard board = makeDemoBoard(dir.path(), options);
  const std::string bytes = readFile(board.whosOnFile);
  ASSERT_EQ(bytes.size(), 30u);
  // A node with a caller holds its own number less one, so node 1 gives 0 and node 4 gives 3. The
  // nodes without a caller hold -1.
  const int expected[] = {0, -1, -1, 3, -1};
  for (int node = 0; node < 5; ++node) {
    EXPECT_EQ(int16At(bytes, static_cast<std::size_t>(node) * 6), expected[node]) << node + 1;
  }
  // With default options nobody is on, so each record starts with a negative number. The
  // subdirectory keeps this board apart from the five-node one.
  const std::string idle = readFile(makeDemoBoard(dir.path() / "idle").whosOnFile);
  for (std::size_t at = 0; at < idle.size(); at += 6) {
    EXPECT_LT(int16At(idle, at), 0);
  }
}

TEST(DemoBoard, MessageFilesAreNamedAndFilledPerConferenceAndExtension) {
  struct Case {
    int conference;
    const char* extension;
    NameCase nameCase;
    const char* name;
  };
  const Case cases[] = {
      {1, ".DAT", NameCase::Upper, "QMMSG01.DAT"},
      {9, ".PTR", NameCase::Upper, "QMMSG09.PTR"},
      {10, ".IDX", NameCase::Upper, "QMMSG10.IDX"},
      {100, ".LMR", NameCase::Upper, "QMMSG100.LMR"},
      {256, ".DAT", NameCase::Upper, "QMMSG256.DAT"},
      {7, ".IDX", NameCase::Lower, "qmmsg07.idx"},
  };
  // Numbers are padded to two digits but never cut: 9 becomes 09, while 100 and 256 keep all
  // three.
  for (const auto& c : cases) {
    EXPECT_EQ(messageFileName(c.conference, c.extension, c.nameCase), c.name);
  }

  std::set<std::string> contents;
  for (int conference = 1; conference <= 256; ++conference) {
    for (const auto extension : kMessageExtensions) {
      const std::string bytes = demoMessageFileContents(conference, extension);
      // The contents open with the file's own name, so data that lands under the wrong name is
      // noticed.
      EXPECT_TRUE(bytes.starts_with(messageFileName(conference, extension) + " ")) << bytes;
      EXPECT_GT(bytes.size(), 200u);
      contents.insert(bytes);
    }
  }
  EXPECT_EQ(contents.size(), 256u * 4u);

  ScratchDir dir;
  DemoBoardOptions options;
  options.conferences = 256;
  const DemoBoard board = makeDemoBoard(dir.path(), options);
  EXPECT_EQ(readFile(board.messageDir / "QMMSG256.PTR"), demoMessageFileContents(256, ".PTR"));
  EXPECT_EQ(readFile(board.messageDir / "QMMSG05.IDX"), demoMessageFileContents(5, ".IDX"));
  // Padding must not grow with the number of conferences, and nothing may be made past the last
  // one.
  EXPECT_FALSE(fs::exists(board.messageDir / "QMMSG0256.PTR"));
  EXPECT_FALSE(fs::exists(board.messageDir / "QMMSG257.DAT"));
}

TEST(DemoBoard, LeavesOutChosenMessageFilesAndFiles) {
  ScratchDir dir;
  DemoBoardOptions options;
  options.conferences = 6;
  options.missingMessageFiles = {{3, ".IDX"}, {5, ""}};
  options.nodeFile = false;
  options.whosOnFile = false;
  const DemoBoard board = makeDemoBoard(dir.path(), options);
  for (int conference = 1; conference <= 6; ++conference) {
    for (const auto extension : kMessageExtensions) {
      // Conference 3 loses one file and conference 5 all four; the other conferences must stay
      // complete.
      const bool missing = conference == 5 || (conference == 3 && extension == ".IDX");
      EXPECT_EQ(fs::exists(board.messageFile(conference, extension)), !missing)
          << conference << extension;
    }
  }
  // A file that was left out is reported as an empty path, so callers can test for it without
  // going to the disk. The NODES directory is made all the same.
  EXPECT_TRUE(board.nodeFile.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "QUILLMAR" / "QMNODE.DAT"));
  EXPECT_TRUE(board.whosOnFile.empty());
  EXPECT_TRUE(fs::is_directory(dir.path() / "QUILLMAR" / "NODES"));
  EXPECT_FALSE(fs::exists(dir.path() / "QUILLMAR" / "NODES" / "QMWHOSON.DAT"));

  DemoBoardOptions noConferences;
  noConferences.conferenceFile = false;
  const DemoBoard bare = makeDemoBoard(dir.path() / "bare", noConferences);
  EXPECT_TRUE(bare.conferenceFile.empty());
  EXPECT_FALSE(fs::exists(bare.home / "QMMCONF.DAT"));
}

TEST(DemoBoard, WritesNamesInLowerCaseWhenAsked) {
  ScratchDir dir;
  DemoBoardOptions options;
  options.boardNames = NameCase::Lower;
  options.conferences = 2;
  const DemoBoard board = makeDemoBoard(dir.path(), options);
  EXPECT_EQ(board.home, dir.path() / "quillmar");
  EXPECT_TRUE(fs::exists(dir.path() / "quillmar" / "QMMCONF.DAT"));
  EXPECT_TRUE(fs::exists(dir.path() / "quillmar" / "nodes" / "qmwhoson.dat"));
  EXPECT_TRUE(fs::exists(dir.path() / "quillmar" / "msgs" / "qmmsg02.lmr"));
  // Lower case applies to the names on disk only; the directory texts inside the node file stay in
  // upper case.
  EXPECT_EQ(readFile(board.nodeFile).substr(19, 18), "C:\\QUILLMAR\\NODES\\");

  DemoBoardOptions home;
  // This option reaches just the files directly in the home directory, so MSGS and the message
  // files keep their upper case.
  home.homeFileNames = NameCase::Lower;
  const DemoBoard lowerHome = makeDemoBoard(dir.path() / "home", home);
  EXPECT_EQ(lowerHome.conferenceFile.filename(), "qmmconf.dat");
  EXPECT_EQ(lowerHome.nodeFile.filename(), "qmnode.dat");
  EXPECT_TRUE(fs::exists(lowerHome.home / "MSGS" / "QMMSG01.DAT"));
}

TEST(DemoBoard, PutsFilesWhereTheDirectoryTextsName) {
  struct Case {
    const char* whosOnDir;
    const char* messageDir;
    fs::path whosOnFile;  // relative to the drive root; empty: not made
    fs::path messageDir_;
  };
  const Case cases[] = {
      {"C:\\MY BBS\\NODE1\\", "c:\\mail", "MYBBS/NODE1/QMWHOSON.DAT", "MAIL"},
      {"", "", "QMWHOSON.DAT", "QUILLMAR"},
      {"C:\\", "WORK\\MSGS\\", "QMWHOSON.DAT", "QUILLMAR/WORK/MSGS"},
      {"D:\\NODES", "E:\\MSGS", "", ""},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so that files of an earlier one can't satisfy the checks.
    ScratchDir dir;
    DemoBoardOptions options;
    options.conferences = 1;
    options.whosOnDir = c.whosOnDir;
    options.messageDir = c.messageDir;
    const DemoBoard board = makeDemoBoard(dir.path(), options);
    const std::string node = readFile(board.nodeFile);
    // The text is stored exactly as given, spaces and case included, even though the path on disk
    // differs.
    EXPECT_EQ(node.substr(19, static_cast<unsigned char>(node[18])), c.whosOnDir);
    EXPECT_EQ(node.substr(106, static_cast<unsigned char>(node[105])), c.messageDir);
    if (c.whosOnFile.empty()) {
      EXPECT_TRUE(board.whosOnFile.empty()) << c.whosOnDir;
    } else {
      EXPECT_EQ(board.whosOnFile, dir.path() / c.whosOnFile) << c.whosOnDir;
      EXPECT_TRUE(fs::exists(board.whosOnFile)) << c.whosOnDir;
    }
    if (c.messageDir_.empty()) {
      EXPECT_TRUE(board.messageDir.empty()) << c.messageDir;
    } else {
      EXPECT_EQ(board.messageDir, dir.path() / c.messageDir_) << c.messageDir;
      EXPECT_TRUE(fs::exists(board.messageDir / "QMMSG01.DAT")) << c.messageDir;
    }
  }
}

TEST(DemoBoard, TakesFilesAsRawBytes) {
  ScratchDir dir;
  DemoBoardOptions options;
  options.conferenceFileBytes = std::string(300, '\x07');
  options.nodeFileBytes = std::string(10, 'N');
  options.whosOnFileBytes = std::string(13, '\0');
  const DemoBoard board = makeDemoBoard(dir.path(), options);
  EXPECT_EQ(readFile(board.conferenceFile), std::string(300, '\x07'));
  // 300 bytes hold two whole records of 128; the 44 bytes left over are written to the file but
  // give no third record.
  EXPECT_EQ(board.conferences.size(), 2u);
  EXPECT_EQ(board.conferences[1].security, 0x0707);
  EXPECT_EQ(readFile(board.nodeFile), std::string(10, 'N'));
  EXPECT_EQ(readFile(board.whosOnFile), std::string(13, '\0'));

  DemoBoardOptions empty;
  empty.conferences = 0;
  const DemoBoard none = makeDemoBoard(dir.path() / "none", empty);
  // Zero conferences is a valid choice: the conference file exists with no bytes, and the message
  // directory is there but empty.
  EXPECT_EQ(fs::file_size(none.conferenceFile), 0u);
  EXPECT_TRUE(fs::is_empty(none.messageDir));
}

TEST(DemoBoard, RefusesOptionsOutOfRange) {
  ScratchDir dir;
  // Starts from default options, which are valid, so an exception can only come from the one
  // change each call makes.
  auto make = [&](auto change) {
    DemoBoardOptions options;
    change(options);
    return makeDemoBoard(dir.path(), options);
  };
  // 256 is the highest count accepted.
  EXPECT_THROW(make([](DemoBoardOptions& o) { o.conferences = 257; }), std::invalid_argument);
  EXPECT_THROW(make([](DemoBoardOptions& o) { o.conferences = -1; }), std::invalid_argument);
  // The default board has four nodes, so a caller on node 5 has no record to go in.
  EXPECT_THROW(make([](DemoBoardOptions& o) { o.callersOn = {5}; }), std::invalid_argument);
  EXPECT_THROW(make([](DemoBoardOptions& o) {
                 o.missingMessageFiles = {{1, ".TXT"}};
               }),
               std::invalid_argument);
  // One character more than the 86 that fit between offsets 19 and 105.
  EXPECT_THROW(make([](DemoBoardOptions& o) { o.whosOnDir = std::string(87, 'x'); }),
               std::invalid_argument);
  // Conferences are numbered from 1.
  EXPECT_THROW(demoConference(0), std::invalid_argument);
}

}  // namespace
}  // namespace fixtures
