// The two changes of the conference file's structure that move message-base files, and one
// erase or rename of such a file, as planned before it is made.
#pragma once

#include <cstdint>
#include <string>

#include "data/platform/file_layer.h"

namespace data {

enum class StructureChange : std::uint8_t { Insert, Delete };

// Names are as the message directory spells them, without a directory.
struct MessageStep {
  enum class Kind : std::uint8_t { Erase, Rename };
  Kind kind = Kind::Rename;
  std::string from;
  std::string to;         // empty for Erase
  FileIdentity identity;  // of the file `from` named when the step was planned
  bool operator==(const MessageStep&) const = default;
};

}  // namespace data
