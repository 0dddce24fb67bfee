// One door per terminal: a terminal the door draws the sysop's screen on, or
// reads its caller from, is locked for the rest of the process (a lock on the
// terminal's device node), so a second door started from the same terminal
// leaves it alone and only one door ever changes its modes.
#pragma once

#include <cstdint>
#include <string>

namespace zyp::platform {

enum class TerminalLock : uint8_t {
  kTaken,    // this process holds the terminal now
  kInUse,    // another process holds it
  kUnknown,  // its device node was not found: nothing could be locked
};

// Locks the terminal behind fd (also when fd was opened as /dev/tty). *device
// receives the terminal's device path when it is known.
TerminalLock LockTerminal(int fd, std::string* device);

// The device path of the terminal behind fd; empty when it is not found.
std::string TerminalDevicePath(int fd);

}  // namespace zyp::platform
