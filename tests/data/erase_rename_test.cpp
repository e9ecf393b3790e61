// The real file layer's erase, rename and file identity in scratch directories: DOS's rules on
// Linux, a rename that never replaces a file, and nodes played by child processes that keep
// their open files from being erased or renamed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "data/platform/posix_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::NoReplaceRename;
using data_test::NodeHold;
using data_test::nodeHold;
using data_test::NodeProcess;
using data_test::rampBytes;
using data_test::readBytes;
using data_test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

// Each test lays out real files in its own scratch directory, calls the code under test, and
// checks both the answer and what is then on disk, because a refusal must leave the files as they
// were. The tests of identity, erase and rename go through layer and expect DOS results, while the
// last one calls data::renameNoReplace directly and expects errno values. gtest builds a new
// fixture for each test, so names used in several tests never meet. Inside a test the steps share
// the directory, and later ones rely on what earlier ones left there.
class EraseRenameTest : public testing::Test {
 protected:
  test_support::ScratchDir dir;
  data::PosixFileLayer layer;
};

TEST_F(EraseRenameTest, IdentityIsTheFileWhateverNameLeadsToIt) {
  writeBytes(dir / "A.DAT", rampBytes(10));
  // The same bytes as A.DAT, so the two identities can differ only because the files do, not
  // because of length or contents.
  writeBytes(dir / "B.DAT", rampBytes(10));
  fs::create_directory(dir / "SUB");
  fs::create_hard_link(dir / "A.DAT", dir / "HARD");
  fs::create_symlink(dir / "A.DAT", dir / "SOFT");
  const data::IdentityOutcome a = layer.identify(dir / "A.DAT");
  ASSERT_EQ(a.result, DosResult::Ok);
  // A hard link is a second name of the same file, a symbolic link has to be followed, and SUB/..
  // has to be resolved, for which SUB must exist.
  for (const std::string& other : {dir / "HARD", dir / "SOFT", dir / "SUB/../A.DAT"}) {
    const data::IdentityOutcome same = layer.identify(other);
    EXPECT_EQ(same.result, DosResult::Ok) << other;
    EXPECT_EQ(same.identity, a.identity) << other;
  }
  EXPECT_FALSE(layer.identify(dir / "B.DAT").identity == a.identity);
  EXPECT_EQ(layer.identify(dir / "NONE").result, DosResult::FileNotFound);
  // Linux reports ENOENT both for a missing last part and for a missing directory on the way, so
  // the layer has to tell the two apart itself.
  EXPECT_EQ(layer.identify(dir / "NODIR/A.DAT").result, DosResult::PathNotFound);
}

TEST_F(EraseRenameTest, EraseRemovesAnOrdinaryFileAndRefusesWhatDosWouldRefuse) {
  writeBytes(dir / "GONE.DAT", rampBytes(10));
  EXPECT_EQ(layer.erase(dir / "GONE.DAT"), DosResult::Ok);
  EXPECT_FALSE(fs::exists(dir / "GONE.DAT"));

  EXPECT_EQ(layer.erase(dir / "GONE.DAT"), DosResult::FileNotFound);
  EXPECT_EQ(layer.erase(dir / "NODIR/X.DAT"), DosResult::PathNotFound);
  const Bytes kept = rampBytes(20, 4);
  writeBytes(dir / "READONLY.DAT", kept);
  // On Linux the permissions of the directory decide whether a file can be unlinked, not those of
  // the file. A plain unlink would therefore remove this one, and the refusal has to come from the
  // layer.
  ASSERT_EQ(::chmod((dir / "READONLY.DAT").c_str(), 0444), 0);
  EXPECT_EQ(layer.erase(dir / "READONLY.DAT"), DosResult::AccessDenied);
  EXPECT_EQ(readBytes(dir / "READONLY.DAT"), kept);
  fs::create_directory(dir / "A.DIR");
  EXPECT_EQ(layer.erase(dir / "A.DIR"), DosResult::AccessDenied);
  EXPECT_TRUE(fs::is_directory(dir / "A.DIR"));
}

