// The message-base files on a board laid out in a scratch directory that stands for drive C:
// (home C:\BBS, messages C:\BBS\MSGS): names, the probe and its warnings, erases and renames
// that must never lose or overwrite a file, and the change into the message directory and back.
// Faults come from the test file layer, nodes are child processes, time is the fake clock's.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "data/board/message_files.h"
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
using data_test::nodeHold;
using data_test::NodeProcess;
using data_test::readBytes;
using data_test::writeBytes;
using test_support::FakeClock;
using test_support::stopOf;
using Op = FaultyFileLayer::Op;
using Bytes = std::vector<std::uint8_t>;

// File name -> contents.
using Listing = std::map<std::string, Bytes>;

// Checks the functions for names, warning rows and spelling against tables, and data::MessageFiles
// against real files. In the fixture a call goes from MessageFiles through SharedAccess to the
// fault layer and on to the real one, and leaves its traces in layer.calls, clock.sleeps and
// warnings.shown. File contents carry the conference they were made for, so a listing taken after
// a move shows which file went where. Message files are named without a directory, so a test that
// moves or erases them first makes the right directory current, with enterMessagePath or a
// WorkingDir.
TEST(MessageFileNameTest, PutsAZeroInFrontOfOneDigitOnly) {
  // The zero goes by value, not by width: -1 is already two characters long and still becomes 0-1,
  // while 10 and above stay as they are.
  const std::tuple<std::int16_t, const char*, const char*> cases[] = {
      {1, ".DAT", "QMMSG01.DAT"},    {2, ".IDX", "QMMSG02.IDX"},
      {9, ".PTR", "QMMSG09.PTR"},    {10, ".LMR", "QMMSG10.LMR"},
      {99, ".DAT", "QMMSG99.DAT"},   {100, ".DAT", "QMMSG100.DAT"},
      {256, ".IDX", "QMMSG256.IDX"}, {0, ".DAT", "QMMSG00.DAT"},
      {-1, ".DAT", "QMMSG0-1.DAT"},  {5, "", "QMMSG05"},
  };
  for (const auto& [number, extension, name] : cases) {
    EXPECT_EQ(data::messageFileName(number, extension), name) << number;
  }
  // The order matters beyond this test: moves, erases and warnings go through the extensions in
  // it, and the tests below expect exactly that sequence.
  const std::vector<std::string_view> order(data::messageExtensions.begin(),
                                            data::messageExtensions.end());
  EXPECT_EQ(order, (std::vector<std::string_view>{".DAT", ".IDX", ".LMR", ".PTR"}));
}

TEST(MessageWarningRowTest, ComesFromTheLastThreeCharactersComparedExactly) {
  // No dot is needed, so IDX alone and .XIDX both give 9. Whatever does not match, be it lower
  // case, too short or empty, falls to 8, which is also the row of .DAT.
  const std::pair<const char*, int> cases[] = {
      {"QMMSG01.DAT", 8},  {"QMMSG01.IDX", 9}, {"QMMSG01.LMR", 10}, {"QMMSG01.PTR", 11},
      {"QMMSG01.idx", 8},  {"IDX", 9},         {"DX", 8},           {"", 8},
      {"QMMSG01.XIDX", 9}, {"PTR.DAT", 8},
  };
  for (const auto& [name, row] : cases) {
    EXPECT_EQ(data::messageWarningRow(name), row) << name;
  }
}

TEST(SpellLikeTest, GivesEachLetterTheCaseOfItsPlaceInTheOldName) {
  // Stem and extension are matched apart. Matched straight through, qmmsg100.Ptr against
  // QMMSG99.PTR would set T beside P and R beside t and give .PTr. Places past the end of the old
  // part keep the new name's own case, so .d turns .DAT into .dAT, and an empty old name changes
  // nothing.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"QMMSG03.DAT", "QMMSG04.DAT", "QMMSG04.DAT"},
      {"qmmsg03.dat", "QMMSG04.DAT", "qmmsg04.dat"},
      {"QmMsG03.dAt", "QMMSG04.DAT", "QmMsG04.dAt"},
      // Parts of other lengths: the extension keeps its case however long the number is.
      {"qmmsg99.idx", "QMMSG100.IDX", "qmmsg100.idx"},
      {"qmmsg100.Ptr", "QMMSG99.PTR", "qmmsg99.Ptr"},
      {"qmmsg1.d", "QMMSG02.DAT", "qmmsg02.dAT"},
      {"QMMSG01", "qmmsg02", "QMMSG02"},
      {"", "QMMSG02.DAT", "QMMSG02.DAT"},
  };
  for (const auto& [model, name, spelled] : cases) {
    EXPECT_EQ(data::spellLike(model, name), spelled) << model << " " << name;
  }
}

