// Doors idling in the main menu: the real program, each with a caller on a
// socket and no local screen, on one fixture BBS with ten busy nodes in view.
// Measures the CPU the doors use while they sit in the menu (their 2-second
// redraws, the periodic checks and the idle waits) and their memory.
//
//   menu_idle_bench --zyp PATH [--doors N] [--seconds S] [--first-node F]
//
// Doors run on nodes F to F + N - 1 (F is 11 by default, so a single door
// watches ten other callers). Prints one line of figures per measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/busy_bbs.h"
#include "bench/proc_stats.h"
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
};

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
    } else {
      return false;
    }
  }
  return !options->zyp.empty() && options->doors >= 1 && options->seconds >= 1 && options->firstNode >= 1 &&
         options->firstNode + options->doors - 1 <= 255;
}

int Run(const Options& options) {
  test::TempFolder folder;
  fixture::BbsFixture bbs = bench::BusyBbs(options.firstNode);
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

  std::vector<int64_t> cpuBefore;
  for (auto& door : doors) cpuBefore.push_back(CpuNanoseconds(door->Pid()));
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(options.seconds)) {
    PumpAll(doors);
    Clock::time_point next = Clock::now() + 200ms;
    while (Clock::now() < next) doors.front()->WaitUntil([] { return false; }, 50ms);
  }
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  double totalCpuSeconds = 0, maxDoorPercent = 0;
  int64_t rssKb = 0, pssKb = 0, maxRssKb = 0;
  for (size_t i = 0; i < doors.size(); ++i) {
    const int pid = doors[i]->Pid();
    const double cpuSeconds = static_cast<double>(CpuNanoseconds(pid) - cpuBefore[i]) / 1e9;
    totalCpuSeconds += cpuSeconds;
    maxDoorPercent = std::max(maxDoorPercent, 100.0 * cpuSeconds / wallSeconds);
    const int64_t rss = ProcValue(pid, "status", "VmRSS");
    rssKb += rss;
    maxRssKb = std::max(maxRssKb, rss);
    pssKb += ProcValue(pid, "smaps_rollup", "Pss");
  }
  const double doorsCount = static_cast<double>(doors.size());
  const double totalPercentOneCore = 100.0 * totalCpuSeconds / wallSeconds;
  std::printf("doors=%zu seconds=%.1f busy_nodes=%d\n", doors.size(), wallSeconds, bench::kBusyNodes);
  std::printf("cpu_per_door_percent_of_one_core mean=%.4f max=%.4f\n", totalPercentOneCore / doorsCount,
              maxDoorPercent);
  std::printf("cpu_total_percent_of_one_core=%.3f cpu_total_percent_of_two_cores=%.3f\n", totalPercentOneCore,
              totalPercentOneCore / 2);
  std::printf("memory_per_door_kb rss_mean=%.0f rss_max=%lld pss_mean=%.0f\n", static_cast<double>(rssKb) / doorsCount,
              static_cast<long long>(maxRssKb), static_cast<double>(pssKb) / doorsCount);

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
    std::fprintf(stderr, "usage: menu_idle_bench --zyp PATH [--doors N] [--seconds S] [--first-node F]\n");
    return 2;
  }
  return zyp::Run(options);
}
