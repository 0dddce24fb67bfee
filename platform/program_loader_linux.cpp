// Starting and waiting for a child program on Linux.
#include "platform/program_loader_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/posix_io.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNotEnoughMemory = 8;
constexpr int kBadFormat = 11;
constexpr int kGeneralFailure = 31;

// How long what a finished program left in its group may take to end after a hang-up.
constexpr int kLeftoverWaitMs = 500;
constexpr int kLeftoverStepMs = 20;
// Pause before a program stopped by its terminal is let go on again.
constexpr int kStoppedPauseMs = 100;
// Descriptor numbers searched when the system cannot mark them all at once.
constexpr long kMostDescriptors = 65536;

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

}  // namespace

int DosErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return kNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD: return kBadFormat;
    default: return kGeneralFailure;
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

ChildOutcome LinuxProgramLoader::Run(const ChildProgram& program) {
  ChildOutcome outcome;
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
  int source[3] = {-1, -1, -1};
  int keep = -1;  // the caller's inherited socket stays open at its own number
  if (program.terminal == ChildTerminal::kSysopConsole) {
    for (int& fd : source) fd = consoleFd_ >= 0 ? consoleFd_ : nullFd();
  } else {
    const bool lineOpen = line_ != nullptr && line_->IsOpen() && line_->InputFd() >= 0 && line_->OutputFd() >= 0;
    source[0] = lineOpen ? line_->InputFd() : nullFd();
    source[1] = lineOpen ? line_->OutputFd() : nullFd();
    source[2] = DescriptorOpen(2) ? 2 : nullFd();
    const LineSpec::Kind kind = line_ != nullptr ? line_->Choice().kind : LineSpec::Kind::kStdio;
    if (lineOpen && (kind == LineSpec::Kind::kSocket || kind == LineSpec::Kind::kTelnet)) keep = line_->InputFd();
  }
  for (int i = 0; i < 3; ++i) {
    const ChildRedirection& r = program.redirections[static_cast<size_t>(i)];
    if (r.mode == ChildRedirection::Mode::kNone) continue;
    int fd = OpenRedirection(r);
    if (fd < 0) {
      int error = errno;
      closeOpened();
      outcome.kind = ChildOutcome::Kind::kRedirectFailed;
      outcome.dosError = error == ENOENT && r.mode != ChildRedirection::Mode::kRead ? kPathNotFound
                                                                                     : DosErrorOfErrno(error);
      return outcome;
    }
    opened.push_back(fd);
    source[i] = fd;
  }
  for (int fd : source) {
    if (fd < 0) {
      closeOpened();
      outcome.kind = ChildOutcome::Kind::kRefused;
      outcome.dosError = kTooManyOpenFiles;
      return outcome;
    }
  }

  // The door reads and writes without blocking; the program gets its
  // descriptors blocking, as programs expect (sockets are not changed: the
  // door never set their flags).
  struct SavedFlags {
    int fd, flags;
  };
  // Two descriptors may share their flags (standard input and output on one
  // terminal), so all are read before any is changed.
  std::vector<SavedFlags> savedFlags;
  for (int fd : source) {
    if (IsSocket(fd)) continue;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) savedFlags.push_back({fd, flags});
  }
  for (const SavedFlags& s : savedFlags) {
    if (s.flags & O_NONBLOCK) fcntl(s.fd, F_SETFL, s.flags & ~O_NONBLOCK);
  }

  // The terminal among them: the door's own terminal gets the program in
  // front; any other becomes the controlling terminal of a session of its own,
  // so its keys (Ctrl-C) reach the program and not the door.
  int terminalIndex = -1;
  for (int i = 0; i < 3 && terminalIndex < 0; ++i) {
    if (isatty(source[i])) terminalIndex = i;
  }
  bool foreground = false, ownSession = false;
  int terminalFd = terminalIndex >= 0 ? source[terminalIndex] : -1;
  if (terminalFd >= 0) {
    pid_t session = tcgetsid(terminalFd);
    if (session >= 0 && session == getsid(0)) {
      foreground = tcgetpgrp(terminalFd) == getpgrp();
    } else {
      ownSession = true;
    }
  }

  // Everything the child needs is made before the fork.
  std::vector<std::string> argStrings;
  argStrings.push_back(program.path);
  argStrings.insert(argStrings.end(), program.arguments.begin(), program.arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* path = program.path.c_str();
  const char* directory = program.directory.empty() ? nullptr : program.directory.c_str();
  const pid_t parent = getpid();

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    for (const SavedFlags& s : savedFlags) fcntl(s.fd, F_SETFL, s.flags);
    closeOpened();
    outcome.kind = ChildOutcome::Kind::kRefused;
    outcome.dosError = DosErrorOfErrno(error);
    return outcome;
  }

  // Processes the program leaves behind come to the door, not to init.
  int wasSubreaper = 0;
  prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper);
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  // No handler of the door may run in the child before the exec.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) {
    auto fail = [&](Stage stage) {
      Report r{stage, errno};
      ssize_t ignored = write(report[1], &r, sizeof r);
      (void)ignored;
      _exit(127);
    };
    // Should the door die without ending it, the program goes too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (ownSession) {
      setsid();
    } else {
      setpgid(0, 0);
    }
    // Park the sources above the standard numbers, then place them.
    int parked[3];
    for (int i = 0; i < 3; ++i) {
      parked[i] = fcntl(source[i], F_DUPFD_CLOEXEC, 3);
      if (parked[i] < 0) fail(Stage::kDescriptors);
    }
    for (int i = 0; i < 3; ++i) {
      if (dup2(parked[i], i) < 0) fail(Stage::kDescriptors);
    }
    if (ownSession) ioctl(terminalIndex, TIOCSCTTY, 0);
    if (foreground) {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(terminalIndex, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    CloseAllAtExec();
    if (keep >= 3) fcntl(keep, F_SETFD, 0);
    if (directory != nullptr && chdir(directory) != 0) fail(Stage::kDirectory);
    signal(SIGPIPE, SIG_DFL);  // the door ignores it; the program gets the usual default
    sigprocmask(SIG_SETMASK, &old, nullptr);
    execve(path, argv.data(), environ);
    fail(Stage::kExec);
  }
  if (pid > 0) GuardChildGroup(pid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);

  auto finish = [&] {
    GuardChildGroup(0);
    if (!wasSubreaper) prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (const SavedFlags& s : savedFlags) fcntl(s.fd, F_SETFL, s.flags);
    closeOpened();
    close(report[0]);
  };
  if (pid < 0) {
    int error = errno;
    finish();
    outcome.kind = ChildOutcome::Kind::kRefused;
    outcome.dosError = DosErrorOfErrno(error);
    return outcome;
  }
  if (!ownSession) setpgid(pid, pid);  // either side may be first; a session leader's is its own

  // The report pipe closes at a successful exec; otherwise it says why not.
  Report failure{};
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finish();
    outcome.kind = ChildOutcome::Kind::kRefused;
    outcome.dosError = failure.stage == Stage::kDirectory && failure.error == ENOENT ? kPathNotFound
                                                                                      : DosErrorOfErrno(failure.error);
    return outcome;
  }

  // The door waits and does nothing else. A stop (Ctrl-Z) cannot be taken up
  // by the door, so the program is let go on at once.
  siginfo_t info{};
  for (;;) {
    info = siginfo_t{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_code != CLD_STOPPED) break;
    siginfo_t consumed{};
    waitid(P_PID, static_cast<id_t>(pid), &consumed, WSTOPPED);
    if (info.si_status == SIGTTIN || info.si_status == SIGTTOU) PauseMs(kStoppedPauseMs);
    kill(-pid, SIGCONT);
    kill(pid, SIGCONT);
  }

  // What the program left behind in its group is hung up, then reaped or killed.
  kill(-pid, SIGHUP);
  kill(-pid, SIGCONT);
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  EndLeftovers(pid);
  if (foreground) SetForeground(terminalFd, getpgrp());
  finish();

  if (reaped == pid && WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.kind = outcome.signal == SIGINT ? ChildOutcome::Kind::kInterrupted : ChildOutcome::Kind::kKilled;
  } else {
    outcome.kind = ChildOutcome::Kind::kExited;
    outcome.exitCode = reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  }
  return outcome;
}

}  // namespace zyp::platform
