// The --help and --version texts.
#include "shell/usage.h"

namespace shell {

std::string usageText() {
  return "Usage: torv                 edit QMMCONF.DAT in the current directory\n"
         "       torv /a:N [switches] edit conference N without the editor\n"
         "\n"
         "Run it in the board's home directory (where QMMCONF.DAT and QMNODE.DAT are).\n"
         "\n"
         "Switches (a minus may stand for the slash; case does not matter):\n"
         "  /a:N          the conference to edit (required in command-line mode)\n"
         "  /s:N          set the security level (0 leaves it alone)\n"
         "  /o:N          set the purge age in days (0 leaves it alone)\n"
         "  /#  /b  /n    flip Access-equal, Pack-backup, Net-mail\n"
         "  /p  /u        flip All-public, User-deletion\n"
         "  /cmdline:FILE read more switches from FILE\n"
         "\n"
         "A value holding a blank, a slash or a minus goes in quotes that reach torv,\n"
         "so quote it twice for the shell:  torv /a:3 \"/s:'-5'\"\n"
         "\n"
         "Exit codes: 0 done, 1 fatal error (message on screen), other numbers are\n"
         "the I/O error of a run-time error report.\n"
         "\n"
         "  --help, -h, /?  this text      --version    the version\n"
         "  (anywhere on the line; nothing is edited, the first one counts)\n"
         "\n"
         "More in the manual page: man torv\n";
}

// TORV_VERSION is the build's project version, so the text follows a release by itself.
std::string versionText() {
  return "torv " TORV_VERSION "\n";
}

}  // namespace shell
