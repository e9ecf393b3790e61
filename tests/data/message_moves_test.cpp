// The plan of an insert's or a delete's message-file renames, on real files in a scratch
// directory: the steps in their order with the names the program's lookup finds, what stands in
// their way, files that nodes (child processes) keep open, files that go away under the look,
// and the plan held against the renames themselves. Time is the fake clock's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/safety/message_moves.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/forwarding_file_layer.h"
#include "support/param_name.h"
#include "support/program_stop.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::MovePlan;
using data::StructureChange;
using data_test::FaultyFileLayer;
using data_test::nodeHold;
using data_test::NodeProcess;
using data_test::writeBytes;
using test_support::FakeClock;
using Kind = data::MessageStep::Kind;
using Verdict = MovePlan::Verdict;
using Op = FaultyFileLayer::Op;

constexpr StructureChange kInsert = StructureChange::Insert;
constexpr StructureChange kDelete = StructureChange::Delete;

// A step by its names only, as the cases write it.
struct Named {
  Kind kind;
  std::string from;
  std::string to;
  bool operator==(const Named&) const = default;
};

void PrintTo(const Named& step, std::ostream* out) {
  *out << (step.kind == Kind::Erase ? "erase " : "rename ") << step.from;
  if (step.kind == Kind::Rename) {
    *out << " -> " << step.to;
  }
}

std::vector<Named> namesOf(const std::vector<data::MessageStep>& steps) {
  std::vector<Named> named;
  for (const data::MessageStep& step : steps) {
    named.push_back({step.kind, step.from, step.to});
  }
  return named;
}

using Names = std::vector<std::string>;

// The four files of each conference from `first` to `last`, in capitals.
Names board(int first, int last) {
  Names names;
  for (int conference = first; conference <= last; ++conference) {
    for (const std::string_view extension : data::messageExtensions) {
      names.push_back(data::messageFileName(static_cast<std::int16_t>(conference), extension));
    }
  }
  return names;
}

