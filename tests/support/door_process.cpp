// The end-to-end harness: fork and exec of the door with its line and console
// descriptors in place, the poll loop that feeds both terminal emulators, and
// the clean-up of the whole process group.
#include "tests/support/door_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace zyp::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHighFd = 100;            // where the child parks descriptors before placing them
constexpr int kPollSliceMs = 20;        // longest single wait, so the child's end is noticed
constexpr int kDrainQuietMs = 50;       // after the end: output counts as complete after this quiet
constexpr int kDrainLimitMs = 2000;
constexpr int kWriteLimitMs = 5000;

// Resetting to -1 makes a second call harmless, and -1 is also what the other methods test for to
// learn that a stream is gone.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void SetNonBlocking(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Opens a pseudo-terminal pair of the given size; both ends close on exec.
bool OpenPty(int columns, int rows, int* master, int* slave, std::string* device, std::string* error) {
  *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Both grantpt and unlockpt must succeed before the slave can be opened. The message is built
  // before CloseFd, because close could overwrite errno.
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) {
    *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    CloseFd(master);
    return false;
  }
  char name[128];
  if (ptsname_r(*master, name, sizeof name) != 0) {
    *error = std::string("ptsname: ") + std::strerror(errno);
    CloseFd(master);
    return false;
  }
  *device = name;
  *slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*slave < 0) {
    *error = "cannot open " + *device + ": " + std::strerror(errno);
    CloseFd(master);
    return false;
  }
  // The size is set before the child exists, so its first size query already gets these numbers.
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(*slave, TIOCSWINSZ, &ws);
  return true;
}

// Reads everything available from a non-blocking descriptor; false at its end.
bool ReadAvailable(int fd, std::string* into) {
  char buffer[4096];
  // This keeps reading until the kernel has nothing more, so one wake-up empties the stream. It
  // relies on O_NONBLOCK: on a blocking descriptor the last read would hang instead of returning
  // EAGAIN.
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of file, or EIO from a pty whose other side is gone
  }
}

// Replaces the value in place when the key is already there, so a test's setting does not end up
// as a second entry behind the default one.
void SetEnv(std::vector<std::pair<std::string, std::string>>* env, const std::string& key, const std::string& value) {
  for (auto& [k, v] : *env) {
    if (k == key) {
      v = value;
      return;
    }
  }
  env->emplace_back(key, value);
}

}  // namespace

// Both emulators are made here, whatever the options say about line and console, so the screen
// accessors can be dereferenced even before Start or after a failed one.
DoorProcess::DoorProcess(DoorProcessOptions options) : options_(std::move(options)) {
  callerScreen_ = std::make_unique<VtermScreen>(options_.callerMode, options_.callerColumns, options_.callerRows);
  consoleScreen_ = std::make_unique<VtermScreen>(VtermMode::kUtf8, options_.consoleColumns, options_.consoleRows);
}

