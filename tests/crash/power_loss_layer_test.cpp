// The power-loss model keeps apart what was committed and what is only cached: each sequence of
// calls gives, in each of the four disks, exactly the names and bytes that a power loss then
// could leave, and the disk with everything is the real one. Its disks are written out, listed
// and compared with a board before and after a change; and torv-powerloss, driven through an
// insert, writes the four disks for every step the program makes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "support/file_text.h"
#include "support/param_name.h"
#include "support/working_dir.h"
#include "tests/crash/crash_run.h"
#include "tests/crash/power_loss_layer.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace power_loss {
namespace {

using test_support::writeText;

namespace fs = std::filesystem;

constexpr std::uint8_t kReadDenyNone = 0x40;
constexpr std::uint8_t kWriteDenyNone = 0x41;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A real tree read as a disk, for comparing the model with what is really there.
Disk treeOf(const fs::path& root) {
  Disk disk;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      disk.directories.insert(relative);
    } else if (entry.is_regular_file()) {
      disk.files[relative] = e2e::readFile(entry.path());
    }
  }
  return disk;
}

// The calls of a session on the layer, by name in the board's home directory.
class Session {
 public:
  Session(PowerLossLayer& layer, fs::path home) : layer_(layer), home_(std::move(home)) {}

  std::string at(const std::string& name) const { return (home_ / name).string(); }

  data::FileHandle create(const std::string& name) {
    const data::OpenOutcome made = layer_.create(at(name));
    EXPECT_EQ(made.result, data::DosResult::Ok) << name;
    return made.handle;
  }
  data::FileHandle openForWriting(const std::string& name) {
    const data::OpenOutcome opened = layer_.open(at(name), kWriteDenyNone);
    EXPECT_EQ(opened.result, data::DosResult::Ok) << name;
    return opened.handle;
  }
  void write(data::FileHandle handle, std::uint64_t offset, const std::string& text) {
    const data::TransferOutcome put = layer_.writeAt(handle, offset, bytesOf(text));
    EXPECT_EQ(put.result, data::DosResult::Ok);
    EXPECT_EQ(put.count, text.size());
  }
  void commit(data::FileHandle handle) { EXPECT_EQ(layer_.commit(handle), data::DosResult::Ok); }
  void close(data::FileHandle handle) { EXPECT_EQ(layer_.close(handle), data::DosResult::Ok); }
  // Commits the file through a handle of its own, as torv does for a file written by name.
  void commitNamed(const std::string& name) {
    const data::OpenOutcome opened = layer_.open(at(name), kReadDenyNone);
    ASSERT_EQ(opened.result, data::DosResult::Ok) << name;
    commit(opened.handle);
    close(opened.handle);
  }
  void commitDirectory(const std::string& name) {
    EXPECT_EQ(layer_.commitDirectory(at(name)), data::DosResult::Ok) << name;
  }
  // A new file with its bytes, closed again, neither it nor its name committed.
  void make(const std::string& name, const std::string& text) {
    const data::FileHandle handle = create(name);
    write(handle, 0, text);
    close(handle);
  }

  PowerLossLayer& layer() { return layer_; }

 private:
  PowerLossLayer& layer_;
  fs::path home_;
};

// A board of two directories below the scratch directory: BBS, and BBS/MSGS inside it. OLD.DAT
// and MSGS/QMMSG01.DAT are there, and durable, from the start.
class PowerLossModel {
 public:
  // `more` adds to the board before the layer first reads it.
  explicit PowerLossModel(const std::function<void(const fs::path& home)>& more = {}) {
    fs::create_directories(home() / "MSGS");
    writeText(home() / "OLD.DAT", "old bytes");
    writeText(home() / "MSGS" / "QMMSG01.DAT", "message file");
    if (more) {
      more(home());
    }
    layer_.emplace(
        real_, BoardRoots{dir_.path(), home(), home() / "MSGS", {}},
        [this](const PowerLossLayer&, const Step& step) { lines_.push_back(step.line); });
  }

