// The door's timed loops and sysop forms on the real program, a caller on a
// socket and the sysop's console on a pseudo-terminal:
//   - the pause animation (@Y in the menu's ANSI file): frames in 5 seconds for
//     frame delays of 2 and 5 clock ticks (45.5 and 18.2 at their rate);
//   - the spinners of the online message and the kick: the period of a step
//     (275 ms at their rate), over 10 seconds each;
//   - the CPU the door uses over 10 seconds with Alt-S, then Alt-O, open and a
//     caller's key waiting on the line;
//   - the console's terminal gone while the caller stays in the menu: the CPU;
//   - Alt-S open, the console's terminal gone, then the caller gone: the time
//     until the door ends, its errorlevel, and whether its node files are gone.
//
//   timed_loops_bench --zyp PATH
//
// Prints one line per measure, each with the rate it is held to.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/proc_stats.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMenuRow = 23;
constexpr double kTickMs = 55;

// One door on node 1 of a fresh fixture BBS, node 2 busy with another caller.
class OneDoor {
 public:
  // `pauseDelayTicks` >= 0 puts a pause animation with that frame delay in the menu's ANSI file.
  bool Start(const std::string& zyp, int pauseDelayTicks) {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);
    if (pauseDelayTicks >= 0) {
      bbs.pausePrompts[1] = "2 NO " + std::to_string(pauseDelayTicks) + " 0\rAAAA\rBBBB\r";
      for (const char* name : {"PAUSE.ANS", "PAUSE.ASC"}) bbs.textFiles[name] = "@Y001-001";
      bbs.ctlLines.push_back("ANSI={TXT}PAUSE");
    }
    std::string error;
    if (!fixture::WriteBbs(bbs, folder_.Path(), &error)) return Fail("fixture: " + error);
    layout = fixture::LayoutOf(bbs, folder_.Path());
    test::DoorProcessOptions options;
    options.program = zyp;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder_.Path());
    options.line = test::CallerLine::kSocket;
    options.console = test::LocalConsoleMode::kPty;
    door = std::make_unique<test::DoorProcess>(options);
    if (!door->Start(&error)) return Fail("door: " + error);
    const std::string_view ready = pauseDelayTicks >= 0 ? "AAAA" : " EXiT ";
    if (!door->WaitUntil([&] { return door->CallerBytes().find(ready) != std::string::npos; }, 30s)) {
      return Fail("the door did not come up:\n" + door->CallerScreen().Text() + door->Stderr());
    }
    return true;
  }

  bool Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return false;
  }
  bool CallerRowShows(int row, std::string_view text) const {
    return door->CallerScreen().RowText(row).find(text) != std::string::npos;
  }
  bool WaitCaller(int row, std::string_view text) {
    return door->WaitUntil([&] { return CallerRowShows(row, text); }, 10s);
  }
  bool WaitConsole(std::string_view text) {
    return door->WaitUntil([&] { return door->ConsoleScreen().Contains(text); }, 10s);
  }

  // Times, in ms from the start of the window, at which the caller's line
  // brought each new step; `next` finds where the next one starts in new bytes.
  std::vector<double> StepTimes(std::chrono::milliseconds window, const std::function<size_t(std::string_view)>& next) {
    std::vector<double> times;
    size_t seen = door->CallerBytes().size();
    const Clock::time_point start = Clock::now();
    door->WaitUntil(
        [&] {
          const std::string& bytes = door->CallerBytes();
          for (;;) {
            size_t at = next(std::string_view(bytes).substr(seen));
            if (at == std::string_view::npos) break;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            seen += at + 1;
          }
          return Clock::now() - start >= window;
        },
        window + 1s);
    return times;
  }

  std::unique_ptr<test::DoorProcess> door;
  fixture::BbsLayout layout;

 private:
  test::TempFolder folder_;
};

// Where the next frame of the pause animation starts, or npos.
size_t NextFrame(std::string_view bytes) {
  size_t a = bytes.find("AAAA"), b = bytes.find("BBBB");
  return std::min(a, b);
}

