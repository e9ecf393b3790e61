// What putting an insert's steps on the disk costs: an insert before the first of 255
// conferences, the renames of all their message files included, run with the commits to disk
// and with them made to do nothing, alternately in one run, so that the two are compared on
// the same disk at the same moment. The figure a sysop would notice is the difference.
//
//   rebuild_sync_bench [rounds] [directory]   (the directory should be on the board's disk;
//                                             the default is the current one)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/input_fields.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "editor/editor.h"
#include "editor/screen_warnings.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/forwarding_file_layer.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace {

namespace fs = std::filesystem;

// The file layer with its commits answered at once: the same calls, nothing forced to disk.
class NoCommitLayer final : public test_support::ForwardingFileLayer {
 public:
  using ForwardingFileLayer::ForwardingFileLayer;
  data::DosResult commit(data::FileHandle) override { return data::DosResult::Ok; }
  data::DosResult commitDirectory(const std::string&) override { return data::DosResult::Ok; }
};

// One insert on a fresh board of 255 conferences; its milliseconds.
double timedInsert(const fs::path& where, bool commits) {
  fs::remove_all(where);
  fs::create_directories(where);
  fixtures::DemoBoardOptions options;
  options.conferences = 255;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(where, options);
  const test_support::WorkingDir cwd(board.home.string());
  data::PosixFileLayer posix;
  NoCommitLayer quick(posix);
  data::FileLayer& layer = commits ? static_cast<data::FileLayer&>(posix) : quick;
  test_support::FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  const std::string root = board.driveRoot.string();
  data::NodeFiles nodes(shared, [&](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional<std::string>(root) : std::nullopt;
  });
  test_support::ScriptedTerminal script;
  console::Kit kit(script);
  console::InputFields fields(kit);
  test_support::FakeTimeSource time{{13, 7, 45, 0}};
  console::ScreenClock screenClock(kit, time);
  editor::ScreenWarnings warnings(kit);
  data::MessageFiles messages(shared, nodes, warnings);
  std::vector<std::string> closingNotes;
  editor::Editor editor(editor::EditorParts{kit, fields, screenClock, files, nodes, warnings,
                                            shared, messages, closingNotes});
  shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  files.countConferences(data::ShareMode::ReadDenyWrite);
  nodes.loadNodePaths();
  // Before the first, a description, a security level, and Yes to the renames.
  script.typed("1\rBench Area\r7\r\r");

  const auto start = std::chrono::steady_clock::now();
  editor.insertConference();
  const auto end = std::chrono::steady_clock::now();
  if (files.conferenceCount != 256) {
    std::fprintf(stderr, "the insert did not finish (%d conferences)\n", files.conferenceCount);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path base = (argc > 2 ? fs::path(argv[2]) : fs::current_path()) / "rebuild-sync-bench";
  std::vector<double> withCommits;
  std::vector<double> withoutCommits;
  for (int round = 0; round < rounds; ++round) {
    withCommits.push_back(timedInsert(base, true));
    withoutCommits.push_back(timedInsert(base, false));
  }
  fs::remove_all(base);
  const double synced = median(withCommits);
  const double cached = median(withoutCommits);
  std::printf("insert before 1 of 255, with renames, median of %d rounds\n", rounds);
  std::printf("  with the commits to disk: %8.1f ms\n", synced);
  std::printf("  commits left out:         %8.1f ms\n", cached);
  std::printf("  the commits cost:         %8.1f ms (%.2fx)\n", synced - cached, synced / cached);
  return 0;
}
