// A file layer that keeps, beside the real disk, what a power loss could leave of the board:
// the names and bytes that were committed, and those that are only in the system's cache. After
// each call that changes the disk it can give the disks a power cut at that moment could leave,
// and write them out as directory trees that a real torv can be run on. Also the helpers that
// read those disks back and compare them with a board as before and after a change.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/platform/file_layer.h"
#include "support/forwarding_file_layer.h"

namespace power_loss {

// Which of the two states, committed (durable) or cached (current), a power loss keeps of the
// directories' names and of the files' bytes.
enum class Variant : std::uint8_t {
  SyncedOnly,          // durable names, durable bytes
  Everything,          // current names, current bytes: the disk as it really is now
  SyncedDataNewNames,  // current names, each file with its durable bytes
  NewDataSyncedNames,  // durable names, each file with its current bytes
};
inline constexpr std::array<Variant, 4> kVariants = {Variant::SyncedOnly, Variant::Everything,
                                                     Variant::SyncedDataNewNames,
                                                     Variant::NewDataSyncedNames};

// "SyncedOnly" and so on, as the disks' directories are named.
const char* variantName(Variant variant);
std::optional<Variant> variantNamed(std::string_view name);

// One disk, by paths relative to its root, "/" between the parts ("QUILLMAR/MSGS/QMMSG01.DAT").
struct Disk {
  std::set<std::string> directories;
  std::map<std::string, std::string> files;  // path -> bytes
  bool operator==(const Disk&) const = default;
};

// Where the board lies. A disk's root stands for `base` (drive C:'s directory), so a board
// written out keeps its directories at the same places below the root. Every directory must
// be inside base.
struct BoardRoots {
  std::filesystem::path base;
  std::filesystem::path home;               // QMMCONF.DAT's directory
  std::filesystem::path messages;           // the message-base files' directory
  std::vector<std::filesystem::path> more;  // others to keep, QMWHOSON.DAT's for one
};

// What counts as a step: a call that can change what is on the disk now (a create, which cuts
// the file to empty, a write, a rename, an erase, a directory made) or what would survive a
// power loss (a commit of a file or of a directory's names). Opens, reads, sizes, locks,
// identities, listings and closes are no steps: they change neither.
enum class StepKind : std::uint8_t {
  Create,
  Write,
  Rename,
  Erase,
  MakeDirectory,
  Commit,
  CommitDirectory
};

struct Step {
  std::uint32_t number = 0;  // 1-based
  StepKind kind = StepKind::Create;
  // The call with the paths as the program gave them: "rename QMMSG12.DAT QMMSG13.DAT",
  // "write QMMCONF.DAT at 128 128 bytes", "commit QMMCONF.$$$", "commit-directory .", and
  // " (failed: DOS error 5)" after a call that did not succeed.
  std::string line;
};

class PowerLossLayer final : public test_support::ForwardingFileLayer {
 public:
  // Called after each step, once the step is in the model.
  using StepObserver = std::function<void(const PowerLossLayer&, const Step&)>;

  // Reads the board's directories: what they hold now counts as durable. Throws
  // std::invalid_argument for a directory that is missing or outside base.
  PowerLossLayer(data::FileLayer& inner, BoardRoots roots, StepObserver afterStep = {});

  const BoardRoots& roots() const { return roots_; }
  std::uint32_t steps() const { return steps_; }

