// The power-loss model of the file layer, the writing out of its disks, and the reading back.
#include "tests/crash/power_loss_layer.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace power_loss {
namespace {

namespace fs = std::filesystem;

// visit asks this and durableBytes separately, so names and bytes are chosen independently:
// SyncedDataNewNames answers false here and true there, NewDataSyncedNames the reverse.
bool durableNames(Variant variant) {
  return variant == Variant::SyncedOnly || variant == Variant::NewDataSyncedNames;
}

bool durableBytes(Variant variant) {
  return variant == Variant::SyncedOnly || variant == Variant::SyncedDataNewNames;
}

// Purely lexical, so both paths must already be canonical. The base itself gives "." and counts as
// inside; a sibling gives "../x" and does not. The first component is compared whole, so a
// directory named "..x" still counts as inside.
bool inside(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

// The relative path in a disk: "" for the base itself.
std::string relativeIn(const fs::path& path, const fs::path& base) {
  // lexically_relative answers "." for equal paths. The empty string is used instead, so that
  // joined puts no "./" before the names at the root.
  const std::string relative = path.lexically_relative(base).generic_string();
  return relative == "." ? std::string() : relative;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// An empty file gives an empty string and an unreadable one gives nullopt; snapshot relies on the
// difference. Inserting an empty buffer sets the fail bit of the string stream, not of the file
// stream, so the check below looks at the file's bad bit.
std::optional<std::string> readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

void writeWhole(const fs::path& file, const std::string& bytes) {
  // A name left from an earlier run may be a link into another disk: write a new file.
  fs::remove(file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because the last buffered bytes are flushed here and a full disk may
  // show up no earlier.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

// Resolves symbolic links, which inside and the directoryAt_ lookups depend on: both compare paths
// by their components and would take two spellings of one directory for two directories.
fs::path canonicalDirectory(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error || !fs::is_directory(real)) {
    throw std::invalid_argument("not a directory: " + path.string());
  }
  return real;
}

std::string failureSuffix(data::DosResult result) {
  if (result == data::DosResult::Ok) {
    return std::string();
  }
  return " (failed: DOS error " + std::to_string(data::dosNumber(result)) + ")";
}

}  // namespace

// These strings are also read back: DiskWriter puts them after the dash in a disk's directory name
// and listDisks parses them through variantNamed, so disks already written stop being listed if a
// name changes.
const char* variantName(Variant variant) {
  switch (variant) {
    case Variant::SyncedOnly:
      return "SyncedOnly";
    case Variant::Everything:
      return "Everything";
    case Variant::SyncedDataNewNames:
      return "SyncedDataNewNames";
    case Variant::NewDataSyncedNames:
      return "NewDataSyncedNames";
  }
  return "?";
}

std::optional<Variant> variantNamed(std::string_view name) {
  for (const Variant variant : kVariants) {
    if (name == variantName(variant)) {
      return variant;
    }
  }
  return std::nullopt;
}

// Works in three passes over the roots: give each directory a number, read what each holds, then
// connect them. The layer's own calls have not begun, so nothing here counts as a step.
PowerLossLayer::PowerLossLayer(data::FileLayer& inner, BoardRoots roots, StepObserver afterStep)
    : ForwardingFileLayer(inner), roots_(std::move(roots)), afterStep_(std::move(afterStep)) {
  roots_.base = canonicalDirectory(roots_.base);
  roots_.home = canonicalDirectory(roots_.home);
  roots_.messages = canonicalDirectory(roots_.messages);
  for (fs::path& more : roots_.more) {
    more = canonicalDirectory(more);
  }
  std::vector<fs::path> all{roots_.home, roots_.messages};
  all.insert(all.end(), roots_.more.begin(), roots_.more.end());
  // All are known before any is read, so that each is linked into the names of the one that
  // holds it (the message directory into the home directory's, on the demo board).
  std::vector<Serial> made;
  for (const fs::path& directory : all) {
    if (!inside(directory, roots_.base)) {
      throw std::invalid_argument(directory.string() + " is outside " + roots_.base.string());
    }
    // Home and messages may be one directory, or be repeated in `more`; a second state for the
    // same path would give it two separate sets of names.
    if (directoryAt_.contains(directory)) {
      continue;
    }
    // Directories and files draw on one counter starting at 1, which leaves 0 free for kUnknown.
    const Serial serial = nextSerial_++;
    directories_[serial].path = directory;
    directoryAt_[directory] = serial;
    made.push_back(serial);
  }
  for (const Serial serial : made) {
    snapshot(serial);
  }
  for (const Serial serial : made) {
    link(serial);
  }
}

// Fills both states of a directory from what is on the disk now. The base class is called by name,
// so the listing goes straight to the inner layer. Subdirectories get their entry but no number:
// link fills that in once they are modelled themselves. On a failed listing it throws before
// either state is touched.
void PowerLossLayer::snapshot(Serial directory) {
  DirectoryState& state = directories_.at(directory);
  const data::ListingOutcome listing = ForwardingFileLayer::listDirectory(state.path.string());
  if (listing.result != data::DosResult::Ok) {
    throw std::runtime_error("cannot list " + state.path.string());
  }
  // Two names of one file (a hard link) share its bytes.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Serial> byIdentity;
  Names names;
  for (const data::DirectoryEntry& entry : listing.entries) {
    Entry modelled{entry.kind, kUnknown};
    if (entry.kind == data::EntryKind::File) {
      const fs::path file = state.path / entry.name;
      const data::IdentityOutcome identity = ForwardingFileLayer::identify(file.string());
      // Built even when identify failed, but then neither looked up nor stored, so files without
      // an identity are never merged with each other.
      const auto key = std::make_pair(identity.identity.device, identity.identity.inode);
      if (const auto known = byIdentity.find(key);
          identity.result == data::DosResult::Ok && known != byIdentity.end()) {
        modelled.serial = known->second;
      } else if (std::optional<std::string> bytes = readWhole(file)) {
        // Both states start with the same bytes: what was there before the first step counts as
        // committed.
        modelled.serial = newFile(*bytes, *bytes);
        if (identity.result == data::DosResult::Ok) {
          byIdentity[key] = modelled.serial;
        }
      } else {
        // Unreadable: left out of the disks rather than shown empty.
        modelled.kind = data::EntryKind::Other;
      }
    }
    names[entry.name] = modelled;
  }
  // Copied first and moved second; the other way round, durable would be left with a moved-from
  // map.
  state.durable = names;
  state.current = std::move(names);
}

// Ties a directory to its modelled parent and to modelled children that were there before it. With
// A and A/B/C modelled, C is a top of its own; adopting A/B then puts B's number into A's names
// and C's number into B's, and both stop being tops.
void PowerLossLayer::link(Serial directory) {
  DirectoryState& state = directories_.at(directory);
  // Whether the holder's names had it, in either state.
  const auto setEntry = [](DirectoryState& holder, const std::string& name, Serial serial) {
    // Fills in entries that exist and adds none. For a directory just made, the name is in the
    // parent's current names alone, so durable stays without it and a disk with durable names does
    // not show the directory.
    bool found = false;
    for (Names* names : {&holder.durable, &holder.current}) {
      const auto entry = names->find(name);
      if (entry != names->end() && entry->second.kind == data::EntryKind::Directory) {
        entry->second.serial = serial;
        found = true;
      }
    }
    return found;
  };
  // The file system root is its own parent path, hence the test against linking a directory into
  // itself.
  if (const auto parent = directoryAt_.find(state.path.parent_path());
      parent != directoryAt_.end() && parent->second != directory &&
      setEntry(directories_.at(parent->second), state.path.filename().string(), directory)) {
    state.top = false;
  }
  for (auto& [serial, child] : directories_) {
    if (serial != directory && child.path.parent_path() == state.path &&
        setEntry(state, child.path.filename().string(), serial)) {
      child.top = false;
    }
  }
}

// Must run before the inner layer carries out a change in the directory, or that change would be
// read as already durable. Callers that model a change therefore resolve their paths first. The
// path is registered before the reading, so the directory is known even if the reading fails.
PowerLossLayer::Serial PowerLossLayer::adopt(const fs::path& directory) {
  const Serial serial = nextSerial_++;
  directories_[serial].path = directory;
  directoryAt_[directory] = serial;
  try {
    snapshot(serial);
  } catch (const std::runtime_error&) {
    // A directory that cannot be listed is taken as empty; the calls in it still reach it.
  }
  link(serial);
  return serial;
}

// Entries of files_ are not removed, even after an erase: a durable name or an open handle may
// still lead to the number.
PowerLossLayer::Serial PowerLossLayer::newFile(std::string durable, std::string current) {
  const Serial serial = nextSerial_++;
  files_[serial] = FileState{std::move(durable), std::move(current)};
  return serial;
}

// Splits a path into a resolved directory and a last name. The last name is not resolved, since
// rename and erase act on a link itself and a file about to be created does not exist yet. When
// the directory cannot be resolved, the place comes back empty with kUnknown, and callers then
// leave the model alone.
PowerLossLayer::Place PowerLossLayer::placeOf(const std::string& path, Unseen unseen) {
  Place place;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) {
    return place;
  }
  absolute = absolute.lexically_normal();
  // "X/" has an empty last component after normalising; dropping it makes the place the same as
  // for "X".
  if (!absolute.has_filename()) {
    absolute = absolute.parent_path();
  }
  // The directory as the system finds it, whatever links lead to it: the current directory
  // is named so, and the roots were made so.
  const fs::path directory = fs::canonical(absolute.parent_path(), error);
  if (error) {
    return place;
  }
  place.name = absolute.filename().string();
  place.where = directory / place.name;
  if (const auto found = directoryAt_.find(directory); found != directoryAt_.end()) {
    place.directory = found->second;
  } else if (unseen == Unseen::Adopt &&
             (directory == roots_.base || inside(directory, roots_.base))) {
    place.directory = adopt(directory);
  }
  return place;
}

// Finds the number of an open file, at the latest when it is first written or committed, and
// stores it in the handle's record. From then on the handle follows the file through renames and
// erases, as a real handle does. It may adopt a directory, so it has to be called before the inner
// write or commit.
PowerLossLayer::Serial PowerLossLayer::fileOf(OpenFile& file) {
  if (file.file != kUnknown || file.where.empty()) {
    return file.file;
  }
  // A file opened in a directory that was not modelled yet: the directory joins the model as
  // it is before the change.
  const Place place = placeOf(file.where.string(), Unseen::Adopt);
  if (place.directory == kUnknown) {
    return kUnknown;
  }
  // The name is looked up in the current names because the file was opened by what the running
  // system showed, not by what was committed.
  const Names& names = directories_.at(place.directory).current;
  if (const auto found = names.find(place.name);
      found != names.end() && found->second.kind == data::EntryKind::File) {
    file.file = found->second.serial;
  }
  return file.file;
}

// Callers come here last, after the model has changed, so the observer can ask for disks that
// include the step. Failed calls are counted and reported too.
void PowerLossLayer::step(StepKind kind, std::string line) {
  ++steps_;
  if (afterStep_) {
    afterStep_(*this, Step{steps_, kind, std::move(line)});
  }
}

// Opening changes nothing on the disk, so an unseen directory is left out of the model; fileOf
// adopts it if the handle is later written or committed. If the file is already modelled its
// number is taken now, before a rename can give the name to another file.
data::OpenOutcome PowerLossLayer::open(const std::string& path, std::uint8_t openMode) {
  const data::OpenOutcome outcome = ForwardingFileLayer::open(path, openMode);
  if (outcome.result == data::DosResult::Ok) {
    OpenFile file{path, {}, kUnknown};
    const Place place = placeOf(path, Unseen::Leave);
    file.where = place.where;
    if (place.directory != kUnknown) {
      const Names& names = directories_.at(place.directory).current;
      if (const auto found = names.find(place.name);
          found != names.end() && found->second.kind == data::EntryKind::File) {
        file.file = found->second.serial;
      }
    }
    open_[outcome.handle] = std::move(file);
  }
  return outcome;
}

data::OpenOutcome PowerLossLayer::create(const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  return modelCreate(path, place, ForwardingFileLayer::create(path), "create");
}

data::OpenOutcome PowerLossLayer::createNew(const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  return modelCreate(path, place, ForwardingFileLayer::createNew(path), "create");
}

void PowerLossLayer::noteOpened(data::FileHandle handle, const std::string& path,
                                const Place& place, bool cutToEmpty) {
  OpenFile file{path, place.where, kUnknown};
  if (place.directory != kUnknown) {
    Names& names = directories_.at(place.directory).current;
    const auto found = names.find(place.name);
    if (found == names.end()) {
      // Until a commit, a power loss leaves a new file empty even where its name survives.
      file.file = newFile(std::string(), std::string());
      names[place.name] = Entry{data::EntryKind::File, file.file};
    } else if (found->second.kind == data::EntryKind::File) {
      file.file = found->second.serial;
      if (cutToEmpty) {
        files_.at(file.file).current.clear();
      }
    }
  }
  open_[handle] = std::move(file);
}

data::OpenOutcome PowerLossLayer::modelCreate(const std::string& path, const Place& place,
                                              data::OpenOutcome outcome, const char* word) {
  if (outcome.result == data::DosResult::Ok) {
    // Cut to empty; what was committed of it stays durable.
    noteOpened(outcome.handle, path, place, true);
  }
  step(StepKind::Create, std::string(word) + " " + path + failureSuffix(outcome.result));
  return outcome;
}

data::TransferOutcome PowerLossLayer::writeAt(data::FileHandle handle, std::uint64_t offset,
                                              std::span<const std::uint8_t> bytes) {
  const auto found = open_.find(handle);
  // Before the write goes through: fileOf may have to read the file from the disk, and must find
  // it as it was.
  const Serial serial = found != open_.end() ? fileOf(found->second) : kUnknown;
  const data::TransferOutcome outcome = ForwardingFileLayer::writeAt(handle, offset, bytes);
  // A short write can fail and still have put bytes down, so the count decides what the model
  // takes over, not the result. With a count of 0 the file is not extended either.
  if (serial != kUnknown && outcome.count > 0) {
    // As pwrite: a write past the end leaves zeros in between.
    std::string& current = files_.at(serial).current;
    // With 4 bytes held, 2 bytes written at offset 6 give start 6 and count 2: the string grows to
    // 8, bytes 4 and 5 are zero and the new ones land in 6 and 7.
    const std::size_t start = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(outcome.count, bytes.size());
    if (current.size() < start + count) {
      current.resize(start + count, '\0');
    }
    std::copy_n(bytes.begin(), count, current.begin() + static_cast<std::ptrdiff_t>(start));
  }
  // Gives the size asked for; the number of bytes that arrived is added below when the call
  // failed.
  std::string line = "write " + (found != open_.end() ? found->second.path : std::string("?")) +
                     " at " + std::to_string(offset) + " " + std::to_string(bytes.size()) +
                     " bytes";
  if (outcome.result != data::DosResult::Ok) {
    line += " (failed: DOS error " + std::to_string(data::dosNumber(outcome.result)) + ", " +
            std::to_string(outcome.count) + " bytes written)";
  }
  step(StepKind::Write, std::move(line));
  return outcome;
}

data::OpenOutcome PowerLossLayer::openLockFile(const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  const data::OpenOutcome outcome = ForwardingFileLayer::openLockFile(path);
  if (outcome.result == data::DosResult::Ok) {
    noteOpened(outcome.handle, path, place, false);
  }
  return outcome;
}

data::DosResult PowerLossLayer::releaseLockFile(data::FileHandle handle, const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  open_.erase(handle);
  const data::DosResult result = ForwardingFileLayer::releaseLockFile(handle, path);
  if (result == data::DosResult::Ok && place.directory != kUnknown &&
      !fs::exists(fs::symlink_status(place.where))) {
    directories_.at(place.directory).current.erase(place.name);
  }
  return result;
}

// No commit is implied: bytes written through the handle and not committed stay in the current
// state alone, as a real close leaves them in the cache.
data::DosResult PowerLossLayer::close(data::FileHandle handle) {
  open_.erase(handle);
  return ForwardingFileLayer::close(handle);
}

// Takes the name out of the current names alone. Until commitDirectory the durable names keep it,
// and a disk with durable names shows the file again.
data::DosResult PowerLossLayer::erase(const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  const data::DosResult result = ForwardingFileLayer::erase(path);
  if (result == data::DosResult::Ok && place.directory != kUnknown) {
    directories_.at(place.directory).current.erase(place.name);
  }
  step(StepKind::Erase, "erase " + path + failureSuffix(result));
  return result;
}

data::DosResult PowerLossLayer::rename(const std::string& from, const std::string& to) {
  const Place source = placeOf(from, Unseen::Adopt);
  const Place target = placeOf(to, Unseen::Adopt);
  return modelRename(from, to, source, target, ForwardingFileLayer::rename(from, to), "rename");
}

data::DosResult PowerLossLayer::replace(const std::string& from, const std::string& to) {
  const Place source = placeOf(from, Unseen::Adopt);
  const Place target = placeOf(to, Unseen::Adopt);
  return modelRename(from, to, source, target, ForwardingFileLayer::replace(from, to), "replace");
}

// A name taken over (replace) simply gets the moved entry; what it named before is gone.
data::DosResult PowerLossLayer::modelRename(const std::string& from, const std::string& to,
                                            const Place& source, const Place& target,
                                            data::DosResult result, const char* word) {
  if (result == data::DosResult::Ok) {
    std::optional<Entry> moved;
    if (source.directory != kUnknown) {
      Names& names = directories_.at(source.directory).current;
      if (const auto found = names.find(source.name); found != names.end()) {
        moved = found->second;
        names.erase(found);
      }
    }
    if (moved && moved->kind == data::EntryKind::Directory && moved->serial != kUnknown) {
      // The directory and every modelled one below it are now found under the new name.
      const fs::path old = source.where;
      std::map<fs::path, Serial> at;
      for (auto& [path, serial] : directoryAt_) {
        const fs::path rest = path.lexically_relative(old);
        const bool below = path == old || (!rest.empty() && *rest.begin() != "..");
        const fs::path now = below ? (path == old ? target.where : target.where / rest) : path;
        directories_.at(serial).path = now;
        at[now] = serial;
      }
      directoryAt_ = std::move(at);
      directories_.at(moved->serial).top = target.directory == kUnknown;
    }
    if (target.directory != kUnknown) {
      Names& names = directories_.at(target.directory).current;
      if (moved) {
        names[target.name] = *moved;
      } else if (fs::is_directory(fs::symlink_status(target.where))) {
        names[target.name] = Entry{data::EntryKind::Directory, kUnknown};
        adopt(target.where);
      } else if (std::optional<std::string> bytes =
                     fs::is_regular_file(fs::symlink_status(target.where)) ? readWhole(target.where)
                                                                           : std::nullopt) {
        // Brought in from outside the model: taken as durable in its bytes as found.
        names[target.name] = Entry{data::EntryKind::File, newFile(*bytes, *bytes)};
      } else {
        names[target.name] = Entry{data::EntryKind::Other, kUnknown};
      }
    }
  }
  step(StepKind::Rename, std::string(word) + " " + from + " " + to + failureSuffix(result));
  return result;
}

data::DosResult PowerLossLayer::makeDirectory(const std::string& path) {
  const Place place = placeOf(path, Unseen::Adopt);
  const data::DosResult result = ForwardingFileLayer::makeDirectory(path);
  if (result == data::DosResult::Ok && place.directory != kUnknown) {
    // Added to the parent's current names before adopt, whose link step then fills in the number.
    // Until the parent is committed, SyncedOnly lacks the directory and all that is made in it.
    directories_.at(place.directory).current[place.name] =
        Entry{data::EntryKind::Directory, kUnknown};
    // Empty, and so durable in its own names; whether it is there at all is its parent's.
    adopt(place.where);
  }
  step(StepKind::MakeDirectory, "mkdir " + path + failureSuffix(result));
  return result;
}

// Makes the bytes durable and not the name. After create, write and commit of a new file,
// SyncedDataNewNames shows it with its bytes, but SyncedOnly does not show it until its directory
// is committed as well.
data::DosResult PowerLossLayer::commit(data::FileHandle handle) {
  const auto found = open_.find(handle);
  const Serial serial = found != open_.end() ? fileOf(found->second) : kUnknown;
  const data::DosResult result = ForwardingFileLayer::commit(handle);
  if (result == data::DosResult::Ok && serial != kUnknown) {
    // The system keeps one cache per file: a commit through any handle puts all of it down.
    FileState& file = files_.at(serial);
    file.durable = file.current;
  }
  step(StepKind::Commit, "commit " +
                             (found != open_.end() ? found->second.path : std::string("?")) +
                             failureSuffix(result));
  return result;
}

data::DosResult PowerLossLayer::commitDirectory(const std::string& path) {
  std::error_code error;
  // Resolved here and not through placeOf, which would give the directory that holds this one; the
  // names to commit are those inside it.
  const fs::path directory = fs::canonical(fs::absolute(path, error), error);
  Serial serial = kUnknown;
  if (!error) {
    if (const auto found = directoryAt_.find(directory); found != directoryAt_.end()) {
      serial = found->second;
    } else if (directory == roots_.base || inside(directory, roots_.base)) {
      serial = adopt(directory);
    }
  }
  const data::DosResult result = ForwardingFileLayer::commitDirectory(path);
  if (result == data::DosResult::Ok && serial != kUnknown) {
    DirectoryState& state = directories_.at(serial);
    // Covers this directory's own names: neither those of its subdirectories nor the bytes of its
    // files. A name made durable before its file was committed leads to the file's older durable
    // bytes, empty for a new file.
    state.durable = state.current;
  }
  step(StepKind::CommitDirectory, "commit-directory " + path + failureSuffix(result));
  return result;
}

// Starts from the tops below base and lets visit follow the names from there. A directory that is
// not a top is passed over, because whether it appears depends on its parent's names in the chosen
// variant.
Disk PowerLossLayer::disk(Variant variant) const {
  Disk disk;
  for (const auto& [serial, state] : directories_) {
    if (!state.top || !(state.path == roots_.base || inside(state.path, roots_.base))) {
      continue;
    }
    // For a top at "QUILLMAR/MSGS" the loop below adds "QUILLMAR", which no modelled parent would
    // supply; for base itself the string is empty and the loop does not run.
    const std::string relative = relativeIn(state.path, roots_.base);
    // The directories that lead to it, as a tree of the disk has them.
    for (fs::path up = fs::path(relative).parent_path(); !up.empty(); up = up.parent_path()) {
      disk.directories.insert(up.generic_string());
    }
    visit(serial, relative, variant, disk);
  }
  return disk;
}

// Collects one directory and, by recursion, the modelled ones its names lead to. The paths are
// built from the names followed and not from the stored path, so after a rename a disk with
// durable names shows the directory under its old name.
void PowerLossLayer::visit(Serial directory, const std::string& relative, Variant variant,
                           Disk& disk) const {
  const DirectoryState& state = directories_.at(directory);
  if (!relative.empty()) {
    disk.directories.insert(relative);
  }
  const Names& names = durableNames(variant) ? state.durable : state.current;
  for (const auto& [name, entry] : names) {
    const std::string path = joined(relative, name);
    switch (entry.kind) {
      case data::EntryKind::File: {
        // Entries of kind File carry a number that is in files_; snapshot and rename mark what
        // they could not read as Other, which keeps this lookup from throwing.
        const FileState& file = files_.at(entry.serial);
        disk.files[path] = durableBytes(variant) ? file.durable : file.current;
        break;
      }
      case data::EntryKind::Directory:
        if (entry.serial != kUnknown) {
          visit(entry.serial, path, variant, disk);
        } else {
          // Known by name but not modelled, so it appears without its contents.
          disk.directories.insert(path);
        }
        break;
      case data::EntryKind::Other:
        break;
    }
  }
}

DiskWriter::DiskWriter(fs::path out, const BoardRoots& roots) : out_(std::move(out)) {
  fs::create_directories(out_);
  const fs::path base = canonicalDirectory(roots.base);
  const auto place = [&](const fs::path& directory) {
    const std::string relative = relativeIn(canonicalDirectory(directory), base);
    // The base is written as "." because listDisks reads words in pairs: with an empty value,
    // "messages" would be taken as the place of "home".
    return relative.empty() ? std::string(".") : relative;
  };
  writeWhole(out_ / kBoardFileName,
             "home " + place(roots.home) + "\nmessages " + place(roots.messages) + "\n");
}

// A failure is kept and not thrown: called from the layer's observer, an exception would leave
// through the file call of the program under test. The other variants are still written, and the
// caller has to look at error() at the end.
void DiskWriter::writeStep(const PowerLossLayer& layer, const Step& step) {
  for (const Variant variant : kVariants) {
    const fs::path target = out_ / (std::to_string(step.number) + "-" + variantName(variant));
    try {
      writeDisk(layer.disk(variant), target);
      writeWhole(target / kStepFileName, step.line + "\n");
    } catch (const std::exception& failure) {
      if (error_.empty()) {
        error_ = target.string() + ": " + failure.what();
      }
    }
  }
}

void DiskWriter::writeDisk(const Disk& disk, const fs::path& target) {
  fs::create_directories(target);
  // Made first, since opening a file for writing does not create the directories above it.
  for (const std::string& directory : disk.directories) {
    fs::create_directories(target / directory);
  }
  for (const auto& [relative, bytes] : disk.files) {
    const fs::path file = target / relative;
    // Keyed by the relative path, so a link joins the same file of different disks and not two
    // files of one disk. The full bytes are kept and compared, which costs memory for each
    // distinct version.
    std::vector<std::pair<std::string, fs::path>>& versions = written_[relative];
    const auto same = std::find_if(versions.begin(), versions.end(),
                                   [&](const auto& version) { return version.first == bytes; });
    if (same != versions.end()) {
      std::error_code error;
      // A hard link cannot be made over an existing name. If it fails all the same, for example at
      // the file system's limit of links to one file, the bytes are written out below.
      fs::remove(file, error);
      fs::create_hard_link(same->second, file, error);
      if (!error) {
        continue;
      }
    }
    writeWhole(file, bytes);
    // Recorded after the writing, so that a file whose writing threw is never offered as the
    // source of a link.
    if (same == versions.end()) {
      versions.emplace_back(bytes, file);
    }
  }
}

// Takes the disks from the directory names, and passes over entries that do not have the form
// number, dash, variant.
std::vector<DiskPlace> listDisks(const fs::path& out) {
  std::ifstream board(out / kBoardFileName);
  if (!board) {
    throw std::runtime_error("no " + (out / kBoardFileName).string());
  }
  std::map<std::string, std::string> places;
  for (std::string key, value; board >> key >> value;) {
    places[key] = value;
  }
  if (!places.contains("home") || !places.contains("messages")) {
    throw std::runtime_error((out / kBoardFileName).string() + " names no home or messages");
  }
  std::vector<DiskPlace> disks;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    const std::size_t dash = name.find('-');
    if (!entry.is_directory() || dash == std::string::npos) {
      continue;
    }
    DiskPlace disk;
    // For "12-Everything" the dash is at 2 and the number must end exactly there, so
    // "12x-Everything" is passed over. A number too large for the step is refused through the
    // error code.
    const auto [end, failure] = std::from_chars(name.data(), name.data() + dash, disk.step);
    const std::optional<Variant> variant = variantNamed(std::string_view(name).substr(dash + 1));
    if (failure != std::errc() || end != name.data() + dash || !variant) {
      continue;
    }
    disk.variant = *variant;
    disk.path = entry.path();
    std::ifstream step(disk.path / kStepFileName);
    std::getline(step, disk.line);
    disk.home = (disk.path / places["home"]).lexically_normal();
    disk.messages = (disk.path / places["messages"]).lexically_normal();
    disks.push_back(std::move(disk));
  }
  // Directory iteration has no set order, and by name "10-" would come before "2-"; hence the
  // comparison by number. The variant's value follows the order of kVariants.
  std::sort(disks.begin(), disks.end(), [](const DiskPlace& a, const DiskPlace& b) {
    return std::make_pair(a.step, static_cast<int>(a.variant)) <
           std::make_pair(b.step, static_cast<int>(b.variant));
  });
  return disks;
}

void setAside(const fs::path& path, const fs::path& graveyard) {
  static int count = 0;
  fs::rename(path, graveyard / (".set-aside-" + std::to_string(++count)));
}

void copyDisk(const fs::path& disk, const fs::path& target) {
  fs::create_directories(target);
  std::vector<fs::path> there;
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
    there.push_back(entry.path());
  }
  for (const fs::path& path : there) {
    setAside(path, target.parent_path());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(disk)) {
    if (entry.path().filename() == kStepFileName) {
      continue;
    }
    // A copy of each file's bytes, never a link: torv changes the copy in place.
    fs::copy(entry.path(), target / entry.path().filename(), fs::copy_options::recursive);
  }
}

