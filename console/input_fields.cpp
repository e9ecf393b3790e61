// The input fields: the prompt and its frame, the editing keys of one field, and the
// text, number and yes/no reads built on them.
#include "console/input_fields.h"

#include <algorithm>
#include <optional>

#include "console/key_codes.h"
#include "console/text_helpers.h"
#include "console/tones.h"

namespace console {
namespace {

constexpr char kFieldFill = '\xFA';  // the middle dot that shows the room left in a field
constexpr std::size_t kLongestPrompt = 80;

// The field's cells: the text, then the dot up to the width.
std::string fieldImage(std::string_view text, int len) {
  const auto width = static_cast<std::size_t>(len);
  std::string image(text.substr(0, width));
  image.append(width - image.size(), kFieldFill);
  return image;
}

// Whether a printable character goes into a field of this kind. A sign counts
// as part of a number only in front of it, so only while the cursor is on the
// first place.
bool accepts(FieldKind kind, int ch, int cursor) {
  switch (kind) {
    case FieldKind::Text:
      return true;
    case FieldKind::YesNo:
      return ch == 'Y' || ch == 'N';
    case FieldKind::Number:
      return (ch >= '0' && ch <= '9') || ((ch == '+' || ch == '-') && cursor == 1);
  }
  return false;
}

// The byte a key types into a field of this kind, or nothing when the field refuses it.
// Printable ASCII goes by the kind. A text field also takes the characters of code page 437
// typed beyond ASCII, since descriptions are kept in code page 437; not the glyphs of the
// control bytes, though, which the board would send to its callers as control codes.
std::optional<char> typedByteFor(FieldKind kind, int code, int cursor) {
  if (code >= 32 && code <= 126) {
    return accepts(kind, code, cursor) ? std::optional<char>(static_cast<char>(code))
                                       : std::nullopt;
  }
  if (kind == FieldKind::Text && key::isTypedCharacter(code) && key::typedByte(code) >= 0x80) {
    return static_cast<char>(key::typedByte(code));
  }
  return std::nullopt;
}

// An optional sign, then at least one digit, within 16 bits. A wide field
// could hold more digits than that; such a text is no number of this field.
std::optional<std::int16_t> parseNumber(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at == text.size()) {
    return std::nullopt;
  }
  long magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > 32768) {
      return std::nullopt;
    }
  }
  const long number = negative ? -magnitude : magnitude;
  if (number > 32767) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(number);
}

}  // namespace

InputFields::InputFields(Kit& kit) : kit_(kit), message_{kit.monochrome() ? 15 : 12, 0} {}

void InputFields::drawPrompt(const PromptStyle& look, int& col, int& row, int style,
                             std::string_view prompt, int len) {
  prompt = prompt.substr(0, std::min(prompt.size(), kLongestPrompt));
  const bool framed = style != 0;
  const int top = framed ? row - 1 : row;
  if (top < 1 || top > kit_.screenRows()) {
    row = 2;
  }
  if (col == 0) {
    col = 2;
  }
  const int p = static_cast<int>(prompt.size());
  const int w = len + p + 1;
  if (framed) {
    // The frame's right border stands at col + w; keep it on the screen.
    if (col + w > kColumns) {
      col = kColumns - w;
    }
  } else if (col + w - 1 > kColumns) {
    col = kColumns + 1 - w;
  }
  if (framed) {
    kit_.filledFrame({col, row - 1, col + w, row + 1}, look.box, style);
  }
  const int promptCol = framed ? col + 1 : col;
  if (p > 0) {
    kit_.putTextAttr(promptCol, row, Kit::colourAttr(look.prompt), prompt);
  }
  col = promptCol + p;
}