  fs::path base() const { return dir_.path(); }
  fs::path home() const { return dir_.path() / "BBS"; }
  PowerLossLayer& layer() { return *layer_; }
  Session session() { return Session(*layer_, home()); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  e2e::ScratchDir dir_;
  data::PosixFileLayer real_;
  std::optional<PowerLossLayer> layer_;
  std::vector<std::string> lines_;
};

// What one path holds in each disk, in the order of kVariants; nullopt where it is absent.
using PerVariant = std::array<std::optional<std::string>, 4>;
struct Expect {
  std::string path;  // relative to the disk's root
  PerVariant held;
};

struct ModelCase {
  const char* name;
  std::function<void(Session&)> calls;
  std::vector<Expect> expected;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

const std::nullopt_t absent = std::nullopt;

std::vector<ModelCase> modelCases() {
  return {
      {"NewFileNeverCommitted",
       [](Session& s) { s.make("NEW.DAT", "new bytes"); },
       {{"BBS/NEW.DAT", {absent, "new bytes", "", absent}}}},
      {"NewFileCommittedButNotItsName",
       [](Session& s) {
         s.make("NEW.DAT", "new bytes");
         s.commitNamed("NEW.DAT");
       },
       {{"BBS/NEW.DAT", {absent, "new bytes", "new bytes", absent}}}},
      // A name on the disk without its file's bytes: the file is empty.
      {"NewFileWhoseNameOnlyWasCommitted",
       [](Session& s) {
         s.make("NEW.DAT", "new bytes");
         s.commitDirectory(".");
       },
       {{"BBS/NEW.DAT", {"", "new bytes", "", "new bytes"}}}},
      {"NewFileAndItsNameCommitted",
       [](Session& s) {
         s.make("NEW.DAT", "new bytes");
         s.commitNamed("NEW.DAT");
         s.commitDirectory(".");
       },
       {{"BBS/NEW.DAT", {"new bytes", "new bytes", "new bytes", "new bytes"}}}},
      {"RenameBeforeItsDirectoryIsCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().rename(s.at("OLD.DAT"), s.at("RENAMED.DAT")), data::DosResult::Ok);
       },
       {{"BBS/OLD.DAT", {"old bytes", absent, absent, "old bytes"}},
        {"BBS/RENAMED.DAT", {absent, "old bytes", "old bytes", absent}}}},
      {"RenameWithItsDirectoryCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().rename(s.at("OLD.DAT"), s.at("RENAMED.DAT")), data::DosResult::Ok);
         s.commitDirectory(".");
       },
       {{"BBS/OLD.DAT", {absent, absent, absent, absent}},
        {"BBS/RENAMED.DAT", {"old bytes", "old bytes", "old bytes", "old bytes"}}}},
      // Each directory's names are committed on their own: with only the new one's, the file is
      // under both names after a power loss.
      {"RenameIntoAnotherDirectoryWithOnlyTheNewOneCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().rename(s.at("OLD.DAT"), s.at("MSGS/OLD.DAT")), data::DosResult::Ok);
         s.commitDirectory("MSGS");
       },
       {{"BBS/OLD.DAT", {"old bytes", absent, absent, "old bytes"}},
        {"BBS/MSGS/OLD.DAT", {"old bytes", "old bytes", "old bytes", "old bytes"}}}},
      {"EraseBeforeItsDirectoryIsCommitted",
       [](Session& s) { ASSERT_EQ(s.layer().erase(s.at("OLD.DAT")), data::DosResult::Ok); },
       {{"BBS/OLD.DAT", {"old bytes", absent, absent, "old bytes"}}}},
      {"EraseWithItsDirectoryCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().erase(s.at("OLD.DAT")), data::DosResult::Ok);
         s.commitDirectory(".");
       },
       {{"BBS/OLD.DAT", {absent, absent, absent, absent}}}},
      // The system may give the erased file's inode to the next new one; the durable name still
      // leads to the old bytes.
      {"ErasedFileStaysDurableWhileANewOneIsCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().erase(s.at("OLD.DAT")), data::DosResult::Ok);
         s.make("NEW.DAT", "new bytes");
         s.commitNamed("NEW.DAT");
       },
       {{"BBS/OLD.DAT", {"old bytes", absent, absent, "old bytes"}},
        {"BBS/NEW.DAT", {absent, "new bytes", "new bytes", absent}}}},
      {"CreateCutsACommittedFile",
       [](Session& s) { s.close(s.create("OLD.DAT")); },
       {{"BBS/OLD.DAT", {"old bytes", "", "old bytes", ""}}}},
      {"CutFileRewrittenAndCommitted",
       [](Session& s) {
         s.make("OLD.DAT", "rebuilt");
         s.commitNamed("OLD.DAT");
       },
       {{"BBS/OLD.DAT", {"rebuilt", "rebuilt", "rebuilt", "rebuilt"}}}},
      {"WritesAfterACommit",
       [](Session& s) {
         const data::FileHandle handle = s.openForWriting("OLD.DAT");
         s.write(handle, 0, "NEW");
         s.commit(handle);
         s.write(handle, 4, "BYTES");
         s.close(handle);
       },
       {{"BBS/OLD.DAT", {"NEW bytes", "NEW BYTES", "NEW bytes", "NEW BYTES"}}}},
      // The system keeps one cache per file: a commit through any handle puts all of it down.
      {"CommitThroughAnotherHandle",
       [](Session& s) {
         const data::FileHandle handle = s.openForWriting("OLD.DAT");
         s.write(handle, 0, "NEW");
         s.commitNamed("OLD.DAT");
         s.write(handle, 4, "BYTES");
         s.close(handle);
       },
       {{"BBS/OLD.DAT", {"NEW bytes", "NEW BYTES", "NEW bytes", "NEW BYTES"}}}},
      {"WritePastTheEnd",
       [](Session& s) {
         const data::FileHandle handle = s.openForWriting("OLD.DAT");
         s.write(handle, 12, "XY");
         s.close(handle);
       },
       {{"BBS/OLD.DAT",
         {"old bytes", std::string("old bytes\0\0\0XY", 14), "old bytes",
          std::string("old bytes\0\0\0XY", 14)}}}},
      // A directory made is there only once its parent's names are on the disk, and with it
      // everything in it.
      {"FileInADirectoryWhoseNameIsNotCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().makeDirectory(s.at("NEWDIR")), data::DosResult::Ok);
         s.make("NEWDIR/F", "inside");
         s.commitNamed("NEWDIR/F");
         s.commitDirectory("NEWDIR");
       },
       {{"BBS/NEWDIR/F", {absent, "inside", "inside", absent}}}},
      {"FileInADirectoryWhoseNameIsCommitted",
       [](Session& s) {
         ASSERT_EQ(s.layer().makeDirectory(s.at("NEWDIR")), data::DosResult::Ok);
         s.make("NEWDIR/F", "inside");
         s.commitNamed("NEWDIR/F");
         s.commitDirectory("NEWDIR");
         s.commitDirectory(".");
       },
       {{"BBS/NEWDIR/F", {"inside", "inside", "inside", "inside"}}}},
      // torv never renames a directory, but the model follows one with what is in it.
      {"RenamedDirectory",
       [](Session& s) {
         ASSERT_EQ(s.layer().makeDirectory(s.at("NEWDIR")), data::DosResult::Ok);
         s.make("NEWDIR/F", "inside");
         s.commitNamed("NEWDIR/F");
         s.commitDirectory("NEWDIR");
         s.commitDirectory(".");
         ASSERT_EQ(s.layer().rename(s.at("NEWDIR"), s.at("MOVED")), data::DosResult::Ok);
         s.make("MOVED/G", "g");
       },
       {{"BBS/NEWDIR/F", {"inside", absent, absent, "inside"}},
        {"BBS/MOVED/F", {absent, "inside", "inside", absent}},
        {"BBS/MOVED/G", {absent, "g", "", absent}}}},
      // torv renames the message files by their bare names from inside their directory.
      {"NamesTakenFromTheCurrentDirectory",
       [](Session& s) {
         const test_support::WorkingDir inMessages(s.at("MSGS"));
         ASSERT_EQ(s.layer().rename("QMMSG01.DAT", "QMMSG02.DAT"), data::DosResult::Ok);
         ASSERT_EQ(s.layer().commitDirectory("."), data::DosResult::Ok);
       },
       {{"BBS/MSGS/QMMSG01.DAT", {absent, absent, absent, absent}},
        {"BBS/MSGS/QMMSG02.DAT",
         {"message file", "message file", "message file", "message file"}}}},
      {"RefusedRenameChangesNothing",
       [](Session& s) {
         ASSERT_EQ(s.layer().rename(s.at("OLD.DAT"), s.at("MSGS/QMMSG01.DAT")),
                   data::DosResult::AccessDenied);
         s.commitDirectory(".");
         s.commitDirectory("MSGS");
       },
       {{"BBS/OLD.DAT", {"old bytes", "old bytes", "old bytes", "old bytes"}},
        {"BBS/MSGS/QMMSG01.DAT",
         {"message file", "message file", "message file", "message file"}}}},
  };
}

