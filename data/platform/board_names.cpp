// The case-insensitive directory look-ups behind board file names.
#include "data/platform/board_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace data {

namespace {

// A directory's entries, by their names folded to lower case, and what the directory looked
// like when they were read.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  std::multimap<std::string, std::string> byFoldedName;
};

struct ListingCache {
  int scopes = 0;
  std::map<std::string, Listing> listings;  // by the directory as named ("" for the current)
};

ListingCache& listingCache() {
  static ListingCache cache;
  return cache;
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string join(const std::string& dir, const std::string& part) {
  if (dir.empty()) {
    return part;
  }
  return dir.back() == '/' ? dir + part : dir + "/" + part;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string folded(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
  return lower;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char* directoryName(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

// Whether `listing` was read from the directory as `st` shows it now.
bool stillShows(const Listing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino &&
         sameTime(listing.modified, st.st_mtim) && sameTime(listing.changed, st.st_ctim);
}

void stamp(Listing& listing, const struct stat& st) {
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.modified = st.st_mtim;
  listing.changed = st.st_ctim;
}

// Reads every entry of `dir` into `listing`; false when the directory cannot be read.
bool readListing(const std::string& dir, Listing& listing) {
  DIR* entries = ::opendir(directoryName(dir));
  if (entries == nullptr) {
    return false;
  }
  struct stat st {};
  // The times are taken before the entries, so that a change made while they are read shows
  // as a change at the next look.
  if (::fstat(::dirfd(entries), &st) != 0) {
    ::closedir(entries);
    return false;
  }
  listing.byFoldedName.clear();
  while (const dirent* entry = ::readdir(entries)) {
    const std::string found = entry->d_name;
    listing.byFoldedName.emplace(folded(found), found);
  }
  ::closedir(entries);
  stamp(listing, st);
  return true;
}

// The kept listing of `dir`, read again when the directory has changed; null when there is no
// scope or the directory cannot be read.
const Listing* keptListing(const std::string& dir) {
  ListingCache& cache = listingCache();
  if (cache.scopes == 0) {
    return nullptr;
  }
  struct stat st {};
  if (::stat(directoryName(dir), &st) != 0) {
    cache.listings.erase(dir);
    return nullptr;
  }
  auto [it, added] = cache.listings.try_emplace(dir);
  if (added || !stillShows(it->second, st)) {
    if (!readListing(dir, it->second)) {
      cache.listings.erase(it);
      return nullptr;
    }
  }
  return &it->second;
}

// The entries of `dir` equal to `part` but for letter case, by reading the directory.
std::vector<std::string> scanForCaseVariants(const std::string& dir, const std::string& part) {
  std::vector<std::string> matches;
  DIR* listing = ::opendir(directoryName(dir));
  if (listing == nullptr) {
    return matches;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string found = entry->d_name;
    if (sameNameIgnoringCase(found, part)) {
      matches.push_back(found);
    }
  }
  ::closedir(listing);
  return matches;
}

// The entries of `dir` equal to `part` but for letter case, from the kept listing if there is
// one.
std::vector<std::string> caseVariants(const std::string& dir, const std::string& part) {
  const Listing* listing = keptListing(dir);
  if (listing == nullptr) {
    return scanForCaseVariants(dir, part);
  }
  std::vector<std::string> matches;
  const auto [first, last] = listing->byFoldedName.equal_range(folded(part));
  for (auto it = first; it != last; ++it) {
    matches.push_back(it->second);
  }
  return matches;
}

bool isPlainPart(const std::string& part) {
  return !part.empty() && part != "." && part != "..";
}

// The spelling of `part` as found in `dir`.
std::string resolvePart(const std::string& dir, const std::string& part) {
  if (!isPlainPart(part) || exists(join(dir, part))) {
    return part;
  }
  const std::vector<std::string> matches = caseVariants(dir, part);
  if (matches.empty()) {
    return part;
  }
  return *std::min_element(matches.begin(), matches.end());
}

// The directory part ("" for none) and the last part of a path.
std::pair<std::string, std::string> splitLast(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return {"", path};
  }
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Writes a change of this process into the kept listings: `removed` is gone, `added` (when
// given) is there now. Each directory touched gives its new times, so that the change does
// not make its listing be read again.
void noteChange(const std::string& removed, const std::optional<std::string>& added) {
  ListingCache& cache = listingCache();
  if (cache.scopes == 0) {
    return;
  }
  const auto [removedDir, removedBase] = splitLast(removed);
  std::optional<std::pair<std::string, std::string>> addedParts;
  if (added) {
    addedParts = splitLast(*added);
  }
  for (auto it = cache.listings.begin(); it != cache.listings.end();) {
    const std::string& dir = it->first;
    const bool loses = dir == removedDir;
    const bool gains = addedParts && dir == addedParts->first;
    if (!loses && !gains) {
      ++it;
      continue;
    }
    struct stat st {};
    if (::stat(directoryName(dir), &st) != 0 || st.st_dev != it->second.device ||
        st.st_ino != it->second.inode) {
      it = cache.listings.erase(it);
      continue;
    }
    auto& names = it->second.byFoldedName;
    if (loses) {
      const auto [first, last] = names.equal_range(folded(removedBase));
      for (auto entry = first; entry != last; ++entry) {
        if (entry->second == removedBase) {
          names.erase(entry);
          break;
        }
      }
    }
    if (gains) {
      names.emplace(folded(addedParts->second), addedParts->second);
    }
    stamp(it->second, st);
    ++it;
  }
}

}  // namespace

bool nameTakenIgnoringCase(const std::string& path) {
  const auto [dir, base] = splitLast(path);
  if (isPlainPart(base)) {
    // A kept listing that the directory's times show to be current holds the exact name too.
    if (const Listing* listing = keptListing(dir)) {
      return listing->byFoldedName.count(folded(base)) != 0;
    }
  }
  return exists(path) || (isPlainPart(base) && !scanForCaseVariants(dir, base).empty());
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

std::string resolveName(const std::string& dir, const std::string& name) {
  std::string path;
  std::size_t start = 0;
  if (!name.empty() && name.front() == '/') {
    path.assign(1, '/');
    start = 1;
  } else {
    path = dir;
  }
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    const std::string part = name.substr(start, end - start);
    if (!part.empty()) {
      path = join(path, resolvePart(path, part));
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  return path;
}

std::optional<std::string> findNormalFile(FileLayer& layer, const std::string& dir,
                                          const std::string& name) {
  const std::string path = resolveName(dir, name);
  const StatusOutcome found = layer.targetStatus(path);
  if (found.result != DosResult::Ok || found.status.type != FileType::Regular) {
    return std::nullopt;
  }
  return path;
}

ListingCacheScope::ListingCacheScope() {
  ++listingCache().scopes;
}

ListingCacheScope::~ListingCacheScope() {
  ListingCache& cache = listingCache();
  if (--cache.scopes == 0) {
    cache.listings.clear();
  }
}

void noteRenamed(const std::string& from, const std::string& to) {
  noteChange(from, to);
}

void noteErased(const std::string& path) {
  noteChange(path, std::nullopt);
}

}  // namespace data
