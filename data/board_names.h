// Board file names found without regard to letter case, as DOS names are.
#pragma once

#include <optional>
#include <string>

namespace data {

// The name to use for `name` inside `dir` (empty for the current directory), joined to dir.
// Each part of a name with slashes is taken in turn: a directory entry of exactly that
// spelling if there is one, else the first entry, in byte order, that differs from it only in
// the case of ASCII letters, else the part as given (so a file about to be created keeps the
// given spelling). An absolute name ignores dir.
std::string resolveName(const std::string& dir, const std::string& name);

// The directory search for a normal file (attribute 32): the name that resolveName gives, when
// it is an ordinary file. A symbolic link to one counts, and so does a read-only file; a
// directory, a device or a dangling link does not.
std::optional<std::string> findNormalFile(const std::string& dir, const std::string& name);

// Equal but for the case of ASCII letters.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

}  // namespace data
