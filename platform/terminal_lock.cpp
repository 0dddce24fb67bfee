// Terminal locks: the device node behind a descriptor, and flock on it.
#include "platform/terminal_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

#include "platform/posix_io.h"

namespace zyp::platform {
namespace {

// The terminals this process holds, so locking one again is no conflict.
struct State {
  std::vector<std::string> held;
};
State state;

// Majors of the Unix 98 pseudo-terminal slaves and of the virtual consoles.
constexpr unsigned kPtsFirstMajor = 136, kPtsLastMajor = 143, kTtyMajor = 4;
constexpr unsigned kVirtualConsoles = 64;

}  // namespace

std::string TerminalDevicePath(int fd) {
  const DescriptorIdentity id = IdentifyDescriptor(fd);
  if (!id.valid || !id.terminal) return {};
  auto names = [&id](const std::string& path) {
    return !path.empty() && SameIdentity(IdentifyTerminalPath(path.c_str()), id);
  };
  char link[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(self.c_str(), link, sizeof link - 1);
  if (n > 0 && names(std::string(link, static_cast<size_t>(n)))) return std::string(link, static_cast<size_t>(n));
  // Opened as /dev/tty: the standard descriptors often hold the same terminal.
  for (int standard : {0, 1, 2}) {
    char name[PATH_MAX];
    if (isatty(standard) && ttyname_r(standard, name, sizeof name) == 0 && names(name)) return name;
  }
  const unsigned major = ::major(static_cast<dev_t>(id.device));
  const unsigned minor = ::minor(static_cast<dev_t>(id.device));
  std::string guess;
  if (major >= kPtsFirstMajor && major <= kPtsLastMajor) {
    guess = "/dev/pts/" + std::to_string((major - kPtsFirstMajor) * 256 + minor);
  } else if (major == kTtyMajor) {
    guess = minor < kVirtualConsoles ? "/dev/tty" + std::to_string(minor)
                                     : "/dev/ttyS" + std::to_string(minor - kVirtualConsoles);
  }
  return names(guess) ? guess : std::string();
}

TerminalLock LockTerminal(int fd, std::string* device) {
  std::string path = TerminalDevicePath(fd);
  if (device != nullptr) *device = path;
  if (path.empty()) return TerminalLock::kUnknown;
  for (const std::string& held : state.held) {
    if (held == path) return TerminalLock::kTaken;
  }
  // Held open for the rest of the process: the lock goes with the last close.
  int lockFd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (lockFd < 0) return TerminalLock::kUnknown;
  if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
    state.held.push_back(path);
    return TerminalLock::kTaken;
  }
  close(lockFd);
  return TerminalLock::kInUse;
}

}  // namespace zyp::platform
