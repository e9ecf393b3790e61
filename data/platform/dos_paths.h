// The board's DOS paths on Linux: drive letters stand for directories named by environment
// variables, backslashes separate directories, and every part is found without regard to case.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/platform/dos_result.h"

namespace data {

// The value of an environment variable, or nothing when it is not set. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> processEnvironment(const std::string& name);

// "TORV_DRIVE_" and the letter in upper case: the variable that names drive `letter`'s root.
std::string driveVariable(char letter);

// A DOS path as a Linux one, or the DOS error that stops it.
struct HostPath {
  DosResult result = DosResult::Ok;  // Ok or InvalidDrive
  std::string path;                  // absolute and lexically normal when result is Ok
};

// Maps a DOS path without touching the disk. `currentDir` is the absolute Linux directory the
// path is taken from; the current drive is the drive whose directory holds it (the deepest one
// when several do), or none, whose root is the Linux root.
//
// - "X:" at the start (either case) selects drive X, whose root is the directory named by
//   TORV_DRIVE_X (a relative one is taken from currentDir). An unset or empty variable, or a
//   character other than a letter before the colon, gives InvalidDrive.
// - After the drive, a backslash (or a slash) starts from the drive's root; anything else goes
//   on from the drive's current directory: currentDir on the current drive, the root on any
//   other (drives other than the current one keep no current directory of their own).
// - Parts are separated by backslashes or slashes; empty parts and "." are dropped, and ".."
//   goes up one level but never above the drive's root. Letter case and blanks stay as given.
HostPath mapDosPath(std::string_view dosPath, const EnvironmentLookup& environment,
                    std::string_view currentDir);

// mapDosPath from the process's current directory, with the drives' directories taken with
// their symbolic links resolved (as the current directory is), and then each part found on
// disk without regard to letter case (resolveName).
HostPath findDosPath(std::string_view dosPath, const EnvironmentLookup& environment);

// For a line to the sysop once the program has ended: where a DOS path of the board's files
// leads on Linux, "/srv/bbs/NODES (C:\BBS\NODES)", or why it leads nowhere, "C:\BBS\NODES, but
// drive C: has no directory: set TORV_DRIVE_C".
std::string describeDosPath(std::string_view dosPath, const EnvironmentLookup& environment);

// Makes a DOS path's directory current as DOS does: the drive first, then the directory. An
// empty path changes nothing. InvalidDrive when the drive has no directory or its directory
// cannot be entered (nothing has changed then); PathNotFound, or another DOS error, when the
// directory cannot be entered (a drive given in the path stays selected).
DosResult changeToDosDirectory(std::string_view dosPath, const EnvironmentLookup& environment);

// The process's current directory, to come back to with changeDirectory; empty if it cannot be
// told (its directory was removed).
std::string currentDirectory();
// Makes a Linux directory current.
DosResult changeDirectory(const std::string& path);

}  // namespace data
