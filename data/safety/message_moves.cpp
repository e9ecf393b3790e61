// The plan of an insert's or a delete's message-file erases and renames, made from the message
// directory's listing, and the look at what could stop them half-way.
#include "data/safety/message_moves.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/board/message_files.h"
#include "data/platform/shared_access.h"

namespace data {

namespace {

// Listings planned afresh when a file goes away under the look, before giving up.
constexpr int kPlanRounds = 3;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    c = lowerAscii(c);
  }
  return lower;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) {
    return name;
  }
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isMissing(DosResult result) {
  return result == DosResult::FileNotFound || result == DosResult::PathNotFound;
}

// The message directory's names as the steps planned so far leave them.
class PlannedDirectory {
 public:
  explicit PlannedDirectory(std::vector<DirectoryEntry> entries) {
    for (DirectoryEntry& entry : entries) {
      add(std::move(entry));
    }
  }

  // The entry that the program's lookup (resolveName) takes for `name`: the one of exactly
  // that spelling if it is there, else the first in byte order of those that differ from it
  // only in the case of ASCII letters.
  std::optional<DirectoryEntry> find(const std::string& name) const {
    const auto [first, last] = byFoldedName_.equal_range(folded(name));
    std::optional<DirectoryEntry> found;
    for (auto it = first; it != last; ++it) {
      if (it->second.name == name) {
        return it->second;
      }
      if (!found || it->second.name < found->name) {
        found = it->second;
      }
    }
    return found;
  }

  void remove(const std::string& name) {
    const auto [first, last] = byFoldedName_.equal_range(folded(name));
    for (auto it = first; it != last; ++it) {
      if (it->second.name == name) {
        byFoldedName_.erase(it);
        return;
      }
    }
  }

  void add(DirectoryEntry entry) {
    std::string key = folded(entry.name);
    byFoldedName_.emplace(std::move(key), std::move(entry));
  }

 private:
  std::multimap<std::string, DirectoryEntry> byFoldedName_;
};

// One conference's part of the change: its four files erased, or renamed to another number.
struct ConferenceMove {
  MessageStep::Kind kind = MessageStep::Kind::Rename;
  std::int16_t from = 0;
  std::int16_t to = 0;
};

// The order of the editor's rename loops: an insert from the last conference down, so that no
// rename lands on a file that has not moved yet; a delete erases first, then moves each later
// conference into the number just freed.
std::vector<ConferenceMove> conferenceMoves(StructureChange change, std::int16_t number,
                                            std::uint16_t countBefore) {
  std::vector<ConferenceMove> moves;
  const std::int32_t count = countBefore;
  if (change == StructureChange::Insert) {
    for (std::int32_t conference = count; conference >= number; --conference) {
      moves.push_back({MessageStep::Kind::Rename, static_cast<std::int16_t>(conference),
                       static_cast<std::int16_t>(conference + 1)});
    }
    return moves;
  }
  moves.push_back({MessageStep::Kind::Erase, number, 0});
  for (std::int32_t conference = number; conference <= count - 1; ++conference) {
    moves.push_back({MessageStep::Kind::Rename, static_cast<std::int16_t>(conference + 1),
                     static_cast<std::int16_t>(conference)});
  }
  return moves;
}

// A plan from one listing, or the name of a file that went away (or was replaced) while it was
// being made, which makes that listing out of date.
struct Round {
  std::optional<MovePlan> plan;
  std::string changed;
};

MovePlan unlistable(DosResult result, std::string name = {}) {
  MovePlan plan;
  plan.verdict = MovePlan::Verdict::Unlistable;
  plan.result = result;
  plan.obstacle = std::move(name);
  return plan;
}

