// Whether a caller is on, for the word commands that change the board's structure.
#pragma once

#include "data/board/node_files.h"

namespace shell {

// True when QMWHOSON.DAT shows nobody on; a who's-on file that cannot be read counts as a
// caller on. The node paths must be loaded; a missing node file stops the program as the
// editor's check does.
bool nobodyOn(data::NodeFiles& nodes);

}  // namespace shell