Names operator+(Names names, const Names& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

Names without(Names names, const std::set<std::string>& gone) {
  std::erase_if(names, [&](const std::string& name) { return gone.count(name) != 0; });
  return names;
}

// Conference `from`'s four files, but `missing` extensions, renamed to conference `to`'s
// names, in capitals; or erased.
std::vector<Named> moved(int from, int to, const std::set<std::string>& missing = {}) {
  std::vector<Named> steps;
  for (const std::string_view extension : data::messageExtensions) {
    if (missing.count(std::string(extension)) == 0) {
      steps.push_back({Kind::Rename,
                       data::messageFileName(static_cast<std::int16_t>(from), extension),
                       data::messageFileName(static_cast<std::int16_t>(to), extension)});
    }
  }
  return steps;
}

std::vector<Named> erased(int conference) {
  std::vector<Named> steps;
  for (const std::string_view extension : data::messageExtensions) {
    steps.push_back({Kind::Erase,
                     data::messageFileName(static_cast<std::int16_t>(conference), extension),
                     std::string()});
  }
  return steps;
}

std::vector<Named> operator+(std::vector<Named> steps, const std::vector<Named>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class NoWarnings final : public data::BoardWarnings {
 public:
  void busyWarning() override { ADD_FAILURE() << "no busy warning here"; }
};

class MessageMovesTest : public testing::Test {
 protected:
  MessageMovesTest() { fs::create_directories(msgs); }

  // Puts the entries into the message directory: a name ending in "/" is a directory, one
  // ending in "@" a symbolic link that leads nowhere, any other a file holding its own name.
  void make(const Names& names) const {
    for (const std::string& name : names) {
      if (name.back() == '/') {
        fs::create_directory(msgs + "/" + name.substr(0, name.size() - 1));
      } else if (name.back() == '@') {
        fs::create_symlink(msgs + "/NOWHERE", msgs + "/" + name.substr(0, name.size() - 1));
      } else {
        writeBytes(msgs + "/" + name, std::vector<std::uint8_t>(name.begin(), name.end()));
      }
    }
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(msgs)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  data::FileIdentity identityOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat((msgs + "/" + name).c_str(), &st), 0) << name;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  MovePlan plan(data::FileLayer& through, StructureChange change, int number, int count,
                const std::string& where) {
    return data::planMessageMoves(through, clock, where, change, static_cast<std::int16_t>(number),
                                  static_cast<std::uint16_t>(count));
  }
  MovePlan plan(StructureChange change, int number, int count) {
    return plan(layer, change, number, count, msgs);
  }

  // The look changed nothing: no file made, written, erased or renamed, every open for the
  // check read-only deny-all and closed again.
  void expectOnlyLooked() const {
    EXPECT_EQ(layer.count(Op::Create), 0);
    EXPECT_EQ(layer.count(Op::Write), 0);
    EXPECT_EQ(layer.count(Op::Erase), 0);
    EXPECT_EQ(layer.count(Op::Rename), 0);
    int granted = 0;
    for (const FaultyFileLayer::Call& call : layer.calls) {
      if (call.op == Op::Open) {
        EXPECT_EQ(call.code, 0x10) << call.path;
        granted += call.result == DosResult::Ok ? 1 : 0;
      }
    }
    EXPECT_EQ(layer.count(Op::Close), granted);
  }

  // The names that were opened, in order, each once however often it was tried.
  Names opened() const {
    Names names;
    for (const FaultyFileLayer::Call& call : layer.calls) {
      if (call.op == Op::Open) {
        const std::string name = fs::path(call.path).filename().string();
        if (names.empty() || names.back() != name) {
          names.push_back(name);
        }
      }
    }
    return names;
  }

  test_support::ScratchDir dir;
  const std::string msgs = dir / "MSGS";
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
};

struct StepCase {
  const char* name;
  Names files;
  StructureChange change;
  int number;
  int count;
  std::vector<Named> steps;
};

void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

class PlanStepsTest : public MessageMovesTest, public testing::WithParamInterface<StepCase> {};

TEST_P(PlanStepsTest, AreTheRenamesInTheirOrderWithTheNamesTheLookupFinds) {
  const StepCase& c = GetParam();
  make(c.files);
  const std::set<std::string> before = entries();
  const MovePlan planned = plan(c.change, c.number, c.count);
  EXPECT_EQ(planned.verdict, Verdict::Clear);
  EXPECT_EQ(planned.result, DosResult::Ok);
  EXPECT_EQ(planned.obstacle, "");
  EXPECT_EQ(namesOf(planned.steps), c.steps);
  for (const data::MessageStep& step : planned.steps) {
    EXPECT_EQ(step.identity, identityOf(step.from)) << step.from;
  }
  EXPECT_EQ(entries(), before);
  expectOnlyLooked();
  EXPECT_TRUE(clock.sleeps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PlanStepsTest,
    testing::Values(
        StepCase{"InsertInTheMiddle", board(1, 4), kInsert, 3, 4, moved(4, 5) + moved(3, 4)},
        StepCase{"InsertAtTheFront", board(1, 3), kInsert, 1, 3,
                 moved(3, 4) + moved(2, 3) + moved(1, 2)},
        StepCase{"InsertAfterTheLast", board(1, 3), kInsert, 4, 3, {}},
        StepCase{"DeleteTheFirst", board(1, 3), kDelete, 1, 3,
                 erased(1) + moved(2, 1) + moved(3, 2)},
        StepCase{"DeleteInTheMiddle", board(1, 4), kDelete, 2, 4,
                 erased(2) + moved(3, 2) + moved(4, 3)},
        StepCase{"DeleteTheLast", board(1, 3), kDelete, 3, 3, erased(3)},
        StepCase{"InsertSkipsMissingFiles", without(board(1, 3), {"QMMSG02.IDX", "QMMSG01.PTR"}),
                 kInsert, 1, 3,
                 // Conference 3 has all its files; 2 lacks its index, 1 its pointers.
                 moved(3, 4) + moved(2, 3, {".IDX"}) + moved(1, 2, {".PTR"})},
        StepCase{"InsertOverAConferenceWithNoFiles", board(1, 1) + board(3, 3), kInsert, 1, 3,
                 moved(3, 4) + moved(1, 2)},
        StepCase{"DeleteOfAConferenceWithNoFiles", board(1, 1) + board(3, 4), kDelete, 2, 4,
                 moved(3, 2) + moved(4, 3)},
        StepCase{"DeleteSkipsMissingFiles", without(board(1, 3), {"QMMSG02.LMR", "QMMSG03.DAT"}),
                 kDelete, 2, 3,
                 std::vector<Named>{{Kind::Erase, "QMMSG02.DAT", ""},
                                    {Kind::Erase, "QMMSG02.IDX", ""},
                                    {Kind::Erase, "QMMSG02.PTR", ""}} +
                     moved(3, 2, {".DAT"})},
        // Each target is spelled like its source, part by part, across the ninth and tenth.
        StepCase{"InsertKeepsEachFilesSpelling",
                 {"qmmsg09.dat", "qmmsg09.idx", "qmmsg09.lmr", "qmmsg09.ptr", "QMMSG10.dat",
                  "qmmsg10.IDX", "QMMSG10.LMR", "Qmmsg10.ptr"},
                 kInsert,
                 9,
                 10,
                 {{Kind::Rename, "QMMSG10.dat", "QMMSG11.dat"},
                  {Kind::Rename, "qmmsg10.IDX", "qmmsg11.IDX"},
                  {Kind::Rename, "QMMSG10.LMR", "QMMSG11.LMR"},
                  {Kind::Rename, "Qmmsg10.ptr", "Qmmsg11.ptr"},
                  {Kind::Rename, "qmmsg09.dat", "qmmsg10.dat"},
                  {Kind::Rename, "qmmsg09.idx", "qmmsg10.idx"},
                  {Kind::Rename, "qmmsg09.lmr", "qmmsg10.lmr"},
                  {Kind::Rename, "qmmsg09.ptr", "qmmsg10.ptr"}}},
        StepCase{"DeleteKeepsEachFilesSpelling",
                 {"qmmsg09.dat", "QMMSG09.IDX", "qmmsg10.dat", "qmmsg10.idx", "qMMSG10.Lmr"},
                 kDelete,
                 9,
                 10,
                 {{Kind::Erase, "qmmsg09.dat", ""},
                  {Kind::Erase, "QMMSG09.IDX", ""},
                  {Kind::Rename, "qmmsg10.dat", "qmmsg09.dat"},
                  {Kind::Rename, "qmmsg10.idx", "qmmsg09.idx"},
                  {Kind::Rename, "qMMSG10.Lmr", "qMMSG09.Lmr"}}},
        // Two spellings of one name: the exact one if it is there, else the first in byte
        // order; the other stays where it is.
        StepCase{"EraseTakesTheExactSpelling",
                 {"qmmsg02.dat", "QMMSG02.DAT", "Qmmsg02.dat"},
                 kDelete,
                 2,
                 2,
                 {{Kind::Erase, "QMMSG02.DAT", ""}}},
        StepCase{"EraseTakesTheFirstSpellingInByteOrder",
                 {"qmmsg02.dat", "qMmsg02.dat", "Qmmsg02.dat"},
                 kDelete,
                 2,
                 2,
                 {{Kind::Erase, "Qmmsg02.dat", ""}}},
        // A link that leads nowhere is no file to the renames: skipped, and out of the way of
        // nothing here.
        StepCase{"LinkThatLeadsNowhereIsSkipped",
                 without(board(1, 2), {"QMMSG02.IDX"}) + Names{"QMMSG02.IDX@"}, kDelete, 2, 2,
                 std::vector<Named>{{Kind::Erase, "QMMSG02.DAT", ""},
                                    {Kind::Erase, "QMMSG02.LMR", ""},
                                    {Kind::Erase, "QMMSG02.PTR", ""}}}),
    test_support::ParamName());

TEST_F(MessageMovesTest, CurrentDirectoryIsPlannedLikeItsPath) {
  make(without(board(1, 3), {"QMMSG02.LMR"}) + Names{"qmmsg04.ptr"});
  const MovePlan byPath = plan(kInsert, 2, 3);
  const test_support::WorkingDir inMsgs(msgs);
  const MovePlan here = plan(layer, kInsert, 2, 3, "");
  EXPECT_EQ(here.verdict, Verdict::InTheWay);
  EXPECT_EQ(here.obstacle, "qmmsg04.ptr");
  EXPECT_EQ(here.verdict, byPath.verdict);
  EXPECT_EQ(here.obstacle, byPath.obstacle);
  EXPECT_EQ(here.steps, byPath.steps);
  EXPECT_EQ(namesOf(here.steps), moved(3, 4) + moved(2, 3, {".LMR"}));
}

struct ObstacleCase {
  const char* name;
  Names files;
  StructureChange change;
  int number;
  int count;
  Verdict verdict;
  const char* obstacle;
};

void PrintTo(const ObstacleCase& c, std::ostream* out) {
  *out << c.name;
}

class ObstacleTest : public MessageMovesTest, public testing::WithParamInterface<ObstacleCase> {};

// Something in the way is found from the names alone: nothing is opened, nothing waited for.
TEST_P(ObstacleTest, IsTheFirstEntryInTheWayInStepOrder) {
  const ObstacleCase& c = GetParam();
  make(c.files);
  const std::set<std::string> before = entries();
  const MovePlan planned = plan(c.change, c.number, c.count);
  EXPECT_EQ(planned.verdict, c.verdict);
  EXPECT_EQ(planned.obstacle, c.obstacle);
  EXPECT_EQ(planned.result, DosResult::Ok);
  if (c.verdict == Verdict::InTheWay) {
    EXPECT_EQ(layer.count(Op::Open), 0);
    EXPECT_FALSE(planned.steps.empty());
  }
  EXPECT_EQ(entries(), before);
  expectOnlyLooked();
  EXPECT_TRUE(clock.sleeps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ObstacleTest,
    testing::Values(
        ObstacleCase{"StaleFileAfterTheLast", board(1, 12) + Names{"QMMSG13.DAT"}, kInsert, 5, 12,
                     Verdict::InTheWay, "QMMSG13.DAT"},
        ObstacleCase{"StaleFileInAnotherCase", board(1, 12) + Names{"qmmsg13.Lmr"}, kInsert, 1, 12,
                     Verdict::InTheWay, "qmmsg13.Lmr"},
        ObstacleCase{"SecondSpellingThatTheEraseLeaves", board(1, 3) + Names{"qmmsg02.dat"},
                     kDelete, 2, 3, Verdict::InTheWay, "qmmsg02.dat"},
        ObstacleCase{"SecondSpellingThatTheRenameLeaves", board(1, 3) + Names{"QMMSG02.dAT"},
                     kInsert, 1, 3, Verdict::InTheWay, "QMMSG02.dAT"},
        // Qmmsg02.dat is the one that moves; qmmsg02.dat then holds the name.
        ObstacleCase{"SecondSpellingWithoutTheExactOne",
                     board(1, 1) + Names{"qmmsg02.dat", "Qmmsg02.dat"}, kInsert, 1, 2,
                     Verdict::InTheWay, "qmmsg02.dat"},
        // Of two entries holding a target, the one spelled like it, as the program's lookup
        // takes it.
        ObstacleCase{"HolderSpelledLikeTheTarget",
                     {"qmmsg01.dat", "QMMSG02.DAT", "qmmsg02.dat"},
                     kInsert,
                     1,
                     1,
                     Verdict::InTheWay,
                     "qmmsg02.dat"},
        // The second spelling sorts first, the stale file's rename comes first.
        ObstacleCase{"FirstInStepOrder", board(1, 12) + Names{"QMMSG06.dAT", "QMMSG13.PTR"},
                     kInsert, 5, 12, Verdict::InTheWay, "QMMSG13.PTR"},
        ObstacleCase{"DirectoryInTheWay", board(1, 2) + Names{"QMMSG03.IDX/"}, kInsert, 1, 2,
                     Verdict::InTheWay, "QMMSG03.IDX"},
        ObstacleCase{"DirectoryAtANameToErase",
                     without(board(1, 2), {"QMMSG01.LMR"}) + Names{"QMMSG01.LMR/"}, kDelete, 1, 2,
                     Verdict::InTheWay, "QMMSG01.LMR"},
        ObstacleCase{"LinkThatLeadsNowhereInTheWay", board(1, 2) + Names{"QMMSG03.PTR@"}, kInsert,
                     2, 2, Verdict::InTheWay, "QMMSG03.PTR"},
        // The erase skips the link, which then holds the name that conference 3's index needs.
        ObstacleCase{"LinkThatLeadsNowhereStaysInTheWay",
                     without(board(1, 3), {"QMMSG02.IDX"}) + Names{"QMMSG02.IDX@"}, kDelete, 2, 3,
                     Verdict::InTheWay, "QMMSG02.IDX"},
        // Every target is there at the start, and moves away before its name is needed.
        ObstacleCase{"TargetsThatMoveAwayFirst", board(1, 12), kInsert, 1, 12, Verdict::Clear, ""},
        ObstacleCase{"ErasedNamesAreFreeForTheRenames", board(1, 4), kDelete, 1, 4, Verdict::Clear,
                     ""},
        // A stale file beyond the last conference is in no rename's way on a delete.
        ObstacleCase{"StaleFileAfterTheLastOnADelete", board(1, 4) + Names{"QMMSG05.DAT"}, kDelete,
                     2, 4, Verdict::Clear, ""}),
    test_support::ParamName());

TEST_F(MessageMovesTest, DirectoryThatCannotBeListedIsUnlistable) {
  writeBytes(dir / "AFILE", {1});
  const std::pair<std::string, DosResult> cases[] = {
      {dir / "NONE", DosResult::FileNotFound},
      {dir / "NONE/MSGS", DosResult::PathNotFound},
      {dir / "AFILE", DosResult::PathNotFound},
  };
  for (const auto& [where, result] : cases) {
    SCOPED_TRACE(where);
    const MovePlan planned = plan(layer, kInsert, 1, 3, where);
    EXPECT_EQ(planned.verdict, Verdict::Unlistable);
    EXPECT_EQ(planned.result, result);
    EXPECT_TRUE(planned.steps.empty());
  }
  EXPECT_EQ(layer.count(Op::Open), 0);
}

// DOS erases no read-only file: a delete whose erase would meet one is stopped before anything
// changes. A rename of one is allowed, so an insert is not.
TEST_F(MessageMovesTest, AReadOnlyFileStopsOnlyTheEraseThatWouldMeetIt) {
  make(board(1, 3));
  fs::permissions(msgs + "/QMMSG02.PTR", fs::perms::owner_read | fs::perms::group_read,
                  fs::perm_options::replace);
  const MovePlan deleted = plan(kDelete, 2, 3);
  EXPECT_EQ(deleted.verdict, Verdict::ReadOnly);
  EXPECT_EQ(deleted.obstacle, "QMMSG02.PTR");
  EXPECT_EQ(plan(kInsert, 1, 3).verdict, Verdict::Clear);
  EXPECT_EQ(plan(kDelete, 3, 3).verdict, Verdict::Clear);
}

// A node holding a file to be erased or renamed, in any mode, keeps the deny-all open out; the
// look waits ten seconds for it, then names it. Nothing after it is opened.
TEST_F(MessageMovesTest, FileANodeKeepsOpenForTenSecondsIsHeldOpen) {
  const std::pair<const char*, std::uint8_t> holds[] = {
      {"QMMSG02.IDX", 0x10},  // the erase's file, held deny-all
      {"QMMSG03.LMR", 0x12},  // a rename's, held for writing deny-all
      {"QMMSG03.DAT", 0x40},  // a rename's, only read by a node that denies nothing
  };
  for (const auto& [held, mode] : holds) {
    SCOPED_TRACE(held);
    fs::remove_all(msgs);
    fs::create_directories(msgs);
    layer.calls.clear();
    clock.sleeps.clear();
    make(board(1, 3));
    NodeProcess node(nodeHold(msgs + "/" + held, mode));
    ASSERT_TRUE(node.held());
    const MovePlan planned = plan(kDelete, 2, 3);
    EXPECT_EQ(planned.verdict, Verdict::HeldOpen);
    EXPECT_EQ(planned.obstacle, held);
    EXPECT_EQ(namesOf(planned.steps), erased(2) + moved(3, 2));
    EXPECT_GE(clock.elapsedSleepMs(), 10'000);
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>(clock.sleeps.size(), 750));
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), held);
    EXPECT_EQ(layer.lastResult(Op::Open), DosResult::AccessDenied);
    expectOnlyLooked();
  }
}

TEST_F(MessageMovesTest, NodeThatLetsGoWithinTenSecondsIsWaitedFor) {
  make(board(1, 3));
  NodeProcess node(nodeHold(msgs + "/QMMSG02.PTR", 0x10));
  ASSERT_TRUE(node.held());
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 3) {
      node.release();
    }
  };
  const MovePlan planned = plan(kInsert, 1, 3);
  EXPECT_EQ(planned.verdict, Verdict::Clear);
  EXPECT_EQ(planned.obstacle, "");
  EXPECT_EQ(namesOf(planned.steps), moved(3, 4) + moved(2, 3) + moved(1, 2));
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 750));
  // Every file was checked, the ones after the held one too.
  EXPECT_EQ(opened(), board(3, 3) + board(2, 2) + board(1, 1));
  expectOnlyLooked();
}

