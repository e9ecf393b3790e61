// The word commands' line writers.
#include "shell/output_lines.h"

#include <cstdarg>
#include <string>

#include "shell/printable_text.h"

namespace shell {

void putLine(std::FILE* stream, std::string_view line) {
  const std::string shown = printable(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stream);
}

void printLine(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) {
    std::vsnprintf(line.data(), line.size() + 1, format, again);
  }
  va_end(again);
  putLine(stream, line);
}

}  // namespace shell
