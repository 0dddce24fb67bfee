// Nodes on two machines sharing the BBS folder, with the second machine played
// by a second mount of the folder through FUSE (bindfs) that caches
// attributes, entries and misses for 3 seconds, as a network file system
// does. Doors on the folder itself and doors on the mount see each other in
// the node table within the caching time plus 2 seconds, 8 senders on each
// side send 50 messages each across at once and every one arrives exactly
// once, a kick crosses over, and a door killed on one side leaves nothing the
// other side takes for a caller once the BBS has cleared its record. The same
// steps on one local folder give the delays to set against. Each delay
// measured is printed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/second_mount.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kRight;
using test::kDown;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCacheSeconds = 3;
constexpr int kMenuRow = 23;  // LIGHTBARY
constexpr int kSendersPerSide = 8;
constexpr int kMessagesPerSender = 50;
// Single messages timed each way.
constexpr int kTimedMessages = 9;
// Node 1 is on the folder itself, node 2 on the mount; the senders are nodes
// 3 to 10 (on the folder, sending to node 2) and 11 to 18 (on the mount,
// sending to node 1).
constexpr int kFirstSender = 3;

// Where a door runs: the folder's own path or the mount's, and its settings.
struct Side {
  std::string root;
  std::vector<std::pair<std::string, std::string>> env;
  const char* name;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const std::string& what, Clock::duration took) {
  std::printf("[measured] %s: %.2f s\n", what.c_str(), Seconds(took));
  std::fflush(stdout);
}

class SharedFolderE2eTest : public ::testing::Test {
 protected:
  SharedFolderE2eTest() : bbs(fixture::DefaultBbs()) {
    // DOS paths in the BBS's files: each machine maps the drive to its own view.
    bbs.pathStyle = fixture::PathStyle::kDos;
    bbs.ctlLines = {"LINES=2",        "STARTY=2",       "LIGHTBARY=23", "NODEX=3",
                    "HANDLEX=7",      "HANDLELEN=20",   "USERDOESX=7",  "USERDOESLEN=60",
                    "COSYSOPLVL=100", "IDLEHANDLE0=\"-- waiting --\"", "IDLEHANDLECLR=0,8",
                    "COLORS=0,7,11,15,14,9"};
    bbs.userOn.clear();
  }

