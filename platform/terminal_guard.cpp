// The restore table for terminal modes and descriptor flags and the files to
// remove, with its exit and signal hooks. Fixed storage only, so restoring
// works inside a signal handler.
#include "platform/terminal_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace zyp::platform {
namespace {

constexpr int kSlots = 8;
constexpr size_t kLeaveMax = 64;
constexpr int kFileSlots = 8;
constexpr size_t kPathMax = 4096;

struct Slot {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  bool hasModes = false;
  termios modes{};
  int flags = -1;
  char leave[kLeaveMax] = {};
  size_t leaveSize = 0;
};

struct FileSlot {
  volatile sig_atomic_t active = 0;
  pid_t owner = 0;
  char path[kPathMax] = {};
};

struct State {
  Slot slots[kSlots];
  volatile sig_atomic_t childGroup = 0;
  FileSlot files[kFileSlots];
  bool exitHooked = false;
};
State state;

// SIGTERM and SIGINT are here until the process hooks replace them with a stop
// request served by the main loop.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGILL, SIGTRAP, SIGSYS,
                                  SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

void RestoreSlot(Slot& s) {
  if (!s.active) return;
  s.active = 0;
  for (size_t done = 0; done < s.leaveSize;) {
    ssize_t n = write(s.fd, s.leave + done, s.leaveSize - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  if (s.hasModes) tcsetattr(s.fd, TCSANOW, &s.modes);
  if (s.flags != -1) fcntl(s.fd, F_SETFL, s.flags);
}

// Removes the guarded files of this process and forgets them.
void RemoveGuardedFiles() {
  const pid_t self = getpid();
  for (FileSlot& f : state.files) {
    if (!f.active) continue;
    f.active = 0;
    if (f.owner == self) unlink(f.path);
  }
}

void AtExit() { RestoreAllGuarded(); }

void OnEndingSignal(int sig) {
  int savedErrno = errno;
  RestoreAllGuarded();
  signal(sig, SIG_DFL);
  raise(sig);
  errno = savedErrno;
}

}  // namespace

int GuardDescriptor(int fd, const termios* savedModes, int savedFlags, std::string_view leaveBytes) {
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = state.slots[i];
    if (s.active) continue;
    s.fd = fd;
    s.hasModes = savedModes != nullptr;
    if (savedModes != nullptr) s.modes = *savedModes;
    s.flags = savedFlags;
    s.leaveSize = leaveBytes.size() < kLeaveMax ? leaveBytes.size() : kLeaveMax;
    if (s.leaveSize > 0) memcpy(s.leave, leaveBytes.data(), s.leaveSize);
    s.active = 1;  // last, so a signal never sees a half-filled slot
    return i;
  }
  return -1;
}

void RestoreGuarded(int slot) {
  if (slot >= 0 && slot < kSlots) RestoreSlot(state.slots[slot]);
}

void GuardChildGroup(int processGroup) { state.childGroup = processGroup; }

void SignalChildGroup(int sig) {
  const int group = state.childGroup;
  if (group <= 0) return;
  kill(-group, sig);
  kill(-group, SIGCONT);  // a stopped program must be able to take it
}

void RestoreAllGuarded() {
  // The door is ending while its program runs: the program goes with it, and
  // whatever it started in its group, so nothing keeps the caller's line.
  int group = state.childGroup;
  if (group > 0) {
    state.childGroup = 0;
    kill(-group, SIGKILL);
    kill(group, SIGKILL);
  }
  for (Slot& s : state.slots) RestoreSlot(s);
  RemoveGuardedFiles();
}

void InstallExitGuards() {
  if (state.exitHooked) return;
  state.exitHooked = true;
  atexit(AtExit);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // left ignored as the parent wanted
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

void ResetTerminalGuard() {
  for (Slot& s : state.slots) s.active = 0;
  state.childGroup = 0;
  ForgetFileRemovals();
}

int GuardFileRemoval(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.size() >= kPathMax) return -1;
  for (int i = 0; i < kFileSlots; ++i) {
    FileSlot& f = state.files[i];
    if (f.active) continue;
    memcpy(f.path, hostPath.data(), hostPath.size());
    f.path[hostPath.size()] = '\0';
    f.owner = getpid();
    f.active = 1;  // last, so a signal never sees a half-filled slot
    return i;
  }
  return -1;
}

void ForgetFileRemoval(int slot) {
  if (slot >= 0 && slot < kFileSlots) state.files[slot].active = 0;
}

void ForgetFileRemovals() {
  for (FileSlot& f : state.files) f.active = 0;
}

void LeaveAtOnce(int code) {
  RestoreAllGuarded();
  _exit(code & 0xFF);
}

}  // namespace zyp::platform
