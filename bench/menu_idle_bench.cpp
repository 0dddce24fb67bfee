// Doors idling in the main menu: the real program, each with a caller on a
// socket and no local screen, on one fixture BBS with ten busy nodes in view.
// Measures, over the same window, what the doors use while they sit in the
// menu (their 2-second redraws, the periodic checks and the idle waits): CPU,
// wake-ups (voluntary context switches), system calls (the first door's,
// counted by the kernel), refreshes and the bytes each sends, memory; and the
// same for a baseline process that polls a socket once a second.
//
//   menu_idle_bench --zyp PATH [--doors N] [--seconds S] [--first-node F]
//                   [--timeout T] [--two-cores] [--inotify-instances K] [--no-watch]
//
// Doors run on nodes F to F + N - 1 (F is 11 by default, so a single door
// watches ten other callers). --timeout sets the inactivity time-out in seconds
// (0, off, by default); --two-cores pins the benchmark, the doors and the
// baseline to two cores, which the "of two cores" figure is then of;
// --inotify-instances sets the kernel's limit of inotify instances per user
// for the run (root; the old value is put back), so that doors beyond it run
// without a watch; --no-watch starts every door with ZYP_WATCH=off. Prints one
// line of figures per measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/busy_bbs.h"
#include "bench/proc_stats.h"
#include "tests/support/child_report.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"

namespace zyp {
namespace {

using bench::CpuNanoseconds;
using bench::ProcValue;
using bench::PumpAll;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string zyp;
  int doors = 1;
  int seconds = 60;
  int firstNode = 11;
  int timeout = 0;
  bool twoCores = false;
  int inotifyInstances = 0;  // 0: the kernel's limit as it is
  bool watch = true;
};

constexpr const char* kInstancesLimit = "/proc/sys/fs/inotify/max_user_instances";
// What an unchanged refresh of the list sends the caller: the repaint's cursor
// home, and the menu's cursor back on its row.
constexpr std::string_view kUnchangedRefresh = "\x1b[1;1H\x1b[23;1H";

// A kernel setting changed for the run and put back afterwards.
class ScopedSetting {
 public:
  ScopedSetting(std::string path, const std::string& value) : path_(std::move(path)) {
    std::ifstream in(path_);
    if (!std::getline(in, old_)) return;
    std::ofstream out(path_);
    out << value << "\n";
    changed_ = static_cast<bool>(out.flush());
  }
  ~ScopedSetting() {
    if (changed_) std::ofstream(path_) << old_ << "\n";
  }
  bool Changed() const { return changed_; }
  const std::string& Old() const { return old_; }

 private:
  std::string path_;
  std::string old_;
  bool changed_ = false;
};

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--zyp" && hasValue) {
      options->zyp = argv[++i];
    } else if (arg == "--doors" && hasValue) {
      options->doors = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && hasValue) {
      options->seconds = std::atoi(argv[++i]);
    } else if (arg == "--first-node" && hasValue) {
      options->firstNode = std::atoi(argv[++i]);
    } else if (arg == "--timeout" && hasValue) {
      options->timeout = std::atoi(argv[++i]);
    } else if (arg == "--inotify-instances" && hasValue) {
      options->inotifyInstances = std::atoi(argv[++i]);
    } else if (arg == "--two-cores") {
      options->twoCores = true;
    } else if (arg == "--no-watch") {
      options->watch = false;
    } else {
      return false;
    }
  }
  return !options->zyp.empty() && options->doors >= 1 && options->seconds >= 1 && options->firstNode >= 1 &&
         options->firstNode + options->doors - 1 <= 255;
}

