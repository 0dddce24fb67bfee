// Handing the machine to another program and taking over again: the sysop's
// shell (Alt-J), a program run on the caller's behalf with its macros and drop
// files (the menu's extra entry, an external chat program), and the sysop's
// own Alt-F programs. The callers save and repaint the screen around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp {

// Longest program name or parameter text handed on.
inline constexpr size_t kLaunchTextMax = 79;

// The sysop's command shell on the local terminal; the caller is told to wait.
void SysopShell();
// Runs a program for the caller on the caller's line (the sysop's terminal in
// the local session) with fresh drop files, and takes the session back from
// EXITINFO.BBS afterwards. Returns the launcher's result.
uint16_t RunExternal(std::string_view program, std::string_view parameters);
// Runs a sysop's program on the local terminal as it stands: no drop files, no macros.
uint16_t RunSysopProgram(std::string_view program, std::string_view parameters);
// Replaces the first *B, *N and *P with the connect rate, node and port, and
// removes the first *M (upper case only); after each of *B, *N and *P only 32
// characters of what followed stay. The result is cut to 79.
void ExpandMacros(std::string& parameters);
// A sysop's command string split into program and parameters at its first
// blank, both trimmed of blanks.
void SplitSysopCommand(std::string_view command, std::string* program, std::string* parameters);
// The external chat program of CONFIG.RA, run for the caller on a cleared
// screen; false (nothing done) when none is configured.
bool RunExternalChat();

}  // namespace zyp