// An absent conference file gives nullopt, which differs from an empty one in the comparison.
BoardContents readBoardContents(const fs::path& home, const fs::path& messages) {
  BoardContents contents;
  if (fs::is_regular_file(home / "QMMCONF.DAT")) {
    contents.conferenceFile = readWhole(home / "QMMCONF.DAT");
  }
  std::error_code error;
  // With a message directory that is missing, the error form of the iterator yields nothing: the
  // board then has no messages, and the comparison reports each expected one as missing.
  for (const fs::directory_entry& entry : fs::directory_iterator(messages, error)) {
    if (entry.is_regular_file()) {
      contents.messages[entry.path().filename().string()] =
          readWhole(entry.path()).value_or(std::string());
    }
  }
  return contents;
}

namespace {

// How the disk's board differs from one board, in a few words per file.
std::string differences(const BoardContents& disk, const BoardContents& board) {
  // Collects the conference file's difference first, then the board's message files that are wrong
  // or absent, then files the board does not have.
  std::vector<std::string> found;
  if (disk.conferenceFile != board.conferenceFile) {
    if (!disk.conferenceFile) {
      found.push_back("QMMCONF.DAT is missing");
    } else if (!board.conferenceFile) {
      found.push_back("QMMCONF.DAT should not be there");
    } else if (disk.conferenceFile->size() != board.conferenceFile->size()) {
      found.push_back("QMMCONF.DAT has " + std::to_string(disk.conferenceFile->size()) +
                      " bytes, not " + std::to_string(board.conferenceFile->size()));
    } else {
      // The sizes are equal here, so one end is enough for both strings, and as the contents
      // differ a mismatch is found before it.
      const auto [mine, theirs] = std::mismatch(
          disk.conferenceFile->begin(), disk.conferenceFile->end(), board.conferenceFile->begin());
      const auto at = static_cast<std::size_t>(mine - disk.conferenceFile->begin());
      // Records are 128 bytes and counted from 1: byte 127 is in record 1, and byte 300 gives 300
      // / 128 + 1 = 3.
      found.push_back("QMMCONF.DAT differs from byte " + std::to_string(at) + " (record " +
                      std::to_string(at / 128 + 1) + ")");
    }
  }
  // When several board files hold the same bytes, the first by name is given.
  const auto ownerOf = [&](const std::string& bytes) -> std::optional<std::string> {
    for (const auto& [name, held] : board.messages) {
      if (held == bytes) {
        return name;
      }
    }
    return std::nullopt;
  };
  for (const auto& [name, bytes] : board.messages) {
    const auto there = disk.messages.find(name);
    if (there != disk.messages.end() && there->second == bytes) {
      continue;
    }
    if (there == disk.messages.end()) {
      // Bytes that turn up under other names point to a rename that was kept in part, so the names
      // are listed in place of a plain "missing".
      std::string elsewhere;
      for (const auto& [other, held] : disk.messages) {
        if (held == bytes) {
          elsewhere += (elsewhere.empty() ? "" : " and ") + other;
        }
      }
      found.push_back(elsewhere.empty() ? name + " is missing"
                                        : name + "'s bytes are under " + elsewhere + " instead");
    } else if (const std::optional<std::string> owner = ownerOf(there->second)) {
      // The owner is another file, since this name's own bytes were found to differ above. Two
      // files with their contents exchanged give two such lines, each naming the other.
      found.push_back(name + " holds " + *owner + "'s bytes");
    } else {
      found.push_back(name + " holds bytes of no file of the board");
    }
  }
  for (const auto& [name, bytes] : disk.messages) {
    if (board.messages.contains(name)) {
      continue;
    }
    const std::optional<std::string> owner = ownerOf(bytes);
    found.push_back(name + " should not be there (it holds " +
                    (owner ? *owner + "'s bytes)" : std::string("bytes of no file of the board)")));
  }
  std::string text;
  for (const std::string& difference : found) {
    text += (text.empty() ? "" : ", ") + difference;
  }
  return text;
}

}  // namespace

Comparison compareWithBoards(const BoardContents& disk, const BoardContents& before,
                             const BoardContents& after) {
  if (disk == before) {
    return {Match::Before, std::string()};
  }
  if (disk == after) {
    return {Match::After, std::string()};
  }
  // Both sides are described, as a disk caught halfway through a change may be close to either
  // board.
  return {Match::Neither, "as against before: " + differences(disk, before) +
                              "; as against after: " + differences(disk, after)};
}

}  // namespace power_loss
