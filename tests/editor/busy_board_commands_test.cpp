// The three commands that change the number of conferences all ask the who's-on file
// first: while a caller is on, each shows the busy warning and changes nothing at all. And
// while another torv changes the conferences, each says so and changes nothing, while the
// commands that change one record go on working.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data/safety/structure_hold.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

std::map<std::string, std::string> directoryBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      const std::vector<std::uint8_t> bytes = data_test::readBytes(entry.path().string());
      files[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
    }
  }
  return files;
}

TEST(BusyBoardCommands, AddInsertAndDeleteRefuseWhileACallerIsOn) {
  for (const char* command : {"A", "I", "D", "a", "i", "d"}) {
    EditorRig rig(withCallersOn({3}));
    const auto home = directoryBytes(rig.board.home);
    const auto messages = directoryBytes(rig.board.messageDir);
    // The key after the command is used up by the warning; the 1 and Enter
    // that follow would answer a prompt if one came.
    rig.runLoop(std::string(command) + "N1\r");

    EXPECT_EQ(rig.writeAttempts(), 0) << command;
    EXPECT_EQ(directoryBytes(rig.board.home), home) << command;  // no QMMCONF.$$$ either
    EXPECT_EQ(directoryBytes(rig.board.messageDir), messages) << command;
    EXPECT_EQ(rig.files.conferenceCount, 12) << command;
    EXPECT_EQ(rig.files.currentIndex, 0) << command;
    bool warned = false;
    for (const auto& wait : rig.terminal.waits) {
      warned = warned ||
               wait.shown.rowText(16).find(
                   "You Can Not Modify Conference Areas While BBS Is In Use!") != std::string::npos;
    }
    EXPECT_TRUE(warned) << command;
  }
}

TEST(BusyBoardCommands, AddInsertAndDeleteRefuseWhileAnotherTorvChangesTheConferences) {
  for (const char* command : {"A", "I", "D"}) {
    EditorRig rig;
    // Another torv in the middle of an insert, say.
    const data::StructureHold other = data::StructureHold::take(rig.posix, rig.board.home.string());
    ASSERT_TRUE(other.held());
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    const auto messages = directoryBytes(rig.board.messageDir);
    // The key after the command is used up by the popup; the 1 and Enter would answer a
    // prompt if one came.
    rig.runLoop(std::string(command) + "x1\r");

    EXPECT_TRUE(rig.showed("Another torv Is Changing The Conference Areas!")) << command;
    EXPECT_EQ(rig.writeAttempts(), 0) << command;
    EXPECT_EQ(rig.conferenceBytes(), before) << command;
    EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$")) << command;
    EXPECT_EQ(directoryBytes(rig.board.messageDir), messages) << command;
    EXPECT_EQ(rig.files.conferenceCount, 12) << command;
  }
}

TEST(BusyBoardCommands, RecordChangesGoOnWhileAnotherTorvChangesTheConferences) {
  EditorRig rig;
  const data::StructureHold other = data::StructureHold::take(rig.posix, rig.board.home.string());
  ASSERT_TRUE(other.held());
  std::vector<std::uint8_t> expected = rig.conferenceBytes();
  expected[48] = 7;  // the purge age of conference 1, low byte
  expected[49] = 0;
  expected[2] = expected[2] == 0 ? 1 : 0;  // its net-mail flag
  rig.runLoop("O7\rN");
  EXPECT_EQ(rig.conferenceBytes(), expected);
}

}  // namespace
}  // namespace editor_test
