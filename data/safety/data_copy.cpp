// The block copy between two data files and the rollback of the conference file.
#include "data/safety/data_copy.h"

#include <array>
#include <optional>

#include "data/platform/board_names.h"
#include "data/platform/file_beside.h"
#include "data/platform/program_stop.h"

namespace data {

namespace {

constexpr const char* kCopyPlace = "CopyDataFile";

// Closes what is still open when the copy leaves early, so that an I/O error that stops the
// program leaves no handle behind.
class OpenHandles {
 public:
  explicit OpenHandles(FileLayer& layer) : layer_(layer) {}
  OpenHandles(const OpenHandles&) = delete;
  OpenHandles& operator=(const OpenHandles&) = delete;
  ~OpenHandles() {
    for (FileHandle& handle : handles_) {
      if (handle != kNoHandle) {
        // Only an early leave gets here, whose own failure is the one reported.
        static_cast<void>(layer_.close(handle));
      }
    }
  }

  FileHandle& source() { return handles_[0]; }
  FileHandle& destination() { return handles_[1]; }

  // Closes one of them; its handle is gone whatever the close says.
  DosResult close(FileHandle& handle) {
    const DosResult result = layer_.close(handle);
    handle = kNoHandle;
    return result;
  }

 private:
  FileLayer& layer_;
  std::array<FileHandle, 2> handles_{kNoHandle, kNoHandle};
};

[[noreturn]] void stopWith(DosResult result) {
  throw ProgramStop::runtime(dosNumber(result), kCopyPlace);
}

// True when both names are there and lead to one file.
bool sameFile(FileLayer& layer, const std::string& a, const std::string& b) {
  const IdentityOutcome first = layer.identify(a);
  if (first.result != DosResult::Ok) {
    return false;
  }
  const IdentityOutcome second = layer.identify(b);
  return second.result == DosResult::Ok && first.identity == second.identity;
}

}  // namespace

CopyResult copyDataFile(SharedAccess& shared, const std::string& source,
                        const std::string& destination) {
  if (source == destination) {
    return CopySameName;
  }
  FileLayer& layer = shared.layer();
  const std::string from = resolveName("", source);
  const std::string to = resolveName("", destination);
  if (sameFile(layer, from, to)) {
    return CopySameName;
  }

  OpenHandles files(layer);
  // The source is opened in the mode in force, compatibility mode as a rule, which a node that
  // merely reads the file refuses for as long as it has it open: tried again every 750 ms for
  // ten seconds, as every open of the board's files is.
  const DosResult opened = retryWhileDenied(shared.clock(), kOpenRetryMs, [&] {
    const OpenOutcome input = layer.open(from, shared.openMode());
    files.source() = input.handle;
    return input.result;
  });
  if (opened != DosResult::Ok) {
    return CopySourceFailed;
  }
  const OpenOutcome output = layer.create(to);
  if (output.result != DosResult::Ok) {
    return CopyCreateFailed;
  }
  files.destination() = output.handle;

  std::array<std::uint8_t, kCopyBlockSize> block{};
  std::uint64_t offset = 0;
  bool complete = true;
  for (;;) {
    const TransferOutcome got = layer.readAt(files.source(), offset, block);
    if (got.result != DosResult::Ok) {
      stopWith(got.result);
    }
    if (got.count == 0) {
      break;
    }
    const TransferOutcome put =
        layer.writeAt(files.destination(), offset, std::span(block).first(got.count));
    // A full disk shows as a write that moved fewer bytes, with or without ShortWrite.
    if (put.result != DosResult::Ok && put.result != DosResult::ShortWrite) {
      stopWith(put.result);
    }
    if (put.result == DosResult::ShortWrite || put.count < got.count) {
      complete = false;
      break;
    }
    offset += got.count;
  }

  if (const DosResult closed = files.close(files.source()); closed != DosResult::Ok) {
    stopWith(closed);
  }
  if (const DosResult closed = files.close(files.destination()); closed != DosResult::Ok) {
    stopWith(closed);
  }
  return complete ? CopyOk : CopyShortWrite;
}

void restoreConferenceFile(SharedAccess& shared, ConferenceFiles& files) {
  shared.closeShared(FileKind::Conference);
  // Held in compatibility mode, which keeps the nodes out while the copy writes it through a
  // second handle; a file that will not open fails the copy's own open of it.
  const bool held = shared.openShared(FileKind::Conference, ShareMode::Compatible) == DosResult::Ok;
  // Written beside QMMCONF.DAT and renamed over it, so that it is whole at every moment: only
  // while the nodes are held out of the old file, and where the disk has room for a second
  // one; else in place.
  bool placed = false;
  if (std::optional<FileBeside> beside =
          held ? FileBeside::make(shared.layer(), resolveName("", "QMMCONF.DAT"), kRebuiltName)
               : std::nullopt) {
    beside->close();
    if (copyDataFile(shared, "QMMCONF.$$$", kRebuiltName) == CopyOk) {
      if (beside->putInPlace() != DosResult::Ok) {
        throw ProgramStop::fatal(Fatal::CopyingDataFiles);
      }
      placed = true;
    }
  }
  if (!placed && copyDataFile(shared, "QMMCONF.$$$", "QMMCONF.DAT") != CopyOk) {
    throw ProgramStop::fatal(Fatal::CopyingDataFiles);
  }
  files.countConferences(ShareMode::ReadDenyNone);
}

}  // namespace data
