// The terminal's terminfo strings. term.h defines a macro for every capability name (bell,
// lines, columns...), so it is included here only, where no other code meets those macros.
#include "console/terminfo.h"

#include <cstdlib>
#include <cstring>

#define NCURSES_NOMACROS 1
#include <term.h>

namespace console {
namespace {

bool present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::string withoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p + 2, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  return present(value) ? withoutPadding(value) : std::string();
}

std::string capability(const char* name, int first, int second) {
  const char* value = tigetstr(name);
  if (!present(value)) {
    return std::string();
  }
  const char* filled = tiparm(value, first, second);
  return filled != nullptr ? withoutPadding(filled) : std::string();
}

void emptyCapability(const char* name) {
  char* value = tigetstr(name);
  if (present(value)) {
    value[0] = '\0';
  }
}

// The screen is drawn cell by cell where each belongs, so a terminal that cannot be told where
// to write (TERM=dumb, a printing terminal) would show a fragment of it.
std::string terminalRefusal(int fd) {
  int status = 0;
  if (setupterm(nullptr, fd, &status) != 0) {
    return "unknown terminal type; set TERM";
  }
  const bool addressable = present(tigetstr("cup")) && *tigetstr("cup") != '\0';
  del_curterm(cur_term);
  if (!addressable) {
    const char* type = std::getenv("TERM");
    return "the terminal type " + std::string(type != nullptr ? type : "") +
           " cannot move the cursor; set TERM to the type of a terminal that can";
  }
  return std::string();
}

}  // namespace console
