// The word commands' line writers and the check of their output.
#include "shell/output_lines.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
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

int checkedOutput(std::FILE* out, std::FILE* err, int code, int seenError) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  // The flush that fails says why. A write that failed before it left its mark on the stream,
  // and stdio tries its buffered bytes again here, so the reason is lost only when nothing was
  // left in the buffer: then it is the caller's.
  const int error = flushed ? seenError : errno;
  if (flushed && std::ferror(out) == 0) {
    return code;
  }
  printLine(err, "torv: standard output cannot be written: %s",
            error != 0 ? std::strerror(error) : "an earlier write failed");
  std::fflush(err);
  return 1;
}

}  // namespace shell
