// What the commands that only read the board share in their tests: the journals that an insert
// or delete leaves in the board's home directory, and the line on standard error that each
// gives a listing or an export.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/platform/file_checksum.h"
#include "data/platform/file_layer.h"
#include "data/safety/change_journal.h"
#include "data/safety/structure_hold.h"
#include "support/file_text.h"
#include "tools/demo_board.h"

namespace shell::interrupted_cases {

struct Case {
  const char* name;
  // Lays the journal out in the board's home, the current directory; what it gives is held
  // while the command runs (another torv's structure hold).
  std::function<std::shared_ptr<void>(data::FileLayer&, const fixtures::DemoBoard&)> layOut;
  std::string line;  // what standard error says first; empty for nothing
};

// An insert before conference 2 cut short, as torv journals it.
inline void startInsertJournal(data::FileLayer& layer, const fixtures::DemoBoard& board) {
  test_support::writeText(board.home / "QMMCONF.$$$", test_support::readText(board.conferenceFile));
  const data::ChecksumOutcome sum = data::checksumFile(layer, "QMMCONF.$$$");
  ASSERT_EQ(sum.result, data::DosResult::Ok);
  data::JournalStart start;
  start.operation = data::JournalOperation::Insert;
  start.number = 2;
  start.countBefore = static_cast<std::uint16_t>(board.conferences.size());
  start.copySize = sum.size;
  start.copyChecksum = sum.crc;
  start.messageDirectory = board.messageDir.string();
  ASSERT_EQ(data::startJournal(layer, start), data::DosResult::Ok);
}

inline std::vector<Case> cases(std::size_t conferences) {
  const std::string recover =
      ", and QMMCONF.DAT is in the middle of it; torv --recover finishes it";
  return {
      {"AnInsertCutShort",
       [](data::FileLayer& layer, const fixtures::DemoBoard& board) {
         startInsertJournal(layer, board);
         return std::shared_ptr<void>();
       },
       "torv: the insert before conference 2 of " + std::to_string(conferences) +
           " was interrupted" + recover},
      {"AJournalCutBeforeItsFirstLine",
       [](data::FileLayer&, const fixtures::DemoBoard& board) {
         test_support::writeText(board.home / "QMMCONF.JNL", "");
         return std::shared_ptr<void>();
       },
       "torv: an insert or delete was interrupted" + recover},
      {"AJournalNoTorvWrites",
       [](data::FileLayer&, const fixtures::DemoBoard& board) {
         std::filesystem::create_symlink(board.conferenceFile, board.home / "QMMCONF.JNL");
         return std::shared_ptr<void>();
       },
       "torv: QMMCONF.JNL is a symbolic link, not a journal torv writes; no torv's change "
       "leaves such a journal: look at it and remove it"},
      // Another torv inserts or deletes right now: its change is under way, not interrupted.
      {"AChangeUnderWay",
       [](data::FileLayer& layer, const fixtures::DemoBoard& board) {
         test_support::writeText(board.home / "QMMCONF.JNL", "");
         auto hold = std::make_shared<data::StructureHold>(data::StructureHold::take(layer));
         EXPECT_TRUE(hold->held());
         return std::shared_ptr<void>(hold);
       },
       ""},
  };
}

}  // namespace shell::interrupted_cases
