// The door's poll loop measured on the real program, each door with a caller
// on a socket and no local screen, waiting in its menu on one fixture BBS:
//
//   input_bench --zyp PATH idle [--doors N] [--seconds S] [--timeout T] [--strace]
//       CPU, wake-ups (context switches) and, with --strace, system calls per
//       second of idle doors (nothing typed), and their memory (PSS).
//   input_bench --zyp PATH latency [--samples K]
//       time from a byte written by the caller to the door's answer on the
//       line (the menu's light bar moving), median and 99th percentile.
//
// T is the inactivity time-out in seconds (0 switches it off; the countdown
// adds a wake-up a second). With --attach-point each door offers its attach
// point (nobody attached); with --attached the first door also has a sysop's
// console attached (zyp --attach 1 on a pseudo-terminal, read as it draws).
// Without either, the doors have none. Prints one line of figures per measure.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using bench::ContextSwitches;
using bench::CpuNanoseconds;
using bench::ProcValue;
using bench::PumpAll;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string zyp;
  std::string mode;
  int doors = 1;
  int seconds = 60;
  int timeout = 300;
  int samples = 400;
  bool strace = false;
  bool attachPoint = false;
  bool attached = false;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--zyp" && hasValue) o->zyp = argv[++i];
    else if (arg == "--doors" && hasValue) o->doors = std::atoi(argv[++i]);
    else if (arg == "--seconds" && hasValue) o->seconds = std::atoi(argv[++i]);
    else if (arg == "--timeout" && hasValue) o->timeout = std::atoi(argv[++i]);
    else if (arg == "--samples" && hasValue) o->samples = std::atoi(argv[++i]);
    else if (arg == "--strace") o->strace = true;
    else if (arg == "--attach-point") o->attachPoint = true;
    else if (arg == "--attached") o->attachPoint = o->attached = true;
    else if (arg == "idle" || arg == "latency") o->mode = std::string(arg);
    else return false;
  }
  return !o->zyp.empty() && !o->mode.empty() && o->doors >= 1 && o->doors <= 255 && o->seconds >= 1;
}

class Doors {
 public:
  // Writes one BBS with a work directory per node and starts a door on each.
  bool Start(const Options& options) {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.config.SetInactivityTimeout(static_cast<uint16_t>(options.timeout));
    const UserRecord caller = bbs.users[1];
    std::string error;
    for (int node = 1; node <= options.doors; ++node) {
      bbs.node = node;
      bbs.userOn[node] = fixture::BusyNode(node, caller, 38400, 3);
      bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, caller);
      if (!fixture::WriteBbs(bbs, folder_.Path(), &error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return false;
      }
    }
    for (int node = 1; node <= options.doors; ++node) {
      bbs.node = node;
      test::DoorProcessOptions door;
      door.program = options.zyp;
      door.workDir = fixture::LayoutOf(bbs, folder_.Path()).nodeWork;
      door.env = fixture::DoorEnvironment(bbs, folder_.Path());
      door.line = test::CallerLine::kSocket;
      door.console = test::LocalConsoleMode::kNone;
      if (options.attachPoint) door.env.emplace_back("ZYP_RUN", RunFolder());
      doors.push_back(std::make_unique<test::DoorProcess>(door));
      if (!doors.back()->Start(&error)) {
        std::fprintf(stderr, "door on node %d: %s\n", node, error.c_str());
        return false;
      }
    }
    const Clock::time_point deadline = Clock::now() + 180s;
    for (size_t i = 0; i < doors.size(); ++i) {
      test::DoorProcess& door = *doors[i];
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!door.WaitUntil([&door] { return door.CallerScreen().Contains(" EXiT "); }, std::max(left, 1ms))) {
        std::fprintf(stderr, "door %zu did not reach its menu:\n%s\n", i + 1, door.Stderr().c_str());
        return false;
      }
      if (i % 25 == 24) PumpAll(doors);
    }
    if (options.attached && !AttachConsole(options)) return false;
    // Start-up settles (first refreshes, folder listings kept) before measuring.
    for (Clock::time_point until = Clock::now() + 3s; Clock::now() < until;) Pump();
    return true;
  }

  // Reads what every door and the console got.
  void Pump() {
    PumpAll(doors);
    PumpAll(consoles);
  }

  // Every door leaves its menu with Enter; true when all end with errorlevel 0.
  bool Stop() {
    for (auto& door : doors) door->SendCaller("\r");
    int failures = 0;
    for (auto& door : doors) {
      if (!door->WaitUntil([&door] { return door->Exited(); }, 30s) || door->WaitExit(1s) != 0) ++failures;
    }
    std::printf("doors_ended_with_errorlevel_0=%zu of %zu\n", doors.size() - failures, doors.size());
    return failures == 0;
  }

  std::vector<std::unique_ptr<test::DoorProcess>> doors;
  std::vector<std::unique_ptr<test::DoorProcess>> consoles;

 private:
  std::string RunFolder() const { return folder_.Path() + "/run"; }

  // zyp --attach 1, up once it shows the first door's menu.
  bool AttachConsole(const Options& options) {
    test::DoorProcessOptions console;
    console.program = options.zyp;
    console.args = {"--attach", "1"};
    console.env = {{"ZYP_RUN", RunFolder()}};
    console.line = test::CallerLine::kPty;
    console.callerMode = test::VtermMode::kUtf8;
    console.console = test::LocalConsoleMode::kNone;
    consoles.push_back(std::make_unique<test::DoorProcess>(console));
    test::DoorProcess& c = *consoles.back();
    std::string error;
    if (!c.Start(&error)) {
      std::fprintf(stderr, "console: %s\n", error.c_str());
      return false;
    }
    const Clock::time_point deadline = Clock::now() + 20s;
    while (!c.CallerScreen().Contains(" EXiT ")) {
      if (c.Exited() || Clock::now() > deadline) {
        std::fprintf(stderr, "the console did not attach:\n%s\n", c.Stderr().c_str());
        return false;
      }
      PumpAll(doors);
      c.WaitUntil([] { return false; }, 10ms);
    }
    return true;
  }

  test::TempFolder folder_;
};

