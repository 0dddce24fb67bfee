// The online message's round trip on the real program: two doors on one fixture
// BBS (node 2 sends, node 5 receives), each with a caller on a socket and no
// local screen. One sample is the time from the Enter that ends the message
// line on node 2 to the first bytes of the box (its titled top frame) on node
// 5's line; the box is then checked complete before the next sample. With the
// folder watch the receiver acts when the sender closes its message file (a
// few milliseconds); with ZYP_WATCH=off it finds the file at its periodic
// check, every 90 hundredths of a second, so a sample lies between the work
// itself and that interval plus the work, about half of it on the median.
//
//   message_round_trip_bench --zyp PATH [--samples K]
//
// Prints one line per mode (watch on, then off): samples, median, 90th
// percentile, minimum and maximum in milliseconds, and the share of samples
// within 900 ms plus 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMenuRow = 23;
constexpr int kSender = 2;
constexpr int kReceiver = 5;
// The receiver's check interval, and what a sample may take beyond it.
constexpr double kCheckMs = 900;
constexpr double kSlackMs = 100;

struct Options {
  std::string zyp;
  int samples = 50;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--zyp" && i + 1 < argc) {
      o->zyp = argv[++i];
    } else if (arg == "--samples" && i + 1 < argc) {
      o->samples = std::atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return !o->zyp.empty() && o->samples >= 1;
}

bool RowShows(const test::DoorProcess& door, int row, std::string_view text) {
  return door.CallerScreen().RowText(row).find(text) != std::string::npos;
}

class TwoDoors {
 public:
  // With `watch` false the doors run with ZYP_WATCH=off.
  bool Start(const std::string& zyp, bool watch) {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.ctlLines = {"LINES=6",       "STARTY=2",       "LIGHTBARY=23", "NODEX=3", "HANDLEX=7", "HANDLELEN=20",
                    "USERDOESX=7",   "USERDOESLEN=60", "COLORS=0,7,11,15,14,9"};
    bbs.userOn.clear();
    std::string error;
    std::map<int, fixture::BbsLayout> layouts;
    for (int node : {kSender, kReceiver}) {
      const int index = node == kSender ? 1 : 2;
      bbs.node = node;
      bbs.exitInfo = fixture::CallerExitInfo(bbs.users[index], index, 38400, 600);
      bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, bbs.users[index]);
      if (!fixture::WriteBbs(bbs, folder_.Path(), &error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return false;
      }
      layouts[node] = fixture::LayoutOf(bbs, folder_.Path());
    }
    for (int node : {kSender, kReceiver}) {
      test::DoorProcessOptions options;
      options.program = zyp;
      options.workDir = layouts[node].nodeWork;
      options.env = fixture::DoorEnvironment(bbs, folder_.Path());
      options.env.emplace_back("ZYP_WATCH", watch ? "on" : "off");
      options.line = test::CallerLine::kSocket;
      options.console = test::LocalConsoleMode::kNone;
      auto door = std::make_unique<test::DoorProcess>(options);
      if (!door->Start(&error)) {
        std::fprintf(stderr, "door on node %d: %s\n", node, error.c_str());
        return false;
      }
      if (!door->WaitUntil([&] { return RowShows(*door, kMenuRow, " EXiT "); }, 30s)) {
        std::fprintf(stderr, "door on node %d did not reach its menu:\n%s\n", node, door->Stderr().c_str());
        return false;
      }
      (node == kSender ? sender : receiver) = std::move(door);
    }
    // The sender's table must know the receiver's caller before it can be chosen.
    return sender->WaitUntil([&] { return RowShows(*sender, 10, "Mad Max"); }, 5s);
  }

  // One message; the milliseconds from its Enter to the complete box, or -1.
  double OneSample(int number) {
    // The menu keeps the selected entry: the first time it is moved to
    // " ONLiNE MESSAGE ", afterwards Enter alone picks it again.
    sender->SendCaller(number == 0 ? "\x1b[C\x1b[C\r" : "\r");
    if (!sender->WaitUntil([&] { return RowShows(*sender, kMenuRow, "ONLINE-MESSAGE"); }, 5s)) return -1;
    sender->SendCaller("\x1b[B\x1b[B\x1b[B\x1b[B\r");
    if (!sender->WaitUntil([&] { return RowShows(*sender, kMenuRow, "Message:"); }, 5s)) return -1;
    const std::string text = "ping " + std::to_string(number);
    sender->SendCaller(text);
    if (!sender->WaitUntil([&] { return RowShows(*sender, kMenuRow, text); }, 5s)) return -1;

    const size_t before = receiver->CallerBytes().size();
    const Clock::time_point enter = Clock::now();
    sender->SendCaller("\r");
    // The box's top frame with its title is the first thing it sends.
    if (!receiver->WaitUntil([&] { return receiver->CallerBytes().find("ONLINE MESSAGE", before) != std::string::npos; },
                             5s)) {
      return -1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - enter).count();
    if (!receiver->WaitUntil([&] { return RowShows(*receiver, 4, text) && RowShows(*receiver, 5, "HiT ENTER"); },
                             5s)) {
      return -1;
    }

    // Close the box; the sender shows its notice and goes back to the menu.
    receiver->SendCaller("\r");
    if (!sender->WaitUntil([&] { return RowShows(*sender, kMenuRow, " EXiT "); }, 5s)) return -1;
    if (!receiver->WaitUntil([&] { return !RowShows(*receiver, 5, "HiT ENTER"); }, 5s)) return -1;
    return ms;
  }

  std::unique_ptr<test::DoorProcess> sender;
  std::unique_ptr<test::DoorProcess> receiver;

 private:
  test::TempFolder folder_;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace
}  // namespace zyp

int main(int argc, char** argv) {
  zyp::Options options;
  if (!zyp::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: message_round_trip_bench --zyp PATH [--samples K]\n");
    return 2;
  }
  for (bool watch : {true, false}) {
    zyp::TwoDoors doors;
    if (!doors.Start(options.zyp, watch)) return 1;
    std::vector<double> samples;
    for (int i = 0; i < options.samples; ++i) {
      const double ms = doors.OneSample(i);
      if (ms < 0) {
        std::fprintf(stderr, "sample %d did not complete\nsender:\n%s\nreceiver:\n%s\n", i + 1,
                     doors.sender->CallerScreen().Text().c_str(), doors.receiver->CallerScreen().Text().c_str());
        return 1;
      }
      samples.push_back(ms);
    }
    const double bound = zyp::kCheckMs + zyp::kSlackMs;
    const auto within = std::count_if(samples.begin(), samples.end(), [bound](double ms) { return ms <= bound; });
    std::printf(
        "message round trip, watch %s: %zu samples, median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms, "
        "%.0f%% within %.0f ms (the 900 ms check + %.0f ms)\n",
        watch ? "on " : "off", samples.size(), zyp::Percentile(samples, 0.5), zyp::Percentile(samples, 0.9),
        zyp::Percentile(samples, 0), zyp::Percentile(samples, 1),
        100.0 * static_cast<double>(within) / static_cast<double>(samples.size()), bound, zyp::kSlackMs);
    std::fflush(stdout);
  }
  return 0;
}
