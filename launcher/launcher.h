// The program launcher: finds a program as DOS did (the current directory,
// then PATH, with .COM, .EXE and .BAT), runs batch files and the empty name
// through the command processor, applies the redirections written in the
// arguments, starts the child and returns DOS's result code for it. The door
// is not swapped out of memory: the child runs beside it while it waits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_loader.h"

namespace zyp {

// Result codes besides a finished child's (termination type in the high byte:
// 0 normal, 1 interrupted, 2 ended by another signal; exit code or signal number
// in the low byte).
inline constexpr uint16_t kLaunchInterrupted = 0x0100;     // + signal
inline constexpr uint16_t kLaunchKilled = 0x0200;          // + signal
inline constexpr uint16_t kLaunchNotFound = 0x0200;
inline constexpr uint16_t kLaunchBadName = 0x0203;         // wildcards, no file name, path not found
inline constexpr uint16_t kLaunchNoProcessor = 0x0207;
inline constexpr uint16_t kLaunchRefused = 0x0300;         // + DOS error code
inline constexpr uint16_t kLaunchBadRedirection = 0x0600;  // + DOS error code of a redirection file

// FindProgram's answers (an analysis error is the negative DOS code).
inline constexpr int kFoundNothing = 0;
inline constexpr int kFoundProgram = 1;
inline constexpr int kFoundBatch = 2;
inline constexpr int kFoundProcessor = 3;

// Runs a program with its arguments on the given terminal and waits for it.
// The three swap settings come from the session; nothing here swaps, so they
// are accepted and have no effect, and the child always gets a copy of the
// door's environment.
uint16_t LaunchProgram(std::string_view program, std::string_view arguments, uint16_t swapMethods,
                       uint16_t swapThreshold, uint8_t environmentFlag, platform::ChildTerminal terminal);

// The value of an environment variable, its name (at most 31 characters of
// it) compared without regard to case; empty when there is none.
std::string GetEnvValue(std::string_view name);

// Resolves a program name in place (blanks around it dropped, the extension
// found added, the PATH directory it was found in put in front) and gives its
// host path. A name without an extension is first taken as it stands, when it
// names an executable file, then with .COM, .EXE and .BAT.
int FindProgram(std::string* name, std::string* hostPath);

// One redirection written in the arguments: a DOS file name and how it is opened.
struct Redirection {
  platform::ChildRedirection::Mode mode = platform::ChildRedirection::Mode::kNone;
  std::string name;
};
using Redirections = std::array<Redirection, 3>;  // standard input, output, error
// Takes the redirections out of the arguments, which end just before the
// first "<" or ">". False when one is not valid (an empty name, a target twice).
[[nodiscard]] bool ParseRedirections(std::string* arguments, Redirections* redirections);

// An argument text as an argument vector: words apart by blanks, double quotes
// grouping a word with blanks (the quotes themselves dropped).
std::vector<std::string> SplitArguments(std::string_view text);

// The command processor found on the first launch (host path) and the options
// that followed its name in COMSPEC, with a trailing space when there are any.
const std::string& CommandProcessor();
const std::string& CommandOptions();

// Module state back to its start (the command processor is looked up again).
void ResetLauncher();

}  // namespace zyp
