// Fault injection on the real program, for the reliability figures: the
// caller's line dropped (and, apart, SIGTERM sent) in each state of a session,
// and every file the door reads from the BBS cut to many lengths. Run it on a
// build with the sanitizers, so that a fault shows as a report.
//
//   fault_injection_bench --zyp PATH [--rounds K]
//
// Per state: runs, the errorlevels seen, the longest time from the event to the
// end, and runs that left this node's USERDOES or RAREADY file behind. Per cut
// file: runs, and how they ended (errorlevels, signals, sanitizer reports).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/bbs_records.h"
#include "online/zyp_config.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kRight;
using test::kDown;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The menu, the node chooser, the line editor and the WAITING notice are each recognised by their
// text on this one row of the caller's screen, so a wait here tells one state from the next.
constexpr int kMenuRow = 23;

struct Options {
  std::string zyp;
  int rounds = 10;
};

// An option that needs a value matches only when another argument follows it, so a trailing
// --rounds fails the whole parse. Text that is not a number becomes 0 through atoi, and the last
// check turns that down together with a missing --zyp.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--zyp" && i + 1 < argc) {
      o->zyp = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      o->rounds = std::atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return !o->zyp.empty() && o->rounds >= 1;
}

// One door on node 1 of a fixture BBS (node 2 busy, RAREADY.1 present).
struct Run {
  // Members are destroyed in reverse order, so the door object goes before the folder its process
  // works in. Keep the folder declared first.
  test::TempFolder folder;
  fixture::BbsFixture bbs;
  fixture::BbsLayout layout;
  std::unique_ptr<test::DoorProcess> door;

  // The order of steps matters: adjust changes the fixture while it is still in memory, damage
  // changes the files once they are on disk, and only then does the door start and read them. A
  // fixture or door that fails to start ends the whole program, since there would be nothing to
  // measure.
  explicit Run(const Options& options, const std::function<void(fixture::BbsFixture&)>& adjust = {},
               const std::function<void(const fixture::BbsLayout&)>& damage = {}) {
    bbs = fixture::DefaultBbs();
    // Node 2 exists only as this record, with no door running on it. That gives the chooser
    // someone to pick, and leaves a message or kick sent there without an answer, which holds the
    // door in its waiting states.
    bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);
    // Present before the door starts, so that NodeFilesLeft can tell afterwards whether it is
    // still there.
    bbs.semaphoreFiles["RAREADY.1"] = "";
    // The pause line state looks for the words of this prompt on the screen.
    bbs.pausePrompts[1] = "1 YES 1 1\r\n>> Press ENTER <<\r\n";
    bbs.ctlLines.push_back("COSYSOPLVL=1");
    if (adjust) adjust(bbs);
    std::string error;
    if (!fixture::WriteBbs(bbs, folder.Path(), &error)) {
      std::fprintf(stderr, "fixture: %s\n", error.c_str());
      std::exit(1);
    }
    layout = fixture::LayoutOf(bbs, folder.Path());
    if (damage) damage(layout);
    test::DoorProcessOptions o;
    o.program = options.zyp;
    o.workDir = layout.nodeWork;
    o.env = fixture::DoorEnvironment(bbs, folder.Path());
    o.line = test::CallerLine::kSocket;
    o.console = test::LocalConsoleMode::kNone;
    door = std::make_unique<test::DoorProcess>(o);
    if (!door->Start(&error)) {
      std::fprintf(stderr, "start: %s\n", error.c_str());
      std::exit(1);
    }
  }
  bool RowShows(int row, std::string_view text) const {
    return door->CallerScreen().RowText(row).find(text) != std::string::npos;
  }
  // Exited is tested twice for different reasons: inside the wait it stops a dead door from
  // costing the full ten seconds, and after it, it makes the result false even if the text is
  // still on the last screen.
  bool WaitRow(int row, std::string_view text) {
    return door->WaitUntil([&] { return door->Exited() || RowShows(row, text); }, 10s) && !door->Exited();
  }
  bool NodeFilesLeft() const {
    return std::filesystem::exists(layout.semaphore + "USERDOES.1") ||
           std::filesystem::exists(layout.semaphore + "RAREADY.1");
  }
};