// The kill comes first, so the blocking wait that follows is for a process that has already been
// sent SIGKILL. The descriptors are closed last, after the child is dealt with.
DoorProcess::~DoorProcess() {
  KillGroup();
  if (pid_ > 0 && !exited_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (pid_ > 0) {
    // Exited but not yet reaped (the end was seen without reaping, to keep the group's id).
    int status = 0;
    waitpid(pid_, &status, WNOHANG);
  }
  for (int* fd : {&callerFd_, &callerSlaveFd_, &consoleFd_, &consoleSlaveFd_, &stderrFd_, &stdoutFd_}) CloseFd(fd);
}

// Works in a fixed order: environment, line, console, pipes, argument arrays, fork, then a wait
// for the outcome of the exec. A true result therefore means the program image is really running,
// not just that fork succeeded. One object starts one child: pid_ stays set after a failed exec
// too, so a second call is refused.
bool DoorProcess::Start(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (pid_ > 0) {
    *error = "already started";
    return false;
  }

  std::vector<std::pair<std::string, std::string>> env;
  const char* path = getenv("PATH");
  env.emplace_back("PATH", path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  env.emplace_back("HOME", options_.workDir.empty() ? "/tmp" : options_.workDir);
  env.emplace_back("TERM", "xterm-256color");
  env.emplace_back("LANG", "C.UTF-8");
  // No attach point unless a test asks for one: tests running side by side
  // would otherwise meet in the same /tmp/zyp-<uid>.
  env.emplace_back("ZYP_RUN", "none");
  // ZYP_WATCH too, so a whole run can be made without the folder watch.
  for (const char* key : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ZYP_WATCH"}) {
    if (const char* value = getenv(key)) env.emplace_back(key, value);
  }

  // The caller's line.
  int childLine = -1;      // the child's end of the socket
  int childStdio = -1;     // the pty slave for standard input and output
  if (options_.line == CallerLine::kSocket) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      *error = std::string("socketpair: ") + std::strerror(errno);
      return false;
    }
    callerFd_ = pair[0];
    childLine = pair[1];
    // With the default lineFd this gives ZYP_LINE=socket:3, the number at which the child finds
    // the descriptor after the dup2 below.
    if (options_.lineInEnvironment) env.emplace_back("ZYP_LINE", "socket:" + std::to_string(options_.lineFd));
  } else if (options_.line == CallerLine::kPty) {
    std::string device;
    if (!OpenPty(options_.callerColumns, options_.callerRows, &callerFd_, &callerSlaveFd_, &device, error)) return false;
    childStdio = callerSlaveFd_;
    if (options_.lineInEnvironment) env.emplace_back("ZYP_LINE", "stdio");
  }

  // The sysop's console.
  if (options_.console == LocalConsoleMode::kPty) {
    if (!OpenPty(options_.consoleColumns, options_.consoleRows, &consoleFd_, &consoleSlaveFd_, &consoleDevice_,
                 error)) {
      CloseFd(&childLine);
      return false;
    }
    env.emplace_back("ZYP_CONSOLE", consoleDevice_);
  } else if (options_.console == LocalConsoleMode::kNone) {
    env.emplace_back("ZYP_CONSOLE", "none");
  }
  // Applied last, so a test's own value replaces any default set above, ZYP_LINE and ZYP_CONSOLE
  // included.
  for (const auto& [key, value] : options_.env) SetEnv(&env, key, value);

  int errPipe[2], outPipe[2], execPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    CloseFd(&childLine);
    return false;
  }
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);

  // Everything the child needs is built before the fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> envStrings;
  // envp and argv hold bare pointers into envStrings and argStrings. Neither string vector may
  // grow or change once its pointers are taken.
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // A relative program path is taken from here, not from the work directory.
  std::string program = options_.program;
  // A path such as build/door would otherwise be looked up below workDir, because the child
  // changes directory before execve. A name without a slash is left as it is, and execve does not
  // search PATH for it.
  if (!program.empty() && program[0] != '/' && program.find('/') != std::string::npos) {
    program = std::filesystem::absolute(program).string();
  }
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* workDir = options_.workDir.empty() ? nullptr : options_.workDir.c_str();
  const bool controllingTty = childStdio >= 0;
  const char* terminalPath = options_.controllingTerminal.empty() ? nullptr : options_.controllingTerminal.c_str();
  const int lineFd = options_.lineFd;
  // With lineFd 0 the socket serves as both descriptor 0 and descriptor 1, and no separate line
  // descriptor is placed.
  const bool lineOnStdio = childLine >= 0 && lineFd == 0;
  const int runAsUid = options_.runAsUid, runAsGid = options_.runAsGid;

  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    for (int* fd : {&childLine, &errPipe[0], &errPipe[1], &outPipe[0], &outPipe[1], &execPipe[0], &execPipe[1],
                    &devNull}) {
      CloseFd(fd);
    }
    return false;
  }
  if (pid == 0) {
    // Sends errno through the report pipe, where the parent's read in Start picks it up. It leaves
    // with _exit, so the copied test process runs no exit handlers and flushes no inherited
    // buffers.
    auto fail = [&](int code) {
      int e = errno;
      ssize_t ignoredWrite = write(execPipe[1], &e, sizeof e);
      (void)ignoredWrite;
      _exit(code);
    };
    // The child becomes leader of a new session and of a group whose id equals its pid. KillGroup
    // depends on that for kill(-pid_), and only a session leader can take a controlling terminal
    // further down.
    setsid();
    // Park the sources high, so that placing one cannot overwrite another.
    int in = fcntl(childStdio >= 0 ? childStdio : lineOnStdio ? childLine : devNull, F_DUPFD_CLOEXEC, kHighFd);
    int out = fcntl(childStdio >= 0 ? childStdio : lineOnStdio ? childLine : outPipe[1], F_DUPFD_CLOEXEC, kHighFd);
    int err = fcntl(errPipe[1], F_DUPFD_CLOEXEC, kHighFd);
    int line = childLine >= 0 ? fcntl(childLine, F_DUPFD_CLOEXEC, kHighFd) : -1;
    int report = fcntl(execPipe[1], F_DUPFD_CLOEXEC, kHighFd);
    // The lambda holds execPipe by reference, so from here it writes to the parked copy. The
    // original number is closed by the loop below.
    execPipe[1] = report;
    if (in < 0 || out < 0 || err < 0 || report < 0 || (childLine >= 0 && line < 0)) fail(127);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) fail(127);
    if (line >= 0 && !lineOnStdio && dup2(line, lineFd) < 0) fail(127);
    // Drops whatever the test process had open, along with the parked copies. What stays is the
    // report pipe, which closes itself on exec, and the line when it has a descriptor of its own.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report && !(line >= 0 && !lineOnStdio && fd == lineFd)) close(fd);
    }
    // Works because setsid left this session without a terminal, and descriptor 0 is the pty slave
    // by now.
    if (controllingTty) ioctl(0, TIOCSCTTY, 0);
    if (terminalPath != nullptr) {
      int terminal = open(terminalPath, O_RDWR);  // a session leader's first terminal becomes its own
      if (terminal < 0) fail(127);
      if (terminal > 2) close(terminal);
    }
    // A blocked signal mask and ignored signals survive exec, so without this reset the door would
    // inherit them from the test runner.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) signal(sig, SIG_DFL);
    if (workDir != nullptr && chdir(workDir) != 0) fail(127);
    // Groups go first and the user id last: once setuid has given up root, the other two calls
    // would be refused.
    if (runAsUid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runAsGid)) != 0 ||
                          setuid(static_cast<uid_t>(runAsUid)) != 0)) {
      fail(126);
    }
    execve(argv[0], argv.data(), envp.data());
    fail(127);
  }

  pid_ = pid;
  // The parent's copy of execPipe[1] has to be closed before the read below, or that read would
  // never see the end of the pipe. Closing childLine likewise lets the caller's end notice when
  // the door drops the line.
  for (int* fd : {&childLine, &errPipe[1], &outPipe[1], &execPipe[1], &devNull}) CloseFd(fd);
  stderrFd_ = errPipe[0];
  stdoutFd_ = outPipe[0];
  // The report pipe closes on a successful exec; otherwise it carries errno.
  int childErrno = 0;
  ssize_t got;
  while ((got = read(execPipe[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  CloseFd(&execPipe[0]);
  // Any bytes mean that a step before or at the exec failed. The child is reaped here and marked
  // as exited, so later waits return at once with -1.
  if (got > 0) {
    *error = "cannot start " + options_.program + ": " + std::strerror(childErrno);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    exitCode_ = -1;
    return false;
  }
  // O_NONBLOCK belongs to the open file, not to the descriptor number. The slave ends are left out
  // because the child shares them and would suddenly get EAGAIN on its own reads and writes.
  for (int fd : {callerFd_, consoleFd_, stderrFd_, stdoutFd_}) SetNonBlocking(fd);
  return true;
}

// The single place where output is collected. WaitUntil, Drain and a blocked send all come through
// here, so any of them moves every stream forward. Bytes go both to the raw log and to the
// emulator, then the emulators' answers are sent back, then the child's end is checked. A send
// that finds its descriptor full calls this method again from within itself.
void DoorProcess::Pump(int waitMs) {
  pollfd fds[4];
  int* owners[4];
  int count = 0;
  for (int* fd : {&callerFd_, &consoleFd_, &stderrFd_, &stdoutFd_}) {
    if (*fd < 0) continue;
    fds[count] = pollfd{*fd, POLLIN, 0};
    owners[count] = fd;
    ++count;
  }
  if (count > 0) {
    while (poll(fds, static_cast<nfds_t>(count), waitMs) < 0 && errno == EINTR) {
    }
  }
  for (int i = 0; i < count; ++i) {
    // Any event counts, not just POLLIN: a hang-up may be reported alone, and the read is what
    // reveals the end of the stream.
    if (fds[i].revents == 0) continue;
    int* fd = owners[i];
    std::string got;
    bool open = ReadAvailable(*fd, &got);
    if (fd == &callerFd_) {
      callerBytes_ += got;
      callerScreen_->Feed(got);
    } else if (fd == &consoleFd_) {
      consoleBytes_ += got;
      consoleScreen_->Feed(got);
    } else if (fd == &stderrFd_) {
      stderr_ += got;
    } else {
      stdout_ += got;
    }
    // Closed after the bytes are stored, since a last piece of output can arrive together with the
    // end. The -1 written through the owner pointer takes the stream out of later rounds.
    if (!open) CloseFd(fd);
  }
  if (options_.answerQueries) {
    std::string callerReply = callerScreen_->TakeReplies();
    if (!callerReply.empty()) SendCaller(callerReply);
    std::string consoleReply = consoleScreen_->TakeReplies();
    if (!consoleReply.empty()) SendConsole(consoleReply);
  }
  CheckExit();
}

void DoorProcess::CheckExit() {
  if (pid_ <= 0 || exited_) return;
  // The end is seen without reaping, so the group's id stays reserved while
  // its remaining members are killed.
  siginfo_t info{};
  // With WNOHANG, waitid also returns 0 when the child is still running and leaves si_pid at 0.
  // That is why info is zeroed and the pid compared.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_) return;
  // Has to run before exited_ is set, because KillGroup does nothing after that.
  KillGroup();
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  // An exit status of 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void DoorProcess::KillGroup() {
  // Without this guard a pid_ of -1 would reach kill(-1), which signals every process the user may
  // signal.
  if (pid_ <= 0) return;
  if (!exited_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
  }
}

// Stops at the first round that adds no bytes to any of the four logs. The overall limit of 2000
// ms is for a process that left the group and keeps writing.
void DoorProcess::Drain() {
  auto start = Clock::now();
  for (;;) {
    size_t before = callerBytes_.size() + consoleBytes_.size() + stderr_.size() + stdout_.size();
    Pump(kDrainQuietMs);
    size_t after = callerBytes_.size() + consoleBytes_.size() + stderr_.size() + stdout_.size();
    if (after == before) return;
    if (Clock::now() - start > std::chrono::milliseconds(kDrainLimitMs)) return;
  }
}

// The predicate is tested before the clock, so even a zero timeout gives it one chance. Once the
// child has ended nothing new can be expected, so the rest is drained and the predicate gets a
// final say without using up the timeout.
bool DoorProcess::WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    if (exited_) {
      Drain();
      return predicate();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // With 300 ms left the wait is 20 ms, with 7 ms left it is 7, so the deadline is not overrun
    // by a whole slice.
    Pump(static_cast<int>(std::min<long long>(left, kPollSliceMs)));
  }
}

int DoorProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) {
    ADD_FAILURE() << "the program was not started";
    return -1;
  }
  if (!WaitUntil([this] { return exited_; }, timeout)) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    // The time-out is reported as -1, not as the 137 that the kill would otherwise produce.
    exitCode_ = -1;
    Drain();
    ADD_FAILURE() << options_.program << " did not end within " << timeout.count() << " ms; killed.\nstderr:\n"
                  << stderr_ << "\nconsole:\n"
                  << consoleScreen_->Text() << "\ncaller:\n"
                  << callerScreen_->Text();
    return -1;
  }
  // Needed although WaitUntil can drain too: here the predicate is exited_ itself, so it returns
  // true before reaching its own drain.
  Drain();
  return exitCode_;
}