  // Writes the BBS with every node's drop files: Mike Miller (Mad Max) on node
  // 1 and on the senders' nodes, Jane Doe (Zephyr, a co-sysop) on node 2.
  void WriteBbs(int lastNode) {
    std::string error;
    for (int node = 1; node <= lastNode; ++node) {
      const int user = node == 2 ? 1 : 2;
      bbs.node = node;
      bbs.exitInfo = fixture::CallerExitInfo(bbs.users[user], user, 38400, 60);
      bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, bbs.users[user]);
      ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    }
  }

  test::DoorProcess& StartDoor(int node, const Side& side) {
    fixture::BbsFixture nodeBbs = bbs;
    nodeBbs.node = node;
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = fixture::LayoutOf(nodeBbs, side.root).nodeWork;
    options.env = fixture::DoorEnvironment(nodeBbs, side.root);
    options.env.insert(options.env.end(), side.env.begin(), side.env.end());
    options.line = test::CallerLine::kSocket;
    options.console = test::LocalConsoleMode::kNone;
    auto door = std::make_unique<test::DoorProcess>(options);
    std::string error;
    EXPECT_TRUE(door->Start(&error)) << error;
    doors[node] = std::move(door);
    return *doors[node];
  }

  // Reads every door until the predicate holds or the time is up.
  bool WaitAll(const std::function<bool()>& predicate, milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
      for (auto& [node, door] : doors) {
        if (door->WaitUntil(predicate, 2ms)) return true;
      }
      if (doors.empty() && predicate()) return true;
      if (Clock::now() >= end) return false;
    }
  }

  static bool RowShows(const test::DoorProcess& door, int row, const std::string& text) {
    return door.CallerScreen().RowText(row).find(text) != std::string::npos;
  }
  static bool MenuShown(const test::DoorProcess& door) { return RowShows(door, kMenuRow, " EXiT "); }

  // Record n - 1 of USERON.BBS, as the folder itself holds it.
  UserOnRecord RecordOf(int node) const {
    const std::string userOn = test::ReadWholeFile(Layout().bbs + kUserOnBbs);
    UserOnRecord record;
    const size_t at = static_cast<size_t>(node - 1) * UserOnRecord::kSize;
    if (userOn.size() >= at + UserOnRecord::kSize) {
      std::copy_n(userOn.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, record.bytes.begin());
    }
    return record;
  }
  bool RecordWritten(int node) const { return RecordOf(node).StatusText() == "VaRgO!ZYP"; }
  // The BBS clears a node's record once the door has returned to it.
  void ClearRecord(int node) const {
    const std::string path = Layout().bbs + kUserOnBbs;
    std::string userOn = test::ReadWholeFile(path);
    const size_t at = static_cast<size_t>(node - 1) * UserOnRecord::kSize;
    ASSERT_GE(userOn.size(), at + UserOnRecord::kSize);
    std::fill_n(userOn.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, '\0');
    FILE* out = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    std::fwrite(userOn.data(), 1, userOn.size(), out);
    std::fclose(out);
  }
  fixture::BbsLayout Layout() const { return fixture::LayoutOf(bbs, folder.Path()); }
  std::string Sema(const std::string& name) const { return Layout().semaphore + name; }

  // Starts `first` on one side and `second` on the other, and checks that each
  // sees the other's caller in its table in time; the row of node n is 2n.
  void StartReceivers(const Side& one, const Side& two, milliseconds limit) {
    test::DoorProcess& node2 = StartDoor(2, two);
    ASSERT_TRUE(WaitAll([&] { return node2.Exited() || (MenuShown(node2) && RecordWritten(2)); }, 30s))
        << node2.Stderr();
    test::DoorProcess& node1 = StartDoor(1, one);
    ASSERT_TRUE(WaitAll([&] { return node1.Exited() || RecordWritten(1); }, 30s)) << node1.Stderr();
    const Clock::time_point written = Clock::now();
    ASSERT_TRUE(WaitAll([&] { return RowShows(node2, 2, "Mad Max"); }, limit)) << node2.CallerScreen().Text();
    Report(std::string("node 1's caller (") + one.name + ") in node 2's table (" + two.name + ")",
           Clock::now() - written);
    ASSERT_TRUE(WaitAll([&] { return MenuShown(node1) && RowShows(node1, 4, "Zephyr"); }, limit))
        << node1.CallerScreen().Text();
  }

  // One message from one receiver to the other, through the menu; returns when
  // the sender shows it arrived and the receiver's box has closed. *shown and
  // *arrived: from Enter on the text to the receiver's box and to the
  // sender's "MESSAGE ARRIVED!".
  void SendOne(int from, int to, const std::string& text, milliseconds limit, Clock::duration* shown,
               Clock::duration* arrived) {
    test::DoorProcess& sender = *doors[from];
    test::DoorProcess& receiver = *doors[to];
    ASSERT_TRUE(WaitAll([&] { return MenuShown(sender); }, 10s)) << sender.CallerScreen().Text();
    sender.SendCaller(std::string(sentBefore[from] ? "" : kRight + kRight) + "\r");
    sentBefore[from] = true;
    ASSERT_TRUE(WaitAll([&] { return RowShows(sender, kMenuRow, "CHOOSE NODE FOR ONLINE-MESSAGE"); }, 10s))
        << sender.CallerScreen().Text();
    sender.SendCaller(std::string(to == 2 ? kDown : "") + "\r");
    ASSERT_TRUE(WaitAll([&] { return RowShows(sender, kMenuRow, "Message:"); }, 10s)) << sender.CallerScreen().Text();
    sender.SendCaller(text + "\r");
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(WaitAll([&] { return receiver.CallerScreen().Contains(text); }, limit))
        << receiver.CallerScreen().Text();
    *shown = Clock::now() - sent;
    ASSERT_TRUE(WaitAll([&] { return RowShows(sender, kMenuRow, "MESSAGE ARRIVED!"); }, limit))
        << sender.CallerScreen().RowText(kMenuRow);
    *arrived = Clock::now() - sent;
    receiver.SendCaller("\r");
    ASSERT_TRUE(WaitAll([&] { return !receiver.CallerScreen().Contains("HiT ENTER"); }, 5s));
  }

  // Messages one after another, each sent once the one before has arrived (the
  // sender's pause after it moves each on against the receiver's checks);
  // the shortest, middle and longest delays are printed.
  void SendSeveral(int from, int to, int count, milliseconds limit, const std::string& what) {
    std::vector<double> shown, arrived;
    for (int i = 0; i < count; ++i) {
      Clock::duration toShown{}, toArrived{};
      ASSERT_NO_FATAL_FAILURE(SendOne(from, to, what + " " + std::to_string(i + 1), limit, &toShown, &toArrived));
      shown.push_back(Seconds(toShown));
      arrived.push_back(Seconds(toArrived));
    }
    for (auto* values : {&shown, &arrived}) std::sort(values->begin(), values->end());
    std::printf("[measured] %s, %d messages: Enter to the box %.2f / %.2f / %.2f s, to MESSAGE ARRIVED! %.2f / %.2f / "
                "%.2f s (shortest / middle / longest)\n",
                what.c_str(), count, shown.front(), shown[shown.size() / 2], shown.back(), arrived.front(),
                arrived[arrived.size() / 2], arrived.back());
    std::fflush(stdout);
  }

  // Node 2 (a co-sysop) kicks node 1; the BBS then clears node 1's record and
  // the semaphore, which tells the kicker the kick is done.
  void KickNodeOne(milliseconds limit, const std::string& what) {
    test::DoorProcess& kicker = *doors[2];
    test::DoorProcess& target = *doors[1];
    ASSERT_TRUE(WaitAll([&] { return MenuShown(kicker); }, 10s)) << kicker.CallerScreen().Text();
    // KICK USER is the fourth entry; ONLiNE MESSAGE, the third, is selected.
    kicker.SendCaller(kRight + "\r");
    ASSERT_TRUE(WaitAll([&] { return RowShows(kicker, kMenuRow, "CHOOSE NODE TO KiCK"); }, 10s))
        << kicker.CallerScreen().Text();
    kicker.SendCaller("\r");
    ASSERT_TRUE(WaitAll([&] { return RowShows(kicker, kMenuRow, "KICK COMMAND SENT. WAITING"); }, 10s));
    const Clock::time_point kicked = Clock::now();
    ASSERT_TRUE(WaitAll([&] { return target.Exited(); }, limit)) << target.Stderr();
    Report(what + ": kick to the caller gone", Clock::now() - kicked);
    EXPECT_EQ(target.WaitExit(1s), 0);
    ASSERT_NO_FATAL_FAILURE(ClearRecord(1));
    ASSERT_TRUE(std::filesystem::remove(Sema("RAXIT1.0")));
    const Clock::time_point removed = Clock::now();
    ASSERT_TRUE(WaitAll([&] { return RowShows(kicker, kMenuRow, "USER KICKED!"); }, limit))
        << kicker.CallerScreen().RowText(kMenuRow);
    Report(what + ": semaphore removed to USER KICKED!", Clock::now() - removed);
    ASSERT_TRUE(WaitAll([&] { return RowShows(kicker, 2, "-- waiting --"); }, limit)) << kicker.CallerScreen().Text();
    doors.erase(1);
  }

  // Node 1 is started again and then killed outright, leaving its files; once
  // the BBS has cleared its record, node 2 shows the node free.
  void KillNodeOne(const Side& side, milliseconds limit, const std::string& what) {
    test::DoorProcess& node1 = StartDoor(1, side);
    ASSERT_TRUE(WaitAll([&] { return RowShows(*doors[2], 2, "Mad Max") && MenuShown(node1); }, 30s))
        << doors[2]->CallerScreen().Text();
    ASSERT_EQ(kill(-node1.Pid(), SIGKILL), 0);
    EXPECT_EQ(node1.WaitExit(5s), 128 + SIGKILL);
    EXPECT_TRUE(std::filesystem::exists(Sema("USERDOES.1"))) << "a killed door cleans nothing up";
    ASSERT_NO_FATAL_FAILURE(ClearRecord(1));
    const Clock::time_point cleared = Clock::now();
    ASSERT_TRUE(WaitAll([&] { return RowShows(*doors[2], 2, "-- waiting --"); }, limit))
        << doors[2]->CallerScreen().Text();
    Report(what + ": record cleared to node shown free", Clock::now() - cleared);
    // Nothing of the dead door's activity text is taken for a caller.
    const std::string table = doors[2]->CallerScreen().RowText(2) + doors[2]->CallerScreen().RowText(3);
    EXPECT_EQ(table.find("Mad Max"), std::string::npos) << table;
    doors.erase(1);
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  std::map<int, std::unique_ptr<test::DoorProcess>> doors;
  std::map<int, bool> sentBefore;  // the menu's selection stays on ONLiNE MESSAGE
};

