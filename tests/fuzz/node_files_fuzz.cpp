// The node file QMNODE.DAT and the who's-on file QMWHOSON.DAT, read from a board laid out in a
// scratch directory that stands for drive C:, whose home directory C:\BBS is the current one.
// Input: one flag byte (bit 0: QMNODE.DAT is there, bit 1: C:\BBS\NODES\QMWHOSON.DAT is
// there), the length of QMNODE.DAT (uint16, little-endian, at most 1024), its bytes, and the
// bytes of QMWHOSON.DAT (at most 1200).
//
// What must hold: loading the node record stops with fatal error 10 exactly when there is no
// node file, and otherwise leaves the file's first 256 bytes (zeros behind a short file) and the
// message directory with its blanks and trailing backslashes taken out. The who's-on scan
// never looks outside drive C:, stops only with fatal error 11 or run-time error 103, and when
// it reads the board's who's-on file it answers idle exactly when every whole record's caller
// status is negative, showing the busy warning once otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "fuzz_support.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestNodeFile = 1024;
constexpr std::size_t kLongestWhosOnFile = 1200;

class CountingWarnings final : public data::BoardWarnings {
 public:
  void busyWarning() override { ++shown; }
  int shown = 0;
};

struct Board {
  test_support::ScratchDir scratch;
  std::string drive = scratch / "C";
  std::string home = drive + "/BBS";
  std::string nodeFile = home + "/QMNODE.DAT";
  std::string whosOnFile = home + "/NODES/QMWHOSON.DAT";

  Board() { fs::create_directories(home + "/NODES"); }

  std::optional<std::string> variable(const std::string& name) const {
    if (name == "TORV_DRIVE_C") {
      return drive;
    }
    return std::nullopt;
  }
};

Board& board() {
  static Board instance;
  return instance;
}

void putFile(const std::string& path, bool present, std::string_view bytes) {
  std::error_code ignored;
  fs::remove(path, ignored);
  if (present) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  }
}

void checkCleanPath(const std::string& text) {
  const std::string clean = data::cleanPath(text);
  FUZZ_CHECK(clean.find(' ') == std::string::npos);
  FUZZ_CHECK(clean.empty() || clean.back() != '\\');
  FUZZ_CHECK(data::cleanPath(clean) == clean);
  FUZZ_CHECK(data::cleanPath(text + " \\ \\\\ ") == clean);
  std::string unblanked = text;
  std::erase(unblanked, ' ');
  FUZZ_CHECK(unblanked.compare(0, clean.size(), clean) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Board& b = board();
  fuzz::Reader input(data, size);
  const std::uint8_t flags = input.byte();
  const bool nodePresent = (flags & 1) != 0;
  const bool whosOnPresent = (flags & 2) != 0;
  const std::string_view nodeBytes =
      input.bytes(std::min<std::size_t>(input.word(), kLongestNodeFile));
  const std::string_view whosOnBytes = input.bytes(kLongestWhosOnFile);
  putFile(b.nodeFile, nodePresent, nodeBytes);
  putFile(b.whosOnFile, whosOnPresent, whosOnBytes);
  checkCleanPath(std::string(nodeBytes));

  const fuzz::InDirectory here(b.home);
  // Virtual time that only sleeping moves on, so that a retry, should one happen, runs out of
  // time at once instead of waiting for real.
  test_support::FakeClock clock{0};
  data::PosixFileLayer layer;
  data::SharedAccess shared(layer, clock);
  data::NodeFiles files(shared, [&b](const std::string& name) { return b.variable(name); });

  try {
    files.loadNodePaths();
    FUZZ_CHECK(nodePresent);
  } catch (const data::ProgramStop& stop) {
    FUZZ_CHECK(!nodePresent);
    FUZZ_CHECK(stop.kind() == data::ProgramStop::Kind::Fatal && stop.number() == 10);
    return 0;
  }
  const std::size_t read = std::min(nodeBytes.size(), data::kNodeRecordSize);
  FUZZ_CHECK(std::memcmp(nodeBytes.data(), files.node.bytes.data(), read) == 0);
  FUZZ_CHECK(std::all_of(files.node.bytes.begin() + static_cast<long>(read), files.node.bytes.end(),
                         [](std::uint8_t byte) { return byte == 0; }));
  const std::string messageDir = files.node.messageDir();
  FUZZ_CHECK(messageDir.size() ==
             std::min<std::size_t>(files.node.bytes[data::NodeRecord::kMessageDirOffset],
                                   data::NodeRecord::kMessageDirRoom));
  FUZZ_CHECK(files.messagePath == data::cleanPath(messageDir));
  FUZZ_CHECK(files.node.whosOnDir().size() <= data::NodeRecord::kWhosOnDirRoom);

  // Where the scan will look: never outside the drive.
  const data::HostPath target = data::findDosPath(files.whosOnPath(), files.environment());
  if (target.result == data::DosResult::Ok) {
    FUZZ_CHECK(target.path.compare(0, b.drive.size() + 1, b.drive + "/") == 0);
  }
  const bool readsBoardFile =
      target.result == data::DosResult::Ok && target.path == b.whosOnFile && whosOnPresent;

  CountingWarnings warnings;
  bool idle = false;
  try {
    idle = files.checkBoardIdle(warnings);
  } catch (const data::ProgramStop& stop) {
    FUZZ_CHECK(!readsBoardFile);
    FUZZ_CHECK((stop.kind() == data::ProgramStop::Kind::Fatal && stop.number() == 11) ||
               (stop.kind() == data::ProgramStop::Kind::Runtime && stop.number() == 103));
    FUZZ_CHECK(warnings.shown == 0);
    return 0;
  }
  FUZZ_CHECK(warnings.shown == (idle ? 0 : 1));
  if (readsBoardFile) {
    bool expectIdle = true;
    for (std::size_t at = 0; at + data::kWhosOnRecordSize <= whosOnBytes.size();
         at += data::kWhosOnRecordSize) {
      const auto status =
          static_cast<std::int16_t>(static_cast<std::uint8_t>(whosOnBytes[at]) |
                                    static_cast<std::uint8_t>(whosOnBytes[at + 1]) << 8);
      if (status >= 0) {
        expectIdle = false;
        break;
      }
    }
    FUZZ_CHECK(idle == expectIdle);
  }
  return 0;
}