// What a warning said, and which message files were there when it came.
struct Warning {
  int row;
  std::string text;
  // Lets whole vectors of warnings be compared at once, their order included.
  bool operator==(const Warning&) const = default;
};

// Stands in for the display and keeps the warnings in the order they came, so a test can compare
// them with a full list.
class RecordingWarnings final : public data::BoardWarnings {
 public:
  // Fails the test that caused it, so even the probes that wait out their ten seconds are checked
  // for not raising this warning.
  void busyWarning() override { ADD_FAILURE() << "no busy warning here"; }
  void missingMessageFileWarning(int row, const std::string& text) override {
    shown.push_back({row, text});
  }
  std::vector<Warning> shown;
};

// The contents of one message file: told apart by conference and extension.
Bytes contentsOf(int conference, std::string_view extension) {
  const std::string text = "conference " + std::to_string(conference) + std::string(extension);
  Bytes bytes(text.begin(), text.end());
  // Length and filler both depend on the conference: number 3 gives "conference 3.DAT" filled up
  // with bytes of 3 to 112. The text is far shorter than 100, so resize only ever adds bytes.
  bytes.resize(100 + conference * 4, static_cast<std::uint8_t>(conference));
  return bytes;
}

enum class Spelling { Upper, Lower };

std::string spelled(std::string name, Spelling spelling) {
  if (spelling == Spelling::Lower) {
    for (char& c : name) {
      // tolower is undefined for negative values, which a plain char can have, hence the step
      // through unsigned char.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name;
}

// Lays out the board and joins the real objects to the fake clock, the fault layer and the
// recorded warnings. Tests change nodes.messagePath or script faults in layer before they call
// files.
class MessageFilesTest : public testing::Test {
 protected:
  // The members are already built when this body runs, so the home directory exists and is
  // current; only the message directory below it is still to be made.
  MessageFilesTest() {
    fs::create_directories(msgs);
    nodes.messagePath = "C:\\BBS\\MSGS";
  }

  // Plays the environment that ties drive letters to directories. C is the scratch directory
  // itself, D is a directory that a test must create before using it, F names one that is not
  // made, and the other drives have no variable.
  std::optional<std::string> environment(const std::string& name) const {
    if (name == "TORV_DRIVE_C") {
      return dir.path();
    }
    if (name == "TORV_DRIVE_D") {
      return driveD;
    }
    if (name == "TORV_DRIVE_F") {
      return dir / "GONE";
    }
    return std::nullopt;
  }

  // The four files of each conference, with their own contents.
  void makeFiles(std::initializer_list<int> conferences, Spelling spelling = Spelling::Upper) {
    for (const int conference : conferences) {
      for (const std::string_view extension : data::messageExtensions) {
        const std::string name = spelled(
            data::messageFileName(static_cast<std::int16_t>(conference), extension), spelling);
        // A full path, so files can be laid out whichever directory is current.
        writeBytes(msgs + "/" + name, contentsOf(conference, extension));
      }
    }
  }

  Listing listing(const std::string& where) const {
    Listing files;
    for (const auto& entry : fs::directory_iterator(where)) {
      if (entry.is_regular_file()) {
        // Keyed by the name as it stands on disk, so a file that came out in the wrong letter case
        // makes two listings differ.
        files[entry.path().filename().string()] = readBytes(entry.path().string());
      }
    }
    return files;
  }
  Listing messageListing() const { return listing(msgs); }

  // The listing expected when conference number k's files hold old conference old[k]'s
  // contents.
  static Listing expected(const std::map<int, int>& oldOf, Spelling spelling = Spelling::Upper) {
    // The pair {2, 1} stands for four QMMSG02 files with the contents made for conference 1.
    Listing files;
    for (const auto& [number, old] : oldOf) {
      for (const std::string_view extension : data::messageExtensions) {
        files[spelled(data::messageFileName(static_cast<std::int16_t>(number), extension),
                      spelling)] = contentsOf(old, extension);
      }
    }
    return files;
  }

  // Taken from the log of the fault layer, in call order and with the names as they were passed,
  // whether or not the rename succeeded.
  std::vector<std::pair<std::string, std::string>> renames() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& call : layer.calls) {
      if (call.op == Op::Rename) {
        out.emplace_back(call.path, call.newPath);
      }
    }
    return out;
  }

  // Both sides of a path comparison go through this, because the scratch path may contain symbolic
  // links that the current directory's path has resolved.
  static std::string canonical(const std::string& path) { return fs::canonical(path).string(); }
  // Returns the path it created, so that a member initialiser can make the directory before a
  // later member needs it.
  static std::string made(const std::string& path) {
    fs::create_directories(path);
    return path;
  }

  // The order of these members is the order in which they are built, and each relies on those
  // above it: the paths on dir, cwd on home existing, and files on shared, nodes and warnings.
  // Moving one up would use an object before it is built.
  test_support::ScratchDir dir;
  const std::string home = made(dir / "BBS");
  const std::string msgs = dir / "BBS/MSGS";
  const std::string driveD = dir / "DRIVED";
  test_support::WorkingDir cwd{home};
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
  data::SharedAccess shared{layer, clock};
  // The lambda looks variables up when it is called, through this, so it needs dir and driveD to
  // live as long as nodes does.
  data::NodeFiles nodes{shared, [this](const std::string& name) { return environment(name); }};
  RecordingWarnings warnings;
  data::MessageFiles files{shared, nodes, warnings};
};

