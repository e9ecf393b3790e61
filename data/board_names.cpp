// The case-insensitive directory look-ups behind board file names.
#include "data/board_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace data {

namespace {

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

// The spelling of `part` as found in `dir`.
std::string resolvePart(const std::string& dir, const std::string& part) {
  if (part.empty() || part == "." || part == ".." || exists(join(dir, part))) {
    return part;
  }
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) {
    return part;
  }
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string found = entry->d_name;
    if (sameNameIgnoringCase(found, part)) {
      matches.push_back(found);
    }
  }
  ::closedir(listing);
  if (matches.empty()) {
    return part;
  }
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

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

std::optional<std::string> findNormalFile(const std::string& dir, const std::string& name) {
  const std::string path = resolveName(dir, name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return path;
}

}  // namespace data
