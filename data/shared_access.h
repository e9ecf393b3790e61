// Shared file access: the program's file variables, the share-mode selector, opens and closes
// with their retries, record locks, and the retry rule for record reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/clock.h"
#include "data/dos_result.h"
#include "data/file_layer.h"
#include "data/record_file.h"

namespace data {

enum FileKind : std::uint8_t {
  FileConference = 1,   // QMMCONF.DAT, 128-byte records
  FileWorkingCopy = 2,  // QMMCONF.$$$, 128-byte records
  FileNode = 3,         // QMNODE.DAT, 256-byte records
  FileWhosOn = 4,       // QMWHOSON.DAT, 6-byte records
  FileMessage = 5,      // the current message-base file, 128-byte records
};

enum ShareMode : std::uint8_t {
  ShareReadDenyWrite = 0,
  ShareWriteDenyAll = 1,
  ShareCompatible = 2,
  ShareReadDenyNone = 3,
  ShareWriteDenyNone = 4,
  // A single-record change: the record is read and written again under one deny-all open, so
  // that what another program wrote there just before is not lost.
  ShareReadWriteDenyAll = 5,
};

enum LockCode : std::uint8_t { LockRange = 0, UnlockRange = 1 };

inline constexpr unsigned kOpenRetryMs = 750;
inline constexpr unsigned kRecordRetryMs = 625;
inline constexpr std::int16_t kRetrySeconds = 10;

// The DOS open mode that a share selector stands for (the system is always DOS 3 or later):
// 0x20, 0x11, 0x02, 0x40, 0x41, 0x12. Empty for any other selector.
std::optional<std::uint8_t> openModeFor(std::uint8_t selector);

class SharedAccess {
 public:
  SharedAccess(FileLayer& layer, Clock& clock);
  SharedAccess(const SharedAccess&) = delete;
  SharedAccess& operator=(const SharedAccess&) = delete;

  // Binds the file variable of a kind (1 to 5) to a name; other kinds are ignored.
  void bind(FileKind kind, std::string name);
  // The file variable of a kind 1 to 5.
  RecordFile& file(FileKind kind);

  // Sets the open mode that the following opens use; a selector outside 0 to 5 leaves it.
  void setShareMode(std::uint8_t selector);
  // The DOS open-mode byte now in force: ShareCompatible's 0x02 whenever no open is running.
  std::uint8_t openMode() const { return openMode_; }

  // Opens the file variable of kind 1 to 4 (closing it first if it is open), retrying every
  // 750 ms while access is denied until 10 whole seconds have passed. The open's result is
  // left in lastIoResult; a failed open leaves the file closed. Any other kind opens nothing
  // and gives 0. The open mode is ShareCompatible again afterwards.
  void openShared(std::uint8_t kind, std::uint8_t mode);
  // Closes the file variable of kind 1 to 5 if it is open; nothing is reported. The open
  // mode is ShareCompatible again afterwards.
  void closeShared(std::uint8_t kind);

  // DOS function 5Ch on an open file's handle. Callers go on whatever it gives.
  DosResult lockRegion(FileHandle handle, std::uint8_t code, std::uint32_t offset,
                       std::uint32_t length);

  double timeOfDay() { return data::timeOfDay(clock_); }
  bool timeOutElapsed(double stamp, std::int16_t seconds) {
    return data::timeOutElapsed(clock_, stamp, seconds);
  }

  // The rule for one record read or write: `attempt` is made again every 625 ms while it gives
  // AccessDenied and fewer than 10 whole seconds have passed since `stamp`. A result of
  // FileNotFound or PathNotFound stops the program with the fatal error `fatalNumber`; any
  // other ending is not reported. Each result is left in lastIoResult.
  void retryRecordIO(double stamp, std::uint8_t fatalNumber,
                     const std::function<DosResult()>& attempt);

  FileLayer& layer() { return layer_; }
  Clock& clock() { return clock_; }

  // The result of the latest open, read or write attempt.
  DosResult lastIoResult = DosResult::Ok;

 private:
  static bool isFileKind(std::uint8_t kind) {
    return kind >= FileConference && kind <= FileMessage;
  }

  FileLayer& layer_;
  Clock& clock_;
  std::uint8_t openMode_ = 0x02;
  std::array<std::unique_ptr<RecordFile>, 5> files_;
};

}  // namespace data
