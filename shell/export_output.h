// Where an export goes when it is given a FILE: a pipe, a terminal or a device that the name
// leads to is written as it is, and a regular file is replaced whole, never written through a
// link planted at a temporary name and never left cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/platform/file_layer.h"

namespace shell {

// What a FILE given to the export leads to.
struct ExportTarget {
  enum class Kind : std::uint8_t {
    Stream,   // not a regular file: written directly, through links, as the user named it
    Replace,  // a regular file, or a name not there yet: replaced whole
    Refused,  // a directory, a dangling link, a name that cannot be looked at: `why` says which
  };
  Kind kind = Kind::Refused;
  // What is written or replaced: the name given, or for a link to a regular file, that file.
  std::string path;
  // The file that is replaced, whose owner, group and mode its replacement takes; nothing for
  // a new name.
  std::optional<data::FileStatus> existing;
  std::string why;
};

// Looks at the name, following links, and opens nothing: a pipe's reader must not see an open
// that brings no bytes when the export is refused after all.
ExportTarget findExportTarget(data::FileLayer& layer, const std::string& path);

// The temporary beside a replaced file: PATH.torv-partial, or PATH.torv-partial-2 and on when
// that name is taken, never one that is there already.
std::string temporaryName(const std::string& path, int attempt);

// Writes `text` as the whole of the target. A Replace target is written under a temporary name
// beside it made only where no name is (createNew), put on the disk, given the replaced file's
// owner, group and mode (a new file keeps 0666 less the umask), renamed over it (replace) and
// its directory's names put on the disk; the temporary is removed again when a step fails. The
// reason for a failure, or nothing.
std::optional<std::string> writeExportTarget(data::FileLayer& layer, const ExportTarget& target,
                                             std::string_view text);

// A file layer's result as words for the end of a line: "access denied (DOS error 5)".
std::string dosResultWords(data::DosResult result);

}  // namespace shell
