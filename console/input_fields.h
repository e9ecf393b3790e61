// The input fields: a prompt with a fixed-width field in which the operator types a text,
// a whole number within a range or a yes/no answer, with the settings callers set first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/kit.h"

namespace console {

// What a field accepts: any printable character (Text), digits with a sign in
// the first place (Number), or Y and N, which also end the field (YesNo).
enum class FieldKind { Text, YesNo, Number };

// The module's program-wide state: the colour and first-key settings, which
// callers set just before each prompt, and the key that ended the last field.
class InputFields {
 public:
  // The kit must outlive this object; its monochrome() picks the message colour.
  explicit InputFields(Kit& kit);

  // A printable character that the field accepts, typed as the field's first
  // key, first empties the field.
  bool eraseOnFirstKey = false;
  int fieldFg = 0;
  int fieldBg = 7;
  int promptFg = 15;
  int promptBg = 0;
  int boxFg = 15;
  int boxBg = 0;
  int messageFg = 12;  // 15 on a monochrome screen
  int messageBg = 0;
  // 13 or 133 (Enter, left button), 27 or 132 (Esc, right button), or the Y
  // or N that ended a yes/no field.
  std::uint8_t lastInputKey = 0;

  // Edits text in a field of len characters after the prompt at col, row
  // (col 0 means column 2), inside a frame of the style unless it is 0. The
  // text is replaced only when the field ends with Enter or the left button.
  void readText(int col, int row, int len, std::string_view prompt, int style, std::string& text);

  // Edits a number within min..max (max 0 means 32767; a min not below max
  // means -32768). A value outside the range becomes min at once. The value
  // is replaced only by a valid number typed within the range; a text that
  // is no number, or one outside the range, shows a message on the row next
  // to the field and the operator edits again. Esc or an empty field ends it. True when the
  // operator entered a number (Enter or the left button on a number in the range); false after
  // Esc, an empty field, or the right button, which only gives back the value as it came in (or
  // min, when that lay outside the range).
  bool readNumber(int col, int row, int len, std::string_view prompt, int style,
                  std::int16_t& value, std::int16_t min, std::int16_t max);

  // A one-character Y/N field; Y or N typed ends it at once, Enter keeps what
  // is shown, Esc keeps answer. answer is true exactly when the field ends
  // showing Y.
  void readYesNo(int col, int row, std::string_view prompt, int style, bool& answer);

  // Draws the frame (style not 0) and the prompt, moving the group onto the
  // screen when it would not fit; col and row come back as the field's place.
  void drawPrompt(int& col, int& row, int style, std::string_view prompt, int len);

  // Lets the operator edit text in the field at col, row, len wide, in fg on
  // bg, until a key ends it; sets lastInputKey and puts the cursor back.
  void editField(int col, int row, int len, int fg, int bg, FieldKind kind, std::string& text);

 private:
  Kit& kit_;
};

}  // namespace console
