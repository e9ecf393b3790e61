// Another torv's insert, delete or add while this editor shows a conference: the editor never
// writes into what has become another conference, never appends over one it did not count,
// and comes back to the conference it was on by its new number, saying so on row 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/structure_hold.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

constexpr char kChanged[] = "The Conference Areas Were Changed By Another torv!";
constexpr std::size_t kRecord = 128;

// What another torv does to the board the rig works on: the records moved as its change moves
// them, and the change in the structure's stamp, under its own hold.
class OtherTorv {
 public:
  explicit OtherTorv(EditorRig& rig) : rig_(rig) {}

  void insertBefore(int number, const std::vector<std::uint8_t>& record) {
    change(data::StructureEvent::Kind::Insert, number, [&](std::vector<std::uint8_t>& bytes) {
      bytes.insert(bytes.begin() + static_cast<long>((number - 1) * kRecord), record.begin(),
                   record.end());
    });
  }
  void remove(int number) {
    change(data::StructureEvent::Kind::Delete, number, [&](std::vector<std::uint8_t>& bytes) {
      const auto at = bytes.begin() + static_cast<long>((number - 1) * kRecord);
      bytes.erase(at, at + static_cast<long>(kRecord));
    });
  }
  void add(const std::vector<std::uint8_t>& record) {
    change(data::StructureEvent::Kind::Add, 0, [&](std::vector<std::uint8_t>& bytes) {
      bytes.insert(bytes.end(), record.begin(), record.end());
    });
  }

 private:
  template <typename Edit>
  void change(data::StructureEvent::Kind kind, int number, Edit edit) {
    data::StructureHold hold = data::StructureHold::take(layer_, rig_.board.home.string());
    ASSERT_TRUE(hold.held());
    std::vector<std::uint8_t> bytes = rig_.conferenceBytes();
    edit(bytes);
    data_test::writeBytes(rig_.conferencePath(), bytes);
    ASSERT_TRUE(hold.recordChange(kind, number));
  }

  EditorRig& rig_;
  data::PosixFileLayer layer_;
};

std::vector<std::uint8_t> recordOf(const std::vector<std::uint8_t>& file, int number) {
  const auto at = file.begin() + static_cast<long>((number - 1) * kRecord);
  return std::vector<std::uint8_t>(at, at + static_cast<long>(kRecord));
}

std::vector<std::uint8_t> marked(char mark) {
  return std::vector<std::uint8_t>(kRecord, static_cast<std::uint8_t>(mark));
}

// An insert before 2 while S's prompt for conference 4 waits: the 77 is not written into the
// conference that is number 4 now, nor anywhere else, and the editor shows its conference as
// number 5.
TEST(NumberingWatch, AWriteAfterAnotherTorvsInsertGoesNowhereAndTheConferenceIsFollowed) {
  EditorRig rig;
  OtherTorv other(rig);
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const std::string keys = "+++S77\r";
  rig.terminal.onKey = [&](int n, int) {
    if (n == static_cast<int>(keys.size()) - 1) {  // the Enter that ends the prompt
      other.insertBefore(2, marked('X'));
    }
  };
  rig.runLoop(keys + " ");  // the blank ends the notice's wait

  std::vector<std::uint8_t> expected = before;
  const std::vector<std::uint8_t> x = marked('X');
  expected.insert(expected.begin() + kRecord, x.begin(), x.end());
  EXPECT_EQ(rig.conferenceBytes(), expected);
  EXPECT_TRUE(rig.showed(kChanged));
  EXPECT_EQ(rig.files.conferenceCount, 13);
  EXPECT_EQ(rig.files.currentIndex, 4);
  // Q was pressed on the conference that was 4, now 5 of 13.
  EXPECT_EQ(rig.terminal.shownAtKey(rig.terminal.keysHandedOut() - 1).rowText(6), titleRow(5, 13));
}

// Each command key after another torv's change first brings the screen up to date, and does
// nothing else: the delete, the add and the step it would have made are not made.
TEST(NumberingWatch, EveryCommandAfterAChangeElsewhereLooksFirst) {
  struct Case {
    const char* name;
    std::string keys;  // the change comes before the last key
    int removed;       // the other torv deletes this one (0: it adds one)
    int indexAfter;
    int countAfter;
  };
  const Case cases[] = {
      {"a delete of what moved", "+++D", 2, 2, 11},
      {"an add over a record it did not count", "A", 0, 0, 13},
      {"a step past the end", "-", 5, 0, 11},
      {"its own conference gone", "++++R", 5, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    OtherTorv other(rig);
    rig.terminal.onKey = [&](int n, int) {
      if (n == static_cast<int>(c.keys.size()) - 1) {
        if (c.removed > 0) {
          other.remove(c.removed);
        } else {
          other.add(marked('A'));
        }
      }
    };
    rig.runLoop(c.keys + " ");  // the blank ends the notice's wait
    const std::vector<std::uint8_t> after = rig.conferenceBytes();
    EXPECT_EQ(after.size(), static_cast<std::size_t>(c.countAfter) * kRecord);
    EXPECT_TRUE(rig.showed(kChanged));
    EXPECT_EQ(rig.files.conferenceCount, c.countAfter);
    EXPECT_EQ(rig.files.currentIndex, c.indexAfter);
    // No prompt of the command came: Q, the next key, went to the menu.
    EXPECT_FALSE(rig.showed("Conference to Delete?"));
    EXPECT_FALSE(rig.showed("Description for New Conference?"));
    EXPECT_FALSE(rig.showed("Find Conference Number?"));
    if (c.removed == 0) {
      EXPECT_EQ(recordOf(after, 13), marked('A')) << "the other torv's conference was overwritten";
    }
  }
}

// The editor's own changes are no changes elsewhere: after its own add, the next command goes
// ahead without a notice.
TEST(NumberingWatch, ItsOwnChangeIsNoNotice) {
  EditorRig rig;
  rig.runLoop("ANew One\r25\r+");
  EXPECT_FALSE(rig.showed(kChanged));
  EXPECT_EQ(rig.files.conferenceCount, 13);
  EXPECT_EQ(rig.files.currentIndex, 0);
}

// QMMCONF.LCK spoilt by another program (its bytes no stamp): one notice, as for a change
// that cannot be followed, and the editor works on; it does not refuse every command after.
TEST(NumberingWatch, ASpoiltStampIsOneChangeAndNotEveryCommandRefused) {
  EditorRig rig;
  const std::vector<std::uint8_t> before = rig.conferenceBytes();
  const std::string keys = "+N +N";  // the blank ends the notice's wait
  rig.terminal.onKey = [&](int n, int) {
    if (n == 1) {  // before the first N
      data_test::writeBytes((rig.board.home / "QMMCONF.LCK").string(),
                            std::vector<std::uint8_t>(300, 'x'));
    }
  };
  rig.runLoop(keys);
  EXPECT_TRUE(rig.showed(kChanged));
  // The first N was refused and the editor went back to conference 1; the second + and N
  // changed conference 2.
  std::vector<std::uint8_t> expected = before;
  expected[kRecord + 2] = before[kRecord + 2] == 0 ? 1 : 0;
  EXPECT_EQ(rig.conferenceBytes(), expected);
  EXPECT_EQ(rig.files.currentIndex, 1);
}

}  // namespace
}  // namespace editor_test