TEST_F(MessageFilesTest, ProbeOfAFileThatIsThereLeavesItOpenReadOnlyDenyWrite) {
  makeFiles({1});
  test_support::WorkingDir inMsgs(msgs);
  // Selecting sets currentMessageName and ties the shared file variable to it; nothing is opened
  // until the probe.
  files.selectMessageFile(1, ".IDX");
  EXPECT_EQ(files.currentMessageName, "QMMSG01.IDX");
  EXPECT_TRUE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
  EXPECT_TRUE(shared.file(data::FileKind::Message).isOpen());
  // The mode of the probe goes out with the open, 0x20 in the log, but must not stay behind in
  // shared. The tests below expect 0x02 after a missing and after a denied file too.
  EXPECT_EQ(shared.openMode(), 0x02);
  ASSERT_EQ(layer.count(Op::Open), 1);
  EXPECT_EQ(layer.lastResult(Op::Open), DosResult::Ok);
  EXPECT_EQ(layer.calls.back().code, 0x20);
  EXPECT_TRUE(warnings.shown.empty());
  // While the probe holds it, a node cannot open it for writing.
  EXPECT_FALSE(NodeProcess(nodeHold(msgs + "/QMMSG01.IDX", 0x41)).held());
  // A successful probe leaves closing to its caller.
  shared.closeShared(data::FileKind::Message);
  EXPECT_FALSE(shared.file(data::FileKind::Message).isOpen());
}

