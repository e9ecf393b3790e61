// Letters typed beyond ASCII are letters: e-acute typed into the description is stored as its
// code page 437 byte (130) and never moves the cursor as the mouse moving left would; a-grave
// (133, the left button's code) does not end the field; a character that code page 437 lacks,
// and any such letter in a number field, is refused with the field's tone and changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr char kFieldFill = '\xFA';

// Row 16 with the description field holding `typed` (code page 437).
ExpectedRow descriptionPrompt(std::string_view typed) {
  const std::string_view prompt = "New Description for Conference? ";
  ExpectedRow row(attribute(5, 0));
  row.put(1, prompt, attribute(10, 0));
  const int field = 1 + static_cast<int>(prompt.size());
  row.fill(field, field + 39, kFieldFill, attribute(10, 1));
  row.put(field, typed, attribute(10, 1));
  return row;
}

TEST(TypedCharacters, AreTypedAsTheirCodePageBytesOrRefused) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  std::string expected = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  data::ConferenceRecord first = board.conferences[0];
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  torv.sendChar('m');
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, descriptionPrompt("")));
  torv.sendText("Caf\u00e9");
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, descriptionPrompt("Caf\x82")))
      << torv.screenText();
  // The cursor went on behind the letter; the mouse moving left would have put it back.
  EXPECT_TRUE(torv.waitFor([&] { return torv.cursor().row == 16 && torv.cursor().column == 37; }))
      << "cursor at column " << torv.cursor().column;
  // a-grave shares its byte with the left button, which would end the field here.
  torv.sendText(" \u00e0");
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, descriptionPrompt("Caf\x82 \x85")));
  // The euro sign has no byte in code page 437: refused with a tone, nothing typed.
  const int bellsBefore = torv.bells();
  torv.sendText("\u20ac");
  EXPECT_TRUE(torv.waitFor([&] { return torv.bells() == bellsBefore + 1; }));
  torv.sendText("!");
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, descriptionPrompt("Caf\x82 \x85!")));
  torv.sendKey(VTERM_KEY_ENTER);
  first.descriptionLength = 7;
  const std::string typed = "Caf\x82 \x85!";
  std::copy(typed.begin(), typed.end(), first.descriptionChars.begin());
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow())) << torv.screenText();
  expected[3] = 7;
  expected.replace(4, typed.size(), typed);
  EXPECT_EQ(readFile(board.conferenceFile), expected);

  // In a number field the letter is refused; the level stays as it was.
  torv.sendChar('s');
  ASSERT_TRUE(torv.waitForRowText(16, "New Security Level for Conference? ")) << torv.screenText();
  const int bellsAtField = torv.bells();
  torv.sendText("\u00e9");
  EXPECT_TRUE(torv.waitFor([&] { return torv.bells() == bellsAtField + 1; }));
  torv.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow())) << torv.screenText();

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(readFile(board.conferenceFile), expected);
}

}  // namespace
}  // namespace e2e