int Run(const Options& options) {
  int firstCore = -1, secondCore = -1;
  if (options.twoCores && !bench::PinToTwoCores(&firstCore, &secondCore)) {
    std::fprintf(stderr, "cannot pin to two cores\n");
    return 1;
  }
  std::unique_ptr<ScopedSetting> instances;
  if (options.inotifyInstances > 0) {
    instances = std::make_unique<ScopedSetting>(kInstancesLimit, std::to_string(options.inotifyInstances));
    if (!instances->Changed()) {
      std::fprintf(stderr, "cannot set %s (root is needed)\n", kInstancesLimit);
      return 1;
    }
  }
  test::TempFolder folder;
  fixture::BbsFixture bbs = bench::BusyBbs(options.firstNode);
  bbs.config.SetInactivityTimeout(static_cast<uint16_t>(options.timeout));
  const UserRecord caller = bbs.users[1];
  std::string error;
  // One work directory per node, each with the caller's drop files for that node.
  for (int n = 0; n < options.doors; ++n) {
    const int node = options.firstNode + n;
    bbs.node = node;
    bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, caller);
    if (!fixture::WriteBbs(bbs, folder.Path(), &error)) {
      std::fprintf(stderr, "fixture: %s\n", error.c_str());
      return 1;
    }
  }

  std::vector<std::unique_ptr<test::DoorProcess>> doors;
  for (int n = 0; n < options.doors; ++n) {
    bbs.node = options.firstNode + n;
    test::DoorProcessOptions door;
    door.program = options.zyp;
    door.workDir = fixture::LayoutOf(bbs, folder.Path()).nodeWork;
    door.env = fixture::DoorEnvironment(bbs, folder.Path());
    if (!options.watch) door.env.emplace_back("ZYP_WATCH", "off");
    door.line = test::CallerLine::kSocket;
    door.console = test::LocalConsoleMode::kNone;
    doors.push_back(std::make_unique<test::DoorProcess>(door));
    if (!doors.back()->Start(&error)) {
      std::fprintf(stderr, "door on node %d: %s\n", bbs.node, error.c_str());
      return 1;
    }
  }
  const Clock::time_point menuDeadline = Clock::now() + 120s;
  for (size_t i = 0; i < doors.size(); ++i) {
    test::DoorProcess& door = *doors[i];
    // The menu bar is drawn right after the first node list.
    auto inMenu = [&door] { return door.CallerScreen().Contains(" EXiT "); };
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(menuDeadline - Clock::now());
    if (!door.WaitUntil(inMenu, std::max(left, 1ms))) {
      std::fprintf(stderr, "door %zu did not reach the menu:\n%s\n%s\n", i + 1, door.CallerScreen().Text().c_str(),
                   door.Stderr().c_str());
      return 1;
    }
    if (i % 25 == 24) PumpAll(doors);
  }
  // Let start-up settle (first refreshes, folder listings kept) before measuring.
  for (Clock::time_point until = Clock::now() + 5s; Clock::now() < until;) PumpAll(doors);

  int watching = 0;
  for (auto& door : doors) watching += test::InotifyInstances(door->Pid()) > 0 ? 1 : 0;

  bench::PollOnceASecond baseline;
  std::vector<int> pids;
  for (auto& door : doors) pids.push_back(door->Pid());
  pids.push_back(baseline.Pid());  // last
  std::vector<int64_t> cpuBefore, wakesBefore;
  for (int pid : pids) {
    cpuBefore.push_back(CpuNanoseconds(pid));
    wakesBefore.push_back(bench::VoluntarySwitches(pid));
  }
  bench::SyscallCounter doorCalls(pids.front());
  bench::SyscallCounter baselineCalls(baseline.Pid());
  doors.front()->WaitUntil([] { return false; }, 100ms);  // what it sent before the window is read now
  const size_t bytesBefore = doors.front()->CallerBytes().size();
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(options.seconds)) {
    PumpAll(doors);
    Clock::time_point next = Clock::now() + 200ms;
    while (Clock::now() < next) doors.front()->WaitUntil([] { return false; }, 50ms);
  }
  const int64_t doorSyscalls = doorCalls.Count();
  const int64_t baselineSyscalls = baselineCalls.Count();
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  PumpAll(doors);
  const std::string_view windowBytes = std::string_view(doors.front()->CallerBytes()).substr(bytesBefore);

  double totalCpuSeconds = 0, maxDoorPercent = 0, totalWakes = 0, maxWakes = 0;
  int64_t rssKb = 0, pssKb = 0, maxRssKb = 0;
  for (size_t i = 0; i < doors.size(); ++i) {
    const int pid = pids[i];
    const double cpuSeconds = static_cast<double>(CpuNanoseconds(pid) - cpuBefore[i]) / 1e9;
    const double wakes = static_cast<double>(bench::VoluntarySwitches(pid) - wakesBefore[i]) / wallSeconds;
    totalCpuSeconds += cpuSeconds;
    maxDoorPercent = std::max(maxDoorPercent, 100.0 * cpuSeconds / wallSeconds);
    totalWakes += wakes;
    maxWakes = std::max(maxWakes, wakes);
    const int64_t rss = ProcValue(pid, "status", "VmRSS");
    rssKb += rss;
    maxRssKb = std::max(maxRssKb, rss);
    pssKb += ProcValue(pid, "smaps_rollup", "Pss");
  }
  const size_t last = pids.size() - 1;
  const double baselineCpu = 100.0 * static_cast<double>(CpuNanoseconds(pids[last]) - cpuBefore[last]) / 1e9 / wallSeconds;
  const double baselineWakes = static_cast<double>(bench::VoluntarySwitches(pids[last]) - wakesBefore[last]) / wallSeconds;
  const double doorsCount = static_cast<double>(doors.size());
  const double totalPercentOneCore = 100.0 * totalCpuSeconds / wallSeconds;
  const double meanPercent = totalPercentOneCore / doorsCount;
  const size_t refreshes = Occurrences(windowBytes, kUnchangedRefresh);

  std::printf("doors=%zu seconds=%.1f busy_nodes=%d inactivity_timeout=%d watch=%s", doors.size(), wallSeconds,
              bench::kBusyNodes, options.timeout, options.watch ? "on" : "off");
  if (options.twoCores) std::printf(" pinned_to_cores=%d,%d", firstCore, secondCore);
  std::printf("\n");
  if (instances) {
    std::printf("inotify_max_user_instances=%d (was %s) doors_watching=%d doors_polling=%d\n",
                options.inotifyInstances, instances->Old().c_str(), watching, static_cast<int>(doors.size()) - watching);
  } else {
    std::printf("doors_watching=%d doors_polling=%d\n", watching, static_cast<int>(doors.size()) - watching);
  }
  std::printf("cpu_per_door_percent_of_one_core mean=%.4f max=%.4f baseline=%.4f ratio=%.1f\n", meanPercent,
              maxDoorPercent, baselineCpu, baselineCpu > 0 ? meanPercent / baselineCpu : 0.0);
  std::printf("cpu_total_percent_of_one_core=%.3f cpu_total_percent_of_two_cores=%.3f\n", totalPercentOneCore,
              totalPercentOneCore / 2);
  std::printf("wakeups_per_second per_door_mean=%.2f per_door_max=%.2f baseline=%.2f\n", totalWakes / doorsCount,
              maxWakes, baselineWakes);
  if (doorSyscalls >= 0 && baselineSyscalls >= 0) {
    std::printf("syscalls_per_second first_door=%.1f baseline=%.1f\n", static_cast<double>(doorSyscalls) / wallSeconds,
                static_cast<double>(baselineSyscalls) / wallSeconds);
  } else {
    std::printf("syscalls_per_second unavailable (the kernel's tracepoint needs root)\n");
  }
  std::printf("first_door refreshes=%zu (%.2f/s)", refreshes, static_cast<double>(refreshes) / wallSeconds);
  if (refreshes > 0) {
    std::printf(" caller_bytes_per_refresh=%.1f", static_cast<double>(windowBytes.size()) / static_cast<double>(refreshes));
    if (doorSyscalls >= 0) {
      std::printf(" syscalls_per_refresh=%.1f (all of the door's calls over the window)",
                  static_cast<double>(doorSyscalls) / static_cast<double>(refreshes));
    }
  }
  std::printf("\n");
  std::printf("memory_per_door_kb rss_mean=%.0f rss_max=%lld pss_mean=%.0f\n", static_cast<double>(rssKb) / doorsCount,
              static_cast<long long>(maxRssKb), static_cast<double>(pssKb) / doorsCount);
  std::fflush(stdout);

  // Every door leaves the menu with Enter and ends normally.
  int failures = 0;
  for (auto& door : doors) door->SendCaller("\r");
  const Clock::time_point exitDeadline = Clock::now() + 60s;
  for (auto& door : doors) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exitDeadline - Clock::now());
    // Once it has ended, WaitExit only reaps it and gives its code.
    if (!door->WaitUntil([&door] { return door->Exited(); }, std::max(left, 1ms)) || door->WaitExit(1s) != 0) {
      ++failures;
    }
  }
  std::printf("doors_ended_with_errorlevel_0=%d of %zu\n", options.doors - failures, doors.size());
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  zyp::Options options;
  if (!zyp::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: menu_idle_bench --zyp PATH [--doors N] [--seconds S] [--first-node F] [--timeout T]\n"
                 "                       [--two-cores] [--inotify-instances K] [--no-watch]\n");
    return 2;
  }
  return zyp::Run(options);
}
