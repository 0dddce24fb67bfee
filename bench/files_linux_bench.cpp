// Lookups in a semaphore directory of several hundred files, as every node's
// periodic checks do them: a wildcard test, a case-folded name, an exact name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files_linux.h"

namespace {

namespace fs = std::filesystem;

// A folder of `count` files whose modification time lies well in the past, so
// that its listing can be kept.
class SemaphoreDir {
 public:
  explicit SemaphoreDir(int count) {
    std::string pattern = (fs::temp_directory_path() / "zyp-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    for (int i = 0; i < count; ++i) std::ofstream(dir_ + "/userdoes." + std::to_string(i)) << "Browsing\r\n";
    std::ofstream(dir_ + "/useron.bbs") << "x";
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec -= 60;
    utimensat(AT_FDCWD, dir_.c_str(), times, 0);
  }
  ~SemaphoreDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

void BM_WildcardMiss(benchmark::State& state) {
  SemaphoreDir sema(static_cast<int>(state.range(0)));
  auto files = zyp::platform::MakeLinuxFileSystem([](std::string_view) { return std::string(); }, sema.Dir());
  for (auto _ : state) benchmark::DoNotOptimize(files->Exists("RAXIT1.*"));
}
BENCHMARK(BM_WildcardMiss)->Arg(50)->Arg(500);

void BM_CaseFoldedHit(benchmark::State& state) {
  SemaphoreDir sema(static_cast<int>(state.range(0)));
  auto files = zyp::platform::MakeLinuxFileSystem([](std::string_view) { return std::string(); }, sema.Dir());
  for (auto _ : state) benchmark::DoNotOptimize(files->Exists("USERON.BBS"));
}
BENCHMARK(BM_CaseFoldedHit)->Arg(50)->Arg(500);

void BM_ExactHit(benchmark::State& state) {
  SemaphoreDir sema(static_cast<int>(state.range(0)));
  auto files = zyp::platform::MakeLinuxFileSystem([](std::string_view) { return std::string(); }, sema.Dir());
  for (auto _ : state) benchmark::DoNotOptimize(files->Exists("useron.bbs"));
}
BENCHMARK(BM_ExactHit)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