// Open failures other than a denial: a file that is gone sends the look back to the listing,
// which then plans without it; anything else is left to the rename itself, as its probe leaves
// it.
TEST_F(MessageMovesTest, OpenThatFailsOtherwiseIsLeftToTheRenames) {
  make(board(1, 2));
  layer.failNext(Op::Open, DosResult::TooManyOpenFiles);
  const MovePlan planned = plan(kInsert, 1, 2);
  EXPECT_EQ(planned.verdict, Verdict::Clear);
  EXPECT_EQ(namesOf(planned.steps), moved(2, 3) + moved(1, 2));
  EXPECT_EQ(layer.count(Op::ListDirectory), 1);
  EXPECT_TRUE(clock.sleeps.empty());
}

// Takes a file away, or puts a new one in its place, just before its first open for the check,
// as another program could. A replaced file is first moved to `aside`, so that the new one
// cannot be given its inode again.
class ChangingLayer final : public test_support::ForwardingFileLayer {
 public:
  ChangingLayer(data::FileLayer& inner, std::string victim, std::string aside = {})
      : ForwardingFileLayer(inner), victim_(std::move(victim)), aside_(std::move(aside)) {}

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    if (!done_ && path == victim_) {
      done_ = true;
      if (aside_.empty()) {
        fs::remove(path);
      } else {
        fs::rename(path, aside_);
        writeBytes(path, {9, 9});
      }
    }
    return ForwardingFileLayer::open(path, openMode);
  }

 private:
  std::string victim_;
  std::string aside_;
  bool done_ = false;
};

