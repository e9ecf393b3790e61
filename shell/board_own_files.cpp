// Whether a file that the user names is one of the board's own.
#include "shell/board_own_files.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/board_check.h"
#include "data/safety/change_journal.h"
#include "data/safety/structure_hold.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 5> kHomeNames = {
    "QMMCONF.DAT", "QMMCONF.$$$", data::kJournalName, data::kStructureLockName, "QMNODE.DAT"};

bool homeName(std::string_view name) {
  for (const std::string_view own : kHomeNames) {
    if (data::sameNameIgnoringCase(std::string(name), std::string(own))) {
      return true;
    }
  }
  return false;
}

bool messageName(std::string_view name) {
  return data::messageFileNumber(name).has_value();
}

// One directory of the board and which of its names are the board's.
struct BoardDirectory {
  std::string path;
  bool (*owns)(std::string_view name);
};

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "." ? name : (std::filesystem::path(dir) / name).string();
}

}  // namespace

std::optional<std::string> boardFileAt(data::FileLayer& layer, data::Clock& clock,
                                       const data::EnvironmentLookup& environment,
                                       const std::string& path) {
  std::vector<BoardDirectory> directories = {{".", homeName}};
  data::SharedAccess shared(layer, clock);
  if (const std::string messages = data::boardMessageDirectory(shared, environment);
      !messages.empty()) {
    directories.push_back({messages, messageName});
  }
  const data::IdentityOutcome target = layer.identify(path);
  const std::filesystem::path named(path);
  const std::string parent = named.parent_path().empty() ? "." : named.parent_path().string();
  const data::IdentityOutcome targetDirectory = layer.identify(parent);
  const std::string last = named.filename().string();

  for (const BoardDirectory& directory : directories) {
    const data::IdentityOutcome place = layer.identify(directory.path);
    // A name of the board's in its own directory, there or not: a new QMMCONF.JNL would be
    // taken for an interrupted change, a qmmconf.dat beside QMMCONF.DAT for a second one.
    if (place.result == data::DosResult::Ok && targetDirectory.result == data::DosResult::Ok &&
        place.identity == targetDirectory.identity && directory.owns(last)) {
      return joined(directory.path, last);
    }
    if (target.result != data::DosResult::Ok) {
      continue;
    }
    // Another name of one of the board's files: a link, or the file itself by another path.
    std::vector<std::string> names;
    const data::ListingOutcome listing = layer.listDirectory(directory.path);
    for (const data::DirectoryEntry& entry : listing.entries) {
      if (directory.owns(entry.name)) {
        names.push_back(joined(directory.path, entry.name));
      }
    }
    // Without a listing, the home's files are still found as the board finds them.
    if (listing.result != data::DosResult::Ok && directory.owns == homeName) {
      for (const std::string_view own : kHomeNames) {
        names.push_back(data::resolveName("", std::string(own)));
      }
    }
    for (const std::string& own : names) {
      const data::IdentityOutcome file = layer.identify(own);
      if (file.result == data::DosResult::Ok && file.identity == target.identity) {
        return own;
      }
    }
  }
  return std::nullopt;
}

}  // namespace shell
