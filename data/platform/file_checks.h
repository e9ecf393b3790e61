// What a name in the board's directory is when it is no regular file, and the words for it:
// the look that a change takes at the files it will write before it writes any of them.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "data/platform/file_layer.h"

namespace data {

// The type of the entry `path` (a symbolic link not followed) when it is there and is anything
// but a regular file; nothing when it is a regular file, is missing, or cannot be looked at.
std::optional<FileType> notRegularFile(FileLayer& layer, const std::string& path);

// A name of the board's home directory that is there as something other than a regular file.
struct NotRegular {
  std::string name;  // as the directory spells it
  FileType type = FileType::Other;
};

// The first of `names` (the board's files, found in the current directory in any letter case)
// that is there as anything but a regular file: what a change that writes them must refuse.
std::optional<NotRegular> firstNotRegular(FileLayer& layer,
                                          std::initializer_list<const char*> names);

// "a symbolic link", "a directory", "a named pipe", "a device", "a socket", "not a regular
// file".
const char* fileTypeName(FileType type);

}  // namespace data
