// What refuses a command before it starts on the board: a conference file larger than torv
// works on (record numbers are signed 16-bit, and a count beyond them would wrap), and one that
// is read-only, which no wait would make writable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/platform/file_layer.h"

namespace shell {

// "QMMCONF.DAT holds 32768 records (4194304 bytes), more than the 32767 torv works on".
std::string tooLargeText(std::uint64_t bytes);

// The refusal of the conference file in the current directory when it holds more records than
// torv works on (data::kMostRecords), as words without an end; nothing when it does not, or
// when there is no such file (the command says so in its own way).
std::optional<std::string> conferenceFileTooLarge(data::FileLayer& layer);

// The exit code of a change refused because QMMCONF.DAT is read-only: not 1 (a fatal error)
// nor a DOS number, so that a script that waits for a node to let go of the file can tell it
// from that and stop (sysexits' EX_NOPERM).
inline constexpr int kReadOnlyExit = 77;

// "QMMCONF.DAT is read-only" (the name as the directory spells it) when the conference file
// in the current directory has no write permission bit at all; nothing otherwise.
std::optional<std::string> conferenceFileReadOnly(data::FileLayer& layer);

}  // namespace shell
