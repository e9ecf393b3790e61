// The table of fatal messages and the screens of the two ways to stop early.
#include "shell/fatal_error.h"

#include "console/kit.h"
#include "shell/output_lines.h"

namespace shell {

std::string fatalMessage(data::Fatal error) {
  using data::Fatal;
  switch (error) {
    case Fatal::ReadingWorkingCopy:
      // The working copy is QMMCONF.$$$; the message has always named it so.
      return "An error occurred reading SMCONF.$$$!";
    case Fatal::ReadingConferences:
      return "An error occurred reading QMMCONF.DAT!";
    case Fatal::WritingConferences:
      return "An error occurred writing to QMMCONF.DAT!";
    case Fatal::CopyingDataFiles:
      return "An error occurred copying data files!";
    case Fatal::BackupFile:
      return "Unable to create backup file!";
    case Fatal::ConferenceFileMissing:
      return "QMMCONF.DAT not found!";
    case Fatal::NoConferenceNumber:
      return "You must specify a Conference Number on the command line!";
    case Fatal::NodeFileMissing:
      return "QMNODE.DAT not found!";
    case Fatal::WhosOnFileMissing:
      return "QMWHOSON.DAT not found!";
    case Fatal::DataFileNotFound:
      return "Can not find data file!  Check current Dir and Paths in QMNODE.DAT!";
  }
  return std::string();
}

void showFatalError(console::Kit& kit, data::Fatal error) {
  kit.clearBlock({1, 5, 80, 25}, {15, 0});
  kit.putText(1, 8, {12, 8}, fatalMessage(error));
  kit.placeCursor(1, 9);
}

std::string runtimeErrorReport(int number, const std::string& place) {
  return "Runtime error " + std::to_string(number) + " at " + place + ".";
}

void reportStopLines(const data::ProgramStop& stop, std::FILE* err) {
  if (stop.kind() == data::ProgramStop::Kind::Fatal) {
    putLine(err, fatalMessage(stop.fatalError()));
  } else {
    printLine(err, "torv: I/O error %d at %s", stop.number(), stop.place().c_str());
  }
  if (!stop.detail().empty()) {
    printLine(err, "torv: %s", stop.detail().c_str());
  }
}

}  // namespace shell
