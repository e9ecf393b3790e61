// QMMCONF.DAT kept closed to the nodes for a rebuild: while it is kept, no node opens it in any
// mode, while this process's own opens go on; a node that has it open is waited for up to ten
// seconds, and after that the step goes on without the guard.
#include "data/platform/file_kept_closed.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/platform/posix_file_layer.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace data {
namespace {

class FileKeptClosedTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(path) << std::string(256, 'x'); }

  test_support::ScratchDir dir;
  test_support::FakeClock clock;
  PosixFileLayer layer;
  SharedAccess shared{layer, clock};
  std::string path = dir / "QMMCONF.DAT";
};

TEST_F(FileKeptClosedTest, NoNodeGetsInWhileItIsKept) {
  {
    const FileKeptClosed kept(shared, path);
    ASSERT_TRUE(kept.kept());
    for (const std::uint8_t mode : {0x40, 0x42, 0x20, 0x00, 0x12}) {
      data_test::NodeProcess node(data_test::nodeHold(path, mode));
      EXPECT_EQ(node.result(), DosResult::AccessDenied) << int(mode);
    }
    // The rebuild's own opens are not hindered.
    const OpenOutcome own = layer.open(path, 0x11);
    EXPECT_EQ(own.result, DosResult::Ok);
    static_cast<void>(layer.close(own.handle));
  }
  data_test::NodeProcess node(data_test::nodeHold(path, 0x40));
  EXPECT_TRUE(node.held());
}

TEST_F(FileKeptClosedTest, ANodeThatHoldsItIsWaitedForTenSecondsThenLeftAlone) {
  data_test::NodeProcess node(data_test::nodeHold(path, 0x40));
  ASSERT_TRUE(node.held());
  const FileKeptClosed kept(shared, path);
  EXPECT_FALSE(kept.kept());
  EXPECT_GE(clock.elapsedSleepMs(), 10'000);
}

}  // namespace
}  // namespace data
