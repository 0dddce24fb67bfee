// Bytes on the line for the screen changes the door makes most: node-list
// refreshes (nothing changed, one activity text changed, a caller arriving), a
// pop-up box drawn and removed, and full repaints of 80 x 24 screens, for ANSI
// and AVATAR callers. The figures are printed first; the benchmarks then time
// the same repaints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench/output_screens.h"
#include "door/output/screen_repaint.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

using Draw = std::function<void()>;

// The background goes first because it clears the window; the table then writes over the blank
// interior and leaves the frame standing.
void DrawNodeScreen(const std::vector<bench::NodeRow>& rows) {
  bench::DrawBackground();
  bench::DrawNodeTable(rows);
}

std::vector<bench::NodeRow> OneActivityChanged() {
  std::vector<bench::NodeRow> rows = bench::TenNodes();
  // Index 1 is node 2, a busy node. The new text has 29 characters against 37 before, so the fill
  // in Column has to blank the old tail.
  rows[1].doing = "Uploading a file to the sysop";
  return rows;
}

std::vector<bench::NodeRow> CallerArrived() {
  std::vector<bench::NodeRow> rows = bench::TenNodes();
  // Index 3 is node 4, idle in TenNodes since 4 % 4 is 0, so the whole two-line entry changes from
  // the waiting text to a caller's details.
  rows[3] = {"Newcomer", "Shelbyville", "Logging in", "33600", "Reading the bulletins"};
  return rows;
}

struct ChangeBytes {
  size_t repaint = 0;  // what RepaintChanges sends
  size_t drawing = 0;  // colour changes sent while the new screen was drawn locally
};

// The node list's way: snapshot, draw locally, send the difference.
ChangeBytes Refresh(bool avatar, const Draw& before, const Draw& after) {
  test::TestWorld world;
  bench::SetTerminal(avatar);
  before();
  // Drops the bytes sent while the first screen was drawn, so that the counts below start from
  // nothing.
  world.line.TakeSent();
  ScreenImage snapshot;
  // The snapshot must be taken before after() draws, or there would be no difference left to send.
  SaveScreen(snapshot);
  after();
  ChangeBytes bytes;
  // Taking the bytes here keeps the drawing's own traffic out of the repaint figure.
  bytes.drawing = world.line.TakeSent().size();
  RepaintChanges(snapshot, LiveScreen());
  bytes.repaint = world.line.TakeSent().size();
  return bytes;
}

// A 40 x 12 box with a frame, a title and a few lines, drawn with the primitives.
void DrawPopUp() {
  GotoXY(20, 6);
  // The @X codes take no columns: 1 + 14 + 9 + 15 + 1 makes 40, and the bottom edge makes 40 with
  // 1 + 14 + 11 + 13 + 1.
  OutText("@X08\xda" + std::string(14, '\xc4') + "[@X07MESSAGE@X08]" + std::string(15, '\xc4') + "\xbf");
  for (int r = 7; r <= 16; ++r) {
    GotoXY(20, r);
    // Both texts are 38 characters long, which with the two side bars gives 40; a different length
    // would shift the right edge.
    OutText("@X08\xb3@X0F" + std::string(r == 8 ? " Hello from node 5, are you there?    " : std::string(38, ' ')) +
            "@X08\xb3");
  }
  GotoXY(20, 17);
  OutText("\xc0" + std::string(14, '\xc4') + "[@X07HiT ENTER@X08]" + std::string(13, '\xc4') + "\xd9");
}

struct PopUpBytes {
  size_t draw = 0, remove = 0;
};

PopUpBytes PopUp(bool avatar) {
  test::TestWorld world;
  bench::SetTerminal(avatar);
  DrawNodeScreen(bench::TenNodes());
  world.line.TakeSent();
  ScreenImage under;
  SaveScreen(under);
  DrawPopUp();
  PopUpBytes bytes;
  bytes.draw = world.line.TakeSent().size();
  // The live screen, box included, is the starting point and the saved one the goal, the reverse
  // of the order in Refresh.
  RepaintChanges(LiveScreen(), under);
  bytes.remove = world.line.TakeSent().size();
  return bytes;
}

