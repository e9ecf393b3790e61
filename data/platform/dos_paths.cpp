// The mapping of DOS paths with drive letters onto Linux directories, and the change into them.
#include "data/platform/dos_paths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "data/platform/board_names.h"

namespace data {

namespace {

using Parts = std::vector<std::string>;

constexpr std::string_view kDrivePrefix = "TORV_DRIVE_";

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool hasDrive(std::string_view dosPath) {
  return dosPath.size() >= 2 && dosPath[1] == ':';
}

// Adds the parts of `path` split at any of `separators` to `parts`: empty parts and "." add
// nothing, ".." takes the last part off but never goes above the start.
void appendParts(Parts& parts, std::string_view path, std::string_view separators) {
  while (!path.empty()) {
    const std::size_t end = path.find_first_of(separators);
    const std::string_view part = path.substr(0, end);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (end == std::string_view::npos) {
      break;
    }
    path.remove_prefix(end + 1);
  }
}

// The parts of a Linux directory, a relative one taken from `base` (itself in parts).
Parts linuxParts(std::string_view path, const Parts& base) {
  Parts parts;
  if (path.empty() || path.front() != '/') {
    parts = base;
  }
  appendParts(parts, path, "/");
  return parts;
}

std::string joinParts(const Parts& root, const Parts& below) {
  std::string path;
  for (const Parts* list : {&root, &below}) {
    for (const std::string& part : *list) {
      path += '/';
      path += part;
    }
  }
  return path.empty() ? "/" : path;
}

bool startsWith(const Parts& path, const Parts& prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

struct Drive {
  char letter = 0;
  Parts root;
};

// The root of drive `letter`, or nothing when it has no directory.
std::optional<Parts> driveRoot(char letter, const EnvironmentLookup& environment,
                               const Parts& currentDir) {
  const std::optional<std::string> value = environment(driveVariable(letter));
  if (!value || value->empty()) {
    return std::nullopt;
  }
  return linuxParts(*value, currentDir);
}

// The drive whose directory holds currentDir; the deepest wins, and of equal ones the first
// letter.
std::optional<Drive> currentDrive(const EnvironmentLookup& environment, const Parts& currentDir) {
  std::optional<Drive> best;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<Parts> root = driveRoot(letter, environment, currentDir);
    if (root && startsWith(currentDir, *root) && (!best || root->size() > best->root.size())) {
      best = Drive{letter, std::move(*root)};
    }
  }
  return best;
}

}  // namespace

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::string driveVariable(char letter) {
  return std::string(kDrivePrefix) + upperAscii(letter);
}

HostPath mapDosPath(std::string_view dosPath, const EnvironmentLookup& environment,
                    std::string_view currentDir) {
  const Parts cwd = linuxParts(currentDir, {});
  const std::optional<Drive> current = currentDrive(environment, cwd);
  // The current directory below the current drive's root, or from the Linux root.
  const Parts cwdBelowRoot =
      current ? Parts(cwd.begin() + static_cast<long>(current->root.size()), cwd.end()) : cwd;

  Parts root;
  Parts below;
  std::string_view rest = dosPath;
  if (hasDrive(dosPath)) {
    const char letter = dosPath.front();
    if (!isAsciiLetter(letter)) {
      return {DosResult::InvalidDrive, {}};
    }
    std::optional<Parts> mapped = driveRoot(letter, environment, cwd);
    if (!mapped) {
      return {DosResult::InvalidDrive, {}};
    }
    root = std::move(*mapped);
    if (current && current->letter == upperAscii(letter)) {
      below = cwdBelowRoot;
    }
    rest.remove_prefix(2);
  } else {
    if (current) {
      root = current->root;
    }
    below = cwdBelowRoot;
  }
  if (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) {
    below.clear();
  }
  appendParts(below, rest, "\\/");
  return {DosResult::Ok, joinParts(root, below)};
}

HostPath findDosPath(std::string_view dosPath, const EnvironmentLookup& environment) {
  std::string cwd = currentDirectory();
  if (cwd.empty()) {
    cwd = "/";
  }
  // getcwd gives the directory with its links resolved, so the drives' directories are
  // compared in the same form.
  const EnvironmentLookup resolved = [&](const std::string& name) -> std::optional<std::string> {
    std::optional<std::string> value = environment(name);
    if (value && !value->empty()) {
      std::error_code error;
      const std::filesystem::path real =
          std::filesystem::weakly_canonical(std::filesystem::absolute(*value, error), error);
      if (!error) {
        return real.string();
      }
    }
    return value;
  };
  HostPath host = mapDosPath(dosPath, resolved, cwd);
  if (host.result == DosResult::Ok) {
    host.path = resolveName("", host.path);
  }
  return host;
}

std::string describeDosPath(std::string_view dosPath, const EnvironmentLookup& environment) {
  const HostPath host = findDosPath(dosPath, environment);
  if (host.result == DosResult::Ok) {
    return host.path + " (" + std::string(dosPath) + ")";
  }
  if (hasDrive(dosPath) && isAsciiLetter(dosPath.front())) {
    const char letter = upperAscii(dosPath.front());
    return std::string(dosPath) + ", but drive " + letter + ": has no directory: set " +
           driveVariable(letter);
  }
  return std::string(dosPath) + ", whose drive is no letter A to Z";
}

DosResult changeToDosDirectory(std::string_view dosPath, const EnvironmentLookup& environment) {
  if (dosPath.empty()) {
    return DosResult::Ok;
  }
  if (hasDrive(dosPath)) {
    const HostPath drive = findDosPath(dosPath.substr(0, 2), environment);
    if (drive.result != DosResult::Ok) {
      return drive.result;
    }
    if (::chdir(drive.path.c_str()) != 0) {
      return DosResult::InvalidDrive;
    }
    if (dosPath.size() == 2) {
      return DosResult::Ok;
    }
  }
  // Now on the path's drive, whose current directory the rest goes on from.
  const HostPath dir = findDosPath(dosPath, environment);
  if (dir.result != DosResult::Ok) {
    return dir.result;
  }
  return changeDirectory(dir.path);
}

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

DosResult changeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) {
    // DOS gives "path not found" for any directory that is not there.
    return dosResultFromErrno(errno, IoOp::Other, ParentDir::Missing);
  }
  return DosResult::Ok;
}

}  // namespace data