namespace {

// Writes all bytes to a non-blocking descriptor, pumping the other side while it is full.
template <typename PumpFn>
void WriteAllPumping(int fd, std::string_view bytes, bool socket, PumpFn pump) {
  // One deadline covers the whole text, however many pieces it takes. It is consulted only when
  // the descriptor is full.
  auto deadline = Clock::now() + std::chrono::milliseconds(kWriteLimitMs);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed line into EPIPE; a SIGPIPE would end the test
    // process. The flag exists for sockets only, so a pty master takes plain write.
    ssize_t n = socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
      // The door may itself be stuck writing output that nobody reads. Taking that output lets it
      // get back to its input, so the two sides cannot wait for each other.
      pump();
      continue;
    }
    ADD_FAILURE() << "cannot write to the door: " << (n < 0 ? std::strerror(errno) : "no progress");
    return;
  }
}

}  // namespace

void DoorProcess::SendCaller(std::string_view bytes) {
  if (callerFd_ < 0) {
    ADD_FAILURE() << "the caller's line is not open";
    return;
  }
  WriteAllPumping(callerFd_, bytes, options_.line == CallerLine::kSocket, [this] { Pump(kPollSliceMs); });
}

void DoorProcess::SendConsole(std::string_view bytes) {
  if (consoleFd_ < 0) {
    ADD_FAILURE() << "there is no console terminal";
    return;
  }
  WriteAllPumping(consoleFd_, bytes, false, [this] { Pump(kPollSliceMs); });
}

