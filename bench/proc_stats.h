// What the process-level benchmarks read about a running door: its CPU time,
// its wake-ups and its memory, from /proc, and keeping the doors' lines drained.
#pragma once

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

// Reads what every door sent, so no caller's socket fills up.
inline void PumpAll(std::vector<std::unique_ptr<test::DoorProcess>>& doors) {
  for (auto& door : doors) door->WaitUntil([] { return false; }, std::chrono::milliseconds(1));
}

}  // namespace zyp::bench