class PowerLossModelCases : public testing::TestWithParam<ModelCase> {};

TEST_P(PowerLossModelCases, EachDiskHoldsWhatAPowerLossCouldLeave) {
  const ModelCase& c = GetParam();
  PowerLossModel model;
  Session session = model.session();
  c.calls(session);
  for (const Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    const Disk disk = model.layer().disk(variant);
    for (const Expect& expect : c.expected) {
      const auto found = disk.files.find(expect.path);
      const std::optional<std::string> held =
          found != disk.files.end() ? std::optional<std::string>(found->second) : std::nullopt;
      EXPECT_EQ(held, expect.held[static_cast<std::size_t>(variant)]) << expect.path;
    }
  }
  // The volatile state is what is really on the disk now.
  EXPECT_EQ(model.layer().disk(Variant::Everything), treeOf(model.base()));
}

INSTANTIATE_TEST_SUITE_P(Calls, PowerLossModelCases, testing::ValuesIn(modelCases()),
                         test_support::ParamName());

TEST(PowerLossLayer, TheDurableStateStartsAsTheBoardWas) {
  PowerLossModel model;
  const Disk real = treeOf(model.base());
  ASSERT_TRUE(real.files.contains("BBS/OLD.DAT"));
  for (const Variant variant : kVariants) {
    EXPECT_EQ(model.layer().disk(variant), real) << variantName(variant);
  }
}