// An empty adjust leaves the fixture as Run builds it. When reach returns false, no event is sent
// and the run is counted apart.
struct State {
  const char* name;
  std::function<void(fixture::BbsFixture&)> adjust;
  std::function<bool(Run&)> reach;
};

// Each reach function plays the caller's keys from the menu onwards and waits for a text after
// each step, so that no key is sent before the screen it is meant for. The helpers are captured by
// value because the returned functions outlive this call.
std::vector<State> States() {
  auto menu = [](Run& r) { return r.WaitRow(kMenuRow, " EXiT "); };
  // " ONLiNE MESSAGE " to node 2, up to its line editor.
  auto editor = [menu](Run& r) {
    if (!menu(r)) return false;
    // The number of Rights picks the menu item: one leads to the node chooser for viewing a user,
    // two to the online message, three to the kick.
    r.door->SendCaller(kRight + kRight + "\r");
    if (!r.WaitRow(kMenuRow, "CHOOSE")) return false;
    r.door->SendCaller(kDown + "\r");
    return r.WaitRow(kMenuRow, "Message:");
  };
  return {
      {"menu", {}, menu},
      {"node chooser", {}, [menu](Run& r) {
         if (!menu(r)) return false;
         r.door->SendCaller(kRight + "\r");
         return r.WaitRow(kMenuRow, "CHOOSE");
       }},
      {"view user", {}, [menu](Run& r) {
         if (!menu(r)) return false;
         r.door->SendCaller(kRight + "\r");
         if (!r.WaitRow(kMenuRow, "CHOOSE")) return false;
         r.door->SendCaller(kDown + "\r");
         // The name is looked for on the whole screen, since this view is not recognised by the
         // menu row.
         return r.door->WaitUntil([&] { return r.door->Exited() || r.door->CallerScreen().Contains("Mad Max"); }, 10s);
       }},
      {"message editor", {}, [editor](Run& r) {
         if (!editor(r)) return false;
         r.door->SendCaller("half a line");
         return r.WaitRow(kMenuRow, "half a line");
       }},
      {"waiting for a message to arrive", {}, [editor](Run& r) {
         if (!editor(r)) return false;
         r.door->SendCaller("hello\r");
         return r.WaitRow(kMenuRow, "WAITING");
       }},
      {"waiting for a kick", {}, [menu](Run& r) {
         if (!menu(r)) return false;
         r.door->SendCaller(kRight + kRight + kRight + "\r");
         if (!r.WaitRow(kMenuRow, "KiCK")) return false;
         r.door->SendCaller(kDown + "\r");
         return r.WaitRow(kMenuRow, "WAITING");
       }},
      {"message box", {}, [menu](Run& r) {
         if (!menu(r)) return false;
         // Written only once the menu is up, so the message arrives during the session. The
         // temporary stream closes at the end of the statement, which puts the full text on disk
         // before the wait begins.
         std::ofstream(r.layout.semaphore + "NODE1.RA", std::ios::binary) << "Mike on node 2:\r\n\r\nlunch?\r\n";
         return r.WaitRow(5, "HiT ENTER");
       }},
      {"pause line",
       [](fixture::BbsFixture& bbs) {
         bbs.ctlLines.push_back("ANSI={DOOR}ZYPBACK");
         // The same text goes under both extensions, so the state does not depend on which of the
         // two the door opens.
         for (const char* ext : {"ANS", "ASC"}) bbs.doorFiles[std::string("ZYPBACK.") + ext] = "Hello\r\n@Y001-001";
       },
       [](Run& r) {
         return r.door->WaitUntil([&] { return r.door->Exited() || r.door->CallerScreen().Contains("Press ENTER"); },
                                  10s) &&
                !r.door->Exited();
       }},
  };
}

