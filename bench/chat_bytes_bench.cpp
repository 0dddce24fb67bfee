// Bytes on the line in the sysop chat's split screen for an ANSI caller: the
// full frame, typical keys, the key that wraps a word, the keys that scroll a
// window, and the redraw of both windows the caller's Ctrl-R asks for. The
// figures are printed first; the benchmark then times the full frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "bench/output_screens.h"
#include "door/console/sysop_chat.h"
#include "tests/door/input/input_env.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

struct ChatBytes {
  size_t frame = 0;           // the screen drawn when the chat opens
  std::vector<size_t> keys;   // each key of the script
  size_t redraw = 0;          // both windows drawn again, as the caller's Ctrl-R does
};

void SetUpCaller() {
  bench::SetTerminal(false);
  DoorSession& s = Session();
  s.user.SetName("Jane Doe");
  s.user.SetHandle("Zephyr");
  s.minutesLeft = 60;
  s.releaseIdleTime = true;
  // The caller's time is counted from now.
  const platform::ClockReading now = platform::SystemClock().Now();
  s.lastMinute = static_cast<uint16_t>(now.hour * 60 + now.minute);
  s.lastStatusRefresh = platform::HundredthsNow();
}

// Runs a split-screen chat on the sysop's keys, one every 100 ms of test time.
ChatBytes Measure(const std::string& keys) {
  test::TestWorld world;
  SetUpCaller();
  test::ProbingIdle idle(world.idle);
  test::InstallProbe(idle);
  int64_t at = world.clock.NowMs();
  for (char c : keys) world.keyboard.PushAt(at += 100, {static_cast<uint8_t>(c), 0});
  world.keyboard.PushAt(at + 100, {27, 1});
  // Bytes sent by the time the chat waits with n keys still to come.
  std::map<size_t, size_t> sentWith;
  idle.probe = [&] { sentWith[world.keyboard.Pending()] = world.line.Sent().size(); };
  if (world.RunUntilExit([] { SysopChat(true); }) != -1) std::fprintf(stderr, "the chat ended the door\n");

  ChatBytes bytes;
  const size_t n = keys.size();
  bytes.frame = sentWith[n + 1];
  for (size_t left = n + 1; left > 1; --left) bytes.keys.push_back(sentWith[left - 1] - sentWith[left]);
  world.line.TakeSent();
  DrawChatScreen(false);  // with the lines the chat left
  bytes.redraw = world.line.TakeSent().size();
  return bytes;
}

void PrintFigures() {
  const std::string sentence = "Hello, how are you today? Fine weather for a chat, 42 degrees!";
  const ChatBytes typing = Measure(sentence);
  const size_t total = std::accumulate(typing.keys.begin(), typing.keys.end(), size_t{0});
  const auto [fewest, most] = std::minmax_element(typing.keys.begin(), typing.keys.end());

  // The 80th character of a row ends a word: the word moves to the next row.
  const ChatBytes wrap = Measure(std::string(74, 'x') + " abcde");
  // Row 10 fills up: the window scrolls by five (and the last word moves down).
  std::string rows;
  for (int r = 2; r <= 9; ++r) rows += "line " + std::to_string(r) + " of the sysop's window\r";
  const ChatBytes scrollWrap = Measure(rows + std::string(75, 'w') + " tail");
  const ChatBytes scrollEnter = Measure(rows + "last row\r");

  std::printf("Sysop chat, split screen, ANSI caller                 bytes\n");
  std::printf("%-52s %6zu\n", "full frame (chat opens)", typing.frame);
  std::printf("%-52s %6.2f  (%zu to %zu)\n", "typing a sentence, per key", static_cast<double>(total) / typing.keys.size(),
              *fewest, *most);
  std::printf("%-52s %6zu\n", "80th character, last word wraps to the next row", wrap.keys.back());
  std::printf("%-52s %6zu\n", "80th character on row 10: scroll and wrap", scrollWrap.keys.back());
  std::printf("%-52s %6zu\n", "Enter on row 10: scroll", scrollEnter.keys.back());
  std::printf("%-52s %6zu\n", "redraw with nine lines (the caller's Ctrl-R)", scrollEnter.redraw);
  std::printf("\n");
}

// CPU time of the full frame with both windows holding text.
void BM_ChatFullFrame(benchmark::State& state) {
  test::TestWorld world;
  SetUpCaller();
  size_t bytes = 0;
  for (auto _ : state) {
    DrawChatScreen(false);
    bytes = world.line.TakeSent().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ChatFullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  zyp::PrintFigures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
