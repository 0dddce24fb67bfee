// The file system of the host, under DOS names (see files.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace zyp::platform {

// getEnv looks up the drive mappings (ZYP_DRIVE_C ...); startDir is the
// directory relative names start from (empty: the process's current directory).
// steadyMs gives the steady time in milliseconds that times how long a
// folder's listing is trusted (empty: the host's steady clock).
std::unique_ptr<FileSystem> MakeLinuxFileSystem(std::function<std::string(std::string_view)> getEnv,
                                                std::string startDir = "",
                                                std::function<int64_t()> steadyMs = nullptr);

}  // namespace zyp::platform
