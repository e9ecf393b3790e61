// The sharing protocol between the board's processes: DOS share modes and record locks made
// of Linux open-file-description locks. docs/sharing.md describes it for other programs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "data/platform/dos_result.h"

namespace data {

// What one open claims: the access it has and the access it denies to other processes.
struct ShareClaim {
  bool read = false;
  bool write = false;
  bool denyRead = false;
  bool denyWrite = false;
  bool operator==(const ShareClaim&) const = default;
};

// The claim of a DOS open-mode byte (access in bits 0-2, sharing in bits 4-6; bit 7, no
// inheritance, does not matter here). Compatibility mode counts as deny-write for read-only
// access and deny-all otherwise. Empty for access or sharing codes that DOS refuses.
std::optional<ShareClaim> claimForOpenMode(std::uint8_t openMode);

// Each shared file carries five token bytes far past any data, at base + the token's number.
// A system that refuses the high base (EINVAL or EOVERFLOW) gets the low one.
inline constexpr std::int64_t kHighTokenBase = std::int64_t{1} << 62;
inline constexpr std::int64_t kLowTokenBase = 0x7FFFFFF0;
enum class ShareToken : std::uint8_t {
  HoldsRead = 0,
  HoldsWrite = 1,
  DeniesRead = 2,
  DeniesWrite = 3,
  AnyOpen = 4,
};

namespace detail {
struct SharedFile;
}

// One open's part in the protocol. While it lives, this process holds the tokens of the
// claim on the file, and the record locks taken through it. All opens of one file in this
// process share one lock descriptor, so they never conflict with each other, only with other
// processes. A forked child starts with none of its parent's tokens or locks.
class ShareTicket {
 public:
  struct Acquired;

  ShareTicket() = default;
  ShareTicket(ShareTicket&& other) noexcept;
  ShareTicket& operator=(ShareTicket&& other) noexcept;
  ShareTicket(const ShareTicket&) = delete;
  ShareTicket& operator=(const ShareTicket&) = delete;
  ~ShareTicket();

  // Claims the file that `fd` has open (found again through `path` when /proc is missing);
  // fd can read when the claim reads. AccessDenied when another process's open conflicts with
  // the claim.
  static Acquired acquire(int fd, const std::string& path, ShareClaim claim);
  // The same, for a caller that has just read the file's status through fd.
  static Acquired acquire(int fd, const std::string& path, const struct stat& status,
                          ShareClaim claim);

  bool holds() const { return file_ != nullptr; }

  // Record locks. A region that any lock of this process overlaps, or that another process
  // has locked, is refused with AccessDenied; an unlock must name a region locked through this
  // ticket exactly. A region of length 0 locks nothing.
  DosResult lockRegion(std::uint64_t offset, std::uint64_t length);
  DosResult unlockRegion(std::uint64_t offset, std::uint64_t length);
  // AccessDenied when another process has locked any byte of the region: DOS locks keep
  // other processes from reading and writing as well as from locking.
  DosResult checkRegion(std::uint64_t offset, std::uint64_t length) const;

  // Gives up the record locks and the tokens; the ticket then holds nothing.
  void release();

 private:
  void forgetLastOpen();

  std::shared_ptr<detail::SharedFile> file_;
  ShareClaim claim_;
  std::uint64_t id_ = 0;
};

struct ShareTicket::Acquired {
  DosResult result = DosResult::Ok;
  ShareTicket ticket;
};

// True when a process other than this one has the file open through the protocol, the test
// that an erase or rename of a file makes first. A missing file is open nowhere.
bool openInAnotherProcess(const std::string& path);
// The same, for a caller that has just read the status of the file that path leads to.
bool openInAnotherProcess(const std::string& path, const struct stat& status);

}  // namespace data