// What ending one run shows: its errorlevel, or what went wrong.
std::string Outcome(Run& r, int code) {
  // Standard error is looked at before the code, so a sanitizer report is counted as such whatever
  // errorlevel came with it.
  const std::string& err = r.door->Stderr();
  if (err.find("AddressSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos) {
    return "SANITIZER REPORT";
  }
  if (code < 0) return "did not end";
  // Codes above 128 are read as 128 plus a signal number, so 139 prints as signal 11. 143
  // (SIGTERM) and 130 (SIGINT) stay errorlevels, as the door can end with them in an orderly way.
  if (code > 128 && code != 143 && code != 130) return "signal " + std::to_string(code - 128);
  return "errorlevel " + std::to_string(code);
}

// `slowestMs` below 0: not timed.
void Print(const char* what, const std::map<std::string, int>& outcomes, double slowestMs = -1) {
  std::string line;
  for (const auto& [outcome, count] : outcomes) line += (line.empty() ? "" : ", ") + outcome + " x" + std::to_string(count);
  // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 prints as 13.
  if (slowestMs >= 0) line += " (slowest " + std::to_string(static_cast<int>(slowestMs + 0.5)) + " ms)";
  std::printf("  %-34s %s\n", what, line.c_str());
}

// Each round gets a new BBS folder and a new door, so nothing carries over from one ending to the
// next. With the default ten rounds, the eight states give 80 runs per event when every state is
// reached.
void Events(const Options& options, bool hangUp) {
  std::printf("%s in each state (%d rounds):\n", hangUp ? "caller's line dropped" : "SIGTERM", options.rounds);
  int runs = 0, left = 0;
  double slowestMs = 0;
  for (const State& state : States()) {
    std::map<std::string, int> outcomes;
    double stateSlowestMs = 0;
    for (int round = 0; round < options.rounds; ++round) {
      Run r(options, state.adjust);
      if (!state.reach(r)) {
        // A door still running is passed as -1 and shows as "did not end"; one that quit early
        // shows its own errorlevel. These rounds stay out of the run total, the times and the
        // count of files left behind.
        ++outcomes["state not reached: " + Outcome(r, r.door->Exited() ? r.door->WaitExit(1s) : -1)];
        continue;
      }
      // Taken before the event is sent, so the time includes sending it. A door that never ends
      // counts with about 10000 ms, the limit of the wait below.
      const Clock::time_point at = Clock::now();
      if (hangUp) {
        r.door->HangUpCaller();
      } else {
        kill(r.door->Pid(), SIGTERM);
      }
      const int code = r.door->WaitExit(10s);
      const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - at).count();
      stateSlowestMs = std::max(stateSlowestMs, tookMs);
      slowestMs = std::max(slowestMs, tookMs);
      ++runs;
      if (r.NodeFilesLeft()) ++left;
      ++outcomes[Outcome(r, code)];
    }
    Print(state.name, outcomes, stateSlowestMs);
  }
  std::printf("  %d runs, slowest end %.0f ms after the event, node files left behind in %d\n\n", runs, slowestMs, left);
}

// The files the door reads from the BBS and the node, as the fixture lays them out.
struct ReadFile {
  // The path is a function of the layout because every run has its own temporary folder.
  const char* name;
  std::function<std::string(const fixture::BbsLayout&)> path;
};

