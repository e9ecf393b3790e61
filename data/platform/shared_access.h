// Shared file access: the program's file variables, the share-mode selector, opens and closes
// with their retries, record locks, and the retry rule for record reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/platform/clock.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/platform/program_stop.h"
#include "data/platform/record_file.h"

namespace data {

// The program's file variables.
enum class FileKind : std::uint8_t {
  Conference = 1,   // QMMCONF.DAT, 128-byte records
  WorkingCopy = 2,  // QMMCONF.$$$, 128-byte records
  Node = 3,         // QMNODE.DAT, 256-byte records
  WhosOn = 4,       // QMWHOSON.DAT, 6-byte records
  Message = 5,      // the current message-base file, 128-byte records
};

// The share selectors; openModeFor gives each one's DOS open-mode byte.
enum class ShareMode : std::uint8_t {
  ReadDenyWrite = 0,
  WriteDenyAll = 1,
  Compatible = 2,
  ReadDenyNone = 3,
  WriteDenyNone = 4,
  // A single-record change: the record is read and written again under one deny-all open, so
  // that what another program wrote there just before is not lost.
  ReadWriteDenyAll = 5,
};

inline constexpr unsigned kOpenRetryMs = 750;
inline constexpr unsigned kRecordRetryMs = 625;
inline constexpr std::int16_t kRetrySeconds = 10;

// The DOS open mode that a share selector stands for (the system is always DOS 3 or later):
// 0x20, 0x11, 0x02, 0x40, 0x41, 0x12.
std::uint8_t openModeFor(ShareMode mode);

// Tries `attempt` again every pauseMs while it gives AccessDenied and fewer than 10 whole
// seconds have passed since the first try (the time measured on `clock`); gives the last
// attempt's result. This is how every access of the board's files waits for a node.
DosResult retryWhileDenied(Clock& clock, unsigned pauseMs,
                           const std::function<DosResult()>& attempt);

class SharedAccess {
 public:
  SharedAccess(FileLayer& layer, Clock& clock);
  SharedAccess(const SharedAccess&) = delete;
  SharedAccess& operator=(const SharedAccess&) = delete;

  // Binds the file variable of a kind to a name.
  void bind(FileKind kind, std::string name);
  RecordFile& file(FileKind kind);

  // Sets the open mode that the following opens use.
  void setShareMode(ShareMode mode);
  // The DOS open-mode byte now in force: ShareMode::Compatible's 0x02 whenever no open is
  // running.
  std::uint8_t openMode() const { return openMode_; }

  // Opens the file variable of the kind (closing it first if it is open), retrying every
  // 750 ms while access is denied until 10 whole seconds have passed, and gives the last
  // attempt's result; a failed open leaves the file closed. The working copy is opened with
  // kOpenNoLink, so that a symbolic link in its place is refused. The message file is opened
  // by its probe, not here: FileKind::Message opens nothing and gives Ok. The open mode is
  // ShareMode::Compatible again afterwards. Most callers let the positioning that follows
  // stop the program on a file that did not open (run-time error 103).
  [[nodiscard]] DosResult openShared(FileKind kind, ShareMode mode);
  // Closes the file variable of the kind if it is open; nothing is reported. The open mode is
  // ShareMode::Compatible again afterwards.
  void closeShared(FileKind kind);

  // DOS function 5Ch on an open file's handle.
  DosResult lockRegion(FileHandle handle, LockCode code, std::uint32_t offset,
                       std::uint32_t length);

  // The rule for one record read or write: `attempt` is made again every 625 ms while it gives
  // AccessDenied and fewer than 10 whole seconds have passed since the first. A result of
  // FileNotFound or PathNotFound stops the program with the fatal error `fatal`; any other
  // ending is given back.
  [[nodiscard]] DosResult retryRecordIO(Fatal fatal, const std::function<DosResult()>& attempt);

  FileLayer& layer() { return layer_; }
  Clock& clock() { return clock_; }

 private:
  FileLayer& layer_;
  Clock& clock_;
  std::uint8_t openMode_ = 0x02;
  std::array<std::unique_ptr<RecordFile>, 5> files_;
};

}  // namespace data
