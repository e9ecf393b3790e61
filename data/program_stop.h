// The one way the program ends early: a numbered fatal error or a run-time error report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace data {

// Thrown by any layer that cannot go on; only main catches it, restores the
// terminal, shows the message and returns the exit code. Library code never
// prints or exits by itself.
class ProgramStop : public std::runtime_error {
 public:
  enum class Kind { Fatal, Runtime };

  static ProgramStop fatal(std::uint8_t number) {
    return ProgramStop(Kind::Fatal, number, std::string());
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
  int number() const { return number_; }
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
