// torv --undo on a real board: a change taken back byte for byte, keeping what a node wrote
// since into the record's other fields and refusing where it wrote the field itself, an undo
// undone, --to back to a board's state before an entry, an import taken back whole or not at
// all, --dry-run, and the misuses.
#include "shell/undo_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/change_history.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "session_fixture.h"
#include "shell/conference_io.h"
#include "shell/history_command.h"
#include "shell/program.h"
#include "shell/session.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using test_support::CapturedStream;

class UndoCommand : public testing::Test {
 protected:
  UndoCommand() : board(fixtures::makeDemoBoard(dir.path())), home(board.home.string()) {}

  int undo(const std::vector<std::string>& words = {}) {
    std::vector<std::string> arguments{kUndoWord};
    arguments.insert(arguments.end(), words.begin(), words.end());
    out.clear();
    err.clear();
    return runUndoCommand(arguments, layer, clock, environment, out.get(), err.get());
  }
  // The command-line edit, as torv /a:N ... runs it.
  void edit(const std::string& switches) {
    std::vector<std::string> words;
    std::istringstream split(switches);
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
    ASSERT_EQ(runProgramWith(words, layer), 0) << switches;
  }
  // The editor on the board, given `keys` and then Q.
  void inTheEditor(const std::string& keys) {
    test_support::ScriptedTerminal terminal;
    terminal.typed(keys).key('q');
    test_support::FakeTimeSource time{{8, 0, 0, 0}, [&terminal] { return terminal.nowMs(); }};
    Session session(terminal, clock, layer, time, "", environment);
    CapturedStream screenOut;
    ASSERT_EQ(runSession(session, Mode::Interactive, RunOutput{true, screenOut.get(), err.get()}),
              0)
        << keys;
  }
  // Every message file's name and bytes.
  std::map<std::string, std::string> messageFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(board.messageDir)) {
      if (entry.is_regular_file()) {
        files[entry.path().filename().string()] = test_support::readText(entry.path());
      }
    }
    return files;
  }
  std::vector<std::uint8_t> conferences() const {
    return data_test::readBytes(board.conferenceFile.string());
  }
  // A node's own write of one byte of a record, as the nodes write: in place, no torv.
  void nodeWrites(int conference, std::size_t offset, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = conferences();
    bytes[static_cast<std::size_t>(conference - 1) * 128 + offset] = value;
    data_test::writeBytes(board.conferenceFile.string(), bytes);
  }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  test_support::WorkingDir home;
  data::PosixFileLayer layer;
  test_support::FakeClock clock;
  // The board's drive C:, for its node files and message directory.
  data::EnvironmentLookup environment = [this](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional<std::string>(board.driveRoot.string())
                                  : std::nullopt;
  };
  CapturedStream out;
  CapturedStream err;
};

TEST_F(UndoCommand, AChangeIsTakenBackByteForByteAndAnUndoUndoneRedoesIt) {
  const std::vector<std::uint8_t> before = conferences();
  edit("/a:3 /s:77 /n");
  const std::vector<std::uint8_t> changed = conferences();
  ASSERT_NE(changed, before);
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), before);
  EXPECT_EQ(err.text(),
            "torv: took back change 1: conference 3: security 77 -> 20, netMail no -> yes\n");
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), changed);
  const data::HistoryReading history = data::readHistory(layer);
  ASSERT_EQ(history.entries.size(), 3U);
  EXPECT_EQ(history.entries[1].how, data::HistoryHow::Undo);
  EXPECT_EQ(history.entries[1].undoes, 1U);
  EXPECT_EQ(history.entries[2].undoes, 2U);
}

TEST_F(UndoCommand, AFieldChangeIsTakenBackWithoutTheNodeFile) {
  const std::vector<std::uint8_t> before = conferences();
  edit("/a:3 /s:77");
  fs::remove(board.home / "QMNODE.DAT");
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), before);
}

TEST_F(UndoCommand, WhatANodeWroteSinceStaysOrRefusesTheUndo) {
  const std::vector<std::uint8_t> before = conferences();
  edit("/a:3 /s:77");
  // Another field of the record: kept, and the security goes back.
  nodeWrites(3, 48, 7);
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  std::vector<std::uint8_t> expected = before;
  expected[2 * 128 + 48] = 7;
  EXPECT_EQ(conferences(), expected);

  // The undone field itself: refused, naming the conference, the field and its value now.
  edit("/a:3 /s:77");
  nodeWrites(3, 0, 55);
  const std::vector<std::uint8_t> now = conferences();
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(conferences(), now);
  EXPECT_EQ(err.text(),
            "torv: change 3 is no longer what the board holds: conference 3's security changed "
            "since (security 77 -> 55); nothing was changed\n");
}