TEST_F(MessageMovesTest, FileThatGoesAwayBeforeItsCheckIsPlannedWithout) {
  make(board(1, 3));
  ChangingLayer changing(layer, msgs + "/QMMSG02.LMR");
  const MovePlan planned = plan(changing, kDelete, 1, 3, msgs);
  EXPECT_EQ(planned.verdict, Verdict::Clear);
  EXPECT_EQ(namesOf(planned.steps), erased(1) + moved(2, 1, {".LMR"}) + moved(3, 2));
  EXPECT_EQ(layer.count(Op::ListDirectory), 2);
  expectOnlyLooked();
}

TEST_F(MessageMovesTest, FileReplacedBeforeItsCheckIsPlannedWithItsNewIdentity) {
  make(board(1, 2));
  const data::FileIdentity old = identityOf("QMMSG01.IDX");
  ChangingLayer changing(layer, msgs + "/QMMSG01.IDX", dir / "OLD.IDX");
  const MovePlan planned = plan(changing, kInsert, 1, 2, msgs);
  EXPECT_EQ(planned.verdict, Verdict::Clear);
  ASSERT_EQ(namesOf(planned.steps), moved(2, 3) + moved(1, 2));
  const data::MessageStep& step = planned.steps[5];
  ASSERT_EQ(step.from, "QMMSG01.IDX");
  EXPECT_EQ(step.identity, identityOf("QMMSG01.IDX"));
  EXPECT_NE(step.identity, old);
  EXPECT_EQ(layer.count(Op::ListDirectory), 2);
}