namespace {

// Both flags must be set; a closed descriptor or a failed query counts as not cooked.
bool Cooked(int fd) {
  termios modes {};
  return fd >= 0 && tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

}  // namespace

bool DoorProcess::CallerTerminalCooked() const { return options_.line == CallerLine::kPty && Cooked(callerSlaveFd_); }
bool DoorProcess::ConsoleTerminalCooked() const { return Cooked(consoleSlaveFd_); }

void DoorProcess::HangUpCaller() {
  if (options_.line == CallerLine::kSocket && callerFd_ >= 0) {
    // shutdown acts on the connection itself, so the door sees the end even if another copy of
    // this descriptor is still open somewhere.
    shutdown(callerFd_, SHUT_RDWR);
  }
  CloseFd(&callerFd_);
  // Without our copy of the slave the door's side of a pty sees the hang-up.
  CloseFd(&callerSlaveFd_);
}

void DoorProcess::ResizeCaller(int columns, int rows) {
  if (callerSlaveFd_ < 0) {
    ADD_FAILURE() << "the caller's line is not a pseudo-terminal";
    return;
  }
  // The emulator changes first, so whatever the program redraws after the signal is read at the
  // new size.
  callerScreen_->Resize(columns, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(callerSlaveFd_, TIOCSWINSZ, &ws);
}

bool DoorProcess::CallerTerminalModes(termios* modes) const {
  return callerSlaveFd_ >= 0 && tcgetattr(callerSlaveFd_, modes) == 0;
}

void DoorProcess::HangUpConsole() {
  CloseFd(&consoleFd_);
  CloseFd(&consoleSlaveFd_);
}

}  // namespace zyp::test
