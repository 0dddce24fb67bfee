// CPU cost of the output path: characters per second through OutText (with
// embedded codes, fields and ANSI sequences, and plain), and microseconds per
// RepaintChanges of a full 80 x 24 difference, for an ANSI caller.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/output_screens.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

// A line as display files and prompts carry them: colour codes, a user field
// with a width, a system code, ANSI colour sequences, and a line end.
std::string CodedLine() {
  std::string line;
  while (line.size() < 200) {
    line += "@X0FNode \x0bW: @X0E\x06.........A@X07 is \x1b[1;33mreading\x1b[0m mail, @X1Cmsgs \x06...M ";
  }
  return line + "\r\n";
}

void OutTextRun(benchmark::State& state, const std::string& line) {
  test::TestWorld world;
  bench::SetTerminal(false);
  Session().user.SetName("Sysop");
  Session().user.SetMsgsPosted(1234);
  Session().nodeNumber = 3;
  for (auto _ : state) {
    OutText(line);
    world.line.TakeSent();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

void BM_OutTextWithCodes(benchmark::State& state) { OutTextRun(state, CodedLine()); }
BENCHMARK(BM_OutTextWithCodes);

void BM_OutTextPlain(benchmark::State& state) {
  OutTextRun(state, std::string(200, 'x') + "\r\n");
}
BENCHMARK(BM_OutTextPlain);

// Two 80 x 24 screens that differ in every cell (character and colour).
void BM_RepaintChangesFullDifference(benchmark::State& state) {
  test::TestWorld world;
  bench::SetTerminal(state.range(0) != 0);
  ScreenImage a, b;
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      a.Set(c, r, static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(1 + (c % 7)));
      b.Set(c, r, static_cast<uint8_t>('a' + (r * c) % 26), static_cast<uint8_t>(0x10 * (1 + r % 6) + 15 - c % 8));
    }
  }
  size_t bytes = 0;
  for (auto _ : state) {
    RepaintChanges(a, b);
    bytes = world.line.TakeSent().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RepaintChangesFullDifference)->Arg(0)->Arg(1)->ArgName("avatar")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zyp

BENCHMARK_MAIN();
