// Board file names found without regard to letter case, as DOS names are.
#pragma once

#include <optional>
#include <string>

#include "data/platform/file_layer.h"

namespace data {

// The name to use for `name` inside `dir` (empty for the current directory), joined to dir.
// Each part of a name with slashes is taken in turn: a directory entry of exactly that
// spelling if there is one, else the first entry, in byte order, that differs from it only in
// the case of ASCII letters, else the part as given (so a file about to be created keeps the
// given spelling). An absolute name ignores dir.
std::string resolveName(const std::string& dir, const std::string& name);

// The directory search for a normal file (attribute 32): the name that resolveName gives, when
// it is an ordinary file as the file layer sees it (targetStatus). A symbolic link to one
// counts, and so does a read-only file; a directory, a device or a dangling link does not.
std::optional<std::string> findNormalFile(FileLayer& layer, const std::string& dir,
                                          const std::string& name);

// Whether the directory holding `path` has an entry (of any kind, a dangling link too) of its
// last part's name in any letter case. Inside a ListingCacheScope the answer comes from the
// kept listing, so a name made by another process in the same clock tick of the file system
// may be missed: a caller that must never replace a file still uses a rename that refuses to.
bool nameTakenIgnoringCase(const std::string& path);

// Equal but for the case of ASCII letters.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

// While one of these lives, a directory listing that the look-ups above read is kept and used
// again for as long as the directory shows no change (the same directory, with the same
// modification and change times), instead of reading every entry once per name: a rename loop
// over a thousand message-base files otherwise reads the whole directory a thousand times.
// The renames and erases that this process makes are written into the kept listings by
// noteRenamed and noteErased; a change by another process is seen by its new directory times,
// from the next clock tick of the file system on. Scopes may nest; the listings are dropped
// when the outermost one ends.
class ListingCacheScope {
 public:
  ListingCacheScope();
  ~ListingCacheScope();
  ListingCacheScope(const ListingCacheScope&) = delete;
  ListingCacheScope& operator=(const ListingCacheScope&) = delete;
};

// This process has renamed `from` to `to`, or erased `path` (both as given to the system).
void noteRenamed(const std::string& from, const std::string& to);
void noteErased(const std::string& path);

}  // namespace data