TEST_F(MessageFilesTest, ProbeOfAMissingFileWarnsOnTheRowOfItsExtension) {
  test_support::WorkingDir inMsgs(msgs);
  for (const std::string_view extension : data::messageExtensions) {
    files.selectMessageFile(12, extension);
    EXPECT_FALSE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
    EXPECT_EQ(layer.lastResult(Op::Open), DosResult::FileNotFound);
    EXPECT_EQ(shared.openMode(), 0x02);
    EXPECT_FALSE(shared.file(data::FileKind::Message).isOpen());
  }
  // The text shows the DOS path from nodes.messagePath, not the Linux directory that was searched.
  const std::vector<Warning> expected = {
      {8, "Can not find C:\\BBS\\MSGS\\QMMSG12.DAT!!"},
      {9, "Can not find C:\\BBS\\MSGS\\QMMSG12.IDX!!"},
      {10, "Can not find C:\\BBS\\MSGS\\QMMSG12.LMR!!"},
      {11, "Can not find C:\\BBS\\MSGS\\QMMSG12.PTR!!"},
  };
  EXPECT_EQ(warnings.shown, expected);
  // A missing file is reported at once; only a denied open is worth waiting for.
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(MessageFilesTest, ProbeWithTheDirectoryGoneCountsThePathAsMissing) {
  // The message file variable bound to a name in a directory that is not there.
  files.currentMessageName = "NODIR/QMMSG01.DAT";
  // selectMessageFile cannot produce a name with a directory in it, so the name is set and bound
  // by hand. Setting currentMessageName alone would not bind the file.
  shared.bind(data::FileKind::Message, files.currentMessageName);
  EXPECT_FALSE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
  EXPECT_EQ(layer.lastResult(Op::Open), DosResult::PathNotFound);
  ASSERT_EQ(warnings.shown.size(), 1u);
  EXPECT_EQ(warnings.shown[0].row, 8);
}

TEST_F(MessageFilesTest, ProbeDeniedIsTriedEvery750MsAndCountsThePresentFileAfterTenSeconds) {
  makeFiles({1});
  test_support::WorkingDir inMsgs(msgs);
  files.selectMessageFile(1, ".DAT");
  // Four refusals cost four sleeps, 3000 ms in all, and the fifth open reaches the real file.
  layer.failNext(Op::Open, DosResult::AccessDenied, 4);
  EXPECT_TRUE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(4, 750));
  EXPECT_TRUE(shared.file(data::FileKind::Message).isOpen());
  shared.closeShared(data::FileKind::Message);

  // Denied throughout: attempts while fewer than 10 whole seconds have passed, then present
  // but not open.
  clock.sleeps.clear();
  // Both logs are emptied so that the counts below belong to the second probe alone.
  layer.calls.clear();
  // More faults than the probe can use up, so that it ends by time and not because an open got
  // through.
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  EXPECT_TRUE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
  // Attempt n comes after (n - 1) * 750 ms. The 14th comes at 9750 ms, still 9 whole seconds; the
  // sleep after it leads to 10500 ms, and no other attempt follows. That makes 14 opens and 14
  // sleeps.
  EXPECT_EQ(layer.count(Op::Open), 14);
  EXPECT_EQ(clock.elapsedSleepMs(), 14 * 750);
  EXPECT_EQ(layer.lastResult(Op::Open), DosResult::AccessDenied);
  EXPECT_FALSE(shared.file(data::FileKind::Message).isOpen());
  EXPECT_EQ(shared.openMode(), 0x02);
  EXPECT_TRUE(warnings.shown.empty());
}

TEST_F(MessageFilesTest, OtherOpenErrorsCountTheFileAsPresentWithoutRetry) {
  test_support::WorkingDir inMsgs(msgs);
  files.selectMessageFile(1, ".DAT");
  // No file was laid out, so the answer "present" rests on the error code alone. There is just one
  // fault: a second try would reach the real layer, find nothing and warn.
  layer.failNext(Op::Open, DosResult::TooManyOpenFiles);
  EXPECT_TRUE(files.probeMessageFile(data::ShareMode::ReadDenyWrite));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_TRUE(warnings.shown.empty());
}

// Insert before conference 1 of 3: 3->4, 2->3, 1->2, each file following its conference, in
// the spelling it had.
class InsertMoveTest : public MessageFilesTest, public testing::WithParamInterface<Spelling> {};

