// The command text and the questions the command-line mode asks of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

// The most the command text holds; more is dropped, as DOS drops it.
inline constexpr std::size_t kCommandTextLimit = 255;

// The word of its own on the command line that asks for a line per change of the edit.
inline constexpr std::string_view kVerboseWord = "-v";

// Whether a lookup wants a flag switch (/b alone) or a value switch (/a:12).
enum class SwitchKind { Flag, Value };

// Where one occurrence of a switch stands in the command text: 0-based, from the first
// character of its name to behind the last character of its value (or of the name).
struct SwitchSpan {
  std::size_t begin;
  std::size_t end;
};

// Answers questions about the switches in the command text: is a flag there,
// what text or number follows a value switch. It never prints and never stops
// the program; absent and malformed switches give 0, false or "".
class Switches {
 public:
  // Every -v that stands as a word of its own is taken out of the text (with the blank in front
  // of it), so that the lookups see what they would without it: a -v behind a value switch
  // that ends the text would otherwise turn it into a flag.
  explicit Switches(std::string commandText = std::string());

  const std::string& commandText() const { return text_; }

  // The 1-based position where the switch's name begins, or 0 when it is not
  // there in the form asked for. A minus counts as a slash and letters are
  // compared without regard to case.
  std::size_t switchPosition(std::string_view name, SwitchKind kind) const;
  // How many times the switch stands in the text in the form asked for, by the rules of
  // switchPosition.
  std::size_t switchCount(std::string_view name, SwitchKind kind) const;
  // Every occurrence in the form asked for, by the rules of switchPosition, in the order of the
  // text; the lookups only ever use the first.
  std::vector<SwitchSpan> switchSpans(std::string_view name, SwitchKind kind) const;
  bool switchPresent(std::string_view name) const;
  std::string switchText(std::string_view name) const;
  // Decimal below 2^31 or $hex whose value fits in 32 bits (leading zeros do
  // not count) as a signed 32-bit pattern, with an optional sign; anything
  // else gives 0.
  std::int32_t switchNumber(std::string_view name) const;

  // Reads the lines of the file named by /cmdline through `layer` and appends
  // each to the command text behind one blank. A name with a backslash, or
  // with a drive letter and a colon in front, is a DOS path, mapped as the
  // board's other DOS paths are with the drives of `environment`; any other
  // name is a Linux one, found without regard to case. A file that cannot be
  // opened (a drive that is not set, a directory) is ignored. Throws
  // data::ProgramStop (a run-time error) when a read or the close fails after
  // the open.
  void loadResponseFile(data::FileLayer& layer,
                        const data::EnvironmentLookup& environment = data::processEnvironment);

  // Whether the response file held a word that did not fit the command text and was dropped:
  // the edit would then go ahead without a switch that the sysop wrote, or with a number cut
  // short (/a:12 read as /a:1). Blanks dropped at the end do not count.
  bool responseCutShort() const { return responseCutShort_; }
  // Whether the command text held -v.
  bool verbose() const { return verbose_; }
  // Where the response file's lines begin in the command text (0-based), or npos when no
  // response file was opened and read.
  std::size_t responseStart() const { return responseStart_; }

 private:
  std::size_t switchPositionFrom(std::string_view name, SwitchKind kind, std::size_t from) const;
  std::string valueAt(std::size_t position, std::string_view name) const;
  // Reads the value behind the switch at `position` into `value` (when given); the 0-based
  // index behind it.
  std::size_t scanValue(std::size_t position, std::string_view name, std::string* value) const;
  void append(std::string_view line);
  // Appends the file's lines; the result of the read that failed, or Ok.
  [[nodiscard]] data::DosResult readLines(data::FileLayer& layer, data::FileHandle handle);

  std::string text_;
  bool responseCutShort_ = false;
  bool verbose_ = false;
  std::size_t responseStart_ = std::string::npos;
};

// A command text that the run refuses before anything is drawn, read or written, as a command
// line that is too long is: the board stays as it was and the message says why.
class CommandTextRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A response file that does not fit the command text.
class ResponseFileTooLong : public CommandTextRefused {
 public:
  explicit ResponseFileTooLong(const std::string& name)
      : CommandTextRefused("the response file " + name + " holds more than the command text's " +
                           std::to_string(kCommandTextLimit) + " characters; nothing was changed") {
  }
};

// A command text with more than one /a value switch: the lookups would take the first and
// apply every other switch to that conference, whichever conference the sysop meant them for.
class ConferenceNamedTwice : public CommandTextRefused {
 public:
  ConferenceNamedTwice()
      : CommandTextRefused(
            "the command text names more than one conference (/a:N); edit one conference a "
            "run; nothing was changed") {}
};

// The number a value text stands for, by the rules of switchNumber.
std::int32_t switchValueNumber(std::string_view value);

}  // namespace shell
