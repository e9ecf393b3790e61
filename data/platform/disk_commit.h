// Putting a file that was written by name, or a directory's names, on the disk before the next
// step relies on them: what insert and delete need so that a power loss leaves a board that
// can be brought back.
#pragma once

#include <string>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

// Opens `path` for reading, denying nothing, commits what was written to it through any handle
// (the system keeps one cache per file) and closes it again.
DosResult commitFileNamed(FileLayer& layer, const std::string& path);

// commitFileNamed, then the commit of the directory that holds `path` (its names: the file's
// own among them).
DosResult commitFileAndName(FileLayer& layer, const std::string& path);

// The commit of the directory that holds `path`: a rename or erase of it made sure of.
DosResult commitDirectoryOf(FileLayer& layer, const std::string& path);

}  // namespace data
