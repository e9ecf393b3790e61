// DOS paths with drive letters mapped onto Linux directories: the mapping as a table, then on
// disk (letter case, linked drive directories) and the change of directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "data/platform/dos_paths.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::EnvironmentLookup;
using test_support::ScratchDir;
using test_support::WorkingDir;

EnvironmentLookup lookupIn(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

struct MapCase {
  const char* dosPath;
  const char* currentDir;
  DosResult result;
  const char* path;  // when result is Ok
};

TEST(DosPathsTest, MapsDosPathsByTable) {
  const EnvironmentLookup environment = lookupIn({
      {"TORV_DRIVE_C", "/srv/c"},
      {"TORV_DRIVE_D", "/mnt/d/"},       // a trailing slash does not matter
      {"TORV_DRIVE_E", "board"},         // taken from the current directory
      {"TORV_DRIVE_F", ""},              // set but empty: no drive
      {"TORV_DRIVE_N", "/srv/c/nodes"},  // inside drive C's directory
      {"TORV_DRIVE_c", "/lower/case"},   // never asked for
  });
  constexpr DosResult Ok = DosResult::Ok;
  constexpr DosResult Bad = DosResult::InvalidDrive;
  const char* home = "/srv/c/QUILLMAR";  // on drive C
  const char* away = "/home/sysop";      // on no drive
  const MapCase cases[] = {
      // Drive letters, upper and lower case; letter case of the parts stays.
      {"C:\\QUILLMAR\\NODES", home, Ok, "/srv/c/QUILLMAR/NODES"},
      {"c:\\quillmar\\nodes", home, Ok, "/srv/c/quillmar/nodes"},
      {"D:\\MSGS", home, Ok, "/mnt/d/MSGS"},
      {"d:\\msgs", away, Ok, "/mnt/d/msgs"},
      {"N:\\QMWHOSON.DAT", home, Ok, "/srv/c/nodes/QMWHOSON.DAT"},
      {"E:\\X", home, Ok, "/srv/c/QUILLMAR/board/X"},
      {"E:\\X", away, Ok, "/home/sysop/board/X"},
      // Drives that have no directory.
      {"Z:\\MSGS", home, Bad, ""},
      {"z:", home, Bad, ""},
      {"F:\\X", home, Bad, ""},
      {"1:\\X", home, Bad, ""},
      // A drive without a backslash: its current directory, which is the current directory on
      // the current drive and the root on any other.
      {"C:", home, Ok, "/srv/c/QUILLMAR"},
      {"c:MSGS", home, Ok, "/srv/c/QUILLMAR/MSGS"},
      {"D:", home, Ok, "/mnt/d"},
      {"D:MSGS", home, Ok, "/mnt/d/MSGS"},
      {"C:", away, Ok, "/srv/c"},
      {"C:MSGS", away, Ok, "/srv/c/MSGS"},
      // No drive: relative to the current directory, or from the current drive's root.
      {"", home, Ok, "/srv/c/QUILLMAR"},
      {"MSGS\\OLD", home, Ok, "/srv/c/QUILLMAR/MSGS/OLD"},
      {"\\QMWHOSON.DAT", home, Ok, "/srv/c/QMWHOSON.DAT"},
      {"\\", home, Ok, "/srv/c"},
      {"", away, Ok, "/home/sysop"},
      {"MSGS", away, Ok, "/home/sysop/MSGS"},
      {"\\QMWHOSON.DAT", away, Ok, "/QMWHOSON.DAT"},
      // A directory that only starts with a drive's name is not on it.
      {"\\QMWHOSON.DAT", "/srv/cc", Ok, "/QMWHOSON.DAT"},
      {"\\X", "/mnt/d/sub", Ok, "/mnt/d/X"},
      // The deepest drive that holds the current directory is the current drive.
      {"\\QMWHOSON.DAT", "/srv/c/nodes/x", Ok, "/srv/c/nodes/QMWHOSON.DAT"},
      {"N:", "/srv/c/nodes/x", Ok, "/srv/c/nodes/x"},
      {"C:", "/srv/c/nodes/x", Ok, "/srv/c"},
      // Trailing, doubled and forward separators; "." and "..", which stop at the drive's root.
      {"C:\\", home, Ok, "/srv/c"},
      {"C:\\BBS\\", home, Ok, "/srv/c/BBS"},
      {"C:\\\\BBS\\\\\\NODES\\\\", home, Ok, "/srv/c/BBS/NODES"},
      {"C:/BBS/NODES", home, Ok, "/srv/c/BBS/NODES"},
      {"C:\\.\\BBS\\.\\NODES", home, Ok, "/srv/c/BBS/NODES"},
      {"..\\OTHER", home, Ok, "/srv/c/OTHER"},
      {"C:\\..\\..\\ETC", home, Ok, "/srv/c/ETC"},
      {"..\\..\\..\\ETC", home, Ok, "/srv/c/ETC"},
      {"..\\..\\Y", "/srv/c/nodes/x", Ok, "/srv/c/nodes/Y"},
      {"..\\..\\..", away, Ok, "/"},
      // Blanks are names' own characters here; taking them out is the node record's business.
      {"C:\\MY BBS", home, Ok, "/srv/c/MY BBS"},
      {"C:\\MY BBS\\ ", home, Ok, "/srv/c/MY BBS/ "},
  };
  for (const MapCase& c : cases) {
    const data::HostPath got = data::mapDosPath(c.dosPath, environment, c.currentDir);
    EXPECT_EQ(got.result, c.result) << c.dosPath << " from " << c.currentDir;
    if (c.result == Ok) {
      EXPECT_EQ(got.path, c.path) << c.dosPath << " from " << c.currentDir;
    }
  }
}

// Of the drives that hold the current directory the deepest is the current one, and of two
// drives with the same directory the first letter.
TEST(DosPathsTest, DeepestDriveThenFirstLetterIsTheCurrentDrive) {
  const EnvironmentLookup environment =
      lookupIn({{"TORV_DRIVE_R", "/"}, {"TORV_DRIVE_C", "/srv/c"}, {"TORV_DRIVE_S", "/srv/c"}});
  const MapCase cases[] = {
      {"S:", "/srv/c/QUILLMAR", DosResult::Ok, "/srv/c"},
      {"C:", "/srv/c/QUILLMAR", DosResult::Ok, "/srv/c/QUILLMAR"},
      {"\\X", "/srv/c/QUILLMAR", DosResult::Ok, "/srv/c/X"},
      {"\\X", "/home", DosResult::Ok, "/X"},
      {"C:", "/home", DosResult::Ok, "/srv/c"},
      {"R:", "/home", DosResult::Ok, "/home"},
      {"R:", "/srv/c/QUILLMAR", DosResult::Ok, "/"},
  };
  for (const MapCase& c : cases) {
    const data::HostPath got = data::mapDosPath(c.dosPath, environment, c.currentDir);
    EXPECT_EQ(got.result, c.result) << c.dosPath << " from " << c.currentDir;
    EXPECT_EQ(got.path, c.path) << c.dosPath << " from " << c.currentDir;
  }
}

TEST(DosPathsTest, ProcessEnvironmentIsTheRealOne) {
  ASSERT_EQ(setenv("TORV_DRIVE_Q", "/from/the/environment", 1), 0);
  EXPECT_EQ(data::processEnvironment("TORV_DRIVE_Q"), "/from/the/environment");
  ASSERT_EQ(unsetenv("TORV_DRIVE_Q"), 0);
  EXPECT_EQ(data::processEnvironment("TORV_DRIVE_Q"), std::nullopt);
}

// A board laid out under a scratch directory that stands for drive C:, in the letter case a
// copy from a DOS disk might leave.
class DosPathsOnDiskTest : public testing::Test {
 protected:
  DosPathsOnDiskTest() {
    fs::create_directories(drive / "Quillmar" / "msgs");
    data_test::writeBytes(drive / "Quillmar" / "QmWhosOn.dat", {1});
  }

  ScratchDir scratch;
  // Links resolved, as getcwd gives it.
  const fs::path drive = fs::canonical(scratch.path());
  const EnvironmentLookup environment = lookupIn({{"TORV_DRIVE_C", drive.string()}});
};

TEST_F(DosPathsOnDiskTest, PartsInOtherLetterCaseAreFound) {
  const std::pair<const char*, fs::path> cases[] = {
      {"C:\\QUILLMAR\\QMWHOSON.DAT", drive / "Quillmar" / "QmWhosOn.dat"},
      {"c:\\quillmar\\MSGS", drive / "Quillmar" / "msgs"},
      // A part that is not there keeps its spelling.
      {"C:\\QUILLMAR\\NODES\\QMWHOSON.DAT", drive / "Quillmar" / "NODES" / "QMWHOSON.DAT"},
  };
  for (const auto& [dosPath, expected] : cases) {
    const data::HostPath got = data::findDosPath(dosPath, environment);
    EXPECT_EQ(got.result, DosResult::Ok) << dosPath;
    EXPECT_EQ(got.path, expected.string()) << dosPath;
  }
  EXPECT_EQ(data::findDosPath("Q:\\QUILLMAR", environment).result, DosResult::InvalidDrive);
}

TEST_F(DosPathsOnDiskTest, RelativePathsAndTheRootGoByTheCurrentDirectory) {
  WorkingDir here((drive / "Quillmar").string());
  EXPECT_EQ(data::findDosPath("MSGS", environment).path, (drive / "Quillmar" / "msgs").string());
  EXPECT_EQ(data::findDosPath("\\quillmar", environment).path, (drive / "Quillmar").string());
}

// The sysop may name the drive's directory through a link; the current directory comes back
// from the system with links resolved and is still on that drive.
TEST_F(DosPathsOnDiskTest, DriveNamedThroughALinkStillHoldsTheCurrentDirectory) {
  ScratchDir other;
  const std::string link = other / "drive-c";
  ASSERT_EQ(symlink(drive.c_str(), link.c_str()), 0);
  WorkingDir here(link + "/Quillmar");
  const data::HostPath got =
      data::findDosPath("\\QUILLMAR\\MSGS", lookupIn({{"TORV_DRIVE_C", link}}));
  EXPECT_EQ(got.path, (drive / "Quillmar" / "msgs").string());
}

TEST_F(DosPathsOnDiskTest, ChangesDriveThenDirectoryAndBack) {
  ScratchDir elsewhere;
  const fs::path start = fs::canonical(elsewhere.path());
  WorkingDir here(start.string());
  const auto cwd = [] { return fs::path(data::currentDirectory()); };

  // An empty path changes nothing.
  EXPECT_EQ(data::changeToDosDirectory("", environment), DosResult::Ok);
  EXPECT_EQ(cwd(), start);
  // A drive with no directory, or whose directory is gone, cannot be selected.
  EXPECT_EQ(data::changeToDosDirectory("Q:\\MSGS", environment), DosResult::InvalidDrive);
  EXPECT_EQ(cwd(), start);
  const EnvironmentLookup gone = lookupIn({{"TORV_DRIVE_M", (start / "missing").string()}});
  EXPECT_EQ(data::changeToDosDirectory("M:\\", gone), DosResult::InvalidDrive);
  EXPECT_EQ(cwd(), start);

  EXPECT_EQ(data::changeToDosDirectory("C:\\QUILLMAR\\MSGS", environment), DosResult::Ok);
  EXPECT_EQ(cwd(), drive / "Quillmar" / "msgs");
  EXPECT_EQ(data::changeDirectory(start.string()), DosResult::Ok);
  EXPECT_EQ(cwd(), start);

  // The drive alone: its root from elsewhere, the current directory once on it.
  EXPECT_EQ(data::changeToDosDirectory("C:", environment), DosResult::Ok);
  EXPECT_EQ(cwd(), drive);
  EXPECT_EQ(data::changeToDosDirectory("QUILLMAR", environment), DosResult::Ok);
  EXPECT_EQ(data::changeToDosDirectory("c:", environment), DosResult::Ok);
  EXPECT_EQ(cwd(), drive / "Quillmar");
  EXPECT_EQ(data::changeToDosDirectory("c:msgs", environment), DosResult::Ok);
  EXPECT_EQ(cwd(), drive / "Quillmar" / "msgs");

  // A missing directory, or a file in its place: the drive stays selected, as under DOS.
  EXPECT_EQ(data::changeDirectory(start.string()), DosResult::Ok);
  EXPECT_EQ(data::changeToDosDirectory("C:\\NOWHERE", environment), DosResult::PathNotFound);
  EXPECT_EQ(cwd(), drive);
  EXPECT_EQ(data::changeToDosDirectory("C:\\QUILLMAR\\QMWHOSON.DAT", environment),
            DosResult::PathNotFound);
  EXPECT_EQ(cwd(), drive);
  EXPECT_EQ(data::changeDirectory((start / "missing").string()), DosResult::PathNotFound);
}

}  // namespace