TEST_P(InsertMoveTest, EveryFileFollowsItsConferenceUpByOne) {
  const Spelling spelling = GetParam();
  makeFiles({1, 2, 3}, spelling);
  ASSERT_EQ(files.enterMessagePath(), DosResult::Ok);
  // From the top down, so that each target number has just been freed. Starting with 1 to 2 would
  // meet the files of conference 2 and be refused.
  for (const int k : {3, 2, 1}) {
    files.moveMessageFiles(static_cast<std::int16_t>(k), static_cast<std::int16_t>(k + 1));
  }
  ASSERT_EQ(files.leaveMessagePath(), DosResult::Ok);
  EXPECT_EQ(messageListing(), expected({{2, 1}, {3, 2}, {4, 3}}, spelling));
  std::vector<std::pair<std::string, std::string>> order;
  // One conference is finished before the next begins, with its files in the order of
  // messageExtensions.
  for (const int k : {3, 2, 1}) {
    for (const std::string_view extension : data::messageExtensions) {
      order.emplace_back(
          spelled(data::messageFileName(static_cast<std::int16_t>(k), extension), spelling),
          spelled(data::messageFileName(static_cast<std::int16_t>(k + 1), extension), spelling));
    }
  }
  EXPECT_EQ(renames(), order);
  // Each file was probed read-only, deny write, and closed before it was renamed.
  int probes = 0;
  for (std::size_t i = 0; i < layer.calls.size(); ++i) {
    if (layer.calls[i].op == Op::Rename) {
      // The index is unsigned, so i - 2 would wrap round for a rename logged too early; the
      // assertion stops the test before that.
      ASSERT_GE(i, 2u);
      // The probe's own open has to be gone before the rename, since a file that is held open is
      // refused.
      EXPECT_EQ(layer.calls[i - 1].op, Op::Close);
      EXPECT_EQ(layer.calls[i - 2].op, Op::Open);
      EXPECT_EQ(layer.calls[i - 2].code, 0x20);
      ++probes;
    }
  }
  // Three conferences of four files each. The count also shows that the checks in the loop did
  // run.
  EXPECT_EQ(probes, 12);
  EXPECT_TRUE(warnings.shown.empty());
  EXPECT_EQ(canonical(fs::current_path()), canonical(home));
}

INSTANTIATE_TEST_SUITE_P(BothSpellings, InsertMoveTest,
                         testing::Values(Spelling::Upper, Spelling::Lower),
                         [](const testing::TestParamInfo<Spelling>& info) {
                           // Gives the two instances readable names in place of the numbers gtest
                           // would use.
                           return info.param == Spelling::Upper ? "UpperCase" : "LowerCase";
                         });

// Delete conference 2 of 5: its files go, then 3->2, 4->3, 5->4, and no QMMSG05 file is left.
TEST_F(MessageFilesTest, DeleteErasesOneConferenceAndMovesTheLaterOnesDown) {
  makeFiles({1, 2, 3, 4, 5});
  ASSERT_EQ(files.enterMessagePath(), DosResult::Ok);
  // Erasing comes first, as it frees number 2 for conference 3. The moves then run upwards, each
  // into the number freed by the one before; starting with 5 to 4 would meet files that are still
  // there.
  files.eraseMessageFiles(2);
  for (const int k : {2, 3, 4}) {
    files.moveMessageFiles(static_cast<std::int16_t>(k + 1), static_cast<std::int16_t>(k));
  }
  ASSERT_EQ(files.leaveMessagePath(), DosResult::Ok);
  EXPECT_EQ(messageListing(), expected({{1, 1}, {2, 3}, {3, 4}, {4, 5}}));
  std::vector<std::string> erased;
  for (const auto& call : layer.calls) {
    if (call.op == Op::Erase) {
      erased.push_back(call.path);
    }
  }
  EXPECT_EQ(erased,
            (std::vector<std::string>{"QMMSG02.DAT", "QMMSG02.IDX", "QMMSG02.LMR", "QMMSG02.PTR"}));
}

TEST_F(MessageFilesTest, EraseFindsFilesWithoutRegardToCase) {
  makeFiles({7}, Spelling::Lower);
  // Conference 8 is there to show that the search without regard to case does not take in other
  // numbers.
  makeFiles({8});
  test_support::WorkingDir inMsgs(msgs);
  files.eraseMessageFiles(7);
  EXPECT_EQ(messageListing(), expected({{8, 8}}));
  EXPECT_TRUE(warnings.shown.empty());
}