FieldEnd InputFields::editField(int col, int row, int len, Colour colour, bool eraseOnFirstKey,
                                FieldKind kind, std::string& text) {
  // A field is one to 80 cells of one row; no caller asks for other widths.
  len = std::clamp(len, 1, kColumns);
  std::string work = text.substr(0, static_cast<std::size_t>(len));
  if (col < 1 || col > kColumns) {
    col = 1;
  }
  if (row < 1 || row > kRows) {
    row = 1;
  }
  if (col + len - 1 > kColumns) {
    col = kColumns + 1 - len;
  }
  const auto size = [&work] { return static_cast<int>(work.size()); };
  int cursor = size() < len ? size() + 1 : len;

  const CursorReading saved = kit_.readCursor();
  kit_.cursorLine();
  const std::uint8_t attr = Kit::colourAttr(colour);
  const auto draw = [&](std::string_view shown) {
    kit_.putTextAttr(col, row, attr, fieldImage(shown, len));
  };
  draw(work);
  kit_.placeCursor(col + cursor - 1, row);

  bool insert = false;
  bool firstKey = true;
  bool done = false;
  bool takeResult = false;
  int code = 0;
  while (!done) {
    code = kit_.nextKey();
    if (kind == FieldKind::YesNo && code >= 'a' && code <= 'z') {
      code -= 'a' - 'A';
    }
    switch (code) {
      case key::kEnter:
      case key::kMouseLeftButton:
        done = true;
        takeResult = true;
        break;
      case key::kEsc:
      case key::kMouseRightButton:
        done = true;
        break;
      case key::kBackspace:
        if (cursor > 1) {
          --cursor;
          work.erase(static_cast<std::size_t>(cursor - 1), 1);
        }
        break;
      case key::kDel:
        if (cursor <= size()) {
          work.erase(static_cast<std::size_t>(cursor - 1), 1);
        }
        break;
      case key::kLeft:
      case key::kMouseLeft:
        if (cursor > 1) {
          --cursor;
        }
        break;
      case key::kRight:
      case key::kMouseRight:
        if (cursor < len && cursor <= size()) {
          ++cursor;
        }
        break;
      case key::kHome:
        cursor = 1;
        break;
      case key::kEnd:
        if (cursor < len) {
          cursor = size() < len ? size() + 1 : len;
        }
        break;
      case key::kIns:
        if (kind != FieldKind::YesNo) {
          insert = !insert;
          if (insert) {
            kit_.cursorBlock();
          } else {
            kit_.cursorLine();
          }
        }
        break;
      case key::kAltD:
        work.clear();
        cursor = 1;
        break;
      case key::kMouseUp:
      case key::kMouseDown:
        break;
      default: {
        const std::optional<char> typed = typedByteFor(kind, code, cursor);
        if (!typed) {
          refuseBeep(kit_);
          break;
        }
        if (eraseOnFirstKey && firstKey) {
          work.clear();
          cursor = 1;
        }
        {
          const auto at = static_cast<std::size_t>(cursor - 1);
          const char ch = *typed;
          if (insert) {
            // A full field takes nothing here; the cursor still moves on.
            if (size() < len) {
              work.insert(at, 1, ch);
            }
          } else if (at < work.size()) {
            work[at] = ch;
          } else {
            work.push_back(ch);
          }
        }
        if (cursor < len) {
          ++cursor;
        }
        if (kind == FieldKind::YesNo) {
          done = true;
          takeResult = true;
        }
        break;
      }
    }
    firstKey = false;
    if (!done) {
      draw(work);
      kit_.placeCursor(col + cursor - 1, row);
    }
  }

  if (takeResult) {
    text = work;
  }
  // After Esc the caller's own text comes back, cut to the field like any other.
  draw(text);
  kit_.placeCursor(saved.column, saved.row);
  kit_.setCursorShape(saved.first, saved.last);
  return FieldEnd{code};
}

bool InputFields::erasesOnFirstKey(const PromptStyle& look) {
  if (look.firstKey != FirstKey::AsBefore) {
    eraseOnFirstKey_ = look.firstKey == FirstKey::Replaces;
  }
  return eraseOnFirstKey_;
}

TextAnswer InputFields::readText(const PromptStyle& look, int col, int row, int len,
                                 std::string_view prompt, int style, std::string text) {
  drawPrompt(look, col, row, style, prompt, len);
  const FieldEnd end =
      editField(col, row, len, look.field, erasesOnFirstKey(look), FieldKind::Text, text);
  return TextAnswer{std::move(text), end};
}

YesNoAnswer InputFields::readYesNo(const PromptStyle& look, int col, int row,
                                   std::string_view prompt, int style, bool answer) {
  std::string text = answer ? "Y" : "N";
  drawPrompt(look, col, row, style, prompt, 1);
  const FieldEnd end =
      editField(col, row, 1, look.field, erasesOnFirstKey(look), FieldKind::YesNo, text);
  return YesNoAnswer{text == "Y", end};
}

NumberAnswer InputFields::readNumber(const PromptStyle& look, int col, int row, int len,
                                     std::string_view prompt, int style, std::int16_t value,
                                     std::int16_t min, std::int16_t max) {
  if (max == 0) {
    max = 32767;
  }
  if (min >= max) {
    min = -32768;
  }
  if (value < min || value > max) {
    value = min;
  }
  std::string text = value == 0 ? std::string() : intText(value);

  drawPrompt(look, col, row, style, prompt, len);
  const int messageRow = row == kit_.screenRows() ? row - 1 : row + 1;
  const std::string rangeMessage = "Error value must be in the range " + intText(min) + " to " +
                                   intText(max) + " - press any key to resume";

  const bool erase = erasesOnFirstKey(look);
  for (;;) {
    const FieldEnd end = editField(col, row, len, look.field, erase, FieldKind::Number, text);
    if (end.key == key::kEsc || text.empty()) {
      return NumberAnswer{value, false, end};
    }
    const std::optional<std::int16_t> number = parseNumber(text);
    const bool inRange = number && *number >= min && *number <= max;
    if (inRange) {
      // The right button gives back the text from before its pass, so what it converts is the
      // value as it came in, never a number the operator typed.
      return NumberAnswer{*number, end.key != key::kMouseRightButton, end};
    }
    refuseBeep(kit_);
    const std::string_view message =
        number ? std::string_view(rangeMessage) : "Invalid number - press any key to resume";
    const int resume =
        kit_.showUntilKey(1, messageRow, message_, centrePad(message, kColumns, ' '));
    if (resume == key::kEsc) {
      text = intText(value);
    }
  }
}

}  // namespace console