// System calls of a process over some seconds, counted by strace attached to it.
int64_t CountSyscalls(int pid, int seconds) {
  std::string out = "/tmp/zyp-input-bench-strace-" + std::to_string(getpid()) + ".txt";
  pid_t tracer = fork();
  if (tracer == 0) {
    std::string pidText = std::to_string(pid);
    execlp("strace", "strace", "-c", "-q", "-o", out.c_str(), "-p", pidText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (tracer < 0) return -1;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) std::this_thread::sleep_for(100ms);
  kill(tracer, SIGINT);
  int status = 0;
  waitpid(tracer, &status, 0);
  std::ifstream in(out);
  std::string line;
  int64_t total = -1;
  while (std::getline(in, line)) {
    if (line.find("total") == std::string::npos) continue;
    std::istringstream fields(line);
    double percent = 0, secs = 0;
    int64_t usecs = 0, calls = 0;
    if (fields >> percent >> secs >> usecs >> calls) total = calls;
  }
  std::remove(out.c_str());
  return total;
}

int RunIdle(const Options& options) {
  Doors set;
  if (!set.Start(options)) return 1;
  std::vector<int64_t> cpuBefore, switchesBefore;
  for (auto& door : set.doors) {
    cpuBefore.push_back(CpuNanoseconds(door->Pid()));
    switchesBefore.push_back(ContextSwitches(door->Pid()));
  }
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(options.seconds)) {
    set.Pump();
    set.doors.front()->WaitUntil([] { return false; }, 100ms);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  double cpuTotal = 0, cpuMax = 0, wakeTotal = 0, wakeMax = 0;
  int64_t pssTotal = 0, pssMax = 0;
  for (size_t i = 0; i < set.doors.size(); ++i) {
    const int pid = set.doors[i]->Pid();
    const double cpu = static_cast<double>(CpuNanoseconds(pid) - cpuBefore[i]) / 1e9;
    const double wakes = static_cast<double>(ContextSwitches(pid) - switchesBefore[i]) / wall;
    const int64_t pss = ProcValue(pid, "smaps_rollup", "Pss");
    cpuTotal += cpu;
    cpuMax = std::max(cpuMax, cpu);
    wakeTotal += wakes;
    wakeMax = std::max(wakeMax, wakes);
    pssTotal += pss;
    pssMax = std::max(pssMax, pss);
  }
  const double n = static_cast<double>(set.doors.size());
  std::printf("doors=%zu seconds=%.1f inactivity_timeout=%d attach_point=%s\n", set.doors.size(), wall,
              options.timeout, options.attached ? "attached" : options.attachPoint ? "offered" : "none");
  std::printf("cpu_percent_of_one_core per_door_mean=%.4f per_door_max=%.4f total=%.3f total_of_two_cores=%.3f\n",
              100 * cpuTotal / wall / n, 100 * cpuMax / wall, 100 * cpuTotal / wall, 50 * cpuTotal / wall);
  std::printf("wakeups_per_second per_door_mean=%.2f per_door_max=%.2f\n", wakeTotal / n, wakeMax);
  std::printf("pss_kb per_door_mean=%.0f per_door_max=%lld\n", static_cast<double>(pssTotal) / n,
              static_cast<long long>(pssMax));
  if (options.strace) {
    const int seconds = std::min(options.seconds, 30);
    int64_t calls = CountSyscalls(set.doors.front()->Pid(), seconds);
    std::printf("syscalls_per_second first_door=%.2f (strace over %d s)\n",
                calls < 0 ? -1.0 : static_cast<double>(calls) / seconds, seconds);
  }
  return set.Stop() ? 0 : 1;
}

int RunLatency(const Options& options) {
  Options one = options;
  one.doors = 1;
  Doors set;
  if (!set.Start(one)) return 1;
  test::DoorProcess& door = *set.doors.front();
  std::vector<double> ms;
  for (int i = 0; i < options.samples; ++i) {
    // Right and Left in turn (keypad 6 and 4): the light bar moves each time.
    const size_t before = door.CallerBytes().size();
    const Clock::time_point sent = Clock::now();
    door.SendCaller(i % 2 == 0 ? "6" : "4");
    if (!door.WaitUntil([&] { return door.CallerBytes().size() > before; }, 2s)) {
      std::fprintf(stderr, "no answer to key %d\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // The rest of the answer arrives before the next key (and at the console).
    door.WaitUntil([] { return false; }, 5ms);
    if (!set.consoles.empty()) set.consoles.front()->WaitUntil([] { return false; }, 5ms);
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
  std::printf("key_to_answer_ms samples=%zu median=%.3f p99=%.3f max=%.3f console=%s\n", ms.size(), at(0.5), at(0.99),
              ms.back(), set.consoles.empty() ? "none" : "attached");
  return set.Stop() ? 0 : 1;
}

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  zyp::Options options;
  if (!zyp::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: input_bench --zyp PATH idle [--doors N] [--seconds S] [--timeout T] [--strace]\n"
                 "                   [--attach-point | --attached]\n"
                 "       input_bench --zyp PATH latency [--samples K] [--attach-point | --attached]\n");
    return 2;
  }
  return options.mode == "idle" ? zyp::RunIdle(options) : zyp::RunLatency(options);
}
