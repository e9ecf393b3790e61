// The board's own files, which a file that torv writes for its user must never be: the
// conference file and its companions in the home directory, and the message-base files.
#pragma once

#include <optional>
#include <string>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

// The board's file that writing `path` would replace, as the board names it: when `path`
// leads to the same file (device and inode, through any links) as QMMCONF.DAT, QMMCONF.$$$,
// QMMCONF.JNL, QMMCONF.LCK or QMNODE.DAT of the current directory, or as a message-base file
// (QMMSGnn.DAT, .IDX, .LMR, .PTR) of the message directory that QMNODE.DAT names, all in any
// letter case; or when `path` is not there yet but would be one of those names, in any case,
// in one of those directories. Nothing when it is none of them. Without QMNODE.DAT, or when its
// message directory is not found, only the home directory's files are looked at.
std::optional<std::string> boardFileAt(data::FileLayer& layer, data::Clock& clock,
                                       const data::EnvironmentLookup& environment,
                                       const std::string& path);

}  // namespace shell
