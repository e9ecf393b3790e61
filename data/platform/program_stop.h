// The one way the program ends early: a numbered fatal error or a run-time error report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace data {

// The numbered fatal errors, each with its message in the shell's table.
enum class Fatal : std::uint8_t {
  ReadingWorkingCopy = 1,     // "An error occurred reading SMCONF.$$$!"
  ReadingConferences = 2,     // "An error occurred reading QMMCONF.DAT!"
  WritingConferences = 3,     // "An error occurred writing to QMMCONF.DAT!"
  CopyingDataFiles = 5,       // "An error occurred copying data files!"
  BackupFile = 6,             // "Unable to create backup file!"
  ConferenceFileMissing = 8,  // "QMMCONF.DAT not found!"
  NoConferenceNumber = 9,     // "You must specify a Conference Number on the command line!"
  NodeFileMissing = 10,       // "QMNODE.DAT not found!"
  WhosOnFileMissing = 11,     // "QMWHOSON.DAT not found!"
  DataFileNotFound = 12,      // "Can not find data file!  Check current Dir and Paths in ..."
};

constexpr int fatalNumber(Fatal fatal) {
  return static_cast<int>(fatal);
}

// Thrown by any layer that cannot go on; only main catches it, restores the
// terminal, shows the message and returns the exit code. Library code never
// prints or exits by itself.
class ProgramStop : public std::runtime_error {
 public:
  enum class Kind { Fatal, Runtime };

  static ProgramStop fatal(Fatal error) {
    return ProgramStop(Kind::Fatal, fatalNumber(error), std::string());
  }
  // number is the I/O error (103, 5, ...); place names where it arose.
  static ProgramStop runtime(int number, std::string place) {
    return ProgramStop(Kind::Runtime, number, std::move(place));
  }

  // A line for the sysop, written once the terminal is given back: which file or directory
  // on Linux the stop is about (the screen's own texts name only the DOS ones, or none).
  ProgramStop& withDetail(std::string detail) {
    detail_ = std::move(detail);
    return *this;
  }

  Kind kind() const { return kind_; }
  // The fatal error's or the I/O error's number.
  int number() const { return number_; }
  // The fatal error, for a stop of kind Fatal.
  Fatal fatalError() const { return static_cast<Fatal>(number_); }
  const std::string& place() const { return place_; }
  const std::string& detail() const { return detail_; }

 private:
  ProgramStop(Kind kind, int number, std::string place)
      : std::runtime_error(kind == Kind::Fatal ? "fatal error " + std::to_string(number)
                                               : "runtime error " + std::to_string(number)),
        kind_(kind),
        number_(number),
        place_(std::move(place)) {}

  Kind kind_;
  int number_;
  std::string place_;
  std::string detail_;
};

}  // namespace data
