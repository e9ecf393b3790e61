// The flag toggles: how each flag turns over, that the record is written whole at once, and
// that an empty file stepped back before its start is never written.
#include "editor/toggles.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/posix_file_layer.h"
#include "fake_clock.h"
#include "scratch_dir.h"

namespace editor {
namespace {

class Toggles : public ::testing::Test {
 protected:
  data_test::ScratchDir dir;
  data_test::FakeClock clock;
  data::PosixFileLayer layer;
  data::SharedAccess shared{layer, clock};
  data::ConferenceFiles files{shared, clock};
  std::string path = dir / "QMMCONF.DAT";

  void SetUp() override { shared.bind(data::FileConference, path); }
  void useFile(const std::vector<std::uint8_t>& bytes) {
    data_test::writeBytes(path, bytes);
    files.countConferences(data::ShareReadDenyWrite);
  }
};

TEST_F(Toggles, EachFlipsItsOwnByteAndWritesTheRecordWhole) {
  struct Case {
    const char* name;
    std::function<void(data::ConferenceFiles&)> toggle;
    std::size_t offset;
  };
  const Case cases[] = {
      {"NetMail", toggleNetMail, 2},        {"AccessEqual", toggleAccessEqual, 44},
      {"AllPublic", toggleAllPublic, 45},   {"UserDeletion", toggleUserDeletion, 46},
      {"PackBackup", togglePackBackup, 47},
  };
  // A flag that is not 0 becomes 0 and 0 becomes 1.
  const std::pair<std::uint8_t, std::uint8_t> flips[] = {{0, 1}, {1, 0}, {2, 0}, {255, 0}};
  for (const Case& c : cases) {
    for (const auto& [before, after] : flips) {
      std::vector<std::uint8_t> bytes = data_test::rampBytes(3 * 128, 7);
      bytes[128 + c.offset] = before;
      useFile(bytes);
      files.currentIndex = 1;
      files.readConference(1);
      c.toggle(files);

      std::vector<std::uint8_t> expected = bytes;
      expected[128 + c.offset] = after;
      EXPECT_EQ(data_test::readBytes(path), expected) << c.name << " from " << int(before);
    }
  }
}

TEST_F(Toggles, NothingIsWrittenAtANegativeIndex) {
  useFile({});
  files.currentIndex = -1;
  toggleNetMail(files);
  writeCurrent(files);
  EXPECT_TRUE(data_test::readBytes(path).empty());
}

TEST_F(Toggles, AnEmptyFileGetsItsFirstRecordAtIndexZero) {
  useFile({});
  files.currentIndex = 0;
  toggleNetMail(files);
  std::vector<std::uint8_t> expected(128, 0);
  expected[2] = 1;
  EXPECT_EQ(data_test::readBytes(path), expected);
  EXPECT_EQ(files.conferenceCount, 0);  // until the next count
}

}  // namespace
}  // namespace editor
