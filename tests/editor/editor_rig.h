// The editor tests' rig: a demo board in a scratch directory made the current one, the real
// file layer behind a recording one, a scripted terminal that also logs what the program did
// in order and what the screen showed at each key, and the editor built on them as the
// program builds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_fields.h"
#include "console/key_codes.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "editor/editor.h"
#include "editor/screen_warnings.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace editor_test {

using console::ScreenBuffer;
namespace key = console::key;

// A scripted terminal seen from outside: every call is passed on, and written down in the
// order the program made it, with the screen the operator saw at each wait.
class WatchedTerminal final : public console::Terminal {
 public:
  struct Wait {
    int limit;           // -1 for none
    int key;             // key::kNone when the limit ran out
    ScreenBuffer shown;  // the last frame presented before the wait
  };

  explicit WatchedTerminal(test_support::ScriptedTerminal& script) : script_(script) {}

  // Runs when a key of the script is handed out, before the program sees it: n counts the
  // keys from 0. A test changes the world here "between two keys".
  std::function<void(int n, int key)> onKey;

  // "present", "bell", "tones 800/150 600/100", "sleep 30", "wait 100", "wait -1".
  std::vector<std::string> log;
  std::vector<Wait> waits;

  // The screen shown when the n-th key was pressed.
  const ScreenBuffer& shownAtKey(int n) const {
    int seen = 0;
    for (const Wait& wait : waits) {
      if (wait.key != key::kNone && seen++ == n) {
        return wait.shown;
      }
    }
    throw std::out_of_range("the script has no key " + std::to_string(n));
  }
  int keysHandedOut() const { return keys_; }

  void present(const ScreenBuffer& screen, const console::CursorState& cursor) override {
    log.push_back("present");
    shown_ = screen;
    script_.present(screen, cursor);
  }
  int waitKey(int timeoutMs) override {
    log.push_back("wait " + std::to_string(timeoutMs));
    const int code = script_.waitKey(timeoutMs);
    waits.push_back(Wait{timeoutMs, code, shown_});
    // A loop left waiting after the script's last key would otherwise go on keeping screens
    // for a long while before the scripted terminal gives up.
    idleWaits_ = code == key::kNone ? idleWaits_ + 1 : 0;
    if (idleWaits_ > kIdleWaitLimit && script_.keysLeft() == 0) {
      throw test_support::ScriptExhausted("the program waits on after the script's last key");
    }
    if (code != key::kNone) {
      const int n = keys_++;
      if (onKey) {
        onKey(n, code);
      }
    }
    return code;
  }
  void sleepMs(unsigned ms) override {
    log.push_back("sleep " + std::to_string(ms));
    script_.sleepMs(ms);
  }
  void discardTypedKeys() override {
    log.push_back("discard");
    script_.discardTypedKeys();
  }
  void bell() override {
    log.push_back("bell");
    script_.bell();
  }
  void playTones(std::span<const console::Tone> tones) override {
    std::string entry = "tones";
    for (const console::Tone& tone : tones) {
      entry += " " + std::to_string(tone.hz) + "/" + std::to_string(tone.ms);
    }
    log.push_back(entry);
    script_.playTones(tones);
  }
  bool monochrome() const override { return script_.monochrome(); }
  void shutdown(const console::CursorState& cursor, console::ExitCursor exitCursor) override {
    script_.shutdown(cursor, exitCursor);
  }

 private:
  static constexpr int kIdleWaitLimit = 1000;

  test_support::ScriptedTerminal& script_;
  ScreenBuffer shown_;
  int keys_ = 0;
  int idleWaits_ = 0;
};

// Boards that differ from the demo board in one thing.
inline fixtures::DemoBoardOptions withConferences(int count) {
  fixtures::DemoBoardOptions options;
  options.conferences = count;
  return options;
}
inline fixtures::DemoBoardOptions withConferenceFile(const std::string& bytes) {
  fixtures::DemoBoardOptions options;
  options.conferenceFileBytes = bytes;
  return options;
}
inline fixtures::DemoBoardOptions withCallersOn(std::vector<int> nodes) {
  fixtures::DemoBoardOptions options;
  options.callersOn = std::move(nodes);
  return options;
}