// Only the bytes of RepaintScreen are returned; those sent while drawing are taken and dropped
// before it runs.
size_t FullRepaint(bool avatar, const Draw& draw) {
  test::TestWorld world;
  bench::SetTerminal(avatar);
  draw();
  world.line.TakeSent();
  ScreenImage image;
  SaveScreen(image);
  RepaintScreen(image);
  return world.line.TakeSent().size();
}

void PrintFigures() {
  Draw nodes = [] { DrawNodeScreen(bench::TenNodes()); };
  // The refresh draws the table alone over the screen already there, without clearing the window
  // first.
  Draw table = [] { bench::DrawNodeTable(bench::TenNodes()); };
  struct Row {
    const char* name;
    std::function<ChangeBytes(bool)> measure;
  };
  const Row rows[] = {
      {"node list refresh, nothing changed", [&](bool a) { return Refresh(a, nodes, table); }},
      {"node list refresh, one activity text changed",
       [&](bool a) { return Refresh(a, nodes, [] { bench::DrawNodeTable(OneActivityChanged()); }); }},
      {"node list refresh, a caller arriving",
       [&](bool a) { return Refresh(a, nodes, [] { bench::DrawNodeTable(CallerArrived()); }); }},
  };
  std::printf("Bytes on the line                                  ANSI  AVATAR   (colour changes while drawing: ANSI/AVATAR)\n");
  for (const Row& row : rows) {
    ChangeBytes ansi = row.measure(false), avatar = row.measure(true);
    std::printf("%-48s %6zu  %6zu   (%zu/%zu)\n", row.name, ansi.repaint, avatar.repaint, ansi.drawing, avatar.drawing);
  }
  PopUpBytes ansi = PopUp(false), avatar = PopUp(true);
  std::printf("%-48s %6zu  %6zu\n", "pop-up box 40x12 drawn (primitives)", ansi.draw, avatar.draw);
  std::printf("%-48s %6zu  %6zu\n", "pop-up box removed (RepaintChanges)", ansi.remove, avatar.remove);
  std::printf("%-48s %6zu  %6zu\n", "full repaint, node list screen", FullRepaint(false, nodes), FullRepaint(true, nodes));
  std::printf("%-48s %6zu  %6zu\n", "full repaint, dense 80x24 ANSI picture",
              FullRepaint(false, bench::DrawAnsiPicture), FullRepaint(true, bench::DrawAnsiPicture));
  std::printf("\n");
}

// CPU time of the same repaints.
void BM_RefreshOneActivityChanged(benchmark::State& state) {
  test::TestWorld world;
  bench::SetTerminal(state.range(0) != 0);
  DrawNodeScreen(bench::TenNodes());
  ScreenImage before;
  SaveScreen(before);
  // Both images are made before the timed loop, so each pass repaints the same change and no
  // drawing is timed.
  DrawNodeScreen(OneActivityChanged());
  ScreenImage after;
  SaveScreen(after);
  size_t bytes = 0;
  for (auto _ : state) {
    RepaintChanges(before, after);
    // Emptying the line on each pass keeps sent bytes from piling up; the counter reports the last
    // pass.
    bytes = world.line.TakeSent().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
// Argument 0 runs the ANSI caller and 1 the AVATAR caller, read back through state.range(0).
BENCHMARK(BM_RefreshOneActivityChanged)->Arg(0)->Arg(1)->ArgName("avatar")->Unit(benchmark::kMicrosecond);

void BM_FullRepaintPicture(benchmark::State& state) {
  test::TestWorld world;
  bench::SetTerminal(state.range(0) != 0);
  bench::DrawAnsiPicture();
  ScreenImage image;
  SaveScreen(image);
  size_t bytes = 0;
  for (auto _ : state) {
    RepaintScreen(image);
    // Taking the bytes is part of the timed work here too.
    bytes = world.line.TakeSent().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaintPicture)->Arg(0)->Arg(1)->ArgName("avatar")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  zyp::PrintFigures();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is an error; the figures are
  // already printed by then.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