  // The disk a power loss now could leave: the board's directories and those the run made or
  // changed anything in, below base.
  Disk disk(Variant variant) const;

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override;
  data::OpenOutcome create(const std::string& path) override;
  data::OpenOutcome createNew(const std::string& path) override;
  data::TransferOutcome writeAt(data::FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override;
  data::DosResult close(data::FileHandle handle) override;
  // The structure lock's file is modelled as a file of the board, but its making and removal
  // are no steps: what a power loss leaves of it decides nothing about the board.
  data::OpenOutcome openLockFile(const std::string& path) override;
  data::DosResult releaseLockFile(data::FileHandle handle, const std::string& path) override;
  data::DosResult erase(const std::string& path) override;
  data::DosResult rename(const std::string& from, const std::string& to) override;
  data::DosResult replace(const std::string& from, const std::string& to) override;
  data::DosResult makeDirectory(const std::string& path) override;
  data::DosResult commit(data::FileHandle handle) override;
  data::DosResult commitDirectory(const std::string& path) override;

 private:
  // Files and directories are told apart by a number of the model's own, not by their inode,
  // which the system gives again to a new file once an erased one is gone, while a durable
  // name may still lead to the erased one.
  using Serial = std::uint64_t;
  static constexpr Serial kUnknown = 0;

  struct Entry {
    data::EntryKind kind = data::EntryKind::Other;
    Serial serial = kUnknown;  // a file's or a modelled directory's
  };
  using Names = std::map<std::string, Entry>;

  struct FileState {
    std::string durable;
    std::string current;
  };
  struct DirectoryState {
    std::filesystem::path path;  // where it is now, absolute and without symbolic links
    Names durable;
    Names current;
    bool top = true;  // not reached through a modelled parent's names
  };
  struct OpenFile {
    std::string path;  // as given
    std::filesystem::path where;
    Serial file = kUnknown;
  };
  // A name in a directory, as a call gives it.
  struct Place {
    std::filesystem::path where;  // absolute, its directory without symbolic links
    Serial directory = kUnknown;  // kUnknown outside the model
    std::string name;
  };

  // What create and createNew, rename and replace do to the model, once the inner layer has
  // answered.
  // Keeps the model of a file opened under `path`: a new one, or the one its name leads to,
  // cut to empty for a create.
  void noteOpened(data::FileHandle handle, const std::string& path, const Place& place,
                  bool cutToEmpty);
  data::OpenOutcome modelCreate(const std::string& path, const Place& place,
                                data::OpenOutcome outcome, const char* word);
  data::DosResult modelRename(const std::string& from, const std::string& to, const Place& source,
                              const Place& target, data::DosResult result, const char* word);

  // What placeOf does with a directory below base that the model does not hold yet.
  enum class Unseen : std::uint8_t { Leave, Adopt };
  Place placeOf(const std::string& path, Unseen unseen);
  // Starts modelling a directory below base as it is now: its state counts as durable.
  Serial adopt(const std::filesystem::path& directory);
  void snapshot(Serial directory);
  void link(Serial directory);
  Serial fileOf(OpenFile& file);
  Serial newFile(std::string durable, std::string current);
  void step(StepKind kind, std::string line);
  void visit(Serial directory, const std::string& relative, Variant variant, Disk& disk) const;

  BoardRoots roots_;
  StepObserver afterStep_;
  std::uint32_t steps_ = 0;
  Serial nextSerial_ = 1;
  std::map<Serial, FileState> files_;
  std::map<Serial, DirectoryState> directories_;
  std::map<std::filesystem::path, Serial> directoryAt_;
  std::map<data::FileHandle, OpenFile> open_;
};

// Writes the disks out below one directory: OUT/BOARD names the board's places (a line
// "home QUILLMAR" and one "messages QUILLMAR/MSGS", relative to a disk's root), and each step N
// gives OUT/N-<variant>/ for the four variants, each with a file STEP holding the step's line.
// A file with the same path and bytes as one written for an earlier disk is a hard link to it,
// so that a run of many steps takes little room: run torv on a copy (copyDisk), never on a
// disk itself. Two files of one disk are never linked to each other.
class DiskWriter {
 public:
  explicit DiskWriter(std::filesystem::path out, const BoardRoots& roots);

  void writeStep(const PowerLossLayer& layer, const Step& step);
  // The disk alone, at `target` (made).
  void writeDisk(const Disk& disk, const std::filesystem::path& target);

  // What went wrong first, empty while nothing did: a disk that was not written whole.
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path out_;
  std::map<std::string, std::vector<std::pair<std::string, std::filesystem::path>>> written_;
  std::string error_;
};

inline constexpr const char* kStepFileName = "STEP";
inline constexpr const char* kBoardFileName = "BOARD";

// One disk written out.
struct DiskPlace {
  std::uint32_t step = 0;
  Variant variant = Variant::SyncedOnly;
  std::filesystem::path path;  // the disk's root: OUT/N-<variant>
  std::string line;            // its step's line
  std::filesystem::path home;  // the board's home and message directories in it
  std::filesystem::path messages;
};

// Every disk below OUT, by step and then in the order of kVariants. Throws std::runtime_error
// when OUT/BOARD is missing or wrong.
std::vector<DiskPlace> listDisks(const std::filesystem::path& out);

// Moves `path` into `graveyard` under a name of its own, kept rather than removed: a directory
// made after it could otherwise be given its inode number, and a recovery would take a copy
// for the very directory its journal was written in, whose files must all be the journal's.
void setAside(const std::filesystem::path& path, const std::filesystem::path& graveyard);

// Replaces everything in `target` (made when missing) by a copy of the disk whose root is
// `disk`, without its STEP file and without links to any other disk; what was there is set
// aside beside `target`. The change journal names the message directory by its path, so a
// recovery is run on a disk copied to the place the board had when the disks were written.
void copyDisk(const std::filesystem::path& disk, const std::filesystem::path& target);

// What a board's files hold that a change must leave as before or as after.
struct BoardContents {
  std::optional<std::string> conferenceFile;    // QMMCONF.DAT
  std::map<std::string, std::string> messages;  // every file in the message directory
  bool operator==(const BoardContents&) const = default;
};
BoardContents readBoardContents(const std::filesystem::path& home,
                                const std::filesystem::path& messages);

enum class Match : std::uint8_t { Before, After, Neither };

struct Comparison {
  Match match = Match::Neither;
  std::string difference;  // Neither: how the disk differs from each board
};

// A disk matches a board when QMMCONF.DAT is the board's byte for byte and every message file
// of the board is there under its own name and no other, with its own bytes, and nothing else
// is in the message directory. Before wins when both boards are the same.
Comparison compareWithBoards(const BoardContents& disk, const BoardContents& before,
                             const BoardContents& after);

}  // namespace power_loss
