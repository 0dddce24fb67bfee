// The Linux process service and its fault hooks.
#include "platform/process_linux.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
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

struct State {
  volatile sig_atomic_t inFault = 0;
  bool installed = false;
};
State state;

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

void OnFault(int sig, siginfo_t*, void* context) {
  int code = sig == SIGFPE ? kDivisionError : kMemoryFault;
  if (state.inFault) {
    // A fault while ending after a fault: put the terminals back and stop.
    RestoreAllGuarded();
    _exit(code);
  }
  state.inFault = 1;
  RunError(code, FaultAddress(context));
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

  std::set_new_handler(OnOutOfMemory);
}

}  // namespace zyp::platform