TEST_F(UndoCommand, ToAnEntryGivesTheBoardAsItWasBeforeIt) {
  const std::vector<std::uint8_t> start = conferences();
  edit("/a:1 /o:10");
  const std::vector<std::uint8_t> beforeTwo = conferences();
  edit("/a:3 /s:77");
  edit("/a:3 /b /u");
  ASSERT_EQ(undo(), kUndoDone);  // entry 4 takes back entry 3
  edit("/a:5 /n");
  ASSERT_EQ(undo({"--to", "2", "--dry-run"}), kUndoDone) << err.text();
  EXPECT_NE(conferences(), beforeTwo);
  EXPECT_NE(out.text().find("would take back change 2: conference 3: security 77 -> 20"),
            std::string::npos)
      << out.text();
  ASSERT_EQ(undo({"--to", "2"}), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), beforeTwo);
  // And back to the very start.
  ASSERT_EQ(undo({"--to", "1"}), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), start);
}

TEST_F(UndoCommand, AnImportIsTakenBackWholeOrNotAtAll) {
  const std::vector<std::uint8_t> before = conferences();
  const fs::path text = dir.path() / "areas.json";
  std::string json;
  {
    CapturedStream exported;
    ASSERT_EQ(runExportCommand({kExportWord, text.string()}, layer, clock, environment,
                               exported.get(), err.get()),
              kTextDone);
    json = test_support::readText(text);
  }
  // Security 999 of conference 2 becomes 998, and the first "purgeAge": 90 becomes 91.
  json.replace(json.find("999"), 3, "998");
  json.replace(json.find("\"purgeAge\": 90"), 14, "\"purgeAge\": 91");
  test_support::writeText(text, json);
  ASSERT_EQ(runImportCommand({kImportWord, text.string()}, layer, clock, environment, out.get(),
                             err.get()),
            kTextDone);
  const std::vector<std::uint8_t> imported = conferences();
  ASSERT_NE(imported, before);
  // One of its conferences written since: the whole import stays.
  nodeWrites(2, 0, 0x11);
  const std::vector<std::uint8_t> now = conferences();
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(conferences(), now);
  nodeWrites(2, 0, imported[128]);
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), before);
}

TEST_F(UndoCommand, AnAddedConferenceGoesWhileItIsTheLastAndHoldsNoMessages) {
  const std::vector<std::uint8_t> before = conferences();
  const fs::path text = dir.path() / "more.json";
  const std::string added =
      ",\n    {\n      \"number\": 13,\n      \"description\": \"Fido Chat\",\n      "
      "\"security\": 5,\n      \"purgeAge\": 30,\n      \"netMail\": false,\n      "
      "\"accessEqual\": false,\n      \"allPublic\": true,\n      \"userDeletion\": true,\n      "
      "\"packBackup\": false\n    }\n  ]\n}\n";
  const auto importWithAdd = [&] {
    CapturedStream exported;
    ASSERT_EQ(runExportCommand({kExportWord, text.string()}, layer, clock, environment,
                               exported.get(), err.get()),
              kTextDone);
    std::string json = test_support::readText(text);
    json.replace(json.rfind("\n  ]"), std::string::npos, added);
    test_support::writeText(text, json);
    ASSERT_EQ(runImportCommand({kImportWord, text.string()}, layer, clock, environment, out.get(),
                               err.get()),
              kTextDone)
        << err.text();
    ASSERT_EQ(conferences().size(), before.size() + 128);
  };
  importWithAdd();
  ASSERT_EQ(undo({"--dry-run"}), kUndoDone) << err.text();
  EXPECT_EQ(out.text(), "would take back change 1: conference 13 removed again\n");
  ASSERT_EQ(undo(), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), before);
  EXPECT_FALSE(fs::exists(board.home / "QMMCONF.JNL"));
  const data::HistoryReading history = data::readHistory(layer);
  ASSERT_EQ(history.entries.size(), 2U);
  EXPECT_EQ(history.entries[1].kind, data::HistoryKind::Delete);
  EXPECT_EQ(history.entries[1].undoes, 1U);

  // Messages written for it since keep it.
  importWithAdd();
  const fs::path messages = board.messageDir / "QMMSG13.DAT";
  test_support::writeText(messages, "a message");
  const std::vector<std::uint8_t> grown = conferences();
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(conferences(), grown);
  EXPECT_EQ(err.text(),
            "torv: change 3 added conference 13, and its message file QMMSG13.DAT "
            "holds messages; nothing was changed\n");
}

