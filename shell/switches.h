// The command text and the questions the command-line mode asks of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

// The most the command text holds; more is dropped, as DOS drops it.
inline constexpr std::size_t kCommandTextLimit = 255;

// Whether a lookup wants a flag switch (/b alone) or a value switch (/a:12).
enum class SwitchKind { Flag, Value };

// Answers questions about the switches in the command text: is a flag there,
// what text or number follows a value switch. It never prints and never stops
// the program; absent and malformed switches give 0, false or "".
class Switches {
 public:
  explicit Switches(std::string commandText = std::string());

  const std::string& commandText() const { return text_; }

  // The 1-based position where the switch's name begins, or 0 when it is not
  // there in the form asked for. A minus counts as a slash and letters are
  // compared without regard to case.
  std::size_t switchPosition(std::string_view name, SwitchKind kind) const;
  bool switchPresent(std::string_view name) const;
  std::string switchText(std::string_view name) const;
  // Decimal below 2^31 or $hex as a signed 32-bit pattern, with an optional
  // sign; anything else gives 0.
  std::int32_t switchNumber(std::string_view name) const;

  // Reads the lines of the file named by /cmdline and appends each to the
  // command text behind one blank. A file that cannot be opened is ignored.
  // Throws data::ProgramStop (a run-time error) when a read fails after the
  // open.
  void loadResponseFile();

  // Whether the response file held a word that did not fit the command text and was dropped:
  // the edit would then go ahead without a switch that the sysop wrote, or with a number cut
  // short (/a:12 read as /a:1). Blanks dropped at the end do not count.
  bool responseCutShort() const { return responseCutShort_; }

 private:
  std::string valueAt(std::size_t position, std::string_view name) const;
  void append(std::string_view line);

  std::string text_;
  bool responseCutShort_ = false;
};

// A response file that does not fit the command text: the run is refused before anything is
// drawn, read or written, as a command line that is too long is.
class ResponseFileTooLong : public std::runtime_error {
 public:
  explicit ResponseFileTooLong(const std::string& name)
      : std::runtime_error("the response file " + name + " holds more than the command text's " +
                           std::to_string(kCommandTextLimit) + " characters; nothing was changed") {
  }
};

// The number a value text stands for, by the rules of switchNumber.
std::int32_t switchValueNumber(std::string_view value);

}  // namespace shell
