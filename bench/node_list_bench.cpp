// One redraw of the node list with ten busy nodes, as the menu does it every
// two seconds: CPU time per redraw, and the file-system calls, system calls
// (counted by the kernel, as root) and caller bytes it costs. The door runs on
// the platform doubles over a real BBS folder whose files were last changed a
// while ago, as on a BBS that has run for some time. With --refreshes N it
// makes N unchanged redraws and nothing else (for counting instructions under
// callgrind); --watch gives the door a live folder watch that reports nothing,
// as on a BBS where nothing changes, so a redraw finds the table as it left it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/proc_stats.h"

#include "bench/busy_bbs.h"
#include "door/session/startup.h"
#include "online/node_list.h"
#include "online/zyp_config.h"
#include "tests/online/counting_files.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

namespace fs = std::filesystem;

// Folders whose listings the file layer may keep are those not changed for a
// while; a BBS that has run for some time looks like that.
void AgeFolders(const std::string& root) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_directory()) fs::last_write_time(entry.path(), past, ec);
  }
  fs::last_write_time(root, past, ec);
}

// The door on node 11 started up to its menu, with ten busy nodes in view.
class BusyDoor {
 public:
  explicit BusyDoor(bool watch = false) : files_(*world_.files) {
    if (watch) world_.UseFolderWatch();
    platform::Services services = platform::Installed();
    services.files = &files_;
    platform::Install(services);
    fixture::BbsFixture bbs = bench::BusyBbs(11);
    std::string error;
    if (!fixture::WriteBbs(bbs, world_.Dir(), &error)) {
      std::fprintf(stderr, "fixture: %s\n", error.c_str());
      return;
    }
    for (const auto& [key, value] : fixture::DoorEnvironment(bbs, world_.Dir())) world_.process.env[key] = value;
    AgeFolders(world_.Dir());
    // A file's change time cannot be set back: wait until the files count as
    // settled, so an unchanged file is not read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    int dosError = 0;
    if (!files_.ChangeDir(fixture::LayoutOf(bbs, world_.Dir()).nodeWork, &dosError)) return;
    ready_ = world_.RunUntilExit([] {
               InitDoorKit();
               ReadZypConfig();
             }) == -1;
  }
  bool Ready() const { return ready_; }
  test::TestWorld& World() { return world_; }
  test::CountingFiles& Files() { return files_; }

 private:
  test::TestWorld world_;
  test::CountingFiles files_;
  bool ready_ = false;
};

// A redraw in which nothing changed: the steady cost of the 2-second refresh.
// With a live folder watch (argument 1) nothing it reports changed either.
void BM_DrawNodeListUnchanged(benchmark::State& state) {
  BusyDoor door(state.range(0) != 0);
  if (!door.Ready()) {
    state.SkipWithError("the door did not start");
    return;
  }
  test::TestWorld& world = door.World();
  world.RunUntilExit([] { DrawNodeList(true); });
  world.line.TakeSent();
  door.Files().Clear();
  size_t bytes = 0;
  bench::SyscallCounter calls(0);
  const int64_t callsBefore = calls.Count();
  for (auto _ : state) {
    world.RunUntilExit([] { DrawNodeList(true); });
    bytes += world.line.TakeSent().size();
  }
  const int64_t callsAfter = calls.Count();
  const double draws = static_cast<double>(state.iterations());
  state.counters["fs_calls"] = door.Files().calls / draws;
  state.counters["opens"] = door.Files().TotalOpens() / draws;
  state.counters["caller_bytes"] = static_cast<double>(bytes) / draws;
  if (calls.Available()) state.counters["syscalls"] = static_cast<double>(callsAfter - callsBefore) / draws;
  int busy = 0;
  for (int n = 1; n <= bench::kBusyNodes; ++n) busy += BusyState(n) == NodeState::kShown ? 1 : 0;
  state.counters["busy_nodes"] = busy;
}
BENCHMARK(BM_DrawNodeListUnchanged)->ArgName("watch")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A redraw after one node's activity text changed: the changed cells go out.
void BM_DrawNodeListOneRowChanged(benchmark::State& state) {
  BusyDoor door;
  if (!door.Ready()) {
    state.SkipWithError("the door did not start");
    return;
  }
  test::TestWorld& world = door.World();
  const std::string userDoes = fixture::LayoutOf(bench::BusyBbs(11), world.Dir()).semaphore + "USERDOES.5";
  world.RunUntilExit([] { DrawNodeList(true); });
  world.line.TakeSent();
  door.Files().Clear();
  size_t bytes = 0;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::FILE* out = std::fopen(userDoes.c_str(), "wb");
    if (out != nullptr) {
      std::fprintf(out, "Uploading part %lld of the archive\r\n", static_cast<long long>(++round % 10));
      std::fclose(out);
    }
    state.ResumeTiming();
    world.RunUntilExit([] { DrawNodeList(true); });
    bytes += world.line.TakeSent().size();
  }
  const double draws = static_cast<double>(state.iterations());
  state.counters["fs_calls"] = door.Files().calls / draws;
  state.counters["caller_bytes"] = static_cast<double>(bytes) / draws;
}
BENCHMARK(BM_DrawNodeListOneRowChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zyp

// --refreshes N: N unchanged redraws after a first one, for callgrind to count.
int main(int argc, char** argv) {
  if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "--watch") == 0)) && std::strcmp(argv[1], "--refreshes") == 0) {
    zyp::BusyDoor door(argc == 4);
    if (!door.Ready()) return 1;
    const int n = std::atoi(argv[2]);
    door.World().RunUntilExit([] { zyp::DrawNodeList(true); });
    for (int i = 0; i < n; ++i) door.World().RunUntilExit([] { zyp::DrawNodeList(true); });
    std::printf("refreshes=%d\n", n);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
