// Starting and waiting for a child program on Linux.
#include "platform/program_loader_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/posix_io.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

// How long what a finished program left in its group may take to end after a hang-up.
constexpr int kLeftoverWaitMs = 500;
constexpr int kLeftoverStepMs = 20;
// Pause before a program stopped by its terminal is let go on again.
constexpr int kStoppedPauseMs = 100;
// Descriptor numbers searched when the system cannot mark them all at once.
constexpr long kMostDescriptors = 65536;
// Relaying a terminal: keys held for a program that does not read them, how
// long a write to the terminal may stall, and how often the program's end is
// looked for when the system cannot wake the door for it.
constexpr size_t kMostHeldKeys = 16384;
constexpr int kRelayStallMs = 2000;
constexpr int kEndCheckMs = 200;

// Where a start failed, sent through the report pipe.
enum class Stage : int { kDescriptors, kDirectory, kExec };
struct Report {
  Stage stage;
  int error;
};

void PauseMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Opens a redirection file; -1 with errno.
int OpenRedirection(const ChildRedirection& r) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (r.mode) {
    case ChildRedirection::Mode::kRead: flags |= O_RDONLY; break;
    case ChildRedirection::Mode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case ChildRedirection::Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case ChildRedirection::Mode::kNone: return -1;
  }
  return open(r.hostPath.c_str(), flags, 0666);
}

// Marks every descriptor from 3 on to close at exec (the report pipe then
// closes by itself when the exec succeeds).
void CloseAllAtExec() {
#ifdef CLOSE_RANGE_CLOEXEC
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  rlimit limit{};
  long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                  ? static_cast<long>(limit.rlim_cur)
                  : kMostDescriptors;
  last = std::min(last, kMostDescriptors);
  for (long fd = 3; fd < last; ++fd) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// Reaps what has ended of the processes handed to the door while it ran the program.
void ReapOrphans() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// What the program left running in its group (it was hung up when the program
// ended) gets a little time to end, then is killed. The door is their
// subreaper meanwhile, so their ends are seen and nothing stays a zombie.
void EndLeftovers(pid_t group) {
  for (int waited = 0;; waited += kLeftoverStepMs) {
    ReapOrphans();
    if (kill(-group, 0) != 0) return;
    if (waited >= kLeftoverWaitMs) {
      kill(-group, SIGKILL);
      PauseMs(kLeftoverStepMs);
      ReapOrphans();
      return;
    }
    PauseMs(kLeftoverStepMs);
  }
}

// Makes a process group the one in front on a terminal, as a background
// process may only with SIGTTOU held off.
void SetForeground(int fd, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A terminal that is another session's controlling terminal (the sysop's
// console on a terminal of its own) cannot become the program's: its keys
// (Ctrl-C, Ctrl-Z) would go to that session. The program gets a
// pseudo-terminal of its own in the terminal's modes and size, and the door
// passes the bytes both ways while it runs, the terminal raw meanwhile.
struct TerminalRelay {
  int terminal = -1;  // the real terminal (keys from it, output to it)
  int master = -1;
  int slave = -1;     // the program's terminal
  termios modes{};
  bool haveModes = false;
  int guardSlot = -1;
};

// Opens the program's pseudo-terminal in the modes and size of `terminal`.
bool OpenRelay(int terminal, TerminalRelay& relay) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128];
  int slave = -1;
  if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (slave < 0) {
    close(master);
    return false;
  }
  relay.terminal = terminal;
  relay.master = master;
  relay.slave = slave;
  relay.haveModes = tcgetattr(terminal, &relay.modes) == 0;
  if (relay.haveModes) tcsetattr(slave, TCSANOW, &relay.modes);
  winsize size{};
  if (ioctl(terminal, TIOCGWINSZ, &size) == 0) ioctl(slave, TIOCSWINSZ, &size);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

// The real terminal raw while the bytes pass (the pseudo-terminal does the
// line editing and the signal keys); put back on every way out.
void RelayTerminalRaw(TerminalRelay& relay) {
  if (!relay.haveModes) return;
  relay.guardSlot = GuardDescriptor(relay.terminal, &relay.modes, -1, "");
  termios raw = relay.modes;
  cfmakeraw(&raw);
  tcsetattr(relay.terminal, TCSANOW, &raw);
}

void CloseRelay(TerminalRelay& relay) {
  if (relay.guardSlot >= 0) RestoreGuarded(relay.guardSlot);
  relay.guardSlot = -1;
  if (relay.master >= 0) close(relay.master);
  if (relay.slave >= 0) close(relay.slave);
  relay.master = relay.slave = -1;
}

// True once the program has ended (it is not reaped here).
bool ProgramEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Passes the terminal's keys to the program and its output back until the
// program has ended, sleeping in poll between bytes. When the terminal goes
// away, the program's terminal is hung up, as the real one would have been.
void RelayUntilEnded(pid_t pid, TerminalRelay& relay) {
  int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string held;  // keys the program has not taken yet
  char buffer[4096];
  bool terminalOpen = true;
  winsize size{};
  ioctl(relay.terminal, TIOCGWINSZ, &size);
  auto terminalGone = [&] {
    terminalOpen = false;
    held.clear();
    if (relay.master >= 0) close(relay.master);
    relay.master = -1;
  };
  for (;;) {
    pollfd fds[3] = {
        {relay.master, static_cast<short>(POLLIN | (held.empty() ? 0 : POLLOUT)), 0},
        {terminalOpen && held.size() < kMostHeldKeys ? relay.terminal : -1, POLLIN, 0},
        {ended, POLLIN, 0},
    };
    int ready = poll(fds, 3, ended >= 0 ? -1 : kEndCheckMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 || fds[2].revents != 0 || ended < 0) {
      if (ProgramEnded(pid)) break;
      if (ready <= 0) continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t got = read(relay.master, buffer, sizeof buffer);
      if (got > 0 && !WriteAll(relay.terminal, std::string_view(buffer, static_cast<size_t>(got)), kRelayStallMs)) {
        terminalGone();
        continue;
      }
    }
    if ((fds[0].revents & POLLOUT) && !held.empty()) {
      ssize_t put = write(relay.master, held.data(), held.size());
      if (put > 0) held.erase(0, static_cast<size_t>(put));
    }
    if (fds[1].revents & POLLIN) {
      ssize_t got = read(relay.terminal, buffer, sizeof buffer);
      if (got > 0) held.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || (errno != EAGAIN && errno != EINTR)) terminalGone();
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      terminalGone();
    }
    // A changed size of the sysop's window reaches the program's terminal.
    winsize now{};
    if (terminalOpen && ioctl(relay.terminal, TIOCGWINSZ, &now) == 0 &&
        (now.ws_row != size.ws_row || now.ws_col != size.ws_col)) {
      size = now;
      ioctl(relay.slave, TIOCSWINSZ, &size);
    }
  }
  // What the program wrote last.
  ssize_t got;
  while (terminalOpen && relay.master >= 0 && (got = read(relay.master, buffer, sizeof buffer)) > 0) {
    if (!WriteAll(relay.terminal, std::string_view(buffer, static_cast<size_t>(got)), kRelayStallMs)) break;
  }
  if (ended >= 0) close(ended);
}

}  // namespace

int DosErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kDosAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return kDosNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD: return kDosBadFormat;
    default: return kDosGeneralFailure;
  }
}

ProgramFileKind ExamineProgramFile(const std::string& hostPath) {
  struct stat st {};
  if (hostPath.empty() || stat(hostPath.c_str(), &st) != 0) return ProgramFileKind::kMissing;
  if (S_ISDIR(st.st_mode)) return ProgramFileKind::kDirectory;
  if (!S_ISREG(st.st_mode)) return ProgramFileKind::kMissing;
  if ((st.st_mode & 0111) != 0 && access(hostPath.c_str(), X_OK) == 0) return ProgramFileKind::kExecutable;
  return ProgramFileKind::kFile;
}

ProgramFileKind LinuxProgramLoader::Examine(const std::string& hostPath) { return ExamineProgramFile(hostPath); }

namespace {

// What the child does between the fork and the exec, all made ready before the
// fork so that it only makes system calls.
struct ChildStart {
  int source[3] = {-1, -1, -1};  // descriptors for its 0, 1 and 2
  int keep = -1;                 // a descriptor it keeps at its own number
  int terminalIndex = -1;        // which of 0 and 1 is a terminal
  bool ownSession = false;       // the terminal becomes its controlling terminal
  bool foreground = false;       // it goes in front on the door's own terminal
  const char* path = nullptr;
  char** argv = nullptr;
  const char* directory = nullptr;
  pid_t parent = 0;
  int report = -1;
};

// Tells the door why the start failed and ends the child.
[[noreturn]] void FailStart(int report, Stage stage) {
  Report r{stage, errno};
  ssize_t ignored = write(report, &r, sizeof r);
  (void)ignored;
  _exit(127);
}

[[noreturn]] void ExecChild(const ChildStart& c) {
  auto fail = [&c](Stage stage) { FailStart(c.report, stage); };
  // Should the door die without ending it, the program goes too.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != c.parent) _exit(127);
  if (c.ownSession) {
    setsid();
  } else {
    setpgid(0, 0);
  }
  // Park the sources above the standard numbers, then place them.
  int parked[3];
  for (int i = 0; i < 3; ++i) {
    parked[i] = fcntl(c.source[i], F_DUPFD_CLOEXEC, 3);
    if (parked[i] < 0) fail(Stage::kDescriptors);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(parked[i], i) < 0) fail(Stage::kDescriptors);
  }
  if (c.ownSession) ioctl(c.terminalIndex, TIOCSCTTY, 0);
  if (c.foreground) {
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &before);
    tcsetpgrp(c.terminalIndex, getpid());
    sigaction(SIGTTOU, &before, nullptr);
  }
  CloseAllAtExec();
  if (c.keep >= 3) fcntl(c.keep, F_SETFD, 0);
  if (c.directory != nullptr && chdir(c.directory) != 0) fail(Stage::kDirectory);
  // The door's handlers and its ignored SIGPIPE are not the program's: every
  // signal starts at its default (what the BBS had ignored stays ignored).
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa {};
    if (sigaction(sig, nullptr, &sa) != 0) continue;
    if (sa.sa_handler != SIG_DFL && (sa.sa_handler != SIG_IGN || sig == SIGPIPE)) {
      signal(sig, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(c.path, c.argv, environ);
  FailStart(c.report, Stage::kExec);
}

// Waits until the program has ended, without reaping it. A stop (Ctrl-Z)
// cannot be taken up by the door, so the program is let go on at once.
void WaitUntilEnded(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (info.si_code != CLD_STOPPED) return;
    siginfo_t consumed{};
    waitid(P_PID, static_cast<id_t>(pid), &consumed, WSTOPPED);
    if (info.si_status == SIGTTIN || info.si_status == SIGTTOU) PauseMs(kStoppedPauseMs);
    kill(-pid, SIGCONT);
    kill(pid, SIGCONT);
  }
}

