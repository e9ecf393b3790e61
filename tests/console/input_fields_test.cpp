// The input fields: every editing key and the characters each kind takes (one table), the
// prompt's placement and frame, and the text, number and yes/no reads as the editor uses them.
#include "console/input_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/kit.h"
#include "console/text_helpers.h"
#include "console/tones.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::ScriptedTerminal;
using test_support::ScriptExhausted;

using namespace console::key;

// The byte that fills a field's unused cells up to its width, so expected rows are built with it:
// "abc" in a field of 10 is followed by seven of these.
constexpr char kDot = '\xFA';

// A negative count gives an empty string. Without the clamp the cast would turn -1 into a huge
// size and std::string would throw, ending the test before its own check could report anything.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

// Text "ABCD...", so a cut or a shift shows.
std::string letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // The letters start again after Z, so letters(40) runs A to Z and then A to N. Its last two
    // characters are M and N, which differ, so removing the wrong one of them shows in the result.
    text.push_back(static_cast<char>('A' + i % 26));
  }
  return text;
}

// A row's attributes as rowAttrs writes them, from (attribute, length) runs.
std::string runs(std::initializer_list<std::pair<int, int>> parts) {
  // Builds the expected string run by run: {0x07, 10} followed by {0x29, 10} gives "07*10 29*10",
  // with the attribute as two capital hex digits and the length in decimal.
  std::string text;
  for (const auto& [attr, length] : parts) {
    // An empty run is left out, not written as "07*0". A field of 80 starts in column 1, which
    // leaves nothing to its left or right, so the expected row is the single run "29*80".
    if (length <= 0) {
      continue;
    }
    // Room for a separating blank, two hex digits, the star and a row length such as 80; snprintf
    // cuts anything longer instead of writing past the end.
    char run[16];
    std::snprintf(run, sizeof run, "%s%02X*%d", text.empty() ? "" : " ", attr, length);
    text += run;
  }
  return text;
}

// A key script written as pieces: a key code, or a string whose bytes are typed.
struct KeyPiece {
  // The constructors are implicit so that codes and strings can be mixed in one braced list; a
  // character such as 'x' promotes to int and lands here. The braces around code make a vector
  // with that one element, where parentheses would make a vector of that many zeros.
  KeyPiece(int code) : codes{code} {}
  KeyPiece(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      // The step through unsigned char keeps bytes above 127 positive; where char is signed they
      // would otherwise become negative key codes.
      codes.push_back(static_cast<unsigned char>(*p));
    }
  }
  // The length comes from the string itself, so long generated texts such as the printable sets
  // can be typed as one piece.
  KeyPiece(const std::string& text) {
    for (char c : text) {
      codes.push_back(static_cast<unsigned char>(c));
    }
  }
  std::vector<int> codes;
};

// Joins the pieces in the order written: ks({"de", kEnter}) becomes the codes of d and e followed
// by kEnter. An empty string adds no key at all.
std::vector<int> ks(std::initializer_list<KeyPiece> pieces) {
  std::vector<int> codes;
  for (const KeyPiece& piece : pieces) {
    codes.insert(codes.end(), piece.codes.begin(), piece.codes.end());
  }
  return codes;
}

