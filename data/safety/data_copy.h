// The copy of one data file onto another, and the rollback of the conference file from its
// working copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/board/conference_files.h"
#include "data/platform/shared_access.h"

namespace data {

enum CopyResult : std::uint8_t {
  CopyOk = 0,            // the destination is a complete copy of the source
  CopySameName = 1,      // both names lead to one file; nothing was opened
  CopySourceFailed = 2,  // the source cannot be opened
  CopyCreateFailed = 3,  // the destination cannot be created
  CopyShortWrite = 4,    // a block was written short (disk full); the rest is not copied
};

inline constexpr std::size_t kCopyBlockSize = 2048;

// Copies the file `source` onto `destination`, byte for byte in blocks of 2048, both names
// found without regard to letter case from the current directory. The source is opened in the
// open mode in force (ShareMode::Compatible, read and write, whenever no open is running, so a
// read-only source cannot be opened), tried again every 750 ms while it is denied until ten
// seconds have passed; the destination is created, or cut to empty if it is
// there. Names that are equal, or that lead to one file by other letter case, another path or
// a link (the same device and inode), give CopySameName before anything is opened: copying a
// file onto itself would empty it. An I/O error on a read, a write or a close stops the program
// with the run-time error report for it. Both files are closed on every return.
CopyResult copyDataFile(SharedAccess& shared, const std::string& source,
                        const std::string& destination);

// Puts the working copy QMMCONF.$$$ back over QMMCONF.DAT in the current directory and counts
// the conferences again. QMMCONF.DAT is held open in compatibility mode meanwhile, which keeps
// the nodes out while the copy is written beside it and renamed over it (in place, through a
// second handle, where no file can be made or written beside). A copy that does not
// complete stops the program with fatal error 5. Afterwards the conference file is open for
// reading (deny none) and conferenceCount matches it. `files` works through `shared`.
void restoreConferenceFile(SharedAccess& shared, ConferenceFiles& files);

}  // namespace data
