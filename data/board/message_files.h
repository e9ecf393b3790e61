// The message-base files of the conferences: their names, the probe that warns about a missing
// one, their erasing and renaming, and the change into the message directory and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/board/board_warnings.h"
#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/dos_result.h"
#include "data/platform/shared_access.h"

namespace data {

// The four files of a conference, always handled in this order.
inline constexpr std::array<std::string_view, 4> messageExtensions{".DAT", ".IDX", ".LMR", ".PTR"};

// "QMMSG", the number in decimal with a "0" in front when it is 9 or less, and the extension:
// 1 gives QMMSG01.DAT, 10 QMMSG10.DAT, 256 QMMSG256.DAT. No path is added.
std::string messageFileName(std::int16_t number, std::string_view extension);

// The screen row of the warning for a missing file, from the name's last three characters
// (all of it when shorter), compared exactly: IDX 9, LMR 10, PTR 11, anything else 8.
int messageWarningRow(std::string_view name);

// `name` with each ASCII letter given the case of the letter at the same place in `model`,
// the part before the last dot and the part after it each counted from its own start. Other
// characters, and letters with no letter at their place in the model, stay as in `name`.
// A renamed file keeps its spelling this way: qmmsg03.dat gives qmmsg04.dat.
std::string spellLike(std::string_view model, std::string_view name);

// The program-wide state kept with the message-base files. The names are used relative to the
// current directory, which is the message directory between enterMessagePath and
// leaveMessagePath, and found there without regard to letter case.
class MessageFiles {
 public:
  // `nodes` gives the message directory (its messagePath, read at each use) and the drives'
  // directories.
  MessageFiles(SharedAccess& shared, NodeFiles& nodes, BoardWarnings& warnings);

  // The last name built.
  std::string currentMessageName;
  // The directory in force before enterMessagePath, as a Linux path (there are no drive
  // letters to keep with it here); empty until then.
  std::string startDir;

  // Makes currentMessageName the name of one file of a conference and binds the message file
  // variable (FileKind::Message) to it.
  void selectMessageFile(std::int16_t number, std::string_view extension);

  // Whether the file named by currentMessageName, to which the message file variable is bound,
  // is not missing. The file is opened with `mode` as 128-byte records; a denied open is tried
  // again every 750 ms while fewer than 10 seconds have passed. A missing file or directory
  // gives the warning and false. Any other ending gives true: when the open succeeded, the file
  // is left open for the caller's closeShared(FileKind::Message). The open mode is
  // ShareMode::Compatible again afterwards.
  bool probeMessageFile(ShareMode mode);

  // Erases the four files of conference `number`. A missing one is warned about and skipped.
  // An erase that fails (another process has the file open, for one) stops the program with
  // the run-time error report for its DOS error.
  void eraseMessageFiles(std::int16_t number);

  // Renames the four files of conference `from` to the names of conference `to`, each keeping
  // the letter case of its old name. A missing one is warned about (by its old name) and
  // skipped. A rename never replaces a file: one onto a name that is there in any letter case,
  // or of a file that another process has open, stops the program with the run-time error
  // report for DOS error 5, and the renames made before it stay made.
  void moveMessageFiles(std::int16_t from, std::int16_t to);

  // Remembers the current directory in startDir and makes the message directory current: its
  // drive first, then its directory (dos_paths.h). An empty message directory changes nothing.
  // A drive with no directory gives InvalidDrive, a missing directory PathNotFound or another
  // DOS error; on any failure the start directory is current again, so that the caller can put
  // the conference file back where it was before ending the program.
  DosResult enterMessagePath();
  // Makes startDir current again.
  DosResult leaveMessagePath();

  // For the sysop once the program has ended: the Linux directory that enterMessagePath could
  // not enter (or the drive variable to set), and the one leaveMessagePath could not go back to.
  std::string enterFailureDetail() const;
  std::string leaveFailureDetail() const;

 private:
  // The message directory's listing is kept from enterMessagePath to leaveMessagePath, the
  // span of the rename loops, which look up every file's new name in it.
  std::optional<ListingCacheScope> listingScope_;
  SharedAccess& shared_;
  NodeFiles& nodes_;
  BoardWarnings& warnings_;
};

}  // namespace data