void CutFiles(const Options& options) {
  const std::vector<ReadFile> files = {
      {"CONFIG.RA", [](const fixture::BbsLayout& l) { return l.bbs + kConfigRa; }},
      {"SYSINFO.BBS", [](const fixture::BbsLayout& l) { return l.bbs + kSysInfoBbs; }},
      {"LANGUAGE.RA", [](const fixture::BbsLayout& l) { return l.bbs + kLanguageRa; }},
      {"prompt file", [](const fixture::BbsLayout& l) { return l.bbs + "ENGLISH.PRM"; }},
      {"LIMITS.RA", [](const fixture::BbsLayout& l) { return l.bbs + kLimitsRa; }},
      {"USERON.BBS", [](const fixture::BbsLayout& l) { return l.bbs + kUserOnBbs; }},
      {"USERS.BBS", [](const fixture::BbsLayout& l) { return l.msgBase + kUsersBbs; }},
      {"USERSIDX.BBS", [](const fixture::BbsLayout& l) { return l.msgBase + kUsersIdxBbs; }},
      {"EXITINFO.BBS", [](const fixture::BbsLayout& l) { return l.nodeWork + kExitInfoBbs; }},
      {"DOOR.SYS", [](const fixture::BbsLayout& l) { return l.nodeWork + kDoorSys; }},
      {"EVENTS.RA", [](const fixture::BbsLayout& l) { return l.nodeWork + kEventsRa; }},
      {"ZYP!.CTL", [](const fixture::BbsLayout& l) { return l.door + kZypCtl; }},
      {"USERDOES.2", [](const fixture::BbsLayout& l) { return l.semaphore + "USERDOES.2"; }},
  };
  std::printf("every BBS file cut to many lengths (menu, view user of node 2, then SIGTERM):\n");
  int runs = 0;
  for (const ReadFile& file : files) {
    // The file's full size, from a layout written once.
    long long full = 0;
    {
      // This fixture needs the same node 2 record and activity text as the runs below, or
      // USERDOES.2 would have no size to measure. The block's end releases the folder before the
      // runs start.
      test::TempFolder probe;
      fixture::BbsFixture bbs = fixture::DefaultBbs();
      bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);
      bbs.userDoes[2] = "Reading mail";
      std::string error;
      if (!fixture::WriteBbs(bbs, probe.Path(), &error)) std::exit(1);
      full = test::FileSizeOf(file.path(fixture::LayoutOf(bbs, probe.Path())));
    }
    if (full < 0) {
      std::printf("  %-34s not in the fixture\n", file.name);
      continue;
    }
    // Short cuts hit the first bytes, the eighths fall anywhere in the file, and full - 1 loses
    // just the last byte. A file of 100 bytes gives 0 to 8, then 12, 25, 37, 50, 62, 75, 87 and
    // 99: 17 runs.
    std::vector<long long> lengths;
    for (long long n = 0; n <= std::min<long long>(full, 8); ++n) lengths.push_back(n);
    for (int k = 1; k < 8; ++k) lengths.push_back(full * k / 8);
    lengths.push_back(full - 1);
    std::sort(lengths.begin(), lengths.end());
    // Small files produce the same length more than once, and unique drops only neighbours, hence
    // the sort first. With 4 bytes, 0 to 3 remain; an empty file leaves no lengths and so no runs.
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    lengths.erase(std::remove_if(lengths.begin(), lengths.end(), [&](long long n) { return n < 0 || n >= full; }),
                  lengths.end());
    std::map<std::string, int> outcomes;
    for (long long length : lengths) {
      Run r(
          options, [](fixture::BbsFixture& bbs) { bbs.userDoes[2] = "Reading mail"; },
          [&](const fixture::BbsLayout& l) { std::filesystem::resize_file(file.path(l), static_cast<uintmax_t>(length)); });
      // A door that quits or never shows its menu gets no keys and goes straight to its outcome.
      // The later waits ignore their results on purpose: a cut may change any screen, and their
      // limits only bound how long a run takes.
      if (r.door->WaitUntil([&] { return r.door->Exited() || r.RowShows(kMenuRow, " EXiT "); }, 10s) &&
          !r.door->Exited()) {
        r.door->SendCaller(kRight + "\r");
        r.door->WaitUntil([&] { return r.door->Exited() || r.RowShows(kMenuRow, "CHOOSE"); }, 5s);
        r.door->SendCaller(kDown + "\r");
        r.door->WaitUntil([&] { return r.door->Exited() || r.door->CallerScreen().Contains("Mad Max"); }, 3s);
        r.door->SendCaller("\r");
      }
      // SIGTERM ends the door from whatever state the cut left it in (a local
      // session, say, which looks for no exit semaphore): errorlevel 143.
      if (!r.door->Exited()) kill(r.door->Pid(), SIGTERM);
      ++outcomes[Outcome(r, r.door->WaitExit(15s))];
      ++runs;
    }
    // No time is passed, so the line shows outcomes alone.
    Print(file.name, outcomes);
  }
  std::printf("  %d runs\n", runs);
}

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  zyp::Options options;
  if (!zyp::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: fault_injection_bench --zyp PATH [--rounds K]\n");
    return 2;
  }
  // The exit code tells only how far the program got: 0 after all three measures, 1 when a fixture
  // or door could not be set up, 2 for a bad command line. What the runs found is in the printed
  // lines.
  zyp::Events(options, true);
  zyp::Events(options, false);
  zyp::CutFiles(options);
  return 0;
}