TEST(PowerLossLayer, StepsAreTheCallsThatChangeTheDiskOrCommit) {
  PowerLossModel model;
  Session s = model.session();
  // No steps: an open, a read, a size, a close.
  const data::OpenOutcome reading = model.layer().open(s.at("OLD.DAT"), kReadDenyNone);
  ASSERT_EQ(reading.result, data::DosResult::Ok);
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(model.layer().readAt(reading.handle, 0, buffer).result, data::DosResult::Ok);
  EXPECT_EQ(model.layer().size(reading.handle).bytes, 9u);
  s.close(reading.handle);
  EXPECT_EQ(model.layer().steps(), 0u);

  const data::FileHandle handle = s.create("NEW.DAT");
  s.write(handle, 0, "abc");
  s.commit(handle);
  s.close(handle);
  s.commitDirectory(".");
  ASSERT_EQ(model.layer().rename(s.at("NEW.DAT"), s.at("MSGS/NEW.DAT")), data::DosResult::Ok);
  EXPECT_EQ(model.layer().rename(s.at("OLD.DAT"), s.at("MSGS/NEW.DAT")),
            data::DosResult::AccessDenied);
  ASSERT_EQ(model.layer().erase(s.at("OLD.DAT")), data::DosResult::Ok);
  ASSERT_EQ(model.layer().makeDirectory(s.at("NEWDIR")), data::DosResult::Ok);

  const std::string home = model.home().string();
  EXPECT_EQ(model.lines(),
            (std::vector<std::string>{
                "create " + home + "/NEW.DAT",
                "write " + home + "/NEW.DAT at 0 3 bytes",
                "commit " + home + "/NEW.DAT",
                "commit-directory " + home + "/.",
                "rename " + home + "/NEW.DAT " + home + "/MSGS/NEW.DAT",
                "rename " + home + "/OLD.DAT " + home + "/MSGS/NEW.DAT (failed: DOS error 5)",
                "erase " + home + "/OLD.DAT",
                "mkdir " + home + "/NEWDIR",
            }));
  EXPECT_EQ(model.layer().steps(), model.lines().size());
}

TEST(PowerLossLayer, TheObserverSeesEachStepInTheModel) {
  e2e::ScratchDir dir;
  fs::create_directories(dir.path() / "BBS");
  data::PosixFileLayer real;
  std::vector<std::optional<std::string>> seen;
  PowerLossLayer layer(real, BoardRoots{dir.path(), dir.path() / "BBS", dir.path() / "BBS", {}},
                       [&](const PowerLossLayer& model, const Step& step) {
                         EXPECT_EQ(step.number, seen.size() + 1);
                         const Disk disk = model.disk(Variant::Everything);
                         const auto found = disk.files.find("BBS/F");
                         seen.push_back(found != disk.files.end()
                                            ? std::optional<std::string>(found->second)
                                            : std::nullopt);
                       });
  Session s(layer, dir.path() / "BBS");
  const data::FileHandle handle = s.create("F");
  s.write(handle, 0, "one");
  s.write(handle, 3, "two");
  s.close(handle);
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"", "one", "onetwo"}));
}

