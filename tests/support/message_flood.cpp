// The message flood: a receiving door, sender threads, and the count.
#include "tests/support/message_flood.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The file names built in RunMessageFlood spell this number out as NODE5, so the two have to
// change together.
constexpr int kReceiver = 5;
constexpr int kMenuRow = 23;

// The text of one message, unique across the flood.
std::string Token(int sender, int message) {
  char text[32];
  // Sender 2 and message 7 give flood-2-007. with the dot included. The dot ends the number, so
  // message 100 is not found inside message 1000.
  std::snprintf(text, sizeof text, "flood-%d-%03d.", sender, message);
  return text;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One sender: each message is opened, written in three parts and closed.
void Send(const std::string& file, int sender, const FloodOptions& options, std::atomic<int>* sent) {
  // The seed depends only on the sender, 1 for sender 0 and 7920 for sender 1, so each sender
  // draws the same gaps in every run.
  std::mt19937 random(static_cast<unsigned>(sender) * 7919u + 1u);
  // The distribution requires its upper bound not to be below the lower one, hence the max.
  std::uniform_int_distribution<int> gap(options.minGapMs, std::max(options.minGapMs, options.maxGapMs));
  auto pause = [&](int ms) { std::this_thread::sleep_for(milliseconds(ms)); };
  const std::string header = "\x0b]497 Sender " + std::to_string(sender) + " \x0b]496 " + std::to_string(sender + 10) + ":\r\n";
  for (int m = 0; m < options.messages; ++m) {
    // Opened afresh for each message, because the receiver may have taken the file away in the
    // meantime; O_CREAT then starts a new one. O_APPEND puts each write at the current end, so
    // senders do not overwrite each other.
    int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    bool ok = WriteAll(fd, header);
    pause(gap(random));
    ok = ok && WriteAll(fd, "\r\n");
    pause(gap(random));
    ok = ok && WriteAll(fd, Token(sender, m) + " end\r\n");
    pause(options.holdMs);
    close(fd);
    // Counts only messages whose three parts were all written, so a failed write is not later
    // taken for a lost message.
    if (ok) ++*sent;
    pause(gap(random));
  }
}

// Occurrences of a text in the bytes.
int Count(const std::string& bytes, const std::string& text) {
  int n = 0;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size())) ++n;
  return n;
}

}  // namespace

// Sets up a board in a temporary folder, starts one door as the receiver and lets the sender
// threads append to its message file. This thread plays the caller, answering each box with Enter
// until nothing is left, and then counts the tokens in the raw bytes of the line.
FloodResult RunMessageFlood(const FloodOptions& options) {
  FloodResult result;
  TempFolder folder;
  fixture::BbsFixture bbs = fixture::DefaultBbs();
  bbs.ctlLines = {"LINES=6", "STARTY=2", "LIGHTBARY=23", "NODEX=3", "HANDLEX=7", "HANDLELEN=20"};
  bbs.userOn.clear();
  bbs.node = kReceiver;
  bbs.exitInfo = fixture::CallerExitInfo(bbs.users[2], 2, 38400, 600);
  bbs.doorSys = fixture::StandardDoorSys(1, 38400, kReceiver, 38400, bbs.users[2]);
  std::string error;
  if (!fixture::WriteBbs(bbs, folder.Path(), &error)) {
    result.failure = "fixture: " + error;
    return result;
  }
  const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());
  const std::string messageFile = layout.semaphore + "NODE5.RA";
  const std::string takenFile = layout.semaphore + "NODE5.$RA";

  DoorProcessOptions door;
  door.program = options.zyp;
  // The launcher's own arguments come first and the door's path last, so a launcher of run and -x
  // starts as run -x followed by that path.
  if (!options.launcher.empty()) {
    door.program = options.launcher.front();
    door.args.assign(options.launcher.begin() + 1, options.launcher.end());
    door.args.push_back(options.zyp);
    OpenToEveryone(folder.Path());
  }
  door.workDir = layout.nodeWork;
  door.env = fixture::DoorEnvironment(bbs, folder.Path());
  door.line = CallerLine::kSocket;
  door.console = LocalConsoleMode::kNone;
  DoorProcess receiver(door);
  if (!receiver.Start(&error)) {
    result.failure = "door: " + error;
    return result;
  }
  auto menuShown = [&] { return receiver.CallerScreen().RowText(kMenuRow).find(" EXiT ") != std::string::npos; };
  if (!receiver.WaitUntil(menuShown, std::chrono::seconds(30))) {
    result.failure = "the door did not reach its menu: " + receiver.Stderr();
    return result;
  }

  std::atomic<int> sent{0};
  // Starts at the full number instead of being counted up by the threads, so drained cannot hold
  // before the last sender has finished.
  std::atomic<int> running{options.senders};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> senders;
  for (int s = 0; s < options.senders; ++s) {
    senders.emplace_back([&, s] {
      Send(messageFile, s, options, &sent);
      --running;
    });
  }
  auto boxShown = [&] { return receiver.CallerScreen().Contains("HiT ENTER"); };
  auto drained = [&] {
    // The senders are tested first: once none is running, a missing file cannot be created again
    // by one of them.
    return running == 0 && !std::filesystem::exists(messageFile) && !std::filesystem::exists(takenFile);
  };
  const Clock::time_point end = start + options.limit;
  Clock::time_point lastBox = start;
  Clock::time_point busy = start;  // the last moment something was left to show
  while (Clock::now() < end && !receiver.Exited()) {
    if (receiver.WaitUntil([&] { return boxShown() || receiver.Exited(); }, milliseconds(200))) {
      if (receiver.Exited()) break;
      // The box goes, or the next one (a message that came meanwhile) is drawn
      // at once in its place.
      const size_t before = receiver.CallerBytes().size();
      receiver.SendCaller("\r");
      auto nextBox = [&] { return receiver.CallerBytes().find("HiT ENTER", before) != std::string::npos; };
      if (!receiver.WaitUntil([&] { return !boxShown() || nextBox() || receiver.Exited(); }, std::chrono::seconds(5))) {
        break;
      }
      ++result.boxes;
      lastBox = busy = Clock::now();
      continue;
    }
    // Done once nothing is left and no box came for well over the door's check interval.
    if (!drained()) busy = Clock::now();
    // Any message still waiting moves busy forward, so the 2500 ms count from the last box or the
    // last moment with work left.
    if (Clock::now() - busy > milliseconds(2500)) break;
  }
  // The threads use the counters and options by reference, so they must finish before this
  // function returns and before sent is read.
  for (std::thread& t : senders) t.join();
  // Measured to the last answered box, which leaves out the quiet wait at the end; without any box
  // it is 0.
  result.seconds = std::chrono::duration<double>(lastBox - start).count();
  if (receiver.Exited()) result.failure = "the door ended: " + receiver.Stderr();

  const std::string& shown = receiver.CallerBytes();
  result.sent = sent;
  for (int s = 0; s < options.senders; ++s) {
    for (int m = 0; m < options.messages; ++m) {
      // Including the word end means that a message cut off after its token does not count. A
      // token found twice adds one to shown and one to duplicated.
      int n = Count(shown, Token(s, m) + " end");
      if (n > 0) ++result.shown;
      if (n > 1) ++result.duplicated;
    }
  }
  // With 60 sent and 58 different tokens shown, 2 are lost; duplicates do not hide a loss.
  result.lost = result.sent - result.shown;
  return result;
}

}  // namespace zyp::test
