// The table of fatal messages and the screens of the two ways to stop early.
#include "shell/fatal_error.h"

#include "console/kit.h"

namespace shell {

std::string fatalMessage(std::uint8_t number) {
  switch (number) {
    case 1:
      return "An error occurred reading SMCONF.$$$!";
    case 2:
      return "An error occurred reading QMMCONF.DAT!";
    case 3:
      return "An error occurred writing to QMMCONF.DAT!";
    case 5:
      return "An error occurred copying data files!";
    case 6:
      return "Unable to create backup file!";
    case 8:
      return "QMMCONF.DAT not found!";
    case 9:
      return "You must specify a Conference Number on the command line!";
    case 10:
      return "QMNODE.DAT not found!";
    case 11:
      return "QMWHOSON.DAT not found!";
    case 12:
      return "Can not find data file!  Check current Dir and Paths in QMNODE.DAT!";
    default:
      return std::string();
  }
}

void showFatalError(console::Kit& kit, std::uint8_t number) {
  kit.clearBlock(1, 5, 80, 25, 15, 0);
  kit.putText(1, 8, 12, 8, fatalMessage(number));
  kit.placeCursor(1, 9);
}

std::string runtimeErrorReport(int number, const std::string& place) {
  return "Runtime error " + std::to_string(number) + " at " + place + ".";
}

}  // namespace shell
