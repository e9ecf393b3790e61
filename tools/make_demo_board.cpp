// torv-demo-board: lays out a demo board for trying torv by hand or from a
// script, and prints the environment line that maps drive C: to it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/demo_board.h"

namespace {

// The values in parentheses repeat the defaults of DemoBoardOptions, so a default changed there
// has to be changed here too.
constexpr const char* kUsage =
    "usage: torv-demo-board [options] DIR\n"
    "Lays out a demo Quillmar board under DIR, which stands for drive C:, and prints\n"
    "the line TORV_DRIVE_C=DIR. Start torv in DIR/QUILLMAR with that variable set.\n"
    "\n"
    "  --conferences N        records in QMMCONF.DAT, 0 to 256 (12)\n"
    "  --conference-bytes F   QMMCONF.DAT is a copy of file F\n"
    "  --no-conference-file   no QMMCONF.DAT\n"
    "  --no-node-file         no QMNODE.DAT\n"
    "  --whoson-dir TEXT      who's-on directory in QMNODE.DAT (C:\\QUILLMAR\\NODES\\)\n"
    "  --message-dir TEXT     message directory in QMNODE.DAT (C:\\QUILLMAR\\MSGS\\)\n"
    "  --no-whoson-file       no QMWHOSON.DAT\n"
    "  --nodes N              records in QMWHOSON.DAT (4)\n"
    "  --caller NODE          a caller is on NODE (1-based; may be repeated)\n"
    "  --missing N[.EXT]      leave out conference N's message file .EXT, or all four\n"
    "  --lower-case           board directories, QMWHOSON.DAT and message files in lower case\n"
    "  --lower-case-home      QMMCONF.DAT and QMNODE.DAT in lower case\n"
    "  --print-home           print the directory to start torv in as a second line\n";

// Writes to stderr, so a script that captures stdout never takes the message for the environment
// line. The 2 it returns becomes the exit status and tells a bad command line from a board that
// could not be made, which gives 1.
int usageError(const std::string& message) {
  std::cerr << "torv-demo-board: " << message
            << "\nusage: torv-demo-board [options] DIR (--help lists the options)\n";
  return 2;
}

// Accepts decimal digits only, so "-1", "+4" and "" are refused; "007" gives 7. out keeps its old
// value on failure.
bool parseNumber(std::string_view text, int& out) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 9) {
    return false;
  }
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// Binary mode keeps every byte as it is. An empty file gives an empty string; only a file that
// cannot be opened throws.
std::string readWhole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + file);
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  fixtures::DemoBoardOptions options;
  std::string dir;
  bool printHome = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // Takes the next argument and moves the loop's i past it, so the loop doesn't see it again
      // as an option or directory. A value may itself begin with "-".
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) {
          throw std::invalid_argument(std::string(arg) + " needs a value");
        }
        return argv[++i];
      };
      auto number = [&]() {
        const std::string text = value();
        int n = 0;
        if (!parseNumber(text, n)) {
          throw std::invalid_argument(std::string(arg) + " needs a number, not " + text);
        }
        return n;
      };
      if (arg == "--help" || arg == "-h") {
        std::cout << kUsage;
        return 0;
      } else if (arg == "--conferences") {
        options.conferences = number();
      } else if (arg == "--conference-bytes") {
        // The file is read while arguments are still being parsed, so one that can't be opened
        // ends with status 2, before anything is laid out.
        options.conferenceFileBytes = readWhole(value());
      } else if (arg == "--no-conference-file") {
        options.conferenceFile = false;
      } else if (arg == "--no-node-file") {
        options.nodeFile = false;
      } else if (arg == "--whoson-dir") {
        options.whosOnDir = value();
      } else if (arg == "--message-dir") {
        options.messageDir = value();
      } else if (arg == "--no-whoson-file") {
        options.whosOnFile = false;
      } else if (arg == "--nodes") {
        options.nodes = number();
      } else if (arg == "--caller") {
        options.callersOn.push_back(number());
      } else if (arg == "--missing") {
        const std::string text = value();
        const auto dot = text.find('.');
        fixtures::MessageFileId id;
        // "3.IDX" has its dot at 1, giving conference 3 and extension ".IDX". With no dot, find
        // returns npos and substr takes the whole text, so "3" leaves the extension empty, meaning
        // all four files.
        if (!parseNumber(std::string_view(text).substr(0, dot), id.conference)) {
          throw std::invalid_argument("--missing needs N or N.EXT, not " + text);
        }
        if (dot != std::string::npos) {
          id.extension = text.substr(dot);
        }
        options.missingMessageFiles.push_back(id);
      } else if (arg == "--lower-case") {
        options.boardNames = fixtures::NameCase::Lower;
      } else if (arg == "--lower-case-home") {
        options.homeFileNames = fixtures::NameCase::Lower;
      } else if (arg == "--print-home") {
        // Must stay behind the known options: it catches unknown ones and a second directory.
        printHome = true;
      } else if (arg.starts_with("-") || !dir.empty()) {
        throw std::invalid_argument("unexpected argument " + std::string(arg));
      } else {
        dir = arg;
      }
    }
    // Also reached when the directory was given as an empty argument.
    if (dir.empty()) {
      throw std::invalid_argument("no directory given");
    }
  } catch (const std::exception& error) {
    return usageError(error.what());
  }

  // Range errors surface here: "--conferences 300" parses as a number, but makeDemoBoard throws,
  // and the status is 1.
  try {
    const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir, options);
    std::cout << board.environmentLine() << "\n";
    if (printHome) {
      std::cout << board.home.string() << "\n";
    }
    // Output may sit in the buffer until now; flushing first lets the stream state show a failed
    // write, which then gives 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "torv-demo-board: " << error.what() << "\n";
    return 1;
  }
}