// Where the next spinner step ("\b\b" + bar + "]") starts, or npos.
size_t NextSpinnerStep(std::string_view bytes) {
  for (size_t at = bytes.find("\b\b"); at != std::string_view::npos; at = bytes.find("\b\b", at + 1)) {
    if (at + 3 < bytes.size() && bytes[at + 3] == ']') return at;
  }
  return std::string_view::npos;
}

double Period(const std::vector<double>& times) {
  if (times.size() < 2) return 0;
  return (times.back() - times.front()) / static_cast<double>(times.size() - 1);
}

const char* Within(double value, double target) {
  return std::fabs(value - target) <= 0.15 * target ? "within 15%" : "OUTSIDE 15%";
}

bool PauseFrames(const std::string& zyp) {
  for (int delay : {2, 5}) {
    OneDoor d;
    if (!d.Start(zyp, delay)) return false;
    const std::vector<double> frames = d.StepTimes(5s, NextFrame);
    const double target = 5000.0 / (delay * kTickMs);
    std::printf("pause animation, delay %d ticks: %zu frames in 5 s (rate: %.1f), frame period %.1f ms (%.0f): %s\n",
                delay, frames.size(), target, Period(frames), delay * kTickMs,
                Within(static_cast<double>(frames.size()), target));
    d.door->SendCaller("\r");
    if (!d.WaitCaller(kMenuRow, " EXiT ")) return d.Fail("the pause did not end:\n" + d.door->CallerScreen().Text());
    d.door->SendCaller("\r");
    if (d.door->WaitExit(10s) != 0) return d.Fail("the door did not end normally");
  }
  return true;
}

bool Spinners(const std::string& zyp) {
  struct Action {
    const char* name;
    const char* menuKeys;
    const char* chooserPrompt;
    bool typesMessage;
    const char* backToExit;  // the menu keeps the chosen entry
  };
  for (const Action& a :
       {Action{"online message", "\x1b[C\x1b[C\r", "ONLINE-MESSAGE", true, "\x1b[D\x1b[D\r"},
        Action{"kick", "\x1b[C\x1b[C\x1b[C\r", "CHOOSE NODE TO KiCK", false, "\x1b[D\x1b[D\x1b[D\r"}}) {
    OneDoor d;
    if (!d.Start(zyp, -1)) return false;
    if (!d.door->WaitUntil([&] { return d.door->CallerScreen().Contains("Mad Max"); }, 10s)) {
      return d.Fail("node 2 is not in the list:\n" + d.door->CallerScreen().Text());
    }
    d.door->SendCaller(a.menuKeys);
    if (!d.WaitCaller(kMenuRow, a.chooserPrompt)) return d.Fail("no chooser:\n" + d.door->CallerScreen().Text());
    d.door->SendCaller("\x1b[B\r");
    if (a.typesMessage) {
      if (!d.WaitCaller(kMenuRow, "Message:")) return d.Fail("no message line:\n" + d.door->CallerScreen().Text());
      d.door->SendCaller("anyone there?\r");
    }
    if (!d.WaitCaller(kMenuRow, "WAITING")) return d.Fail("no spinner:\n" + d.door->CallerScreen().Text());
    const std::vector<double> steps = d.StepTimes(10s, NextSpinnerStep);
    const double period = Period(steps);
    std::printf("%s spinner: %zu steps in 10 s, step period %.1f ms (rate: 275): %s\n", a.name, steps.size(), period,
                Within(period, 5 * kTickMs));
    d.door->SendCaller("\x1b");
    if (!d.WaitCaller(kMenuRow, " EXiT ")) return d.Fail("ESC did not end the wait:\n" + d.door->CallerScreen().Text());
    d.door->SendCaller(a.backToExit);
    if (d.door->WaitExit(10s) != 0) return d.Fail("the door did not end normally");
  }
  return true;
}