TEST_F(EraseRenameTest, FileThatANodeHasOpenIsNeitherErasedNorRenamed) {
  const Bytes kept = rampBytes(300, 8);
  writeBytes(dir / "QMMSG01.DAT", kept);
  for (const std::uint8_t mode :
       {std::uint8_t{0x40}, std::uint8_t{0x20}, std::uint8_t{0x42}, std::uint8_t{0x11}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Declared inside the loop, so that the hold of one mode ends before the next begins, and none
    // is left when the rename after the loop must succeed.
    NodeProcess node(nodeHold(dir / "QMMSG01.DAT", mode));
    // Without a hold in place the refusals below would prove nothing about open files.
    ASSERT_TRUE(node.held());
    EXPECT_EQ(layer.erase(dir / "QMMSG01.DAT"), DosResult::AccessDenied);
    EXPECT_EQ(layer.rename(dir / "QMMSG01.DAT", dir / "QMMSG02.DAT"), DosResult::AccessDenied);
    // Read with a plain stream, not through the layer, so the node's hold does not get in the way.
    EXPECT_EQ(readBytes(dir / "QMMSG01.DAT"), kept);
    EXPECT_FALSE(fs::exists(dir / "QMMSG02.DAT"));
  }
  // Let go, the file can be renamed and erased.
  EXPECT_EQ(layer.rename(dir / "QMMSG01.DAT", dir / "QMMSG02.DAT"), DosResult::Ok);
  EXPECT_EQ(layer.erase(dir / "QMMSG02.DAT"), DosResult::Ok);
}

TEST_F(EraseRenameTest, RenameMovesTheFileAndNeverReplacesOneInAnyLetterCase) {
  const Bytes moving = rampBytes(500, 1);
  writeBytes(dir / "QMMSG03.DAT", moving);
  EXPECT_EQ(layer.rename(dir / "QMMSG03.DAT", dir / "QMMSG04.DAT"), DosResult::Ok);
  EXPECT_FALSE(fs::exists(dir / "QMMSG03.DAT"));
  EXPECT_EQ(readBytes(dir / "QMMSG04.DAT"), moving);

  // Values 200 to 255 and then 0 to 7, unlike the moving file in both length and contents, so a
  // replaced file would show.
  const Bytes occupant = rampBytes(64, 200);
  for (const char* taken : {"QMMSG05.DAT", "qmmsg05.dat", "QmMsG05.Dat"}) {
    SCOPED_TRACE(taken);
    writeBytes(dir / taken, occupant);
    // The target is asked for in capitals each time. For the other two spellings Linux itself sees
    // no such name, so only a look through the directory finds the clash.
    EXPECT_EQ(layer.rename(dir / "QMMSG04.DAT", dir / "QMMSG05.DAT"), DosResult::AccessDenied);
    EXPECT_EQ(readBytes(dir / "QMMSG04.DAT"), moving);
    EXPECT_EQ(readBytes(dir / taken), occupant);
    // Each pass must have just one spelling in the directory, or a clash could be due to the one
    // before.
    fs::remove(dir / taken);
  }
  // Names that are there without being ordinary files count as taken too.
  fs::create_directory(dir / "QMMSG06.DAT");
  // The link leads nowhere, so a check that follows links would call the name free. The check
  // below uses is_symlink for the same reason.
  fs::create_symlink(dir / "NOWHERE", dir / "QMMSG07.DAT");
  EXPECT_EQ(layer.rename(dir / "QMMSG04.DAT", dir / "QMMSG06.DAT"), DosResult::AccessDenied);
  EXPECT_EQ(layer.rename(dir / "QMMSG04.DAT", dir / "qmmsg07.dat"), DosResult::AccessDenied);
  EXPECT_TRUE(fs::is_symlink(dir / "QMMSG07.DAT"));
  EXPECT_EQ(readBytes(dir / "QMMSG04.DAT"), moving);
}

TEST_F(EraseRenameTest, RenameOfWhatIsNotThereSaysWhichPartIsMissing) {
  writeBytes(dir / "A.DAT", rampBytes(5));
  EXPECT_EQ(layer.rename(dir / "NONE.DAT", dir / "B.DAT"), DosResult::FileNotFound);
  EXPECT_EQ(layer.rename(dir / "NODIR/A.DAT", dir / "B.DAT"), DosResult::PathNotFound);
  // The source is there this time, so PathNotFound speaks of the target's directory, and the
  // source must stay.
  EXPECT_EQ(layer.rename(dir / "A.DAT", dir / "NODIR/B.DAT"), DosResult::PathNotFound);
  EXPECT_TRUE(fs::exists(dir / "A.DAT"));
}

// Both ways of renaming refuse an existing name by themselves, without the layer's look at the
// directory first: the last guard against a name that appears in the meantime.
TEST_F(EraseRenameTest, NoReplaceRenameRefusesAnExistingNameEitherWay) {
  for (const NoReplaceRename how : {NoReplaceRename::Native, NoReplaceRename::LinkThenUnlink}) {
    SCOPED_TRACE(static_cast<int>(how));
    // The ramp starts at the enumerator's value, which sets the contents of the two passes apart.
    const Bytes moving = rampBytes(100, static_cast<std::uint8_t>(how));
    const Bytes occupant = rampBytes(30, 99);
    writeBytes(dir / "FROM", moving);
    writeBytes(dir / "TAKEN", occupant);
    EXPECT_EQ(data::renameNoReplace(dir / "FROM", dir / "TAKEN", how), EEXIST);
    EXPECT_EQ(readBytes(dir / "FROM"), moving);
    EXPECT_EQ(readBytes(dir / "TAKEN"), occupant);

    EXPECT_EQ(data::renameNoReplace(dir / "FROM", dir / "TO", how), 0);
    EXPECT_FALSE(fs::exists(dir / "FROM"));
    EXPECT_EQ(readBytes(dir / "TO"), moving);
    // Linking and then unlinking gives the file two names for a moment; a count of 2 here would
    // mean that one was left over.
    EXPECT_EQ(fs::hard_link_count(dir / "TO"), 1u);

    EXPECT_EQ(data::renameNoReplace(dir / "NONE", dir / "OTHER", how), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "OTHER"));
    // Both passes use the same names, and a TO left behind would turn the second pass's good
    // rename into EEXIST.
    fs::remove(dir / "TO");
    fs::remove(dir / "TAKEN");
  }
}

}  // namespace
