// What the process-level benchmarks read about a running door: its CPU time,
// its wake-ups and its memory, from /proc, its system calls from the kernel's
// tracepoint, and keeping the doors' lines drained; the baseline they are held
// against (a process that polls its socket once a second), and the pinning to
// two cores the "2-core machine" figures are measured on.
#pragma once

#include <linux/perf_event.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"

namespace zyp::bench {

// CPU time of a process so far, in nanoseconds: the scheduler's own count when
// the kernel keeps one, else user and system time in clock ticks of 10 ms.
inline int64_t CpuNanoseconds(int pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t ns = 0;
  if (sched >> ns) return ns;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  int64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * 10'000'000;
}

// The number of a "Key:   value" line of a /proc file (kB for memory lines); 0 when missing.
inline int64_t ProcValue(int pid, const char* file, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':') {
      return std::atoll(line.c_str() + key.size() + 1);
    }
  }
  return 0;
}

// Times the process was woken: each sleep in the kernel ends in one switch.
inline int64_t ContextSwitches(int pid) {
  return ProcValue(pid, "status", "voluntary_ctxt_switches") + ProcValue(pid, "status", "nonvoluntary_ctxt_switches");
}

// Times the process went to sleep and was woken again.
inline int64_t VoluntarySwitches(int pid) { return ProcValue(pid, "status", "voluntary_ctxt_switches"); }

// The system calls a process makes from now on, counted by the kernel (the
// raw_syscalls:sys_enter tracepoint; needs root or a permissive
// perf_event_paranoid). pid 0 is this process.
class SyscallCounter {
 public:
  explicit SyscallCounter(int pid) {
    std::ifstream id("/sys/kernel/tracing/events/raw_syscalls/sys_enter/id");
    uint64_t config = 0;
    if (!(id >> config)) {
      std::ifstream old("/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id");
      if (!(old >> config)) return;
    }
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = config;
    attr.sample_period = 0;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;
  ~SyscallCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Available() const { return fd_ >= 0; }
  // Calls counted so far (the read itself is not among them); -1 when not available.
  int64_t Count() const {
    uint64_t value = 0;
    if (fd_ < 0 || read(fd_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return -1;
    return static_cast<int64_t>(value);
  }

 private:
  int fd_ = -1;
};

// The baseline: a process that sleeps on a socket and polls it once a second,
// as the least a program that watches a caller's line can do.
class PollOnceASecond {
 public:
  PollOnceASecond() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pair[0]);
      pollfd p{pair[1], POLLIN, 0};
      for (;;) {
        if (poll(&p, 1, 1000) > 0) {
          char buffer[256];
          if (read(pair[1], buffer, sizeof buffer) <= 0) _exit(0);
        }
      }
    }
    close(pair[1]);
    peer_ = pair[0];
  }
  PollOnceASecond(const PollOnceASecond&) = delete;
  PollOnceASecond& operator=(const PollOnceASecond&) = delete;
  ~PollOnceASecond() {
    if (peer_ >= 0) close(peer_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  int peer_ = -1;
};

// Pins this process, and the processes it starts from now on, to the first two
// cores it may run on: "of a 2-core machine" then means two cores. False when
// there are fewer.
inline bool PinToTwoCores(int* first = nullptr, int* second = nullptr) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  int found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &two);
    if (found == 0 && first != nullptr) *first = cpu;
    if (found == 1 && second != nullptr) *second = cpu;
    ++found;
  }
  return found == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}

// Reads what every door sent, so no caller's socket fills up.
inline void PumpAll(std::vector<std::unique_ptr<test::DoorProcess>>& doors) {
  for (auto& door : doors) door->WaitUntil([] { return false; }, std::chrono::milliseconds(1));
}

}  // namespace zyp::bench
