// The caller check of the word commands.
#include "shell/board_idle.h"

#include "data/board/board_warnings.h"

namespace shell {

namespace {

// The editor's busy warning, as a flag.
class CallerWatch final : public data::BoardWarnings {
 public:
  void busyWarning() override { callerOn = true; }
  bool callerOn = false;
};

}  // namespace

bool nobodyOn(data::NodeFiles& nodes) {
  CallerWatch watch;
  return nodes.checkBoardIdle(watch) && !watch.callerOn;
}

}  // namespace shell
