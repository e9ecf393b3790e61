// The input fields driven by typed keys on a scripted terminal. Input: the field kind (0 text,
// 1 number, 2 yes/no), column, row, width, frame style, the erase-on-first-key setting, the
// prompt (a length byte, then its bytes), the field's value (text: a length byte and its
// characters; number: the value, minimum and maximum as int16; yes/no: one byte), and then the
// keys as kit codes, one byte each, except that a 0 and the byte after it stand for a character
// typed beyond ASCII (that byte of code page 437, or one code page 437 lacks when it is 0). Esc
// follows the last key.
//
// What must hold: the field ends, on Enter, Esc, a mouse button or (yes/no) Y or N; a text
// taken from the field fits its width and holds only printable ASCII and code page 437 bytes
// from 128 up, and a field left with Esc gives the caller's text back; a number always ends
// within its range, and is said to be entered only when Enter or the left button ended it;
// yes/no answers
// what ended it; the cursor comes back as it was, no popup stays open, and nothing is drawn
// outside the rows of the prompt, its frame and its message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/input_fields.h"
#include "console/key_codes.h"
#include "console/kit.h"
#include "fuzz_support.h"
#include "support/scripted_terminal.h"

namespace {

constexpr int kStyles[] = {0, 1, 2, 3, 4, 0xB2};

std::string printable(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    c = static_cast<char>(32 + static_cast<unsigned char>(c) % 95);
  }
  return text;
}

bool endedByEnter(int key) {
  return key == console::key::kEnter || key == console::key::kMouseLeftButton;
}
bool endedByEsc(int key) {
  return key == console::key::kEsc || key == console::key::kMouseRightButton;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  const int kind = input.byte() % 3;
  const int col = input.byte() % 82;
  const int row = input.byte() % 28;
  const int len = 1 + input.byte() % 40;
  const int style = kStyles[input.byte() % 6];
  const bool erase = (input.byte() & 1) != 0;
  const std::string prompt(input.bytes(input.byte() % 39));

  std::string text;
  std::int16_t value = 0;
  std::int16_t min = 0;
  std::int16_t max = 0;
  bool answer = false;
  if (kind == 0) {
    text = printable(input.bytes(input.byte() % 50));
  } else if (kind == 1) {
    value = static_cast<std::int16_t>(input.word());
    min = static_cast<std::int16_t>(input.word());
    max = static_cast<std::int16_t>(input.word());
  } else {
    answer = (input.byte() & 1) != 0;
  }

  test_support::ScriptedTerminal terminal;
  const std::string_view keys = input.rest();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(keys[i]);
    if (code == 0 && i + 1 < keys.size()) {
      const auto typed = static_cast<std::uint8_t>(keys[++i]);
      terminal.key(typed == 0 ? console::key::kUntypable : console::key::typedCharacter(typed));
    } else {
      terminal.key(code);
    }
  }
  terminal.keys({console::key::kEsc, console::key::kEsc, console::key::kEsc});

  console::Kit kit(terminal);
  kit.setExplodeDelay(0);
  // A screen whose every cell tells whether it was drawn on.
  std::string cells(console::kCellCount, '\x01');
  kit.putTextAttr(1, 1, 0x5A, cells);
  kit.placeCursor(7, 3);
  const console::ScreenBuffer before = kit.buffer();
  const console::CursorReading cursor = kit.readCursor();

  console::InputFields fields(kit);
  const console::PromptStyle look{.firstKey = erase ? console::FirstKey::Replaces
                                                    : console::FirstKey::Types};
  const std::string original = text;
  const std::int16_t low = min >= (max == 0 ? 32767 : max) ? -32768 : min;
  const std::int16_t high = max == 0 ? 32767 : max;
  const bool originalAnswer = answer;
  bool entered = false;
  console::FieldEnd end;
  try {
    if (kind == 0) {
      console::TextAnswer got = fields.readText(look, col, row, len, prompt, style, text);
      text = std::move(got.text);
      end = got.end;
    } else if (kind == 1) {
      const console::NumberAnswer got =
          fields.readNumber(look, col, row, len, prompt, style, value, min, max);
      value = got.value;
      entered = got.entered;
      end = got.end;
    } else {
      const console::YesNoAnswer got = fields.readYesNo(look, col, row, prompt, style, answer);
      answer = got.yes;
      end = got.end;
    }
  } catch (const test_support::ScriptExhausted&) {
    FUZZ_CHECK(!"the field did not end on Esc");
  }

  const int last = end.key;
  if (kind == 0) {
    FUZZ_CHECK(endedByEnter(last) || endedByEsc(last));
    if (endedByEnter(last)) {
      FUZZ_CHECK(text.size() <= static_cast<std::size_t>(len));
      FUZZ_CHECK(std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 32 && byte <= 126) || byte >= 0x80;
      }));
    } else {
      FUZZ_CHECK(text == original);
    }
  } else if (kind == 1) {
    FUZZ_CHECK(endedByEnter(last) || endedByEsc(last));
    FUZZ_CHECK(value >= low && value <= high);
    FUZZ_CHECK(!entered || endedByEnter(last));
  } else if (last == 'Y' || last == 'N') {
    FUZZ_CHECK(answer == (last == 'Y'));
  } else if (endedByEsc(last)) {
    FUZZ_CHECK(answer == originalAnswer);
  } else {
    FUZZ_CHECK(endedByEnter(last));
    FUZZ_CHECK(!answer || originalAnswer);
  }

  FUZZ_CHECK(kit.readCursor() == cursor);
  FUZZ_CHECK(kit.popupDepth() == 0);
  // The prompt stays on its row or, when its frame would not fit there, moves to row 2; the
  // frame and the message take the rows next to it.
  for (int r = 1; r <= console::kRows; ++r) {
    const bool near = (r >= row - 1 && r <= row + 1) || r <= 3;
    if (near) {
      continue;
    }
    for (int c = 1; c <= console::kColumns; ++c) {
      FUZZ_CHECK(kit.buffer().at(c, r) == before.at(c, r));
    }
  }
  return 0;
}
