// A board node played by a child process: it opens a file through the real file layer and
// the sharing protocol, may lock a region through that handle, tells the parent whether it
// got them, and holds them until it is released or its time is up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "data/platform/dos_result.h"

namespace data_test {

struct Region {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct NodeHold {
  std::string path;
  // The DOS open-mode byte of the node's open (data::openModeFor gives the program's ones;
  // a node may use others, such as 0x42, read and write denying nothing).
  std::uint8_t openMode = 0x40;
  std::optional<Region> lock;
  // After this long the child lets go by itself and ends.
  unsigned holdMs = 60'000;
};

// A node that opens `path` with a DOS open-mode byte and holds it until released.
inline NodeHold nodeHold(const std::string& path, std::uint8_t openMode) {
  NodeHold hold;
  hold.path = path;
  hold.openMode = openMode;
  return hold;
}

class NodeProcess {
 public:
  // Forks the child and returns once it has its answer: the open (and the lock) granted and
  // now held, or refused, in which case the child has ended.
  explicit NodeProcess(const NodeHold& hold);
  // Releases the child if it still holds.
  ~NodeProcess();
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  // The open's result, or the lock's when the open was granted.
  data::DosResult result() const { return result_; }
  bool held() const { return result_ == data::DosResult::Ok; }

  // Ends the child at once and waits for it: everything it held is free when this returns.
  void release();
  // Waits until the child has let go by itself (after holdMs); its exit status.
  int waitForEnd();

 private:
  pid_t pid_ = -1;
  data::DosResult result_ = data::DosResult::GeneralFailure;
};

}  // namespace data_test