// A directory that keeps losing files under the look is planned afresh, up to three times.
TEST_F(MessageMovesTest, DirectoryThatKeepsChangingIsGivenUpAfterThreeListings) {
  const std::pair<int, Verdict> cases[] = {{2, Verdict::Clear}, {3, Verdict::Unlistable}};
  for (const auto& [vanishings, verdict] : cases) {
    SCOPED_TRACE(vanishings);
    fs::remove_all(msgs);
    fs::create_directories(msgs);
    layer.calls.clear();
    make(board(1, 2));
    layer.failNext(Op::Open, DosResult::FileNotFound, vanishings);
    const MovePlan planned = plan(kDelete, 1, 2);
    EXPECT_EQ(planned.verdict, verdict);
    EXPECT_EQ(layer.count(Op::ListDirectory), std::min(vanishings + 1, 3));
    if (verdict == Verdict::Unlistable) {
      EXPECT_EQ(planned.result, DosResult::FileNotFound);
      EXPECT_EQ(planned.obstacle, "QMMSG01.DAT");
      EXPECT_TRUE(planned.steps.empty());
    } else {
      EXPECT_EQ(namesOf(planned.steps), erased(1) + moved(2, 1));
    }
  }
}

TEST_F(MessageMovesTest, FileThatCannotBeIdentifiedIsUnlistable) {
  make(board(1, 2));
  layer.failAfter(Op::Identify, DosResult::DriveNotReady, 2);
  const MovePlan planned = plan(kInsert, 1, 2);
  EXPECT_EQ(planned.verdict, Verdict::Unlistable);
  EXPECT_EQ(planned.result, DosResult::DriveNotReady);
  EXPECT_EQ(planned.obstacle, "QMMSG02.LMR");
  EXPECT_EQ(layer.count(Op::Open), 0);
}

