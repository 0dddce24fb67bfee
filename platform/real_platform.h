// The real Linux platform: every service built and installed for the program
// entry, with the console terminal chosen so the sysop's screen never goes to
// the caller, and terminal modes put back on every way out.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/posix_io.h"
#include "platform/serial_linux.h"

namespace zyp::platform {

// Builds the services and installs them (ZYP_CONSOLE, ZYP_ROWS, ZYP_LINE,
// ZYP_COM1-8, ZYP_LOG and the drive mappings come from the environment).
void InstallRealPlatform(int argc, char** argv);

// Rows of the local console from ZYP_ROWS: 25, 43 or 50; 25 for anything else.
int ConsoleRowsFromEnv(std::string_view value);
// The line specs any port may open.
std::vector<LineSpec> CandidateLineSpecs(const EnvLookup& getEnv);
// True when a descriptor reaches the caller: the open line's descriptors, or
// before the line is open, what the candidate specs name.
bool IsCallersLine(const DescriptorIdentity& id, const std::vector<LineSpec>& specs, const LinuxSerialPort* line);
// The console terminal: ZYP_CONSOLE "tty" (the controlling terminal), "none", or
// a terminal device path; without it the controlling terminal unless it is the
// caller's line. Returns the open descriptor, or -1 for no console.
int OpenConsoleTerminal(const EnvLookup& getEnv, const std::function<bool(int fd)>& isCallersLine);

}  // namespace zyp::platform