// A directory the board's roots do not name joins the model, as it is, at the first change in
// it: what was there before stays in every disk.
TEST(PowerLossLayer, ADirectoryChangedForTheFirstTimeKeepsWhatItHeld) {
  PowerLossModel model([](const fs::path& home) {
    fs::create_directories(home / "LATER");
    writeText(home / "LATER" / "KEPT", "kept");
  });
  Session s = model.session();
  s.make("LATER/NEW", "new");
  for (const Variant variant : kVariants) {
    const Disk disk = model.layer().disk(variant);
    EXPECT_EQ(disk.files.at("BBS/LATER/KEPT"), "kept") << variantName(variant);
    EXPECT_EQ(disk.files.contains("BBS/LATER/NEW"),
              variant == Variant::Everything || variant == Variant::SyncedDataNewNames)
        << variantName(variant);
  }
  EXPECT_EQ(model.layer().disk(Variant::Everything), treeOf(model.base()));
}

TEST(PowerLossLayer, RefusesARootOutsideTheBase) {
  e2e::ScratchDir dir;
  e2e::ScratchDir elsewhere;
  data::PosixFileLayer real;
  EXPECT_THROW(PowerLossLayer(real, BoardRoots{dir.path(), elsewhere.path(), dir.path(), {}}),
               std::invalid_argument);
  EXPECT_THROW(PowerLossLayer(real, BoardRoots{dir.path(), dir.path() / "MISSING", dir.path(), {}}),
               std::invalid_argument);
}

// The disks of two steps written out: each variant's tree with its STEP line, listed back in
// order, a file unchanged since the earlier disk linked to it, and never two files of one disk.
TEST(DiskWriter, WritesListsAndCopiesTheDisks) {
  PowerLossModel model;
  e2e::ScratchDir out;
  DiskWriter writer(out.path(), model.layer().roots());
  Session s = model.session();
  s.make("A", "same");
  writer.writeStep(model.layer(), Step{1, StepKind::Create, "first"});
  s.make("B", "same");
  writer.writeStep(model.layer(), Step{2, StepKind::Create, "second"});
  ASSERT_EQ(writer.error(), "");

  const std::vector<DiskPlace> disks = listDisks(out.path());
  ASSERT_EQ(disks.size(), 8u);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    const DiskPlace& disk = disks[i];
    SCOPED_TRACE(disk.path.string());
    EXPECT_EQ(disk.step, i / 4 + 1);
    EXPECT_EQ(disk.variant, kVariants[i % 4]);
    EXPECT_EQ(disk.path.filename(), std::to_string(disk.step) + "-" + variantName(disk.variant));
    EXPECT_EQ(disk.line, disk.step == 1 ? "first" : "second");
    EXPECT_EQ(disk.home, disk.path / "BBS");
    EXPECT_EQ(disk.messages, disk.path / "BBS" / "MSGS");
    Disk written = treeOf(disk.path);
    EXPECT_EQ(written.files.at(kStepFileName), disk.line + "\n");
    written.files.erase(kStepFileName);
    // The model has moved on since step 1; its SyncedOnly disk has not.
    if (disk.step == 2 || disk.variant == Variant::SyncedOnly) {
      EXPECT_EQ(written, model.layer().disk(disk.variant));
    }
  }
  const fs::path first = disks[1].path;   // 1-Everything
  const fs::path second = disks[5].path;  // 2-Everything
  EXPECT_TRUE(fs::equivalent(first / "BBS" / "OLD.DAT", second / "BBS" / "OLD.DAT"));
  EXPECT_TRUE(fs::equivalent(first / "BBS" / "A", second / "BBS" / "A"));
  EXPECT_FALSE(fs::equivalent(second / "BBS" / "A", second / "BBS" / "B"));

  // A copy to run torv on replaces what was there and shares no file with the disks.
  e2e::ScratchDir scratch;
  const fs::path target = scratch.path() / "board";
  fs::create_directory(target);
  writeText(target / "LEFTOVER", "x");
  copyDisk(second, target);
  Disk copied = treeOf(target);
  Disk original = treeOf(second);
  original.files.erase(kStepFileName);
  EXPECT_EQ(copied, original);
  for (const auto& [path, bytes] : copied.files) {
    EXPECT_EQ(fs::hard_link_count(target / path), 1u) << path;
  }
}