// The plan against the renames themselves, made after it by the message-file code in the
// editor's order: the same erases and renames, of the same files. Where something is in the
// way, the renames stop at it, having made the plan's steps before it.
struct BoardCase {
  const char* name;
  Names files;
  StructureChange change;
  int number;
  int count;
};

void PrintTo(const BoardCase& c, std::ostream* out) {
  *out << c.name;
}

class PlanAgainstRenamesTest : public MessageMovesTest,
                               public testing::WithParamInterface<BoardCase> {
 protected:
  // The editor's rename loops.
  void runRenames(StructureChange change, int number, int count) {
    ASSERT_EQ(files.enterMessagePath(), DosResult::Ok);
    if (change == kInsert) {
      for (int conference = count; conference >= number; --conference) {
        files.moveMessageFiles(static_cast<std::int16_t>(conference),
                               static_cast<std::int16_t>(conference + 1));
      }
    } else {
      files.eraseMessageFiles(static_cast<std::int16_t>(number));
      for (int conference = number; conference <= count - 1; ++conference) {
        files.moveMessageFiles(static_cast<std::int16_t>(conference + 1),
                               static_cast<std::int16_t>(conference));
      }
    }
    ASSERT_EQ(files.leaveMessagePath(), DosResult::Ok);
  }

  // The erases and renames that reached the file layer, refused ones too.
  std::vector<Named> made() const {
    std::vector<Named> steps;
    for (const FaultyFileLayer::Call& call : layer.calls) {
      if (call.op == Op::Erase) {
        steps.push_back({Kind::Erase, call.path, ""});
      } else if (call.op == Op::Rename) {
        steps.push_back({Kind::Rename, call.path, call.newPath});
      }
    }
    return steps;
  }

  test_support::WorkingDir inMsgs{msgs};
  data::SharedAccess shared{layer, clock};
  data::NodeFiles nodes{shared, [](const std::string&) { return std::optional<std::string>(); }};
  NoWarnings warnings;
  data::MessageFiles files{shared, nodes, warnings};
};

