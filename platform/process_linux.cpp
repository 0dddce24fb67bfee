// The Linux process service and its fault hooks.
#include "platform/process_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <filesystem>
#include <new>

#include "platform/platform.h"
#include "platform/serial_linux.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr int kDivisionError = 200;
constexpr int kOutOfMemory = 203;
constexpr int kMemoryFault = 216;
constexpr size_t kFaultStackBytes = 256 * 1024;
// Seconds the normal end after a fault may take; past them it is cut short
// (it may be waiting for a lock the faulting code held).
constexpr unsigned kFaultEndSeconds = 5;
// A stop signal repeated this long after the first, unserved, ends at once.
constexpr int64_t kStopForceMs = 5000;

struct State {
  volatile sig_atomic_t inFault = 0;
  volatile sig_atomic_t faultCode = 0;
  volatile sig_atomic_t stopNotedMs = -1;  // MonotonicMs() of the first stop signal
  int stopPipe[2] = {-1, -1};
  bool installed = false;
};
State state;

// Monotonic milliseconds, their low 30 bits (what a sig_atomic_t holds); signal-safe.
sig_atomic_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<sig_atomic_t>((int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000) & 0x3FFFFFFF);
}

// The program counter at the fault, from the signal's machine context.
uintptr_t FaultAddress(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// The normal end after a fault took too long: the short way out.
void OnFaultEndOverdue(int) { LeaveAtOnce(state.faultCode); }

// A fault becomes a run-time error through the normal end (report, exit
// procedures). That runs in the handler, where a lock the faulting code held
// may block it or another fault may strike; a timer and this handler's second
// entry then take the short way out, which only restores the terminals and
// removes this node's files.
void OnFault(int sig, siginfo_t*, void* context) {
  int code = sig == SIGFPE ? kDivisionError : kMemoryFault;
  if (state.inFault) LeaveAtOnce(state.faultCode);
  state.inFault = 1;
  state.faultCode = code;
  struct sigaction overdue {};
  overdue.sa_handler = OnFaultEndOverdue;
  sigemptyset(&overdue.sa_mask);
  sigaction(SIGALRM, &overdue, nullptr);
  alarm(kFaultEndSeconds);
  RunError(code, FaultAddress(context));
}

// SIGTERM and SIGINT: a stop request for the main loop, woken through the
// pipe. Repeated after the request has waited too long, the door leaves at once.
void OnStopSignal(int sig) {
  const int savedErrno = errno;
  if (PendingStop() == 0) {
    RequestStop(sig);
    state.stopNotedMs = MonotonicMs();
    const char byte = 1;
    if (state.stopPipe[1] >= 0) (void)!write(state.stopPipe[1], &byte, 1);
    // A program the door runs is asked to end too; the door serves the stop
    // once it has waited for that program.
    SignalChildGroup(SIGTERM);
  } else if (((MonotonicMs() - state.stopNotedMs) & 0x3FFFFFFF) >= kStopForceMs) {
    LeaveAtOnce(StopErrorlevel(PendingStop()));
  }
  errno = savedErrno;
}

void OnOutOfMemory() { RunError(kOutOfMemory, reinterpret_cast<uintptr_t>(__builtin_return_address(0))); }

void OnHangup(int) { NoteHangupSignal(); }

}  // namespace

LinuxProcess::LinuxProcess(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  char cwd[PATH_MAX];
  std::string startDir = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string executable = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  programPath_ = ProgramPathFrom(argc > 0 && argv[0] != nullptr ? argv[0] : "", startDir, executable);
}

std::string LinuxProcess::GetEnv(std::string_view name) {
  const char* value = getenv(std::string(name).c_str());
  return value != nullptr ? value : std::string();
}

std::vector<std::string> LinuxProcess::Environment() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
  return variables;
}

void LinuxProcess::Exit(int errorlevel) {
  fflush(nullptr);
  exit(errorlevel & 0xFF);
}

std::string ProgramPathFrom(std::string_view argv0, std::string_view startDir, std::string_view executable) {
  if (argv0.find('/') == std::string_view::npos) return std::string(executable);
  std::filesystem::path p(argv0);
  if (p.is_relative()) p = std::filesystem::path(startDir) / p;
  return p.lexically_normal().string();
}

void InstallFaultHandlers() {
  if (state.installed) return;
  state.installed = true;
  // The handlers run on their own stack, so a stack overflow still ends properly.
  static char* faultStack = new char[kFaultStackBytes];
  stack_t ss{};
  ss.ss_sp = faultStack;
  ss.ss_size = kFaultStackBytes;
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  for (int sig : {SIGFPE, SIGSEGV, SIGBUS}) sigaction(sig, &sa, nullptr);

  struct sigaction hup {};
  hup.sa_handler = OnHangup;
  sigemptyset(&hup.sa_mask);
  hup.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &hup, nullptr);

  (void)StopWakeHandle();  // the pipe exists before the first signal can come
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // left ignored as the parent wanted
    sigaction(sig, &stop, nullptr);
  }

  std::set_new_handler(OnOutOfMemory);
}

int StopWakeHandle() {
  if (state.stopPipe[0] < 0 && pipe2(state.stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    state.stopPipe[0] = state.stopPipe[1] = -1;
  }
  return state.stopPipe[0];
}

}  // namespace zyp::platform