TEST(DiskWriter, ListingNeedsTheBoardFile) {
  e2e::ScratchDir out;
  fs::create_directories(out.path() / "1-SyncedOnly");
  EXPECT_THROW(listDisks(out.path()), std::runtime_error);
}

// The comparison a recovery sweep makes of each disk, against boards told apart by everything
// that a change moves.
struct CompareCase {
  const char* name;
  std::function<BoardContents(const BoardContents& before, const BoardContents& after)> disk;
  Match match;
  std::vector<std::string> mentions;  // in the difference
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << c.name;
}

BoardContents beforeBoard() {
  return {std::string(256, 'a'), {{"QMMSG01.DAT", "one"}, {"QMMSG02.DAT", "two"}}};
}

// An insert before conference 2: a new record, and QMMSG02 moved on to QMMSG03.
BoardContents afterBoard() {
  return {std::string(128, 'a') + std::string(128, 'n') + std::string(128, 'a'),
          {{"QMMSG01.DAT", "one"}, {"QMMSG03.DAT", "two"}}};
}

std::vector<CompareCase> compareCases() {
  using B = const BoardContents&;
  return {
      {"AsBefore", [](B before, B) { return before; }, Match::Before, {}},
      {"AsAfter", [](B, B after) { return after; }, Match::After, {}},
      {"RebuiltButNotRenamed",
       [](B before, B after) {
         BoardContents disk = before;
         disk.conferenceFile = after.conferenceFile;
         return disk;
       },
       Match::Neither,
       {"as against before: QMMCONF.DAT has 384 bytes, not 256;",
        "as against after: QMMSG03.DAT's bytes are under QMMSG02.DAT instead",
        "QMMSG02.DAT should not be there (it holds QMMSG03.DAT's bytes)"}},
      {"UnderTwoNames",
       [](B, B after) {
         BoardContents disk = after;
         disk.messages["QMMSG02.DAT"] = "two";
         return disk;
       },
       Match::Neither,
       {"QMMSG02.DAT should not be there (it holds QMMSG03.DAT's bytes)"}},
      {"AFileLost",
       [](B, B after) {
         BoardContents disk = after;
         disk.messages.erase("QMMSG03.DAT");
         return disk;
       },
       Match::Neither,
       {"QMMSG03.DAT is missing"}},
      {"BytesOfAnotherFile",
       [](B, B after) {
         BoardContents disk = after;
         disk.messages["QMMSG03.DAT"] = "one";
         return disk;
       },
       Match::Neither,
       {"QMMSG03.DAT holds QMMSG01.DAT's bytes"}},
      {"ARecordTorn",
       [](B before, B) {
         BoardContents disk = before;
         (*disk.conferenceFile)[200] = 'x';
         return disk;
       },
       Match::Neither,
       {"QMMCONF.DAT differs from byte 200 (record 2)"}},
      {"ConferenceFileGone",
       [](B, B after) {
         BoardContents disk = after;
         disk.conferenceFile.reset();
         return disk;
       },
       Match::Neither,
       {"QMMCONF.DAT is missing"}},
  };
}

class DiskComparisons : public testing::TestWithParam<CompareCase> {};

