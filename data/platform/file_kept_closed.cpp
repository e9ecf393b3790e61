// A read-only, deny-all open held for one step.
#include "data/platform/file_kept_closed.h"

#include "data/platform/board_names.h"

namespace data {

FileKeptClosed::FileKeptClosed(SharedAccess& shared, const std::string& path)
    : layer_(shared.layer()) {
  const std::string name = resolveName("", path);
  static_cast<void>(retryWhileDenied(shared.clock(), kOpenRetryMs, [&] {
    const OpenOutcome opened = layer_.open(name, kReadDenyAll);
    if (opened.result == DosResult::Ok) {
      handle_ = opened.handle;
    }
    return opened.result;
  }));
}

FileKeptClosed::~FileKeptClosed() {
  if (handle_ != kNoHandle) {
    static_cast<void>(layer_.close(handle_));
  }
}

}  // namespace data
