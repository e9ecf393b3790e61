// Insert and delete look at what their renames will need before anything changes: a file in
// the way of a rename, or a message file that another program holds open, refuses the command
// with a popup naming it, and the board stays exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/platform/file_layer.h"
#include "editor_rig.h"
#include "file_bytes.h"
#include "message_board_checks.h"
#include "node_process.h"
#include "support/param_name.h"

namespace editor_test {
namespace {

struct StaleCase {
  const char* name;
  const char* keys;      // the command and its answers
  const char* stale;     // the file put in the way
  const char* obstacle;  // the name the popup gives
  fixtures::NameCase names;
};

class RenamePreflight : public testing::TestWithParam<StaleCase> {};

TEST_P(RenamePreflight, AFileInTheWayRefusesBeforeAnythingChanges) {
  const StaleCase& c = GetParam();
  fixtures::DemoBoardOptions options = withConferences(3);
  options.boardNames = c.names;
  EditorRig rig(options);
  data_test::writeBytes((rig.board.messageDir / c.stale).string(), {'o', 'l', 'd'});
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.runLoop(c.keys);

  EXPECT_TRUE(rig.showed(std::string(c.obstacle) + " Is In The Way Of The Message Files!"));
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.$$$"));
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / "QMMCONF.JNL"));
  EXPECT_EQ(rig.files.conferenceCount, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RenamePreflight,
    testing::Values(
        // Conference 3's files would move onto a stale 4.
        StaleCase{"InsertOnAStaleFileAfterTheLast", "I1\rNew\r7\r\r", "QMMSG04.DAT", "QMMSG04.DAT",
                  fixtures::NameCase::Upper},
        StaleCase{"InsertOnALowerCaseBoard", "I2\rNew\r7\r\r", "qmmsg04.lmr", "qmmsg04.lmr",
                  fixtures::NameCase::Lower},
        // A second spelling of 2's file: the erase takes one, the other is in the way of 3.
        StaleCase{"DeleteOntoASecondSpelling", "D2\rY\r", "qmmsg02.dat", "qmmsg02.dat",
                  fixtures::NameCase::Upper}),
    test_support::ParamName());

// A read-only file of the conference to delete would stop the delete at its erase, after the
// rebuild: it stops it before anything changes instead.
TEST(RenamePreflight, AReadOnlyFileOfTheDeletedConferenceRefusesTheDelete) {
  EditorRig rig(withConferences(3));
  std::filesystem::permissions(rig.board.messageDir / "QMMSG02.LMR",
                               std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.runLoop("D2\rY\r");

  EXPECT_TRUE(rig.showed("QMMSG02.LMR Is Read-Only - Nothing Was Changed!"));
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_EQ(rig.files.conferenceCount, 3);
}

TEST(RenamePreflight, AMessageFileHeldOpenRefusesAfterItsTenSeconds) {
  EditorRig rig(withConferences(3));
  const std::string held = (rig.board.messageDir / "QMMSG03.IDX").string();
  // A node reading the file, denying others all access, for longer than torv waits.
  const data_test::NodeProcess node(data_test::nodeHold(held, 0x10));
  ASSERT_TRUE(node.held());
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const Files messages = messageDirectory(rig);
  rig.runLoop("I2\rNew\r7\r\r");

  EXPECT_TRUE(rig.showed("QMMSG03.IDX Is In Use - Nothing Was Changed!"));
  EXPECT_EQ(rig.conferenceBytes(), before);
  EXPECT_EQ(messageDirectory(rig), messages);
  EXPECT_GE(rig.clock.elapsedSleepMs(), 10000);
}

}  // namespace
}  // namespace editor_test