TEST_F(MessageFilesTest, ConferenceWithNoFilesGivesFourWarningsAndChangesNothing) {
  makeFiles({1, 2});
  const Listing before = messageListing();
  test_support::WorkingDir inMsgs(msgs);
  // A missing file is passed over and the next extension is tried, so each call gives four
  // warnings and neither stops at the first.
  files.moveMessageFiles(3, 4);
  files.eraseMessageFiles(5);
  const std::vector<Warning> expected = {
      {8, "Can not find C:\\BBS\\MSGS\\QMMSG03.DAT!!"},
      {9, "Can not find C:\\BBS\\MSGS\\QMMSG03.IDX!!"},
      {10, "Can not find C:\\BBS\\MSGS\\QMMSG03.LMR!!"},
      {11, "Can not find C:\\BBS\\MSGS\\QMMSG03.PTR!!"},
      {8, "Can not find C:\\BBS\\MSGS\\QMMSG05.DAT!!"},
      {9, "Can not find C:\\BBS\\MSGS\\QMMSG05.IDX!!"},
      {10, "Can not find C:\\BBS\\MSGS\\QMMSG05.LMR!!"},
      {11, "Can not find C:\\BBS\\MSGS\\QMMSG05.PTR!!"},
  };
  EXPECT_EQ(warnings.shown, expected);
  // Counted in the log, which holds refused calls as well: a file that the probe missed is not
  // even tried.
  EXPECT_EQ(layer.count(Op::Rename), 0);
  EXPECT_EQ(layer.count(Op::Erase), 0);
  EXPECT_EQ(messageListing(), before);
}

TEST_F(MessageFilesTest, MissingIndexIsWarnedOnRowNineAndTheOtherThreeStillMove) {
  makeFiles({3});
  // Takes away the second extension in the order, so the two after it show that the move carries
  // on past the gap.
  fs::remove(msgs + "/QMMSG03.IDX");
  test_support::WorkingDir inMsgs(msgs);
  files.moveMessageFiles(3, 4);
  EXPECT_EQ(warnings.shown,
            (std::vector<Warning>{{9, "Can not find C:\\BBS\\MSGS\\QMMSG03.IDX!!"}}));
  const Listing expectedFiles = {
      {"QMMSG04.DAT", contentsOf(3, ".DAT")},
      {"QMMSG04.LMR", contentsOf(3, ".LMR")},
      {"QMMSG04.PTR", contentsOf(3, ".PTR")},
  };
  EXPECT_EQ(messageListing(), expectedFiles);
}

