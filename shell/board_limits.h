// The largest conference file torv works on, and the refusal of a larger one before any command
// reads it: record numbers are signed 16-bit, and a count beyond them would wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/file_layer.h"

namespace shell {

// "QMMCONF.DAT holds 32768 records (4194304 bytes), more than the 32767 torv works on".
std::string tooLargeText(std::uint64_t bytes);

// The refusal of the conference file in the current directory when it holds more records than
// torv works on (data::kMostRecords), as words without an end; nothing when it does not, or
// when there is no such file (the command says so in its own way).
std::optional<std::string> conferenceFileTooLarge(data::FileLayer& layer);

}  // namespace shell