// The board on disk and the editor over it, started as the program starts the interactive
// mode: the conference file bound and counted, the node record read.
class EditorRig {
 public:
  explicit EditorRig(const fixtures::DemoBoardOptions& options = {})
      : board(fixtures::makeDemoBoard(dir.path(), options)), cwd(board.home.string()) {
    shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
    files.countConferences(data::ShareMode::ReadDenyWrite);
    nodes.loadNodePaths();
    layer.calls.clear();
  }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  test_support::WorkingDir cwd;
  test_support::FakeClock clock;
  data::PosixFileLayer posix;
  data_test::FaultyFileLayer layer{posix};
  data::SharedAccess shared{layer, clock};
  data::ConferenceFiles files{shared};
  data::NodeFiles nodes{shared, [this](const std::string& name) {
                          return name == "TORV_DRIVE_C"
                                     ? std::optional<std::string>(board.driveRoot.string())
                                     : std::nullopt;
                        }};
  test_support::ScriptedTerminal script;
  WatchedTerminal terminal{script};
  console::Kit kit{terminal};
  console::InputFields fields{kit};
  // Stands still unless a test says otherwise, so the clock's cells never differ between
  // two screens taken a moment apart.
  test_support::FakeTimeSource time{{13, 7, 45, 0}};
  console::ScreenClock screenClock{kit, time};
  editor::ScreenWarnings warnings{kit};
  data::MessageFiles messages{shared, nodes, warnings};
  std::vector<std::string> closingNotes;
  data::HistoryRecorder history{layer, clock, {"sysop", ""}};
  editor::Editor editor{editor::EditorParts{kit, fields, screenClock, files, nodes, warnings,
                                            shared, messages, closingNotes, &history}};

  std::string conferencePath() const { return board.conferenceFile.string(); }
  std::vector<std::uint8_t> conferenceBytes() const {
    return data_test::readBytes(conferencePath());
  }
  int writes() const { return layer.count(data_test::FaultyFileLayer::Op::Write); }
  // Opens that could write (access bits 1 or 2), creates, locks, writes, erases and renames:
  // any sign of a change, even one that the file layer would then refuse.
  int writeAttempts() const {
    using Op = data_test::FaultyFileLayer::Op;
    int attempts = 0;
    for (const auto& call : layer.calls) {
      const bool writingOpen = call.op == Op::Open && (call.code & 0x07) != 0;
      const bool changing = call.op == Op::Create || call.op == Op::Lock || call.op == Op::Write ||
                            call.op == Op::Erase || call.op == Op::Rename;
      attempts += writingOpen || changing ? 1 : 0;
    }
    return attempts;
  }

  // Whether a popup (or a notice on row 16) showed `text` while the program waited.
  bool showed(const std::string& text) const {
    for (const auto& wait : terminal.waits) {
      if (wait.shown.rowText(16).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // The script, then Q, run through the command loop.
  void runLoop(std::string_view keys) {
    script.typed(keys).key('Q');
    editor.commandLoop();
  }
};

// A row as the screen holds it: the text padded with blanks to 80 characters.
inline std::string padded(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

// A script as a test failure shows it: <Esc>, <Enter>, <BS> and other codes in brackets.
inline std::string keyNames(std::string_view keys) {
  std::string names;
  for (const char c : keys) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == key::kEsc) {
      names += "<Esc>";
    } else if (code == key::kEnter) {
      names += "<Enter>";
    } else if (code == key::kBackspace) {
      names += "<BS>";
    } else if (code < 32 || code > 126) {
      names += "<" + std::to_string(code) + ">";
    } else {
      names += c;
    }
  }
  return names;
}

// The demo file's bytes for a record, as the board wrote them.
inline std::vector<std::uint8_t> recordBytes(const data::ConferenceRecord& record) {
  const data::RecordBytes bytes = record.encode();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The title row for record n of count, centred as the record screen centres it.
inline std::string titleRow(int n, int count) {
  const std::string title =
      "MESSAGE SYSTEM RECORD NUMBER " + std::to_string(n) + " Of " + std::to_string(count);
  return padded(std::string(static_cast<std::size_t>(39 - title.size() / 2), ' ') + title);
}

}  // namespace editor_test