// The printable characters 32..126 that keep(c) picks.
std::string printables(const std::function<bool(char)>& keep) {
  std::string text;
  // Both ends are included, so a predicate that accepts everything would give 95 characters. The
  // expected refusal counts further down rest on that total.
  for (int c = 32; c <= 126; ++c) {
    if (keep(static_cast<char>(c))) {
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

// What one refusal leaves on a terminal. The tone itself belongs to the tones
// module; these tests only count how many refusals were heard.
struct Sound {
  std::vector<ScriptedTerminal::Tone> tones;
  int bells = 0;
};

// Measured once, on a terminal that has heard nothing else, and shared by the whole test program
// from then on. The result holds its own vector of tones, so it outlives the terminal it was
// recorded on.
const Sound& refusalSound() {
  static const Sound sound = [] {
    ScriptedTerminal terminal;
    Kit kit(terminal);
    refuseBeep(kit);
    return Sound{terminal.tones(), terminal.bellCount()};
  }();
  return sound;
}

// How many refusals the terminal has sounded, or -1 when what it sounded is
// not a whole number of them.
int refusalsHeard(const ScriptedTerminal& terminal) {
  const Sound& one = refusalSound();
  const std::size_t perTone = one.tones.size();
  // Tones decide the count when a refusal has them, bells otherwise, and a refusal that makes no
  // sound at all gives -1. The division rounds down, so a leftover is caught by the next check: at
  // two tones a refusal, five tones give 2, and 2 * 2 is not 5.
  const int count = perTone > 0 ? static_cast<int>(terminal.tones().size() / perTone)
                                : (one.bells > 0 ? terminal.bellCount() / one.bells : -1);
  // The negative count is tested first because count * perTone is worked out unsigned, where -1
  // would turn into a very large number. Tones and bells must both fit the count, so a stray bell
  // among correct tones also fails.
  if (count < 0 || terminal.tones().size() != count * perTone ||
      terminal.bellCount() != count * one.bells) {
    return -1;
  }
  // The right number of tones is not enough; each must equal the one at the same place within a
  // refusal. When a refusal has no tones, the check above has already made sure the list is empty,
  // so the remainder by zero is not reached.
  for (std::size_t i = 0; i < terminal.tones().size(); ++i) {
    if (!(terminal.tones()[i] == one.tones[i % perTone])) {
      return -1;
    }
  }
  return count;
}

// The screen and cursor each time a field waited for a key, and the refusals
// heard by then.
struct Moment {
  // A copy of the whole screen, not a reference, so a test can still compare an early wait after
  // the field has drawn over it.
  ScreenBuffer screen;
  CursorReading cursor;
  int refusals;
};

// A kit on a scripted terminal with the input fields, and an idle hook that
// notes every wait for a key. A wait after the script's last key fails the
// test at once instead of letting the field loop on.
class Rig {
 public:
  // The comma expression sets the display mode before the kit is handed the terminal, so the kit's
  // constructor already meets a monochrome or colour terminal. Setting it in the constructor body
  // would come after both the kit and the fields were built.
  explicit Rig(bool monochrome = false)
      : kit((terminal.setMonochrome(monochrome), terminal)), fields(kit) {
    // The hook captures this, so a Rig has to stay where it was built: the hook of a copied or
    // moved one would go on writing to the old object.
    kit.setIdleHook([this]() -> unsigned {
      // This comes before the snapshot, so the wait that fails adds no moment. Tests can therefore
      // expect one moment per scripted key, where moments[i] is the state just before key i,
      // counted from 0, is taken.
      if (terminal.keysLeft() == 0) {
        // The exception leaves through the field's own code. Table tests catch it to report the
        // row and go on with the next; elsewhere it ends the test as a failure.
        throw ScriptExhausted("the field waited for a key after the script's last one");
      }
      moments.push_back(Moment{kit.buffer(), kit.readCursor(), refusalsHeard(terminal)});
      if (onWait) {
        onWait();
      }
      return 1000;
    });
  }

  // Queues the keys for later reads. One script may serve several fields in a row, and a test may
  // add another script once the first is used up.
  void script(const std::vector<int>& codes) {
    for (int code : codes) {
      terminal.key(code);
    }
  }

  const ScreenBuffer& screen() const { return kit.buffer(); }

  // Members are built in the order declared here, not in the order of the initialiser list: the
  // kit needs the terminal, and the fields need the kit. Moving these lines would hand out
  // references to objects not yet built.
  ScriptedTerminal terminal;
  Kit kit;
  InputFields fields;
  std::vector<Moment> moments;
  std::function<void()> onWait;
};

// ---------------------------------------------------------------------------
// EditField: one table of keys and accepted characters.

struct EditCase {
  const char* name;
  // Passed to the field by reference and read back as result, so a cancelled edit has to give this
  // text back in full, even the part that did not fit.
  std::string start;
  // The width also decides where the test puts the field: column 11, or further left when it would
  // run past column 80.
  int len;
  FieldKind kind;
  bool erase;  // eraseOnFirstKey
  std::vector<int> keys;
  std::string result;
  int cursor;  // the field's cursor place (1-based) when the last key came
  // The code the field reports as its end, which can differ from the key typed: a typed y is
  // reported as 'Y'.
  int lastKey;
  // Refusals over the whole script. A key that merely has no effect, such as Left on position 1,
  // is not one of them.
  int refusals;
};

// Short names for the table's rows. Y without quotes is the kind of field, while 'Y' in the same
// row is the key that ended it.
constexpr FieldKind T = FieldKind::Text;
constexpr FieldKind N = FieldKind::Number;
constexpr FieldKind Y = FieldKind::YesNo;

std::vector<EditCase> editCases() {
  // Exactly as wide as the fields of 40 that use it, so those start full, with the cursor on the
  // last character and no free place after it.
  const std::string forty = letters(40);
  // The printable set is split because it is longer than a row. Codes 32 to 111 are 80 characters
  // and fill a field of 80 exactly; the other 15, typed into a field of 20, leave the cursor on
  // position 16.
  const std::string low = printables([](char c) { return c <= 111; });
  const std::string high = printables([](char c) { return c > 111; });
  // 95 printable characters less ten digits and two signs leaves 83. The row that types them adds
  // "+-" away from position 1, where signs are refused too, so it expects 85.
  const std::string notNumber =
      printables([](char c) { return (c < '0' || c > '9') && c != '+' && c != '-'; });
  // Leaves out the four accepted letters, so 91 characters remain, the blank among them.
  const std::string notYesNo =
      printables([](char c) { return std::string("YNyn").find(c) == std::string::npos; });

  // A row can be traced by hand. "abc" starts with the cursor on 4; Left and mouse left bring it
  // to 2, X replaces b and the cursor moves to 3, which gives "aXc". A full field starts on its
  // last character instead, so Backspace in the field of 40 removes character 39 and keeps 40. The
  // erase flag is spent by the first key whatever it does: "100" with erase, then x and 5, refuses
  // x, types 5 over the last 0 and ends as "105".
  return {
      // The keys that end a field.
      {"enter takes the edited text", "abc", 10, T, false, ks({"de", kEnter}), "abcde", 6, 13, 0},
      {"the left button takes it too", "abc", 10, T, false, ks({"de", kMouseLeftButton}), "abcde",
       6, 133, 0},
      {"esc keeps the caller's text", "abc", 10, T, false, ks({"de", kEsc}), "abc", 6, 27, 0},
      {"the right button keeps it too", "abc", 10, T, false, ks({kAltD, kMouseRightButton}), "abc",
       1, 132, 0},

      // Deleting.
      {"backspace deletes the character before the cursor", "abc", 10, T, false,
       ks({kBackspace, kEnter}), "ab", 3, 13, 0},
      {"backspace inside the text", "abcd", 10, T, false, ks({kLeft, kLeft, kBackspace, kEnter}),
       "acd", 2, 13, 0},
      {"backspace on position 1 does nothing, without a tone", "abc", 10, T, false,
       ks({kHome, kBackspace, kEnter}), "abc", 1, 13, 0},
      {"del deletes the character under the cursor", "abcd", 10, T, false,
       ks({kHome, kRight, kDel, kEnter}), "acd", 2, 13, 0},
      {"del after the text does nothing, without a tone", "abc", 10, T, false, ks({kDel, kEnter}),
       "abc", 4, 13, 0},
      {"alt-d empties the field and goes to position 1", "abc", 10, T, false,
       ks({kAltD, "Z", kEnter}), "Z", 2, 13, 0},

      // Moving.
      {"left and mouse left move back", "abc", 10, T, false, ks({kLeft, kMouseLeft, "X", kEnter}),
       "aXc", 3, 13, 0},
      {"left on position 1 stays, without a tone", "abc", 10, T, false,
       ks({kHome, kLeft, kMouseLeft, "X", kEnter}), "Xbc", 2, 13, 0},
      {"right and mouse right move on", "abc", 10, T, false,
       ks({kHome, kRight, kMouseRight, "X", kEnter}), "abX", 4, 13, 0},
      {"right stops just after the text, without a tone", "abc", 10, T, false,
       ks({kRight, kMouseRight, "X", kEnter}), "abcX", 5, 13, 0},
      {"right stops on the field's last place", "ab", 3, T, false,
       ks({kRight, kRight, "X", kEnter}), "abX", 3, 13, 0},
      {"home goes to position 1", "abc", 10, T, false, ks({kHome, "X", kEnter}), "Xbc", 2, 13, 0},
      {"end goes after the text", "abc", 10, T, false, ks({kHome, kEnd, "X", kEnter}), "abcX", 5,
       13, 0},
      {"end in a full field goes to its last place", "abc", 3, T, false,
       ks({kHome, kEnd, "X", kEnter}), "abX", 3, 13, 0},
      {"mouse up and down are ignored without a tone", "abc", 10, T, false,
       ks({kMouseUp, kMouseDown, kEnter}), "abc", 4, 13, 0},

      // Overwrite and insert.
      {"overwrite replaces the character under the cursor", "abcd", 10, T, false,
       ks({kHome, kRight, "XY", kEnter}), "aXYd", 4, 13, 0},
      {"typing stops moving on at the last place and overwrites there", "", 3, T, false,
       ks({"abcd", kEnter}), "abd", 3, 13, 0},
      {"ins inserts before the cursor", "abc", 10, T, false, ks({kHome, kIns, "XY", kEnter}),
       "XYabc", 3, 13, 0},
      {"ins again goes back to overwrite", "abc", 10, T, false,
       ks({kHome, kIns, kIns, "XY", kEnter}), "XYc", 3, 13, 0},
      {"insert at the end appends", "ab", 5, T, false, ks({kIns, "cd", kEnter}), "abcd", 5, 13, 0},
      {"insert into a full field takes nothing, the cursor moves on", "abc", 3, T, false,
       ks({kHome, kIns, "X", kEnter}), "abc", 2, 13, 0},

      // Any other key is refused.
      {"other keys are refused with a tone each", "abc", 10, T, false,
       ks({kTab, kF1, kUp, kDown, kPgUp, kShiftTab, kCtrlLeft, 127, 0, 1, 0xE1, 0xFF, kEnter}),
       "abc", 4, 13, 12},

      // Where the cursor starts, and texts longer than the field.
      {"an empty field starts on position 1", "", 10, T, false, ks({kEnter}), "", 1, 13, 0},
      {"a text longer than the field is edited cut", "abcdefgh", 5, T, false, ks({kEnter}), "abcde",
       5, 13, 0},
      {"esc gives the whole longer text back", "abcdefgh", 5, T, false, ks({"XY", kEsc}),
       "abcdefgh", 5, 27, 0},

      // A full field of 40.
      {"a full field starts on its last character", forty, 40, T, false, ks({kEnter}), forty, 40,
       13, 0},
      {"insert into a full field ignores characters without a tone", forty, 40, T, false,
       ks({kIns, "XYZ", kEnter}), forty, 40, 13, 0},
      {"overwrite in a full field replaces the last character", forty, 40, T, false,
       ks({"XYZ", kEnter}), forty.substr(0, 39) + "Z", 40, 13, 0},
      {"backspace in a full field removes the one before the last", forty, 40, T, false,
       ks({kBackspace, kEnter}), forty.substr(0, 38) + forty.substr(39), 39, 13, 0},
      {"del in a full field removes the last character", forty, 40, T, false, ks({kDel, kEnter}),
       forty.substr(0, 39), 40, 13, 0},

      // EraseOnFirstKey.
      {"erase: a first character replaces the text", "General", 40, T, true, ks({"M", kEnter}), "M",
       2, 13, 0},
      {"erase: a first Left uses the first key up", "General", 40, T, true,
       ks({kLeft, "M", kEnter}), "GeneraM", 8, 13, 0},
      {"erase: Enter first keeps the text", "General", 40, T, true, ks({kEnter}), "General", 8, 13,
       0},
      {"erase: an ignored first key uses it up", "abc", 10, T, true, ks({kMouseUp, "Z", kEnter}),
       "abcZ", 5, 13, 0},
      {"erase: a refused first key uses it up", "100", 3, N, true, ks({"x5", kEnter}), "105", 3, 13,
       1},
      {"erase: only the first key erases", "abc", 10, T, true, ks({"XY", kEnter}), "XY", 3, 13, 0},
      {"without erase the first character is typed on", "General", 40, T, false, ks({"M", kEnter}),
       "GeneralM", 9, 13, 0},

      // What a text field takes: every printable character, as typed.
      {"a text field takes blank to o", "", 80, T, false, ks({low, kEnter}), low, 80, 13, 0},
      {"a text field takes p to tilde", "", 20, T, false, ks({high, kEnter}), high, 16, 13, 0},

      // Characters typed beyond ASCII: a text field types the code page 437 byte; the glyph of
      // a control byte, a character code page 437 lacks, and every other field refuse them. None
      // of them acts as the mouse code or key that shares its byte.
      {"text: typed e-acute is its byte, not the mouse moving left", "Caf", 10, T, false,
       ks({typedCharacter(0x82), kEnter}), "Caf\x82", 5, 13, 0},
      {"text: typed a-grave is its byte, not the left button", "", 10, T, false,
       ks({typedCharacter(0x85), "b", kEnter}),
       "\x85"
       "b",
       3, 13, 0},
      {"text: typed a-umlaut is its byte, not the right button", "", 10, T, false,
       ks({typedCharacter(0x84), kEnter}), "\x84", 2, 13, 0},
      {"text: line drawing and the no-break space are typed", "", 10, T, false,
       ks({typedCharacter(0xB0), typedCharacter(0xFF), kEnter}), "\xB0\xFF", 3, 13, 0},
      {"text: erase on the first key takes a typed character too", "General", 40, T, true,
       ks({typedCharacter(0x82), kEnter}), "\x82", 2, 13, 0},
      {"text: glyphs of control bytes and untypable characters are refused", "ab", 10, T, false,
       ks({typedCharacter(0x1B), typedCharacter(0x0D), typedCharacter(0x08), typedCharacter(0x7F),
           kUntypable, kEnter}),
       "ab", 3, 13, 5},
      {"number: typed characters are refused", "5", 3, N, false,
       ks({typedCharacter(0x82), typedCharacter(0x80 + 3), kUntypable, kEnter}), "5", 2, 13, 3},
      {"yes/no: typed characters are refused", "Y", 1, Y, false,
       ks({typedCharacter(0x82), typedCharacter(0x85), kEnter}), "Y", 1, 13, 2},

      // What a number field takes.
      {"number: every digit", "", 10, N, false, ks({"0123456789", kEnter}), "0123456789", 10, 13,
       0},
      {"number: everything else is refused, and signs off position 1", "5", 3, N, false,
       ks({notNumber, "+-", kEnter}), "5", 2, 13, static_cast<int>(notNumber.size()) + 2},
      {"number: minus on position 1", "", 3, N, false, ks({"-5", kEnter}), "-5", 3, 13, 0},
      {"number: plus on position 1", "", 3, N, false, ks({"+7", kEnter}), "+7", 3, 13, 0},
      {"number: a sign inserted in front", "12", 3, N, false, ks({kHome, kIns, "-", kEnter}), "-12",
       2, 13, 0},
      {"number: a sign over the first digit", "12", 3, N, false, ks({kHome, "+", kEnter}), "+2", 2,
       13, 0},
      {"number: 100 with erase, 5 first", "100", 3, N, true, ks({"5", kEnter}), "5", 2, 13, 0},
      {"number: 100 with erase, minus first is refused", "100", 3, N, true, ks({"-", kEnter}),
       "100", 3, 13, 1},
      {"number: erase from position 1 takes a sign", "7", 1, N, true, ks({"-", kEnter}), "-", 1, 13,
       0},
      {"number: ins inserts", "12", 5, N, false, ks({kHome, kIns, "3", kEnter}), "312", 2, 13, 0},

      // What a yes/no field takes.
      {"yes/no: Y ends the field", "N", 1, Y, false, ks({"Y"}), "Y", 1, 'Y', 0},
      {"yes/no: y counts as Y", "N", 1, Y, false, ks({"y"}), "Y", 1, 'Y', 0},
      {"yes/no: n counts as N", "Y", 1, Y, false, ks({"n"}), "N", 1, 'N', 0},
      {"yes/no: enter keeps what is shown", "Y", 1, Y, false, ks({kEnter}), "Y", 1, 13, 0},
      {"yes/no: esc keeps the caller's text", "Y", 1, Y, false, ks({kDel, kEsc}), "Y", 1, 27, 0},
      {"yes/no: del then enter empties it", "Y", 1, Y, false, ks({kDel, kEnter}), "", 1, 13, 0},
      {"yes/no: alt-d then enter empties it", "Y", 1, Y, false, ks({kAltD, kEnter}), "", 1, 13, 0},
      {"yes/no: after del a letter still ends it", "Y", 1, Y, false, ks({kDel, "n"}), "N", 1, 'N',
       0},
      {"yes/no: ins does nothing, without a tone", "N", 1, Y, false, ks({kIns, "y"}), "Y", 1, 'Y',
       0},
      {"yes/no: erase, then y", "N", 1, Y, true, ks({"y"}), "Y", 1, 'Y', 0},
      {"yes/no: moving keys change nothing", "Y", 1, Y, false,
       ks({kLeft, kRight, kHome, kEnd, kBackspace, kMouseUp, kEnter}), "Y", 1, 13, 0},
      {"yes/no: every other printable is refused", "Y", 1, Y, false, ks({notYesNo, kEnter}), "Y", 1,
       13, static_cast<int>(notYesNo.size())},
  };
}

TEST(InputFieldEditKeys, Table) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    // A new rig for each row, so moments, sounds and leftover keys of one case cannot be counted
    // in the next.
    Rig rig;
    // A place and a shape the field does not use itself, so the last check of the loop can tell a
    // restored cursor from one simply left behind.
    rig.kit.placeCursor(70, 20);
    rig.kit.setCursorShape(2, 5);
    rig.script(c.keys);

    // Keeps the field on the row without having it moved: a width of 40 stays at column 11, a
    // width of 80 gives 81 - 80 = 1. If the field moved itself, the expected columns below would
    // no longer fit.
    const int col = std::min(11, 81 - c.len);
    std::string text = c.start;
    FieldEnd end;
    try {
      // The colour pair is foreground, then background: {9, 2} shows up as attribute 29 in the row
      // check below.
      end = rig.fields.editField(col, 9, c.len, {9, 2}, c.erase, c.kind, text);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the field did not end at the script's last key";
      // The outputs of a field that did not end mean nothing, so the remaining checks are skipped
      // for this row and the table goes on.
      continue;
    }

    EXPECT_EQ(text, c.result);
    EXPECT_EQ(end.key, c.lastKey);
    // Catches a field that stops too soon; the handler above catches one that stops too late.
    // Together they pin the end to the last scripted key.
    EXPECT_EQ(rig.terminal.keysLeft(), 0u) << "the field ended before the last key";
    EXPECT_EQ(refusalsHeard(rig.terminal), c.refusals);
    // back() on an empty vector is undefined, so this check has to stop. It leaves the whole test,
    // not just this row.
    ASSERT_FALSE(rig.moments.empty());
    // Turns a screen column into a place in the field: with the field at column 11, a cursor in
    // column 16 is on place 6, just after "abcde".
    EXPECT_EQ(rig.moments.back().cursor.column - col + 1, c.cursor);
    EXPECT_EQ(rig.moments.back().cursor.row, 9);

    // The last drawing shows the caller's text as it now is, cut to the field.
    const std::string shown = c.result.substr(0, static_cast<std::size_t>(c.len));
    // The three parts add up to 80 cells: col - 1 before the field, c.len in it and 81 - col -
    // c.len after it. For Esc on "abcdefgh" in a field of 5, the result is the whole text but the
    // row shows "abcde".
    EXPECT_EQ(rig.screen().rowText(9), blanks(col - 1) + shown +
                                           std::string(c.len - shown.size(), kDot) +
                                           blanks(81 - col - c.len));
    EXPECT_EQ(rig.screen().rowAttrs(9),
              runs({{0x07, col - 1}, {0x29, c.len}, {0x07, 81 - col - c.len}}));
    // And the cursor is back where it was, in its shape.
    EXPECT_EQ(rig.kit.readCursor(), (CursorReading{70, 20, 2, 5}));
  }
}

// ---------------------------------------------------------------------------
// EditField: drawing, the cursor, placement.

TEST(InputFieldDrawing, FieldShowsTextAndDotsInItsColoursAndRedrawsAfterChanges) {
  Rig rig;
  // Fills the row with another character and colour first, so a field that draws one cell too far
  // on either side changes a # or its attribute.
  rig.kit.putTextAttr(1, 9, 0x0E, std::string(80, '#'));
  rig.script(ks({"d", kLeft, kEsc}));
  std::string text = "abc";
  (void)rig.fields.editField(11, 9, 10, {9, 2}, false, FieldKind::Text, text);

  // One moment per key: before d, before Left and before Esc. The drawing made by Esc itself has
  // no wait after it, so it is read from the screen at the end.
  ASSERT_EQ(rig.moments.size(), 3u);
  const std::string hashes10(10, '#');
  const std::string hashes60(60, '#');
  // Before the first key: the text, the dots to the width, the underline cursor after the text.
  EXPECT_EQ(rig.moments[0].screen.rowText(9), hashes10 + "abc" + std::string(7, kDot) + hashes60);
  EXPECT_EQ(rig.moments[0].screen.rowAttrs(9), "0E*10 29*10 0E*60");
  // Column 14 is the field's column 11 plus three characters. The last two numbers are the first
  // and last scan line of the cursor, here the underline.
  EXPECT_EQ(rig.moments[0].cursor, (CursorReading{14, 9, 6, 7}));
  // A typed character shows at once.
  EXPECT_EQ(rig.moments[1].screen.rowText(9), hashes10 + "abcd" + std::string(6, kDot) + hashes60);
  EXPECT_EQ(rig.moments[1].cursor.column, 15);
  // Left only moves the cursor.
  EXPECT_EQ(rig.moments[2].screen.rowText(9), rig.moments[1].screen.rowText(9));
  EXPECT_EQ(rig.moments[2].cursor.column, 14);
  // Esc: drawn once more with the caller's text.
  EXPECT_EQ(rig.screen().rowText(9), hashes10 + "abc" + std::string(7, kDot) + hashes60);
  EXPECT_EQ(rig.screen().rowAttrs(9), "0E*10 29*10 0E*60");
  EXPECT_EQ(text, "abc");
}

TEST(InputFieldDrawing, InsSwitchesTheCursorShapeAndTheEndPutsTheOldOneBack) {
  struct Case {
    // The two modes have different cursor lines: underline 6 to 7 and block 4 to 7 in colour, 12
    // to 13 and 8 to 13 in monochrome. The place stays at column 12 because nothing is typed.
    bool monochrome;
    CursorReading line;
    CursorReading block;
  };
  const Case cases[] = {
      {false, {12, 9, 6, 7}, {12, 9, 4, 7}},
      {true, {12, 9, 12, 13}, {12, 9, 8, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monochrome ? "monochrome" : "colour");
    Rig rig(c.monochrome);
    rig.kit.placeCursor(5, 5);
    // The field has to show a hidden cursor while it edits and hide it again afterwards; the final
    // reading with shape 0, 0 checks the second half.
    rig.kit.hideCursor();
    // Three presses give underline, block, underline, block over the four waits. The field ends in
    // insert mode, so the old shape has to come back from there.
    rig.script(ks({kIns, kIns, kIns, kEnter}));
    std::string text;
    (void)rig.fields.editField(12, 9, 5, {0, 7}, false, FieldKind::Text, text);

    ASSERT_EQ(rig.moments.size(), 4u);
    EXPECT_EQ(rig.moments[0].cursor, c.line);
    EXPECT_EQ(rig.moments[1].cursor, c.block);
    EXPECT_EQ(rig.moments[2].cursor, c.line);
    EXPECT_EQ(rig.moments[3].cursor, c.block);
    EXPECT_EQ(rig.kit.readCursor(), (CursorReading{5, 5, 0, 0}));
  }
}

TEST(InputFieldDrawing, YesNoFieldKeepsTheUnderlineOnIns) {
  Rig rig;
  rig.script(ks({kIns, kEnter}));
  std::string text = "Y";
  (void)rig.fields.editField(40, 9, 1, {0, 7}, false, FieldKind::YesNo, text);
  ASSERT_EQ(rig.moments.size(), 2u);
  EXPECT_EQ(rig.moments[1].cursor, (CursorReading{40, 9, 6, 7}));
}

TEST(InputFieldDrawing, EachFieldStartsInOverwriteMode) {
  Rig rig;
  // One script for two fields: the first takes Ins and Enter and so ends in insert mode, the
  // second takes the other three keys.
  rig.script(ks({kIns, kEnter, kHome, "X", kEnter}));
  std::string first = "abc";
  (void)rig.fields.editField(1, 9, 10, {0, 7}, false, FieldKind::Text, first);
  std::string second = "abc";
  (void)rig.fields.editField(1, 10, 10, {0, 7}, false, FieldKind::Text, second);
  // Had insert mode carried over, X would have been put in front and the result would be "Xabc".
  // The third moment, the second field's first wait, shows the same by its cursor shape.
  EXPECT_EQ(second, "Xbc");
  ASSERT_EQ(rig.moments.size(), 5u);
  EXPECT_EQ(rig.moments[2].cursor, (CursorReading{4, 10, 6, 7}));
}

TEST(InputFieldDrawing, FieldOffTheScreenIsPlacedOnIt) {
  struct Case {
    // A column or row off the screen becomes 1 and is not moved to the nearest edge, so row 26
    // goes to the top. A field that starts on the screen but runs past it keeps its width and
    // moves left: 10 cells from column 75 would end on 84, so it starts on 71.
    const char* name;
    int col;
    int row;
    int len;
    int shownCol;
    int shownRow;
  };
  const Case cases[] = {
      {"column 0 becomes 1", 0, 9, 5, 1, 9},
      {"column 81 becomes 1", 81, 9, 5, 1, 9},
      {"row 0 becomes 1", 10, 0, 5, 10, 1},
      {"row 26 becomes 1", 10, 26, 5, 10, 1},
      {"a field past column 80 moves left", 75, 9, 10, 71, 9},
      {"a field ending on column 80 stays", 71, 9, 10, 71, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.script(ks({kEnter}));
    std::string text = "ab";
    (void)rig.fields.editField(c.col, c.row, c.len, {15, 1}, false, FieldKind::Text, text);
    EXPECT_EQ(rig.screen().rowText(c.shownRow), blanks(c.shownCol - 1) + "ab" +
                                                    std::string(c.len - 2, kDot) +
                                                    blanks(81 - c.shownCol - c.len));
    ASSERT_EQ(rig.moments.size(), 1u);
    // The cursor stands after the two characters of "ab", counted from the column the field was
    // moved to and not from the one asked for.
    EXPECT_EQ(rig.moments[0].cursor.column, c.shownCol + 2);
    EXPECT_EQ(rig.moments[0].cursor.row, c.shownRow);
  }
}

// ---------------------------------------------------------------------------
// DrawPrompt.

TEST(DrawPrompt, WithoutAFramePromptAtTheColumnAndFieldRightAfterIt) {
  Rig rig;
  const PromptStyle look{.prompt = {1, 0}};
  // Both are passed by reference: they go in as the place of the prompt and come back as the place
  // of the field. Here 1 plus 24 prompt characters gives 25.
  int col = 1;
  int row = 16;
  rig.fields.drawPrompt(look, col, row, 0, "Find Conference Number? ", 3);
  EXPECT_EQ(col, 25);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(rig.screen().rowText(16), "Find Conference Number? " + blanks(56));
  // Nothing is drawn for the field yet. The 56 cells after the prompt keep their old attribute,
  // although the last argument reserved three of them.
  EXPECT_EQ(rig.screen().rowAttrs(16), "01*24 07*56");
  EXPECT_EQ(rig.screen().rowText(15), blanks(80));
  EXPECT_EQ(rig.screen().rowText(17), blanks(80));
}

TEST(DrawPrompt, FrameAroundThePromptAndTheField) {
  struct Case {
    int style;
    std::string top;
    std::string side;
    std::string bottom;
  };
  const std::string rename = "Rename associated message files? ";  // 33: W = 35
  // Style 2 draws double lines with separate corner and side characters. Style 206 uses that one
  // character, CE in hex, for the whole frame.
  const Case cases[] = {
      {2, "\xC9" + std::string(34, '\xCD') + "\xBB", "\xBA",
       "\xC8" + std::string(34, '\xCD') + "\xBC"},
      {206, std::string(36, '\xCE'), "\xCE", std::string(36, '\xCE')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Rig rig;
    const PromptStyle look{.prompt = {11, 4}, .box = {14, 12}};
    // Gives the frame's rows and one row on each side a colour of their own, so the attribute
    // strings show where the frame ends and rows 14 and 18 show that it does not spread.
    rig.kit.clearBlock({1, 14, 80, 18}, {15, 0});
    int col = 25;
    int row = 16;
    rig.fields.drawPrompt(look, col, row, c.style, rename, 1);
    // The left border takes column 25 and the prompt 26 to 58, so the field is at 59 and the right
    // border at 60, 36 columns in all.
    EXPECT_EQ(col, 59);
    EXPECT_EQ(row, 16);
    EXPECT_EQ(rig.screen().rowText(15), blanks(24) + c.top + blanks(20));
    EXPECT_EQ(rig.screen().rowAttrs(15), "0F*24 CE*36 0F*20");
    EXPECT_EQ(rig.screen().rowText(16), blanks(24) + c.side + rename + " " + c.side + blanks(20));
    // The run of two at the end is the still empty field cell and the right border: inside a frame
    // the field's place is filled in the frame's colour.
    EXPECT_EQ(rig.screen().rowAttrs(16), "0F*24 CE*1 4B*33 CE*2 0F*20");
    EXPECT_EQ(rig.screen().rowText(17), blanks(24) + c.bottom + blanks(20));
    EXPECT_EQ(rig.screen().rowAttrs(17), "0F*24 CE*36 0F*20");
    EXPECT_EQ(rig.screen().rowText(14), blanks(80));
    EXPECT_EQ(rig.screen().rowText(18), blanks(80));
  }
}

TEST(DrawPrompt, PlacementOnTheScreen) {
  struct Case {
    const char* name;
    int col;
    int row;
    int style;
    std::string prompt;
    int len;
    int fieldCol;
    int fieldRow;
  };
  // Ten characters, so with a field of 5 the group is 15 wide. Unframed it may end on column 79 at
  // the latest: from 66 it would end on 80 and is moved to 65. With a frame the right border may
  // stand on column 80, so a start at 64 still fits.
  const std::string ten = "Purge Old ";
  const Case cases[] = {
      {"column 0 means column 2", 0, 16, 0, "Abc ", 3, 6, 16},
      {"row 0 moves to row 2", 1, 0, 0, "Abc ", 3, 5, 2},
      {"a row below the screen moves to row 2", 1, 26, 0, "Abc ", 3, 5, 2},
      {"the last row is kept without a frame", 1, 25, 0, "Abc ", 3, 5, 25},
      {"a frame on row 1 would start above the screen: row 2", 10, 1, 2, "Abc ", 3, 15, 2},
      {"a frame on row 25 is kept: its top is on row 24", 10, 25, 2, "Abc ", 3, 15, 25},
      {"a group ending before column 80 stays", 65, 16, 0, ten, 5, 75, 16},
      {"a group reaching column 80 moves one further left", 66, 16, 0, ten, 5, 75, 16},
      {"a group past column 80 moves left", 75, 16, 0, ten, 5, 75, 16},
      {"a framed group that fits stays", 64, 16, 2, ten, 5, 75, 16},
      {"a framed group keeps its right border on column 80", 70, 16, 2, ten, 5, 75, 16},
      {"an empty prompt: the field at the column", 10, 16, 0, "", 5, 10, 16},
      {"an empty prompt in a frame: the field inside the border", 10, 16, 2, "", 5, 11, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Copies, because drawPrompt writes the field's place back into them while the table's row is
    // still needed for the checks.
    int col = c.col;
    int row = c.row;
    rig.fields.drawPrompt(PromptStyle{}, col, row, c.style, c.prompt, c.len);
    EXPECT_EQ(col, c.fieldCol);
    EXPECT_EQ(row, c.fieldRow);
    // The prompt ends right before the field, so it starts at column col - p, which is index col -
    // p - 1 in the row's text. An empty prompt compares an empty piece and passes without a
    // special case.
    const int p = static_cast<int>(c.prompt.size());
    EXPECT_EQ(rig.screen().rowText(row).substr(static_cast<std::size_t>(col - p - 1),
                                               static_cast<std::size_t>(p)),
              c.prompt);
    if (c.style != 0) {
      // The border stands one past the field's end.
      EXPECT_EQ(rig.screen().at(col + c.len, row).ch, 0xBA);
      // The left border stands one before the prompt. For "Abc " framed at column 10 the field is
      // at 15, and 15 - 4 - 1 gives 10 again.
      EXPECT_EQ(rig.screen().at(col - p - 1, row).ch, 0xBA);
    } else {
      EXPECT_EQ(rig.screen().rowText(row).substr(static_cast<std::size_t>(col - 1)),
                blanks(81 - col));
    }
  }
}

// ---------------------------------------------------------------------------
// ReadText.

TEST(ReadText, DescriptionPromptTakesTheTypedText) {
  Rig rig;
  // Given by position: the colours of the prompt, the field and the box, then what the first key
  // does. With no frame the third pair does not show in the rows checked below.
  const PromptStyle look{{10, 0}, {10, 1}, {15, 0}, FirstKey::Replaces};
  // Gives the row an attribute of its own, so the last 8 cells show that neither the prompt nor
  // the 40 cells of the field reach further.
  rig.kit.clearRow(16, {5, 0});
  const std::string prompt = "New Description for Conference? ";  // 32
  rig.script(ks({"Hello", kEnter}));
  const TextAnswer answer = rig.fields.readText(look, 1, 16, 40, prompt, 0, "");

  EXPECT_EQ(answer.text, "Hello");
  EXPECT_EQ(answer.end.key, 13);
  EXPECT_FALSE(answer.end.cancelled());
  ASSERT_FALSE(rig.moments.empty());
  EXPECT_EQ(rig.moments[0].screen.rowText(16), prompt + std::string(40, kDot) + blanks(8));
  EXPECT_EQ(rig.moments[0].screen.rowAttrs(16), "0A*32 1A*40 05*8");
  EXPECT_EQ(rig.moments[0].cursor.column, 33);
  EXPECT_EQ(rig.screen().rowText(16), prompt + "Hello" + std::string(35, kDot) + blanks(8));
  EXPECT_EQ(rig.screen().rowAttrs(16), "0A*32 1A*40 05*8");
}

TEST(ReadText, EscLeavesTheTextAsItCame) {
  Rig rig;
  // The text is emptied and retyped before Esc, so getting "Old" back means the edits were dropped
  // and not that there were none.
  rig.script(ks({kAltD, "New", kEsc}));
  const TextAnswer answer = rig.fields.readText(PromptStyle{}, 0, 10, 8, "Name: ", 0, "Old");
  EXPECT_EQ(answer.text, "Old");
  EXPECT_EQ(answer.end.key, 27);
  EXPECT_TRUE(answer.end.cancelled());
  // Column 0 means 2: the prompt from column 2, the field from 8, in the defaults.
  EXPECT_EQ(rig.screen().rowText(10), " Name: Old" + std::string(5, kDot) + blanks(65));
  // The colours come from a PromptStyle with nothing set: 0F for the six characters of the prompt
  // and 70 for the field.
  EXPECT_EQ(rig.screen().rowAttrs(10), "07*1 0F*6 70*8 07*65");
}

// A prompt that keeps the first key as it was follows the last prompt that chose, and types on
// before any did.
TEST(ReadText, FirstKeyAsBeforeFollowsTheLastPromptThatChose) {
  struct Step {
    FirstKey firstKey;
    std::string result;  // "X" typed first into a field holding "abc"
  };
  // The steps build on each other. Nothing has chosen yet at the first, so X is added; Replaces
  // then holds through the two that follow it, until Types switches back and the last step follows
  // that.
  const Step steps[] = {
      {FirstKey::AsBefore, "abcX"}, {FirstKey::Replaces, "X"}, {FirstKey::AsBefore, "X"},
      {FirstKey::AsBefore, "X"},    {FirstKey::Types, "abcX"}, {FirstKey::AsBefore, "abcX"},
  };
  // One rig for all the steps, because the last choice has to survive from one read to the next. A
  // new rig per step would make each AsBefore behave like the first.
  Rig rig;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    rig.script(ks({"X", kEnter}));
    const PromptStyle look{.firstKey = step.firstKey};
    EXPECT_EQ(rig.fields.readText(look, 1, 10, 8, "Name: ", 0, "abc").text, step.result);
  }
}

// ---------------------------------------------------------------------------
// ReadYesNo, as the rename question: framed at column 25, row 16.

TEST(ReadYesNo, Answers) {
  struct Case {
    // An emptied field counts as no when it is confirmed, while Esc and the right button return
    // the starting answer whatever was deleted. So Del then Enter on a yes gives no, but Del then
    // Esc still gives yes.
    const char* name;
    bool start;
    std::vector<int> keys;
    bool answer;
    int lastKey;
    int refusals;
  };
  const Case cases[] = {
      {"y answers yes at once", false, ks({"y"}), true, 'Y', 0},
      {"Y answers yes at once", false, ks({"Y"}), true, 'Y', 0},
      {"n answers no at once", true, ks({"n"}), false, 'N', 0},
      {"enter keeps yes", true, ks({kEnter}), true, 13, 0},
      {"enter keeps no", false, ks({kEnter}), false, 13, 0},
      {"esc keeps yes", true, ks({kDel, kEsc}), true, 27, 0},
      {"esc keeps no", false, ks({kEsc}), false, 27, 0},
      {"del then enter gives no", true, ks({kDel, kEnter}), false, 13, 0},
      {"alt-d then enter gives no", true, ks({kAltD, kEnter}), false, 13, 0},
      {"the left button keeps what is shown", true, ks({kMouseLeftButton}), true, 133, 0},
      {"the right button keeps the answer", true, ks({kDel, kMouseRightButton}), true, 132, 0},
      {"ins does nothing", true, ks({kIns, kEnter}), true, 13, 0},
      {"other characters are refused", false, ks({"x1 +", "y"}), true, 'Y', 4},
  };
  const std::string prompt = "Rename associated message files? ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const PromptStyle look{{11, 4}, {11, 4}, {14, 12}, FirstKey::Types};
    rig.script(c.keys);
    const YesNoAnswer answer = rig.fields.readYesNo(look, 25, 16, prompt, 2, c.start);

    EXPECT_EQ(answer.yes, c.answer);
    EXPECT_EQ(answer.end.key, c.lastKey);
    EXPECT_EQ(refusalsHeard(rig.terminal), c.refusals);
    ASSERT_FALSE(rig.moments.empty());
    // The field is the one cell inside the right border, on the start answer.
    EXPECT_EQ(rig.moments[0].screen.rowText(16),
              blanks(24) + "\xBA" + prompt + (c.start ? "Y" : "N") + "\xBA" + blanks(20));
    // The prompt and the field have the same colours here, so their 33 cells and 1 cell appear as
    // one run of 34.
    EXPECT_EQ(rig.moments[0].screen.rowAttrs(16), "07*24 CE*1 4B*34 CE*1 07*20");
    // Column 25 for the border plus 33 for the prompt puts the single answer cell on 59.
    EXPECT_EQ(rig.moments[0].cursor.column, 59);
  }
}

TEST(ReadYesNo, DeleteConfirmationFramedInCrosses) {
  Rig rig;
  const PromptStyle look{.box = {14, 12}};
  rig.script(ks({kEnter}));
  const YesNoAnswer answer =
      rig.fields.readYesNo(look, 30, 16, "DELETE THIS CONFERENCE? ", 206, false);  // 24: W = 26
  EXPECT_FALSE(answer.yes);
  // The frame is 24 prompt characters, one field cell and two borders wide, 27 in all, between 29
  // and 24 blanks.
  EXPECT_EQ(rig.screen().rowText(15), blanks(29) + std::string(27, '\xCE') + blanks(24));
  // The literal is split after the border character because a hex escape takes in as many hex
  // digits as follow it, and the D and E of DELETE are hex digits.
  EXPECT_EQ(rig.screen().rowText(16), blanks(29) +
                                          "\xCE"
                                          "DELETE THIS CONFERENCE? N\xCE" +
                                          blanks(24));
  EXPECT_EQ(rig.screen().rowText(17), blanks(29) + std::string(27, '\xCE') + blanks(24));
}

// ---------------------------------------------------------------------------
// ReadNumber.

const std::string kInvalid = "Invalid number - press any key to resume";

// Takes the limits as the message shows them, which are those in force and not those passed in:
// with min and max both 0 it names 0 and 32767.
std::string rangeMessage(const std::string& min, const std::string& max) {
  return "Error value must be in the range " + min + " to " + max + " - press any key to resume";
}

TEST(ReadNumber, RangesAndTheMessageLoop) {
  struct Case {
    const char* name;
    // A max of 0 counts as 32767, and that is settled first; after it a min that is not below the
    // max counts as -32768. So 0 and 0 give 0 to 32767, while 5 and 5 or 10 and 5 give -32768 to
    // 5.
    std::int16_t min;
    std::int16_t max;
    // A start value outside the range becomes the min before editing, so even Esc returns the
    // changed one: 1200 for 0 to 999 comes back as 0. A 0 within the range is shown as an empty
    // field.
    std::int16_t value;
    int len;
    // The key straight after a refused Enter goes to the message and is not typed. An x or a blank
    // there resumes with the refused text; Esc there puts the value back into the field and does
    // not end the read.
    std::vector<int> keys;
    std::int16_t result;
    int lastKey;
    std::vector<std::string> messages;  // in the order shown
  };
  const std::string r3to365 = rangeMessage("3", "365");
  // The right button drops the edits of the current pass and then converts the text that pass
  // began with. In the row where the message comes again, 999 is refused, the next pass begins
  // with 999, and 12 is typed and dropped by the button. So 999 is converted once more and refused
  // again, and the Esc at the end returns 50.
  const Case cases[] = {
      {"max 0 means 32767", 0, 0, 0, 5, ks({"32767", kEnter}), 32767, 13, {}},
      {"max 0: 0 is in", 0, 0, 50, 5, ks({kAltD, "0", kEnter}), 0, 13, {}},
      {"max 0: -1 is below min 0",
       0,
       0,
       50,
       5,
       ks({kAltD, "-1", kEnter, 'x', kEsc}),
       50,
       27,
       {rangeMessage("0", "32767")}},
      {"min 5, max 5 means -32768 to 5", 5, 5, 0, 6, ks({"-32768", kEnter}), -32768, 13, {}},
      {"min 5, max 5: 5 is in", 5, 5, 0, 3, ks({"5", kEnter}), 5, 13, {}},
      {"min 5, max 5: 6 is out",
       5,
       5,
       0,
       3,
       ks({"6", kEnter, 'x', kEsc}),
       0,
       27,
       {rangeMessage("-32768", "5")}},
      {"min above max means -32768", 10, 5, 0, 3, ks({"-99", kEnter}), -99, 13, {}},
      {"value 0 shows empty and enter ends at once", 0, 999, 0, 3, ks({kEnter}), 0, 13, {}},
      {"value 0 below 3..365 becomes 3", 3, 365, 0, 3, ks({kEsc}), 3, 27, {}},
      {"value 1200 above 0..999 becomes 0", 0, 999, 1200, 3, ks({kEsc}), 0, 27, {}},
      {"a number in the range is taken", 3, 365, 90, 3, ks({kAltD, "120", kEnter}), 120, 13, {}},
      {"the left button takes it too",
       3,
       365,
       90,
       3,
       ks({kAltD, "120", kMouseLeftButton}),
       120,
       133,
       {}},
      {"a plus sign", 3, 365, 90, 3, ks({kAltD, "+12", kEnter}), 12, 13, {}},
      {"leading zeros", 0, 999, 5, 3, ks({kAltD, "007", kEnter}), 7, 13, {}},
      {"an empty field ends, the value kept", 3, 365, 90, 3, ks({kAltD, kEnter}), 90, 13, {}},
      {"esc ends at once, even on a text that is no number",
       3,
       365,
       90,
       3,
       ks({kAltD, "-", kEsc}),
       90,
       27,
       {}},
      {"a lone sign is no number",
       3,
       365,
       90,
       3,
       ks({kAltD, "-", kEnter, 'x', kAltD, kEnter}),
       90,
       13,
       {kInvalid}},
      {"two signs are no number",
       0,
       999,
       0,
       3,
       ks({"-", kHome, kIns, "+", kEnter, 'x', kEsc}),
       0,
       27,
       {kInvalid}},
      {"a sign after a digit is no number",
       0,
       999,
       0,
       3,
       ks({"5", kHome, kIns, "-", kHome, "5", kEnter, 'x', kEsc}),
       0,
       27,
       {kInvalid}},
      {"beyond 16 bits is no number",
       0,
       0,
       0,
       6,
       ks({"40000", kEnter, 'x', kEsc}),
       0,
       27,
       {kInvalid}},
      {"32768 is no number", 0, 0, 0, 5, ks({"32768", kEnter, 'x', kEsc}), 0, 27, {kInvalid}},
      {"below 16 bits is no number",
       5,
       5,
       0,
       6,
       ks({"-32769", kEnter, 'x', kEsc}),
       0,
       27,
       {kInvalid}},
      {"many digits are no number",
       0,
       0,
       0,
       12,
       ks({"999999999999", kEnter, 'x', kEsc}),
       0,
       27,
       {kInvalid}},
      {"999 outside 3..365, resumed with a key, then esc",
       3,
       365,
       90,
       3,
       ks({kAltD, "999", kEnter, 'x', kEsc}),
       90,
       27,
       {r3to365}},
      {"esc at the message puts the value back",
       3,
       365,
       90,
       3,
       ks({kAltD, "999", kEnter, kEsc, kEnter}),
       90,
       13,
       {r3to365}},
      {"messages until a good number",
       3,
       365,
       90,
       3,
       ks({kAltD, "999", kEnter, 'x', kAltD, "-", kEnter, ' ', kAltD, "50", kEnter}),
       50,
       13,
       {r3to365, kInvalid}},
      {"the right button on the start text ends with the same value",
       3,
       365,
       50,
       3,
       ks({kMouseRightButton}),
       50,
       132,
       {}},
      {"the right button drops the pass's edits and converts the text before them",
       3,
       365,
       50,
       3,
       ks({"7", kMouseRightButton}),
       50,
       132,
       {}},
      {"the right button on an empty start text ends",
       0,
       999,
       0,
       3,
       ks({"5", kMouseRightButton}),
       0,
       132,
       {}},
      {"the right button after a refused text brings its message again",
       3,
       365,
       50,
       3,
       ks({kAltD, "999", kEnter, 'x', kAltD, "12", kMouseRightButton, 'x', kEsc}),
       50,
       27,
       {r3to365, r3to365}},
      {"the right button after esc at the message converts the value",
       3,
       365,
       50,
       3,
       ks({kAltD, "999", kEnter, kEsc, kMouseRightButton}),
       50,
       132,
       {r3to365}},
  };
  const std::string prompt = "Purge Messages Older Than? ";  // 27: the field from column 28
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The message appears on the row below the field, so that row gets a text first. It shows when
    // a message is up and whether the row is put back afterwards.
    rig.kit.putText(1, 17, {15, 0}, "Public Msg Conference... : Private Messages Allowed");
    const std::string row17 = rig.screen().rowText(17);
    rig.script(c.keys);
    NumberAnswer answer;
    try {
      answer = rig.fields.readNumber(PromptStyle{}, 1, 16, c.len, prompt, 0, c.value, c.min, c.max);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the number field did not end at the script's last key";
      continue;
    }

    EXPECT_EQ(answer.value, c.result);
    EXPECT_EQ(answer.end.key, c.lastKey);
    EXPECT_EQ(rig.terminal.keysLeft(), 0u);
    std::vector<std::string> shown;
    for (const Moment& m : rig.moments) {
      // A wait with row 17 changed is a wait at a message, and a message takes one key, so it is
      // collected once. A message that stayed up while the field was edited again would be
      // collected twice and fail the comparison.
      if (m.screen.rowText(17) != row17) {
        shown.push_back(m.screen.rowText(17));
      }
    }
    std::vector<std::string> expected;
    for (const std::string& message : c.messages) {
      expected.push_back(centrePad(message, 80, ' '));
    }
    EXPECT_EQ(shown, expected);
    // The scripts hold no key that the field itself refuses, signs being typed on position 1, so
    // the sounds heard are those of the messages.
    EXPECT_EQ(refusalsHeard(rig.terminal), static_cast<int>(c.messages.size()));
    EXPECT_EQ(rig.screen().rowText(17), row17);
  }
}

// Whether the operator entered a number, or the field only gave back the value it came with:
// callers write a stored value only in the first case.
TEST(ReadNumber, SaysWhetherANumberWasEntered) {
  struct Case {
    const char* name;
    std::int16_t value;
    std::vector<int> keys;
    std::int16_t result;
    // This cannot be told from the value: Enter on a shown 90 and Esc both return 90, but only the
    // first counts as entered.
    bool entered;
  };
  // Enter counts as entering the number on show even when nothing was typed and the number is the
  // min put in for a value out of range. Enter on an emptied field, Esc and the right button do
  // not count.
  const Case cases[] = {
      {"a typed number and enter", 90, ks({kAltD, "120", kEnter}), 120, true},
      {"a typed number and the left button", 90, ks({kAltD, "120", kMouseLeftButton}), 120, true},
      {"enter on the number shown", 90, ks({kEnter}), 90, true},
      {"enter on a field emptied", 90, ks({kAltD, kEnter}), 90, false},
      {"esc", 90, ks({"120", kEsc}), 90, false},
      {"esc on a value below the range", 1, ks({kEsc}), 3, false},
      {"enter on the minimum shown for a value outside the range", 0, ks({kEnter}), 3, true},
      {"the right button on the text shown", 1, ks({"120", kMouseRightButton}), 3, false},
      {"the right button after esc at a message", 90,
       ks({kAltD, "999", kEnter, kEsc, kMouseRightButton}), 90, false},
      {"a good number after a message", 90, ks({kAltD, "999", kEnter, 'x', kAltD, "50", kEnter}),
       50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.script(c.keys);
    NumberAnswer answer;
    try {
      answer = rig.fields.readNumber(PromptStyle{}, 1, 16, 3, "Purge? ", 0, c.value, 3, 365);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the number field did not end at the script's last key";
      continue;
    }
    EXPECT_EQ(answer.entered, c.entered);
    EXPECT_EQ(answer.value, c.result);
  }
}

// The fixture is itself a rig, so tests use kit, fields and moments directly. The test framework
// makes a new object for each test, so a script or a screen does not carry over.
class ReadNumberScreen : public ::testing::Test, public Rig {
 protected:
  // As the purge-age command sets it up.
  void SetUp() override {
    kit.clearRow(16, {5, 0});
    kit.putText(1, 17, {15, 0}, "Public Msg Conference... : Private Messages Allowed");
    // Stands on the row above the last, where the message goes when the field is on row 25.
    kit.putText(1, 24, {14, 1}, "Msg Pack Backup File.... : Yes");
  }
  const std::string prompt = "Purge Messages Older Than? ";
  const PromptStyle look{{9, 0}, {9, 2}, {15, 0}, FirstKey::Replaces};
  std::string promptRow(const std::string& field) const {
    // 27 characters of prompt, 3 cells of field and 50 blanks make the row. The field text may
    // have at most 3 characters, because the subtraction is unsigned and would wrap round to a
    // huge count.
    return prompt + field + std::string(3 - field.size(), kDot) + blanks(50);
  }
};

TEST_F(ReadNumberScreen, RangeMessageOnTheRowBelowThenBackToTheTypedText) {
  // A copy of the screen before anything is drawn, which the rows are compared with once the
  // message has gone.
  const ScreenBuffer before = kit.buffer();
  script(ks({"999", kEnter, 'x', kEsc}));
  const NumberAnswer answer = fields.readNumber(look, 1, 16, 3, prompt, 0, 90, 3, 365);

  EXPECT_EQ(answer.value, 90);
  EXPECT_FALSE(answer.entered);
  EXPECT_EQ(answer.end.key, 27);
  ASSERT_EQ(moments.size(), 6u);  // 9, 9, 9, Enter, the message's key, Esc
  EXPECT_EQ(moments[0].screen.rowText(16), promptRow("90"));
  EXPECT_EQ(moments[0].screen.rowAttrs(16), "09*27 29*3 05*50");
  EXPECT_EQ(moments[1].screen.rowText(16), promptRow("9"));  // the first key erased 90
  // Silent up to the wait before Enter, so the refusal counted at the message comes from the
  // refused number and not from typing it.
  EXPECT_EQ(moments[3].refusals, 0);

  const Moment& message = moments[4];
  EXPECT_EQ(message.screen.rowText(17),
            blanks(6) + "Error value must be in the range 3 to 365 - press any key to resume" +
                blanks(7));
  EXPECT_EQ(message.screen.rowAttrs(17), "0C*80");
  EXPECT_EQ(message.screen.rowText(16), promptRow("999"));
  EXPECT_EQ(message.refusals, 1);

  // Back in the field, still showing 999, with the row below as it was.
  const Moment& again = moments[5];
  EXPECT_EQ(again.screen.rowText(16), promptRow("999"));
  EXPECT_EQ(again.screen.rowText(17), before.rowText(17));
  EXPECT_EQ(again.screen.rowAttrs(17), before.rowAttrs(17));
  // The field covers columns 28 to 30 and 999 fills it, so the cursor is on the last character and
  // not after it.
  EXPECT_EQ(again.cursor, (CursorReading{30, 16, 6, 7}));

  // Esc: the last drawing shows the text the field came with on that pass.
  EXPECT_EQ(kit.buffer().rowText(16), promptRow("999"));
  EXPECT_EQ(kit.buffer().rowText(17), before.rowText(17));
}

TEST(ReadNumber, EscAtTheMessageShowsTheValueAndAZeroAsTheDigit) {
  struct Case {
    std::int16_t value;
    std::int16_t min;
    std::int16_t max;
    std::string typed;
    std::string shownAfterEsc;
  };
  // The second row is about zero: the field first comes up empty for a value of 0, but after Esc
  // at the message it shows the digit. 41 is just above the max of 40 and brings the message.
  const Case cases[] = {{90, 3, 365, "999", "90"}, {0, 0, 40, "41", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownAfterEsc);
    Rig rig;
    rig.script(ks({c.typed, kEnter, kEsc, kEnter}));
    const PromptStyle look{.firstKey = FirstKey::Replaces};
    const NumberAnswer answer =
        rig.fields.readNumber(look, 1, 16, 3, "Find? ", 0, c.value, c.min, c.max);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(answer.end.key, 13);
    EXPECT_EQ(refusalsHeard(rig.terminal), 1);
    // The typed digits and then Enter, Esc and Enter. The last moment is therefore the wait after
    // the value was put back and before the Enter that takes it.
    ASSERT_EQ(rig.moments.size(), c.typed.size() + 3);
    // The wait after Esc at the message: the field shows the value, the cursor after it.
    const Moment& afterEsc = rig.moments.back();
    EXPECT_EQ(afterEsc.screen.rowText(16).substr(0, 9),
              "Find? " + c.shownAfterEsc + std::string(3 - c.shownAfterEsc.size(), kDot));
    // The prompt has six characters, so the field starts at column 7: the cursor is on 9 after
    // "90" and on 8 after "0".
    EXPECT_EQ(afterEsc.cursor.column, 7 + static_cast<int>(c.shownAfterEsc.size()));
  }
}

TEST_F(ReadNumberScreen, ValueOutsideTheRangeBecomesMinBeforeTheFieldIsDrawn) {
  script(ks({kEsc}));
  const NumberAnswer answer = fields.readNumber(look, 1, 16, 3, prompt, 0, 0, 3, 365);
  ASSERT_EQ(moments.size(), 1u);
  // The wait before the first key already shows 3, so the value is corrected before the field is
  // drawn and the 0 that was passed in is not seen.
  EXPECT_EQ(moments[0].screen.rowText(16), promptRow("3"));
  EXPECT_EQ(answer.value, 3);
  EXPECT_FALSE(answer.entered);
}

TEST_F(ReadNumberScreen, FieldOnTheLastRowPutsTheMessageOnTheRowAbove) {
  const ScreenBuffer before = kit.buffer();
  script(ks({kAltD, "-", kEnter, 'x', kEsc}));
  // There is no row below 25, so the message has to use row 24, and the text set up there has to
  // come back once a key is pressed.
  const NumberAnswer answer = fields.readNumber(look, 1, 25, 3, prompt, 0, 90, 3, 365);
  ASSERT_EQ(moments.size(), 5u);
  // The fourth wait, after Alt-D, the sign and Enter, is the one at the message; the fifth is back
  // in the field with row 24 restored.
  const Moment& message = moments[3];
  EXPECT_EQ(message.screen.rowText(24), centrePad(kInvalid, 80, ' '));
  EXPECT_EQ(message.screen.rowAttrs(24), "0C*80");
  EXPECT_EQ(message.screen.rowText(25), promptRow("-"));
  EXPECT_EQ(moments[4].screen.rowText(24), before.rowText(24));
  EXPECT_EQ(moments[4].screen.rowAttrs(24), before.rowAttrs(24));
  EXPECT_EQ(kit.buffer().rowText(24), before.rowText(24));
  EXPECT_EQ(answer.value, 90);
}

TEST(ReadNumberMonochrome, MessagesShowWhiteOnBlack) {
  Rig rig(true);
  rig.script(ks({"-", kEnter, 'x', kEsc}));
  (void)rig.fields.readNumber(PromptStyle{}, 1, 10, 3, "N? ", 0, 0, 0, 999);
  ASSERT_EQ(rig.moments.size(), 4u);
  EXPECT_EQ(rig.moments[2].screen.rowText(11), centrePad(kInvalid, 80, ' '));
  // On a colour terminal the same message has attribute 0C.
  EXPECT_EQ(rig.moments[2].screen.rowAttrs(11), "0F*80");
}

}  // namespace
}  // namespace console