// The steps from the listing, each file identified, and the first entry in their way.
Round planSteps(FileLayer& layer, const std::string& directory,
                const std::vector<ConferenceMove>& moves) {
  ListingOutcome listing = layer.listDirectory(directory.empty() ? "." : directory);
  if (listing.result != DosResult::Ok) {
    return {unlistable(listing.result), {}};
  }
  PlannedDirectory names(std::move(listing.entries));
  MovePlan plan;
  std::optional<std::string> obstacle;
  for (const ConferenceMove& move : moves) {
    for (const std::string_view extension : messageExtensions) {
      const std::optional<DirectoryEntry> source =
          names.find(messageFileName(move.from, extension));
      if (!source) {
        continue;
      }
      if (source->kind == EntryKind::Directory) {
        // The renames would wait ten seconds for it and then stop the program on its erase, or
        // move a directory along with the message files; it has to go first either way.
        if (!obstacle) {
          obstacle = source->name;
        }
        continue;
      }
      const IdentityOutcome identity = layer.identify(join(directory, source->name));
      if (isMissing(identity.result)) {
        if (source->kind == EntryKind::Other) {
          // A link that leads nowhere: the renames' probe finds no file there and skips it, and
          // its name stays where it is.
          continue;
        }
        return {std::nullopt, source->name};
      }
      if (identity.result != DosResult::Ok) {
        return {unlistable(identity.result, source->name), {}};
      }
      MessageStep step{move.kind, source->name, std::string(), identity.identity};
      names.remove(source->name);
      if (move.kind == MessageStep::Kind::Rename) {
        step.to = spellLike(source->name, messageFileName(move.to, extension));
        if (const std::optional<DirectoryEntry> holder = names.find(step.to); holder && !obstacle) {
          obstacle = holder->name;
        }
        names.add({step.to, source->kind});
      }
      plan.steps.push_back(std::move(step));
    }
  }
  if (obstacle) {
    plan.verdict = MovePlan::Verdict::InTheWay;
    plan.obstacle = *obstacle;
  }
  return {std::move(plan), {}};
}

// DOS's read-only attribute: no write permission bit on the file the name leads to, as the
// file layer's erase judges it.
bool readOnlyFile(FileLayer& layer, const std::string& path) {
  const StatusOutcome found = layer.targetStatus(path);
  return found.result == DosResult::Ok && (found.status.mode & 0222) == 0;
}

// Whether another process has any of the planned files open. Each file's identity is looked at
// again while the file is held deny-all: one replaced since the listing makes it out of date.
Round checkOpens(FileLayer& layer, Clock& clock, const std::string& directory, MovePlan plan) {
  for (MessageStep& step : plan.steps) {
    const std::string path = join(directory, step.from);
    FileHandle handle = kNoHandle;
    // Deny all is granted only while no other process has the file open in any way, which is
    // what a rename or an erase of it needs.
    const DosResult opened = retryWhileDenied(clock, kOpenRetryMs, [&] {
      const OpenOutcome outcome = layer.open(path, kReadDenyAll);
      handle = outcome.handle;
      return outcome.result;
    });
    if (opened == DosResult::AccessDenied) {
      plan.verdict = MovePlan::Verdict::HeldOpen;
      plan.obstacle = step.from;
      return {std::move(plan), {}};
    }
    if (isMissing(opened)) {
      return {std::nullopt, step.from};
    }
    if (opened != DosResult::Ok) {
      // The renames' probe counts such a file as there and lets its rename or erase decide.
      continue;
    }
    const IdentityOutcome identity = layer.identify(path);
    static_cast<void>(layer.close(handle));
    if (isMissing(identity.result) ||
        (identity.result == DosResult::Ok && identity.identity != step.identity)) {
      return {std::nullopt, step.from};
    }
    // DOS erases no read-only file (one without any write permission here), and the erases of
    // a delete come before its renames: found only then, it would stop the delete half-way.
    if (step.kind == MessageStep::Kind::Erase && readOnlyFile(layer, path)) {
      plan.verdict = MovePlan::Verdict::ReadOnly;
      plan.obstacle = step.from;
      return {std::move(plan), {}};
    }
  }
  return {std::move(plan), {}};
}

}  // namespace

MovePlan planMessageMoves(FileLayer& layer, Clock& clock, const std::string& directory,
                          StructureChange change, std::int16_t number, std::uint16_t countBefore) {
  const std::vector<ConferenceMove> moves = conferenceMoves(change, number, countBefore);
  std::string changed;
  for (int round = 0; round < kPlanRounds; ++round) {
    Round planned = planSteps(layer, directory, moves);
    if (planned.plan && planned.plan->verdict == MovePlan::Verdict::Clear) {
      planned = checkOpens(layer, clock, directory, std::move(*planned.plan));
    }
    if (planned.plan) {
      return std::move(*planned.plan);
    }
    changed = std::move(planned.changed);
  }
  // Files keep going away under the look: the renames will skip whatever is missing then.
  return unlistable(DosResult::FileNotFound, changed);
}

}  // namespace data