TEST_P(PlanAgainstRenamesTest, AreTheSameStepsOnTheSameFiles) {
  const BoardCase& c = GetParam();
  make(c.files);
  const MovePlan planned = plan(layer, c.change, c.number, c.count, "");
  ASSERT_NE(planned.verdict, Verdict::Unlistable);
  ASSERT_NE(planned.verdict, Verdict::HeldOpen);
  layer.calls.clear();
  if (planned.verdict == Verdict::Clear) {
    runRenames(c.change, c.number, c.count);
    EXPECT_EQ(made(), namesOf(planned.steps));
  } else {
    const data::ProgramStop stop =
        test_support::stopOf([&] { runRenames(c.change, c.number, c.count); });
    EXPECT_EQ(stop.number(), 5);
    const std::vector<Named> done = made();
    ASSERT_FALSE(done.empty());
    ASSERT_LE(done.size(), planned.steps.size());
    const std::vector<Named> steps = namesOf(planned.steps);
    EXPECT_EQ(done, std::vector<Named>(steps.begin(),
                                       steps.begin() + static_cast<std::ptrdiff_t>(done.size())));
    EXPECT_EQ(layer.lastResult(Op::Rename), DosResult::AccessDenied);
    EXPECT_TRUE(data::sameNameIgnoringCase(done.back().to, planned.obstacle))
        << done.back().to << " " << planned.obstacle;
  }
  // Each renamed file is the one the plan identified: its identity is under the new name now,
  // or, where the renames stopped, still under the old one.
  const std::vector<Named> done = made();
  for (std::size_t i = 0; i < planned.steps.size(); ++i) {
    const data::MessageStep& step = planned.steps[i];
    if (step.kind != Kind::Rename) {
      continue;
    }
    const bool renamed =
        i < done.size() && !(i + 1 == done.size() && planned.verdict == Verdict::InTheWay);
    if (renamed) {
      EXPECT_EQ(identityOf(step.to), step.identity) << step.to;
    } else if (fs::exists(msgs + "/" + step.from)) {
      EXPECT_EQ(identityOf(step.from), step.identity) << step.from;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PlanAgainstRenamesTest,
    testing::Values(BoardCase{"InsertInTheMiddle", board(1, 4), kInsert, 3, 4},
                    BoardCase{"DeleteTheFirst", board(1, 3), kDelete, 1, 3},
                    BoardCase{"MissingFiles",
                              without(board(1, 4),
                                      {"QMMSG01.DAT", "QMMSG03.IDX", "QMMSG03.PTR", "QMMSG04.LMR"}),
                              kDelete, 2, 4},
                    BoardCase{"Spellings",
                              {"qmmsg09.dat", "qmmsg09.idx", "QMMSG09.LMR", "QMMSG10.dat",
                               "qmmsg10.IDX", "Qmmsg10.ptr", "qmmsg11.DAT", "qMMSG11.idx"},
                              kInsert,
                              9,
                              11},
                    BoardCase{"TwoSpellingsOfAnErasedName",
                              {"qmmsg02.dat", "qMmsg02.dat", "Qmmsg02.dat", "QMMSG01.DAT"},
                              kDelete,
                              2,
                              2},
                    BoardCase{"StaleFileAfterTheLast", board(1, 12) + Names{"qmmsg13.idx"}, kInsert,
                              10, 12},
                    BoardCase{"SecondSpellingThatTheEraseLeaves",
                              board(1, 3) + Names{"qmmsg02.dat"}, kDelete, 2, 3},
                    BoardCase{"SecondSpellingWithoutTheExactOne",
                              board(1, 1) + Names{"qmmsg02.dat", "Qmmsg02.dat"}, kInsert, 1, 2}),
    test_support::ParamName());

}  // namespace
