// The input fields: a prompt with a fixed-width field in which the operator types a text,
// a whole number within a range or a yes/no answer, with the settings callers set first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/colour.h"
#include "console/key_codes.h"
#include "console/kit.h"

namespace console {

// What a field accepts: any printable character (Text), digits with a sign in
// the first place (Number), or Y and N, which also end the field (YesNo).
enum class FieldKind { Text, YesNo, Number };

// What a printable character that the field accepts does when it is the field's first key.
enum class FirstKey {
  Types,     // it is typed like any other
  Replaces,  // it first empties the field
  AsBefore,  // as the last prompt that chose Types or Replaces had it; Types before any did
};

// How a prompt looks: the colours of its text, of its field and of its frame, and what the
// first key does to the value shown. Each prompt passes the style it wants.
struct PromptStyle {
  Colour prompt{15, 0};
  Colour field{0, 7};
  Colour box{15, 0};
  FirstKey firstKey = FirstKey::Types;
};

// How a field ended: the key that ended it, 13 or 133 (Enter, the left button: the field's
// text is taken), 27 or 132 (Esc, the right button: it is not), or the Y or N that ended a
// yes/no field.
struct FieldEnd {
  int key = 0;
  bool cancelled() const { return key == key::kEsc || key == key::kMouseRightButton; }
};

// What a prompt gives back, with how its (last) field ended.
struct TextAnswer {
  std::string text;  // the text typed, or the caller's text after Esc
  FieldEnd end;
};
struct NumberAnswer {
  std::int16_t value = 0;  // a number entered, or the value as it came in (see readNumber)
  bool entered = false;
  FieldEnd end;
};
struct YesNoAnswer {
  bool yes = false;
  FieldEnd end;
};

// The input fields of one screen kit.
class InputFields {
 public:
  // The kit must outlive this object; its monochrome() picks the message colour.
  explicit InputFields(Kit& kit);

  // The colours of the two number-error messages: light red on black, white on black on a
  // monochrome screen. The editor's notices use them too.
  Colour messageColour() const { return message_; }

  // Edits `text` in a field of len characters after the prompt at col, row (col 0 means
  // column 2), inside a frame of the style unless it is 0. The answer is the edited text when
  // the field ends with Enter or the left button, else `text` as it came.
  [[nodiscard]] TextAnswer readText(const PromptStyle& look, int col, int row, int len,
                                    std::string_view prompt, int style, std::string text);

  // Edits a number within min..max (max 0 means 32767; a min not below max means -32768). A
  // value outside the range becomes min at once. The answer's value is a valid number typed
  // within the range, and `entered` is then true (Enter or the left button on such a number);
  // after Esc, an empty field, or the right button (which only gives back the text from before
  // its pass) the value is as it came in, or min when it lay outside the range. A text that is
  // no number, or one outside the range, shows a message on the row next to the field and the
  // operator edits again.
  [[nodiscard]] NumberAnswer readNumber(const PromptStyle& look, int col, int row, int len,
                                        std::string_view prompt, int style, std::int16_t value,
                                        std::int16_t min, std::int16_t max);

  // A one-character Y/N field starting at `answer`; Y or N typed ends it at once, Enter keeps
  // what is shown, Esc keeps `answer`. The answer is yes exactly when the field ends showing Y.
  [[nodiscard]] YesNoAnswer readYesNo(const PromptStyle& look, int col, int row,
                                      std::string_view prompt, int style, bool answer);

  // Draws the frame (style not 0) and the prompt, moving the group onto the screen when it
  // would not fit; col and row come back as the field's place.
  void drawPrompt(const PromptStyle& look, int& col, int& row, int style, std::string_view prompt,
                  int len);

  // Lets the operator edit text in the field at col, row, len wide, in `colour`, until a key
  // ends it, and puts the cursor back; `text` takes the edited text when the field is taken.
  FieldEnd editField(int col, int row, int len, Colour colour, bool eraseOnFirstKey, FieldKind kind,
                     std::string& text);

 private:
  // Whether a prompt of this style erases on its first key, remembering the choice for the
  // prompts that keep it as it was.
  bool erasesOnFirstKey(const PromptStyle& look);

  Kit& kit_;
  Colour message_;
  bool eraseOnFirstKey_ = false;
};

}  // namespace console
