// The --help and --version texts.
#include "shell/usage.h"

namespace shell {

std::string usageText() {
  return "Usage: torv                 edit QMMCONF.DAT in the current directory\n"
         "       torv /a:N [switches] edit conference N without the editor\n"
         "       torv --check         report on the board's health, changing nothing\n"
         "       torv --recover       finish or undo an insert or delete cut short\n"
         "       torv --list [N]      list the conferences, or show conference N in full\n"
         "       torv --export [--csv] [FILE]   write the conferences as JSON or CSV\n"
         "       torv --import FILE [--dry-run] apply a JSON or CSV file of conferences\n"
         "       torv --history [N]   the newest N changes (20), who made them and when\n"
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
         "  -v            one line per change on standard error\n"
         "Each word that changes nothing is named on standard error (on a terminal, once\n"
         "the closing screen is drawn and the terminal given back).\n"
         "\n"
         "A value holding a blank, a slash or a minus goes in quotes that reach torv,\n"
         "so quote it twice for the shell:  torv /a:3 \"/s:'-5'\"\n"
         "\n"
         "Exit codes: 0 done, 1 fatal error (message on screen), other numbers are\n"
         "the I/O error of a run-time error report. torv --check ends with 0 when it\n"
         "finds nothing, 2 when it finds something, 1 when the board cannot be checked.\n"
         "torv --recover ends with 0 when the board is whole, 2 when it changed nothing\n"
         "(a caller is on, or the files do not match its journal), 1 when a step failed\n"
         "or there is neither QMMCONF.DAT nor a journal; an edit or an import while a\n"
         "change is interrupted ends with 75, and one on a QMMCONF.DAT without write\n"
         "permission with 77 (also --import --dry-run), changing nothing. Any of the\n"
         "--words, --help and --version ends with 1, saying why, when its standard\n"
         "output cannot be written. A first word such as --chek or -list that is no\n"
         "command is refused with 1, naming the command it is close to.\n"
         "\n"
         "  --help, -h, /?  this text      --version    the version\n"
         "  (anywhere on the line; nothing is edited, the first one counts)\n"
         "  --check         only as the first word, alone: one line per finding on\n"
         "                  standard output, a summary line last; safe while nodes run\n"
         "  --recover       only as the first word, alone: brings the board back whole\n"
         "                  from QMMCONF.JNL, as before the change or as after it\n"
         "  --list, --export, --import, --history  only as the first word; read-only\n"
         "                  but --import, which checks the whole file first (faults:\n"
         "                  exit 2, nothing written), then writes each conference that\n"
         "                  differs in place\n"
         "  FILE            - is standard output for --export, standard input for\n"
         "                  --import; a pipe or a terminal is written as it is, a regular\n"
         "                  file replaced whole keeping its owner and mode; the board's\n"
         "                  own files are refused; an input over 4 MiB is refused (exit 2)\n"
         "\n"
         "Examples:\n"
         "  torv /a:3 /s:20 /n -v               security 20, flip Net-mail, say what changed\n"
         "  torv --export areas.json            every byte of every conference, as JSON\n"
         "  torv --import areas.json --dry-run  the changes it would make, writing nothing\n"
         "  torv --import - < areas.csv         a CSV from standard input, written\n"
         "  torv --history 5                    the last five changes, newest first\n"
         "\n"
         "More in the manual page: man torv\n";
}

// TORV_VERSION is the build's project version, so the text follows a release by itself.
std::string versionText() {
  // The macro has to expand to a string literal, since it is joined to its neighbours at compile
  // time: "1.2" would give "torv 1.2" and a line break, while a bare number would not compile.
  return "torv " TORV_VERSION "\n";
}

}  // namespace shell