ChildOutcome Refused(int dosError) {
  ChildOutcome outcome;
  outcome.kind = ChildOutcome::Kind::kRefused;
  outcome.dosError = dosError;
  return outcome;
}

}  // namespace

ChildOutcome LinuxProgramLoader::Run(const ChildProgram& program) {
  ChildStart start;
  std::vector<int> opened;  // descriptors of this run, closed at its end
  auto closeOpened = [&opened] {
    for (int fd : opened) close(fd);
    opened.clear();
  };
  int devNull = -1;
  auto nullFd = [&] {
    if (devNull < 0) {
      devNull = open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (devNull >= 0) opened.push_back(devNull);
    }
    return devNull;
  };

  // The standard descriptors: the terminal asked for, then the redirections.
  int* source = start.source;
  if (program.terminal == ChildTerminal::kSysopConsole) {
    for (int i = 0; i < 3; ++i) source[i] = consoleFd_ >= 0 ? consoleFd_ : nullFd();
  } else {
    const bool lineOpen = line_ != nullptr && line_->IsOpen() && line_->InputFd() >= 0 && line_->OutputFd() >= 0;
    source[0] = lineOpen ? line_->InputFd() : nullFd();
    source[1] = lineOpen ? line_->OutputFd() : nullFd();
    source[2] = DescriptorOpen(2) ? 2 : nullFd();
    // The caller's inherited socket also stays open at its own number.
    const LineSetting::Kind kind = line_ != nullptr ? line_->Choice().kind : LineSetting::Kind::kStdio;
    if (lineOpen && (kind == LineSetting::Kind::kSocket || kind == LineSetting::Kind::kTelnet)) start.keep = line_->InputFd();
  }
  for (int i = 0; i < 3; ++i) {
    const ChildRedirection& r = program.redirections[static_cast<size_t>(i)];
    if (r.mode == ChildRedirection::Mode::kNone) continue;
    int fd = OpenRedirection(r);
    if (fd < 0) {
      int error = errno;
      closeOpened();
      ChildOutcome outcome;
      outcome.kind = ChildOutcome::Kind::kRedirectFailed;
      outcome.dosError = error == ENOENT && r.mode != ChildRedirection::Mode::kRead ? kDosPathNotFound
                                                                                     : DosErrorOfErrno(error);
      return outcome;
    }
    opened.push_back(fd);
    source[i] = fd;
  }
  if (std::any_of(source, source + 3, [](int fd) { return fd < 0; })) {
    closeOpened();
    return Refused(kDosTooManyOpenFiles);
  }

  // The door reads and writes without blocking; the program gets its
  // descriptors blocking, as programs expect (sockets are not changed: the
  // door never set their flags). Two descriptors may share their flags
  // (standard input and output on one terminal), so all are read first.
  struct SavedFlags {
    int fd, flags;
  };
  std::vector<SavedFlags> savedFlags;
  for (int i = 0; i < 3; ++i) {
    if (IsSocket(source[i])) continue;
    int flags = fcntl(source[i], F_GETFL);
    if (flags >= 0) savedFlags.push_back({source[i], flags});
  }
  for (const SavedFlags& s : savedFlags) {
    if (s.flags & O_NONBLOCK) fcntl(s.fd, F_SETFL, s.flags & ~O_NONBLOCK);
  }

  // The terminal the program reads or writes: the door's own terminal gets the
  // program in front; any other becomes the controlling terminal of a session
  // of its own, so its keys (Ctrl-C) reach the program and not the door. Error
  // output alone (the door's, on the sysop's terminal) makes no terminal the
  // program's.
  for (int i = 0; i < 2 && start.terminalIndex < 0; ++i) {
    if (isatty(source[i])) start.terminalIndex = i;
  }
  const int terminalFd = start.terminalIndex >= 0 ? source[start.terminalIndex] : -1;
  TerminalRelay relay;
  if (terminalFd >= 0) {
    pid_t session = tcgetsid(terminalFd);
    if (session >= 0 && session == getsid(0)) {
      start.foreground = tcgetpgrp(terminalFd) == getpgrp();
    } else {
      start.ownSession = true;
      // The sysop's terminal may well be another session's (which the door
      // cannot tell): the program gets a terminal of its own on it.
      if (program.terminal == ChildTerminal::kSysopConsole && OpenRelay(terminalFd, relay)) {
        const DescriptorIdentity terminal = IdentifyDescriptor(terminalFd);
        for (int i = 0; i < 3; ++i) {
          if (SameIdentity(IdentifyDescriptor(source[i]), terminal)) source[i] = relay.slave;
        }
      }
    }
  }

  std::vector<std::string> argStrings;
  argStrings.push_back(program.path);
  argStrings.insert(argStrings.end(), program.arguments.begin(), program.arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  start.path = program.path.c_str();
  start.argv = argv.data();
  start.directory = program.directory.empty() ? nullptr : program.directory.c_str();
  start.parent = getpid();

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    for (const SavedFlags& s : savedFlags) fcntl(s.fd, F_SETFL, s.flags);
    closeOpened();
    CloseRelay(relay);
    return Refused(DosErrorOfErrno(error));
  }
  start.report = report[1];

  // Processes the program leaves behind come to the door, not to init.
  int wasSubreaper = 0;
  prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper);
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  // No handler of the door may run in the child before the exec.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) ExecChild(start);
  if (pid > 0) GuardChildGroup(pid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);

  auto finish = [&] {
    GuardChildGroup(0);
    if (!wasSubreaper) prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (const SavedFlags& s : savedFlags) fcntl(s.fd, F_SETFL, s.flags);
    closeOpened();
    close(report[0]);
    CloseRelay(relay);
  };
  if (pid < 0) {
    int error = errno;
    finish();
    return Refused(DosErrorOfErrno(error));
  }
  if (!start.ownSession) setpgid(pid, pid);  // either side may be first; a session leader's is its own

  // The report pipe closes at a successful exec; otherwise it says why not.
  Report failure{};
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  int status = 0;
  if (got == static_cast<ssize_t>(sizeof failure)) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finish();
    return Refused(failure.stage == Stage::kDirectory && failure.error == ENOENT ? kDosPathNotFound
                                                                                : DosErrorOfErrno(failure.error));
  }

  // The door waits and does nothing else. Then what the program left behind in
  // its group is hung up, and reaped or killed.
  if (relay.master >= 0) {
    RelayTerminalRaw(relay);
    RelayUntilEnded(pid, relay);
  }
  WaitUntilEnded(pid);
  kill(-pid, SIGHUP);
  kill(-pid, SIGCONT);
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  EndLeftovers(pid);
  if (start.foreground) SetForeground(terminalFd, getpgrp());
  finish();

  ChildOutcome outcome;
  if (reaped == pid && WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.kind = outcome.signal == SIGINT ? ChildOutcome::Kind::kInterrupted : ChildOutcome::Kind::kKilled;
  } else {
    outcome.exitCode = reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  }
  return outcome;
}

}  // namespace zyp::platform