// A rename onto a name that is there, in any letter case, is refused before anything is lost;
// renames made before it in the same call stay made.
TEST_F(MessageFilesTest, RenameOntoAnExistingNameIsRunTimeError5WithBothFilesKept) {
  struct Case {
    const char* target;
    std::vector<std::string> movedFirst;  // the extensions renamed before the refusal
  };
  // The extensions are moved in order until one meets the occupant. With .LMR taken, .DAT and .IDX
  // have already moved and .PTR is not reached.
  const Case cases[] = {
      {"QMMSG02.DAT", {}},
      {"qmmsg02.dat", {}},
      {"QmMsG02.dAt", {}},
      {"qmmsg02.lmr", {".DAT", ".IDX"}},
      {"QMMSG02.PTR", {".DAT", ".IDX", ".LMR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Files moved in one case would be in the way in the next, so each case starts from an empty
    // directory.
    fs::remove_all(msgs);
    fs::create_directories(msgs);
    makeFiles({1});
    const Bytes occupant = contentsOf(99, ".OLD");
    writeBytes(msgs + "/" + c.target, occupant);
    const Listing before = messageListing();
    // Entered only after the directory has been made again; a process standing in the removed one
    // would not be in its successor.
    test_support::WorkingDir inMsgs(msgs);
    const ProgramStop stop = stopOf([&] { files.moveMessageFiles(1, 2); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime);
    EXPECT_EQ(stop.number(), 5);
    EXPECT_EQ(stop.place(), "MoveMessageFiles");

    Listing after = before;
    for (const std::string& extension : c.movedFirst) {
      // Moves an entry of the expected listing to its new name with the contents unchanged, as the
      // renames before the refusal did on disk.
      const auto moved = after.extract("QMMSG01" + extension);
      after["QMMSG02" + extension] = moved.mapped();
    }
    EXPECT_EQ(messageListing(), after);
    EXPECT_EQ(readBytes(msgs + "/" + c.target), occupant);
  }
}

// A node holding a message file keeps it from being erased or renamed, whether the probe got
// in beside it (the node only reads) or waited out its ten seconds (the node writes).
TEST_F(MessageFilesTest, FileHeldByANodeIsNeitherErasedNorRenamed) {
  for (const std::uint8_t mode : {std::uint8_t{0x40}, std::uint8_t{0x20}, std::uint8_t{0x42}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    fs::remove_all(msgs);
    fs::create_directories(msgs);
    // Conference 1 is left out on purpose: with its numbers free, the refused move from 2 to 1 can
    // only be due to the node.
    makeFiles({2, 3});
    test_support::WorkingDir inMsgs(msgs);
    // The hold is on .DAT, the first extension in the order, so the stop comes before any file of
    // the conference has changed and the whole listing must stay equal.
    NodeProcess node(nodeHold(msgs + "/QMMSG02.DAT", mode));
    ASSERT_TRUE(node.held());
    const Listing before = messageListing();

    ProgramStop stop = stopOf([&] { files.eraseMessageFiles(2); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime);
    EXPECT_EQ(stop.number(), 5);
    EXPECT_EQ(stop.place(), "EraseMessageFiles");
    // The detail gives the full Linux path, although the call itself used a bare name, and adds
    // the reason for the refusal.
    EXPECT_EQ(stop.detail(),
              "cannot erase " + canonical(msgs) + "/QMMSG02.DAT: another program has it open");
    EXPECT_EQ(messageListing(), before);

    stop = stopOf([&] { files.moveMessageFiles(2, 1); });
    EXPECT_EQ(stop.number(), 5);
    EXPECT_EQ(stop.place(), "MoveMessageFiles");
    EXPECT_EQ(stop.detail(), "cannot rename " + canonical(msgs) +
                                 "/QMMSG02.DAT to QMMSG01.DAT: another program has it open");
    EXPECT_EQ(messageListing(), before);
    EXPECT_FALSE(fs::exists(msgs + "/QMMSG01.DAT"));
  }
}

// A node that writes the file keeps the probe out for a while; once it lets go within the ten
// seconds the file is renamed after all.
TEST_F(MessageFilesTest, ProbeWaitsForANodeThatLetsGoWithinTenSeconds) {
  makeFiles({4});
  test_support::WorkingDir inMsgs(msgs);
  NodeProcess node(nodeHold(msgs + "/QMMSG04.DAT", 0x41));
  ASSERT_TRUE(node.held());
  // Runs on each sleep of the fake clock. The node lets go during the third, so the open after
  // 2250 ms gets in, and exactly three sleeps are recorded.
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 3) {
      node.release();
    }
  };
  files.moveMessageFiles(4, 5);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 750));
  EXPECT_EQ(messageListing(), expected({{5, 4}}));
  EXPECT_TRUE(warnings.shown.empty());
}

TEST_F(MessageFilesTest, FailedEraseIsRunTimeErrorWithItsDosNumber) {
  makeFiles({6});
  test_support::WorkingDir inMsgs(msgs);
  // A single fault, for .DAT. Had the erase carried on after it, the other three files would be
  // gone, so the full listing below shows that it stopped.
  layer.failNext(Op::Erase, DosResult::DriveNotReady);
  const ProgramStop stop = stopOf([&] { files.eraseMessageFiles(6); });
  // The number follows the result: 152 for DriveNotReady, where the access refusals above give 5.
  EXPECT_EQ(stop.number(), 152);
  EXPECT_EQ(stop.place(), "EraseMessageFiles");
  EXPECT_EQ(messageListing(), expected({{6, 6}}));
}

TEST_F(MessageFilesTest, EnterChangesToTheMessageDirectoryAndLeaveComesBack) {
  fs::create_directories(driveD + "/Msgs");
  // Paths without a leading backslash start from the drive's current directory: C:MSGS from home,
  // d:msgs from the top of drive D. The directory there is spelled Msgs, so these cases also need
  // the search without regard to case.
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\BBS\\MSGS", msgs},      {"c:\\bbs\\msgs", msgs}, {"MSGS", msgs},
      {"\\BBS\\MSGS", msgs},        {"C:MSGS", msgs},        {"D:\\MSGS", driveD + "/Msgs"},
      {"d:msgs", driveD + "/Msgs"}, {"D:", driveD},
  };
  for (const auto& [path, where] : cases) {
    SCOPED_TRACE(path);
    nodes.messagePath = path;
    ASSERT_EQ(files.enterMessagePath(), DosResult::Ok);
    EXPECT_EQ(canonical(fs::current_path()), canonical(where));
    // Entering notes the directory it came from, and that is where leaving goes back to.
    EXPECT_EQ(files.startDir, canonical(home));
    EXPECT_EQ(files.leaveMessagePath(), DosResult::Ok);
    EXPECT_EQ(canonical(fs::current_path()), canonical(home));
  }
}