TEST_F(UndoCommand, AnInsertOrADeleteIsTakenBackWithTheMessageFiles) {
  const std::vector<std::uint8_t> before = conferences();
  const std::map<std::string, std::string> messages = messageFiles();
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"an insert, renamed", "I2\rNew Area\r42\r\r"},
      {"an insert, not renamed", "I2\rNew Area\r42\r\x1b"},
      {"a delete, not renamed", "D4\rY\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inTheEditor(c.keys);
    const std::vector<std::uint8_t> changed = conferences();
    const std::map<std::string, std::string> changedMessages = messageFiles();
    ASSERT_NE(changed, before);
    ASSERT_EQ(undo(), kUndoDone) << err.text();
    EXPECT_EQ(conferences(), before);
    EXPECT_EQ(messageFiles(), messages);
    // And the undo taken back: the change again.
    ASSERT_EQ(undo(), kUndoDone) << err.text();
    EXPECT_EQ(conferences(), changed);
    EXPECT_EQ(messageFiles(), changedMessages);
    ASSERT_EQ(undo(), kUndoDone) << err.text();
    EXPECT_EQ(conferences(), before);
  }
}

TEST_F(UndoCommand, ToAnEntryAcrossInsertsDeletesAndFieldsGivesTheBoardBeforeIt) {
  const std::vector<std::uint8_t> before = conferences();
  const std::map<std::string, std::string> messages = messageFiles();
  edit("/a:3 /s:77");                   // 1: conference 3
  inTheEditor("I2\rNew Area\r42\r\r");  // 2: conference 3 becomes 4
  edit("/a:4 /o:45");                   // 3: the same conference, as 4 now
  edit("/a:2 /n");                      // 4: the inserted one
  inTheEditor("D6\rY\x1b");             // 5: conference 6 goes, no files move
  edit("/a:4 /b");                      // 6
  ASSERT_EQ(undo({"--to", "1"}), kUndoDone) << err.text();
  EXPECT_EQ(conferences(), before);
  EXPECT_EQ(messageFiles(), messages);
}

TEST_F(UndoCommand, WhatAnUndoOfAStructureWouldLoseRefusesIt) {
  // A delete answered Yes erased the conference's message files.
  inTheEditor("D4\rY\r");
  const std::vector<std::uint8_t> deleted = conferences();
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(conferences(), deleted);
  EXPECT_NE(err.text().find("erased its message files"), std::string::npos) << err.text();

  // Messages written for an inserted conference keep it.
  ASSERT_EQ(undo({"--to", "1", "--dry-run"}), kUndoRefused);
  inTheEditor("I2\rNew Area\r42\r\r");
  test_support::writeText(board.messageDir / "QMMSG02.DAT", "a message");
  const std::vector<std::uint8_t> inserted = conferences();
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(conferences(), inserted);
  EXPECT_NE(err.text().find("QMMSG02.DAT holds messages"), std::string::npos) << err.text();
}

TEST_F(UndoCommand, MisusesAndNothingToTakeBackChangeNothing) {
  EXPECT_EQ(undo(), kUndoRefused);
  EXPECT_EQ(err.text(),
            "torv: there is no change to take back (torv-backups/HISTORY is not "
            "there)\n");
  edit("/a:3 /s:77");
  const std::vector<std::uint8_t> now = conferences();
  for (const std::vector<std::string>& misuse : {std::vector<std::string>{"--to"},
                                                 {"--to", "x"},
                                                 {"--to", "0"},
                                                 {"--frobnicate"},
                                                 {"--to", "9"},
                                                 {"--dry-run", "--dry-run"}}) {
    EXPECT_EQ(undo(misuse), kUndoFailed) << misuse.back();
    EXPECT_EQ(conferences(), now);
  }
}

}  // namespace
}  // namespace shell
