// The real Linux platform: every service built and installed for the program
// entry, the console terminal chosen so the sysop's screen never goes to the
// caller and no two doors share one terminal, and terminal modes put back on
// every way out.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/posix_io.h"
#include "platform/serial_linux.h"

namespace zyp::platform {

// Builds the services and installs them (ZYP_CONSOLE, ZYP_ROWS, ZYP_LINE,
// ZYP_COM1-8, ZYP_TELNET, ZYP_LOG, ZYP_HOME, ZYP_RUN and the drive mappings
// come from the environment). The local screen: ZYP_CONSOLE "tty" (the
// controlling terminal) or a terminal's path is used from the start, "none"
// never; without it the choice waits for the session (ChooseConsole): a local
// session takes the controlling terminal, a remote caller's session runs
// headless. A headless session offers the sysop's console its attach point.
void InstallRealPlatform(int argc, char** argv);

// Rows of the local console from ZYP_ROWS: 25, 43 or 50; 25 for anything else.
int ConsoleRowsFromEnv(std::string_view value);
// The line settings any port may open.
std::vector<LineSetting> CandidateLineSettings(const EnvLookup& getEnv);
// True when a descriptor reaches the caller: the open line's descriptors, or
// before the line is open, what the candidate settings name.
bool IsCallersLine(const DescriptorIdentity& id, const std::vector<LineSetting>& settings, const LinuxSerialPort* line);

}  // namespace zyp::platform