TEST_P(DiskComparisons, TellWhichBoardADiskIsOrHowItIsNeither) {
  const CompareCase& c = GetParam();
  const BoardContents before = beforeBoard();
  const BoardContents after = afterBoard();
  const Comparison comparison = compareWithBoards(c.disk(before, after), before, after);
  EXPECT_EQ(comparison.match, c.match) << comparison.difference;
  if (c.match != Match::Neither) {
    EXPECT_EQ(comparison.difference, "");
  }
  for (const std::string& mention : c.mentions) {
    EXPECT_NE(comparison.difference.find(mention), std::string::npos)
        << "\"" << mention << "\" not in: " << comparison.difference;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DiskComparisons, testing::ValuesIn(compareCases()),
                         test_support::ParamName());

TEST(DiskComparison, ReadsABoardFromItsDirectories) {
  e2e::ScratchDir dir;
  fs::create_directories(dir.path() / "MSGS");
  writeText(dir.path() / "QMMCONF.DAT", "records");
  writeText(dir.path() / "QMMCONF.$$$", "copy");
  writeText(dir.path() / "MSGS" / "QMMSG01.DAT", "one");
  fs::create_directories(dir.path() / "MSGS" / "SUB");
  const BoardContents read = readBoardContents(dir.path(), dir.path() / "MSGS");
  EXPECT_EQ(read, (BoardContents{"records", {{"QMMSG01.DAT", "one"}}}));
  fs::remove(dir.path() / "QMMCONF.DAT");
  EXPECT_FALSE(readBoardContents(dir.path(), dir.path() / "MSGS").conferenceFile.has_value());
}

// torv-powerloss through a real insert in a pseudo-terminal.

// A step line with the backup's time and the temporary file's process number taken out, and
// the crash log's "from -> to" written as the power-loss layer writes it.
std::string comparable(const std::string& kind, const std::string& what) {
  static const std::regex backup("torv-backups/[^ ]*");
  // A replacing rename is a rename to both logs; the crash log does not say what failed.
  std::string line = (kind == "replace" ? std::string("rename") : kind) + " " + what;
  if (kind == "rename" || kind == "replace") {
    line = std::regex_replace(line, std::regex(" -> | => "), " ");
  }
  line = std::regex_replace(line, std::regex(R"( \(failed: [^)]*\)$)"), "");
  return std::regex_replace(line, backup, "torv-backups/NAME");
}

TEST(PowerLossRun, AnInsertWritesTheFourDisksOfEveryStep) {
  const crash_test::Scenario scenario{
      "InsertBeforeTheSecond", crash_test::Command::Insert, 5, 2, {}, false};
  e2e::ScratchDir dir;
  const fixtures::DemoBoard board = crash_test::makeScenarioBoard(dir.path() / "board", scenario);
  const Disk before = treeOf(board.driveRoot);
  const fs::path out = dir.path() / "disks";

  const crash_test::RunOutcome run = crash_test::runPowerLossScenario(board, scenario, out);
  ASSERT_EQ(run.played, crash_test::Played::Completed) << run.screen;
  ASSERT_EQ(run.status, e2e::ExitStatus::exitedWith(0)) << run.screen;

  // The same insert on the crash-point program, uncut, names every call that changes a file.
  const fixtures::DemoBoard other = crash_test::makeScenarioBoard(dir.path() / "other", scenario);
  const crash_test::RunOutcome uncut =
      crash_test::runScenario(other, scenario, {}, dir.path() / "uncut.log");
  ASSERT_EQ(uncut.status, e2e::ExitStatus::exitedWith(0)) << uncut.screen;
  std::vector<std::string> changes;
  for (const crash_test::LoggedStep& step : crash_test::readStepLog(dir.path() / "uncut.log")) {
    if (step.kind != "close") {
      changes.push_back(comparable(step.kind, step.what));
    }
  }

  const std::vector<DiskPlace> disks = listDisks(out);
  ASSERT_FALSE(disks.empty());
  const std::uint32_t steps = disks.back().step;
  ASSERT_EQ(disks.size(), steps * kVariants.size());
  std::vector<std::string> changed;
  for (std::uint32_t step = 1; step <= steps; ++step) {
    const std::size_t first = (step - 1) * kVariants.size();
    for (std::size_t v = 0; v < kVariants.size(); ++v) {
      const DiskPlace& disk = disks[first + v];
      ASSERT_EQ(disk.step, step);
      ASSERT_EQ(disk.variant, kVariants[v]);
      EXPECT_EQ(disk.line, disks[first].line);
      EXPECT_EQ(disk.home, disk.path / "QUILLMAR");
      EXPECT_EQ(disk.messages, disk.path / "QUILLMAR" / "MSGS");
    }
    const std::string& line = disks[first].line;
    if (line.rfind("commit", 0) != 0) {
      // The crash log writes names as given, as this one does.
      const std::size_t space = line.find(' ');
      changed.push_back(comparable(line.substr(0, space), line.substr(space + 1)));
    }
  }
  EXPECT_EQ(changed, changes);

  // Nothing is durably changed by the first step, and the last Everything disk is the board.
  Disk firstSynced = treeOf(disks.front().path);
  firstSynced.files.erase(kStepFileName);
  EXPECT_EQ(firstSynced, before);
  Disk last = treeOf(disks[disks.size() - kVariants.size() + 1].path);
  last.files.erase(kStepFileName);
  EXPECT_EQ(last, treeOf(board.driveRoot));
  EXPECT_NE(last, before);
}

}  // namespace
}  // namespace power_loss