// One sender door, driven through its menu: its messages and where it stands.
struct Sender {
  int node = 0;
  int target = 0;
  int sent = 0;     // messages the door showed arrived
  int step = 0;     // 0 menu, 1 chooser, 2 editor, 3 waiting, 4 back to the menu
  bool first = true;
};

std::string Token(int node, int message) {
  char text[32];
  std::snprintf(text, sizeof text, "flood-%02d-%03d.", node, message);
  return text;
}

TEST_F(SharedFolderE2eTest, DoorsOnTheFolderAndOnACachedSecondMountWorkTogether) {
  const std::string missing = test::SecondMount::FuseMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  ASSERT_NO_FATAL_FAILURE(WriteBbs(kFirstSender + 2 * kSendersPerSide - 1));
  auto mount = std::make_unique<test::SecondMount>(folder.Path(), kCacheSeconds);
  ASSERT_TRUE(mount->Mounted()) << mount->Failure();
  // The machine that holds the folder on its own disk is told it is shared;
  // the mount is found to be FUSE.
  const Side direct{folder.Path(), {{"ZYP_SHARED", "1"}}, "on the folder"};
  const Side mounted{mount->Path(), {}, "on the mount"};
  const milliseconds seen(kCacheSeconds * 1000 + 2000);

  ASSERT_NO_FATAL_FAILURE(StartReceivers(direct, mounted, seen));
  ASSERT_NO_FATAL_FAILURE(SendSeveral(1, 2, kTimedMessages, seen + 3s, "folder to mount"));
  ASSERT_NO_FATAL_FAILURE(SendSeveral(2, 1, kTimedMessages, seen + 3s, "mount to folder"));

  // The flood: every sender sends its messages one after another, each waited
  // for until it has arrived, all senders at once.
  std::vector<Sender> senders;
  for (int i = 0; i < 2 * kSendersPerSide; ++i) {
    Sender s;
    s.node = kFirstSender + i;
    s.target = i < kSendersPerSide ? 2 : 1;
    StartDoor(s.node, i < kSendersPerSide ? direct : mounted);
    senders.push_back(s);
  }
  test::DoorProcess& node1 = *doors[1];
  test::DoorProcess& node2 = *doors[2];
  // A receiver's Enter was pressed (at that many caller bytes), its box not yet
  // gone: a message that came meanwhile is drawn in a new box at once.
  std::map<int, size_t> closing;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + 420s;
  Clock::time_point quietSince = Clock::now();
  auto allSent = [&] {
    return std::all_of(senders.begin(), senders.end(), [](const Sender& s) { return s.sent == kMessagesPerSender; });
  };
  while (Clock::now() < end) {
    WaitAll([] { return false; }, 1ms);
    for (Sender& s : senders) {
      test::DoorProcess& door = *doors[s.node];
      ASSERT_FALSE(door.Exited()) << "node " << s.node << ": " << door.Stderr();
      if (s.sent == kMessagesPerSender) continue;
      switch (s.step) {
        case 0:
          if (!MenuShown(door)) break;
          door.SendCaller(std::string(s.first ? kRight + kRight : "") + "\r");
          s.first = false;
          s.step = 1;
          break;
        case 1:
          if (!RowShows(door, kMenuRow, "CHOOSE NODE FOR ONLINE-MESSAGE")) break;
          door.SendCaller(std::string(s.target == 2 ? kDown : "") + "\r");
          s.step = 2;
          break;
        case 2:
          if (!RowShows(door, kMenuRow, "Message:")) break;
          door.SendCaller(Token(s.node, s.sent) + "\r");
          s.step = 3;
          break;
        case 3:
          if (!RowShows(door, kMenuRow, "MESSAGE ARRIVED!")) break;
          ++s.sent;
          s.step = 4;
          break;
        case 4:
          if (!MenuShown(door)) break;
          door.SendCaller("\r");
          s.step = 1;
          break;
      }
    }
    for (test::DoorProcess* receiver : {&node1, &node2}) {
      ASSERT_FALSE(receiver->Exited()) << receiver->Stderr();
      const bool box = receiver->CallerScreen().Contains("HiT ENTER");
      auto pressed = closing.find(receiver->Pid());
      if (pressed != closing.end() &&
          (!box || receiver->CallerBytes().find("HiT ENTER", pressed->second) != std::string::npos)) {
        closing.erase(pressed);
        pressed = closing.end();
      }
      if (box && pressed == closing.end()) {
        closing[receiver->Pid()] = receiver->CallerBytes().size();
        receiver->SendCaller("\r");
      }
      if (box) quietSince = Clock::now();
    }
    const bool filesLeft = std::filesystem::exists(Sema("NODE1.RA")) || std::filesystem::exists(Sema("NODE1.$RA")) ||
                           std::filesystem::exists(Sema("NODE2.RA")) || std::filesystem::exists(Sema("NODE2.$RA"));
    if (filesLeft || !allSent()) quietSince = Clock::now();
    if (Clock::now() - quietSince > 3s) break;
  }
  Report("8 + 8 senders x 50 messages, all arrived and shown", Clock::now() - start);

  // Every message reached the caller of its node once: count them there.
  int lost = 0, duplicated = 0, arrived = 0;
  for (const Sender& s : senders) {
    arrived += s.sent;
    const std::string& shown = doors[s.target]->CallerBytes();
    for (int m = 0; m < kMessagesPerSender; ++m) {
      const std::string token = Token(s.node, m);
      size_t count = 0;
      for (size_t at = shown.find(token); at != std::string::npos; at = shown.find(token, at + 1)) ++count;
      if (count == 0) ++lost;
      if (count > 1) ++duplicated;
    }
  }
  std::printf("[measured] messages: %d arrived for their senders, %d lost, %d duplicated of %d\n", arrived, lost,
              duplicated, 2 * kSendersPerSide * kMessagesPerSender);
  EXPECT_EQ(arrived, 2 * kSendersPerSide * kMessagesPerSender);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  for (const Sender& s : senders) doors.erase(s.node);

  ASSERT_NO_FATAL_FAILURE(KickNodeOne(seen, "kick across"));
  ASSERT_NO_FATAL_FAILURE(KillNodeOne(direct, seen, "killed door across"));
  doors.clear();
}

TEST_F(SharedFolderE2eTest, TheSameStepsOnOneLocalFolder) {
  ASSERT_NO_FATAL_FAILURE(WriteBbs(2));
  const Side local{folder.Path(), {}, "local"};
  const milliseconds seen(2500);
  ASSERT_NO_FATAL_FAILURE(StartReceivers(local, local, seen));
  ASSERT_NO_FATAL_FAILURE(SendSeveral(1, 2, kTimedMessages, 5s, "local 1 to 2"));
  ASSERT_NO_FATAL_FAILURE(SendSeveral(2, 1, kTimedMessages, 5s, "local 2 to 1"));
  ASSERT_NO_FATAL_FAILURE(KickNodeOne(seen, "local kick"));
  ASSERT_NO_FATAL_FAILURE(KillNodeOne(local, seen, "local killed door"));
}

}  // namespace
}  // namespace zyp