// CPU of the door over 10 s with a sysop form open and a caller's key waiting.
bool SysopFormsCpu(const std::string& zyp) {
  OneDoor d;
  if (!d.Start(zyp, -1)) return false;
  struct Form {
    const char* name;
    const char* keys;
    const char* shows;
    bool typing;  // the caller types a key every 100 ms meanwhile, else one key waits
  };
  for (const Form& f : {Form{"Alt-S", "\x1bs", "New security:", false}, Form{"Alt-O", "\x1bo", " PAGE OFF ", false},
                        Form{"Alt-E", "\x1b" "e", "NOT ViSiBLE", true}}) {
    d.door->SendConsole(f.keys);
    if (!d.WaitConsole(f.shows)) return d.Fail(std::string(f.name) + " did not open:\n" + d.door->ConsoleScreen().Text());
    d.door->SendCaller("x");
    const int64_t before = bench::CpuNanoseconds(d.door->Pid());
    const Clock::time_point start = Clock::now();
    if (f.typing) {
      for (int key = 1; key < 100; ++key) {
        d.door->WaitUntil([] { return false; }, 100ms);
        d.door->SendCaller("x");
      }
    }
    d.door->WaitUntil([&] { return Clock::now() - start >= 10s; }, 10s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double percent = 100.0 * static_cast<double>(bench::CpuNanoseconds(d.door->Pid()) - before) / 1e9 / seconds;
    std::printf("%s open, %s: CPU %.3f%% of one core over %.1f s (bound: 1%%): %s\n", f.name,
                f.typing ? "the caller typing ten keys a second" : "a caller's key waiting", percent, seconds,
                percent < 1.0 ? "under" : "OVER");
    d.door->SendConsole("\x1b");  // Esc closes the form
    if (!d.door->WaitUntil([&] { return !d.door->ConsoleScreen().Contains(f.shows); }, 10s)) {
      return d.Fail(std::string(f.name) + " did not close");
    }
  }
  d.door->SendCaller("\r");
  return d.door->WaitExit(10s) == 0 || d.Fail("the door did not end normally");
}

// The console's terminal goes away while the caller stays: the door goes on
// for the caller without spinning on the gone terminal.
bool ConsoleGoneCallerStays(const std::string& zyp) {
  OneDoor d;
  if (!d.Start(zyp, -1)) return false;
  d.door->HangUpConsole();
  d.door->WaitUntil([] { return false; }, 1s);
  const int64_t before = bench::CpuNanoseconds(d.door->Pid());
  const Clock::time_point start = Clock::now();
  d.door->WaitUntil([] { return false; }, 10s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double percent = 100.0 * static_cast<double>(bench::CpuNanoseconds(d.door->Pid()) - before) / 1e9 / seconds;
  d.door->SendCaller("\r");
  const int level = d.door->WaitExit(10s);
  std::printf("console gone, caller in the menu: CPU %.3f%% of one core over %.1f s, then Enter ends it with %d\n",
              percent, seconds, level);
  return level == 0 && percent < 1.0;
}

bool ConsoleThenCallerGone(const std::string& zyp) {
  OneDoor d;
  if (!d.Start(zyp, -1)) return false;
  std::ofstream(d.layout.semaphore + "RAREADY.1").close();
  d.door->SendConsole("\x1bs");
  if (!d.WaitConsole("New security:")) return d.Fail("Alt-S did not open");
  d.door->SendCaller("x");
  d.door->HangUpConsole();
  d.door->HangUpCaller();
  const Clock::time_point start = Clock::now();
  const int level = d.door->WaitExit(20s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool filesGone = !std::filesystem::exists(d.layout.semaphore + "USERDOES.1") &&
                         !std::filesystem::exists(d.layout.semaphore + "RAREADY.1");
  std::printf("Alt-S open, console gone, caller gone: errorlevel %d after %.2f s (bound: 6 within 3 s), node files %s\n",
              level, seconds, filesGone ? "removed" : "LEFT BEHIND");
  return level == 6 && seconds < 3 && filesGone;
}

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--zyp") {
    std::fprintf(stderr, "usage: timed_loops_bench --zyp PATH\n");
    return 2;
  }
  const std::string zyp = argv[2];
  bool ok = zyp::PauseFrames(zyp);
  ok = zyp::Spinners(zyp) && ok;
  ok = zyp::SysopFormsCpu(zyp) && ok;
  ok = zyp::ConsoleGoneCallerStays(zyp) && ok;
  ok = zyp::ConsoleThenCallerGone(zyp) && ok;
  return ok ? 0 : 1;
}