// A failed enter says, for the sysop, which Linux directory could not be entered, or which
// drive variable is missing.
TEST_F(MessageFilesTest, EnterThatFailsStaysInTheStartDirectory) {
  fs::create_directories(driveD);
  // The messages show resolved paths, so the expected texts are built from the resolved scratch
  // directory.
  const std::string root = canonical(dir.path());
  struct Case {
    const char* path;
    DosResult result;
    std::string detail;
  };
  // A drive without a usable directory gives InvalidDrive, even when the missing part is the
  // drive's own root, as with F:. Once the root is there, a missing directory below it gives
  // PathNotFound.
  const Case cases[] = {
      // No directory for drive E:.
      {"E:\\MSGS", DosResult::InvalidDrive,
       "the message directory is E:\\MSGS, but drive E: has no directory: set TORV_DRIVE_E"},
      // Drive F:'s directory is not there.
      {"F:\\MSGS", DosResult::InvalidDrive,
       "the message directory " + root + "/GONE/MSGS (F:\\MSGS) cannot be entered"},
      {"F:", DosResult::InvalidDrive,
       "the message directory " + root + "/GONE (F:) cannot be entered"},
      {"1:\\MSGS", DosResult::InvalidDrive,
       "the message directory is 1:\\MSGS, whose drive is no letter A to Z"},
      {"C:\\BBS\\NONE", DosResult::PathNotFound,
       "the message directory " + root + "/BBS/NONE (C:\\BBS\\NONE) cannot be entered"},
      {"NONE", DosResult::PathNotFound,
       "the message directory " + root + "/BBS/NONE (NONE) cannot be entered"},
      // The drive was selected before its directory failed; the start is current again all
      // the same.
      {"D:\\NONE", DosResult::PathNotFound,
       "the message directory " + root + "/DRIVED/NONE (D:\\NONE) cannot be entered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    nodes.messagePath = c.path;
    EXPECT_EQ(files.enterMessagePath(), c.result);
    // Checked after each failure, since the next case, such as the relative NONE, is resolved from
    // here.
    EXPECT_EQ(canonical(fs::current_path()), canonical(home));
    EXPECT_EQ(files.enterFailureDetail(), c.detail);
  }
}

TEST_F(MessageFilesTest, LeaveWithoutEnterFails) {
  // Asks only for a failure, not for a certain result, and the current directory must not move.
  EXPECT_NE(files.leaveMessagePath(), DosResult::Ok);
  EXPECT_EQ(canonical(fs::current_path()), canonical(home));
}

// An empty message directory means the current one: the files are looked for there, and the
// warning has nothing in front of the backslash.
TEST_F(MessageFilesTest, EmptyMessagePathWorksInTheCurrentDirectory) {
  nodes.messagePath = "";
  // Only .DAT is laid out, so the move gives three warnings, and the first is for .IDX on row 9.
  writeBytes(home + "/QMMSG01.DAT", contentsOf(1, ".DAT"));
  ASSERT_EQ(files.enterMessagePath(), DosResult::Ok);
  EXPECT_EQ(canonical(fs::current_path()), canonical(home));
  files.moveMessageFiles(1, 2);
  ASSERT_EQ(files.leaveMessagePath(), DosResult::Ok);
  EXPECT_EQ(readBytes(home + "/QMMSG02.DAT"), contentsOf(1, ".DAT"));
  EXPECT_FALSE(fs::exists(home + "/QMMSG01.DAT"));
  ASSERT_EQ(warnings.shown.size(), 3u);
  EXPECT_EQ(warnings.shown[0], (Warning{9, "Can not find \\QMMSG01.IDX!!"}));
}

}  // namespace
