// The door kit's start-up: the BBS environment (RA, CONFIG.RA, SYSINFO.BBS,
// PAGESTAT.RA, LANGUAGE.RA), opening the session (drop file, node, caller's line),
// the command-line options, and the stop with a message and an errorlevel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp {

// Runs once at program start, before the application; stops the program when
// the BBS environment is unusable.
void InitDoorKit();
// Opens the session: drop file (when readDropFile), DOOR.SYS or MODEM.RA,
// DOOR32.SYS, the node number and the caller's line from them and the command
// line (see session_sources.h), the character set, the local screen, and the
// line when a caller is connected. Stops with errorlevel 1 on a node out of
// range, a named line without EXITINFO.BBS, a session without a caller that
// nobody could see, and a line that cannot be opened.
void OpenSession(bool readDropFile);
// The node when nothing named it: node 1 on a BBS of one line; on a BBS of
// several lines the door stops with errorlevel 1 and says how to name it.
void ResolveUnnamedNode(int lines);

// Looks for "-" + letters (or "/" + letters) among the command-line parameters:
// "-" when absent, "+" when given without a value, else the value.
std::string FindOption(std::string_view letters);
// Shows the message and the errorlevel on the local screen, beeps, and ends.
[[noreturn]] void AbortWithErrorlevel(int errorlevel, std::string_view message);
// Trims blanks and ends a non-empty path with a backslash (a path already ending
// in a slash, as a Linux path may, is left as it is).
std::string AddBackslash(std::string_view path);

}  // namespace zyp
