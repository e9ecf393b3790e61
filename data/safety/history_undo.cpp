#include "data/safety/history_undo.h"

#include <algorithm>
#include <map>

namespace data {

namespace {

// What an undo needs of an entry to follow it: its id, what it takes back and its group.
struct Link {
  std::uint64_t id = 0;
  std::uint64_t undoes = 0;
  std::uint64_t group = 0;  // the group's first id; the entry's own for one alone
};

std::vector<bool> inEffect(const std::vector<Link>& links) {
  std::vector<bool> effect(links.size(), true);
  std::map<std::uint64_t, std::size_t> at;
  for (std::size_t i = 0; i < links.size(); ++i) {
    at[links[i].id] = i;
  }
  // Newest first: whether an entry is in effect is settled by those after it.
  for (std::size_t i = links.size(); i-- > 0;) {
    if (!effect[i] || links[i].undoes == 0) {
      continue;
    }
    if (const auto target = at.find(links[i].undoes); target != at.end()) {
      effect[target->second] = false;
    }
  }
  return effect;
}

std::vector<Link> linksOf(std::span<const HistoryEntry> entries) {
  std::vector<Link> links;
  links.reserve(entries.size());
  for (const HistoryEntry& entry : entries) {
    links.push_back({entry.id, entry.undoes, entry.group != 0 ? entry.group : entry.id});
  }
  return links;
}

}  // namespace

std::vector<bool> entriesInEffect(std::span<const HistoryEntry> entries) {
  return inEffect(linksOf(entries));
}

std::vector<std::vector<std::size_t>> undoPlan(std::span<const HistoryEntry> entries,
                                               std::optional<std::uint64_t> to) {
  std::vector<Link> links = linksOf(entries);
  const std::size_t real = links.size();
  std::uint64_t nextId = real == 0 ? 1 : links.back().id + 1;
  std::vector<std::vector<std::size_t>> plan;
  for (;;) {
    const std::vector<bool> effect = inEffect(links);
    std::optional<std::size_t> newest;
    for (std::size_t i = real; i-- > 0;) {
      if (to && links[i].id < *to) {
        break;
      }
      if (effect[i]) {
        newest = i;
        break;
      }
    }
    if (!newest) {
      return plan;
    }
    // The whole import, as far as it is in effect.
    std::vector<std::size_t> step;
    for (std::size_t i = real; i-- > 0;) {
      if (effect[i] && links[i].group == links[*newest].group) {
        step.push_back(i);
      }
    }
    // Each taken back by an undo of its own, newer than everything.
    for (const std::size_t i : step) {
      links.push_back({nextId, links[i].id, nextId});
      ++nextId;
    }
    plan.push_back(std::move(step));
    if (!to) {
      return plan;
    }
  }
}

std::optional<std::int16_t> conferenceNow(std::span<const HistoryEntry> entries,
                                          std::size_t index) {
  const std::vector<bool> effect = entriesInEffect(entries);
  int number = entries[index].conference;
  for (std::size_t i = index + 1; i < entries.size(); ++i) {
    const HistoryEntry& later = entries[i];
    if (!effect[i]) {
      continue;
    }
    if (later.kind == HistoryKind::Insert && number >= later.conference) {
      ++number;
    } else if (later.kind == HistoryKind::Delete) {
      if (number == later.conference) {
        return std::nullopt;
      }
      if (number > later.conference) {
        --number;
      }
    }
  }
  return static_cast<std::int16_t>(number);
}

}  // namespace data
