// Two real doors on one fixture BBS, nodes 2 and 5, each with a caller on a
// socket whose screen is read through a terminal emulator: the live node list,
// an online message from node 2 to node 5 and the screen put back after it, a
// co-sysop on node 2 kicking node 5, and a kicker kicking its own node.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kRight;
using test::kDown;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 20s;
constexpr int kMenuRow = 23;  // LIGHTBARY
// The caller's cursor keys.

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Size of the file of that name in a folder, in any letter case; -1 when there is none.
long long SizeInAnyCase(const std::string& folder, std::string_view name) {
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (upper(entry.path().filename().string()) == upper(std::string(name))) {
      return static_cast<long long>(entry.file_size());
    }
  }
  return -1;
}

class OnlineE2eTest : public ::testing::Test {
 protected:
  OnlineE2eTest() : bbs(fixture::DefaultBbs()) {
    bbs.ctlLines = {"LINES=6",       "STARTY=2",       "LIGHTBARY=23",     "NODEX=3",
                    "HANDLEX=7",     "HANDLELEN=20",   "INFOX=29",         "INFOLEN=15",
                    "LOCATIONX=46",  "LOCATIONLEN=20", "USERDOESX=7",      "USERDOESLEN=60",
                    "COSYSOPLVL=100", "IDLEHANDLE0=\"-- waiting --\"", "IDLEHANDLECLR=0,8",
                    "COLORS=0,7,11,15,14,9"};
    // The doors write their own records when they start.
    bbs.userOn.clear();
  }

  // Writes the BBS for both nodes: Jane Doe (Zephyr, security 100, a co-sysop)
  // on node 2 and Mike Miller (Mad Max, security 50) on node 5.
  void WriteBbs() {
    std::string error;
    for (int node : {2, 5}) {
      const UserRecord& caller = bbs.users[node == 2 ? 1 : 2];
      bbs.node = node;
      bbs.exitInfo = fixture::CallerExitInfo(caller, node == 2 ? 1 : 2, 38400, 60);
      bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, caller);
      ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
      layouts[node] = fixture::LayoutOf(bbs, folder.Path());
    }
  }

  std::unique_ptr<test::DoorProcess> StartDoor(int node) {
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layouts[node].nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    if (utf8Callers) {
      options.env.emplace_back("ZYP_CHARSET", "utf8");
      options.callerMode = test::VtermMode::kUtf8;
    }
    options.line = test::CallerLine::kSocket;
    options.console = test::LocalConsoleMode::kPty;
    auto door = std::make_unique<test::DoorProcess>(options);
    std::string error;
    EXPECT_TRUE(door->Start(&error)) << error;
    return door;
  }

  // Starts node 2, then node 5 once node 2 shows its menu; returns when node 5's
  // record is in USERON.BBS and its menu is up.
  void StartBoth() {
    ASSERT_NO_FATAL_FAILURE(WriteBbs());
    node2 = StartDoor(2);
    ASSERT_TRUE(node2->WaitUntil([&] { return node2->Exited() || MenuShown(*node2); }, kStartLimit))
        << node2->Stderr();
    ASSERT_FALSE(node2->Exited()) << node2->Stderr();
    node5 = StartDoor(5);
    ASSERT_TRUE(WaitBoth([&] { return node5->Exited() || (RecordWritten(5) && MenuShown(*node5)); }, kStartLimit))
        << node5->Stderr();
    ASSERT_FALSE(node5->Exited()) << node5->Stderr();
  }

  static bool MenuShown(const test::DoorProcess& door) {
    return door.CallerScreen().RowText(kMenuRow).find(" EXiT ") != std::string::npos;
  }
  static bool Shows(const test::DoorProcess& door, const std::string& text) {
    return door.CallerScreen().Contains(text);
  }
  static bool RowShows(const test::DoorProcess& door, int row, const std::string& text) {
    return door.CallerScreen().RowText(row).find(text) != std::string::npos;
  }

  // A node's USERON.BBS record says the door runs there.
  bool RecordWritten(int node) const {
    std::string userOn = test::ReadWholeFile(layouts.at(2).bbs + kUserOnBbs);
    size_t at = static_cast<size_t>(node - 1) * UserOnRecord::kSize;
    if (userOn.size() < at + UserOnRecord::kSize) return false;
    UserOnRecord record;
    std::copy_n(userOn.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, record.bytes.begin());
    return record.StatusText() == "VaRgO!ZYP";
  }

  // Reads both doors until the predicate holds or the time is up.
  bool WaitBoth(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
      if (node2->WaitUntil(predicate, 20ms)) return true;
      if (node5 && node5->WaitUntil(predicate, 20ms)) return true;
      if (Clock::now() >= end) return false;
    }
  }

  std::string Sema(std::string_view name) const { return layouts.at(2).semaphore + std::string(name); }

  // The caller's screen of a door against its sysop's screen, rows 1 to 23
  // (the status line lies below them); empty when they are the same.
  static std::string CallerAgainstLocal(const test::DoorProcess& door) {
    test::CompareOptions options;
    options.rows = kMenuRow;
    return test::CompareWithImage(door.CallerScreen(), test::ImageOf(door.ConsoleScreen()), options);
  }

  fixture::BbsFixture bbs;
  bool utf8Callers = false;  // both callers' terminals take UTF-8
  test::TempFolder folder;
  std::map<int, fixture::BbsLayout> layouts;
  std::unique_ptr<test::DoorProcess> node2;
  std::unique_ptr<test::DoorProcess> node5;
};

TEST_F(OnlineE2eTest, AMessageFromNodeTwoPopsUpOnNodeFiveAndTheScreenComesBack) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());

  // Node 2's table shows node 5's caller (row 10 with STARTY 2) within one refresh.
  const Clock::time_point recorded = Clock::now();
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, 10, "Mad Max"); }, 2500ms))
      << node2->CallerScreen().Text();
  EXPECT_LE(Clock::now() - recorded, 2500ms);

  // ONLiNE MESSAGE, node 5, "hello".
  node2->SendCaller(Repeat(kRight, 2) + "\r");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "CHOOSE NODE FOR ONLINE-MESSAGE"); }, 5s))
      << node2->CallerScreen().Text();
  node2->SendCaller(Repeat(kDown, 4) + "\r");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "Message:"); }, 5s)) << node2->CallerScreen().Text();
  node2->SendCaller("hello\r");

  // Node 5's caller gets the box with the sender from the prompts 497 and 496.
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node5, 5, "HiT ENTER"); }, 5s)) << node5->CallerScreen().Text();
  const test::VtermScreen& box = node5->CallerScreen();
  EXPECT_EQ(box.RowText(1).substr(0, 2), "\xDA\xC4");
  EXPECT_EQ(box.RowText(1).substr(32, 16), "[ONLINE MESSAGE]");
  EXPECT_EQ(box.RowText(2).substr(0, 31), "\xB3Message from Zephyr on node 2:");
  EXPECT_EQ(box.RowText(3), "\xB3" + std::string(78, ' ') + "\xB3");
  EXPECT_EQ(box.RowText(4).substr(0, 7), "\xB3hello ");
  EXPECT_GE(box.Bells(), 1);

  // Node 2 sees the file taken.
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "MESSAGE ARRIVED!"); }, 3s))
      << node2->CallerScreen().RowText(kMenuRow);
  EXPECT_FALSE(std::filesystem::exists(Sema("NODE5.RA")));

  // Enter on node 5: the box goes and the caller's screen is the local one again.
  node5->SendCaller("\r");
  ASSERT_TRUE(WaitBoth([&] { return !Shows(*node5, "HiT ENTER") && CallerAgainstLocal(*node5).empty(); }, 3s))
      << CallerAgainstLocal(*node5);
  EXPECT_TRUE(RowShows(*node5, 4, "Zephyr")) << node5->CallerScreen().Text();
}

// Callers with UTF-8 terminals (libvterm in UTF-8) see every cell the sysop
// sees: the node list, the chooser's arrows, the line editor's field and the
// message box; "caf\u00e9" typed in UTF-8 reaches node 5 as code page 437.
TEST_F(OnlineE2eTest, Utf8CallersSeeTheLocalScreenAndTypeCodePage437) {
  utf8Callers = true;
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, 10, "Mad Max") && CallerAgainstLocal(*node2).empty(); }, 5s))
      << CallerAgainstLocal(*node2);

  node2->SendCaller(Repeat(kRight, 2) + "\r");
  ASSERT_TRUE(WaitBoth(
      [&] { return RowShows(*node2, kMenuRow, "[\x1E] [\x1F] - CHOOSE NODE FOR ONLINE-MESSAGE") && CallerAgainstLocal(*node2).empty(); },
      5s))
      << node2->CallerScreen().RowText(kMenuRow) << "\n" << CallerAgainstLocal(*node2);
  node2->SendCaller(Repeat(kDown, 4) + "\r");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "Message:"); }, 5s)) << node2->CallerScreen().Text();
  node2->SendCaller("caf\u00e9");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "Message:caf\x82") && CallerAgainstLocal(*node2).empty(); },
                       5s))
      << node2->CallerScreen().RowText(kMenuRow) << "\n" << CallerAgainstLocal(*node2);
  node2->SendCaller("\r");

  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node5, 5, "HiT ENTER") && CallerAgainstLocal(*node5).empty(); }, 5s))
      << node5->CallerScreen().Text() << "\n" << CallerAgainstLocal(*node5);
  EXPECT_EQ(node5->CallerScreen().RowText(4).substr(0, 6), "\xB3" "caf\x82 ");
  EXPECT_EQ(node5->CallerScreen().Cell(1, 1).codePoint, U'\u250C') << "the box's corner came as its UTF-8 glyph";
  node5->SendCaller("\r");
  ASSERT_TRUE(WaitBoth([&] { return !Shows(*node5, "HiT ENTER") && CallerAgainstLocal(*node5).empty(); }, 3s))
      << CallerAgainstLocal(*node5);
}

TEST_F(OnlineE2eTest, ACoSysopKicksNodeFiveAndThenItsOwnNode) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, 10, "Mad Max"); }, 2500ms)) << node2->CallerScreen().Text();
  // Node 5 read its drop file at start-up; the one it writes back shows here.
  const std::string dropFile5 = layouts[5].nodeWork + kExitInfoBbs;
  ASSERT_TRUE(std::filesystem::remove(dropFile5));

  // KICK USER is the fourth entry for a co-sysop; node 5.
  node2->SendCaller(Repeat(kRight, 3) + "\r");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "CHOOSE NODE TO KiCK"); }, 5s))
      << node2->CallerScreen().Text();
  node2->SendCaller(Repeat(kDown, 4) + "\r");
  ASSERT_TRUE(WaitBoth([&] { return RowShows(*node2, kMenuRow, "KICK COMMAND SENT. WAITING"); }, 5s))
      << node2->CallerScreen().Text();

  // Node 5 acts on RAXIT5.0: drop file written, errorlevel 0.
  EXPECT_EQ(node5->WaitExit(5s), 0) << node5->Stderr();
  EXPECT_EQ(SizeInAnyCase(layouts[5].nodeWork, kExitInfoBbs), static_cast<long long>(ExitInfo::kSize));

  // The door leaves the semaphore for the BBS, so node 2 goes on waiting: its
  // spinner turns twice more and no notice comes.
  ASSERT_TRUE(std::filesystem::exists(Sema("RAXIT5.0")));
  const size_t seen = node2->CallerBytes().size();
  auto spinnerSteps = [&] {
    const std::string since = node2->CallerBytes().substr(seen);
    size_t steps = 0;
    for (size_t at = since.find("]"); at != std::string::npos; at = since.find("]", at + 1)) ++steps;
    return steps;
  };
  ASSERT_TRUE(node2->WaitUntil([&] { return spinnerSteps() >= 2; }, 3s));
  EXPECT_FALSE(RowShows(*node2, kMenuRow, "USER KICKED!"));

  // The test plays the BBS: with node 5 ended, it removes the semaphore, and
  // only that lets node 2 see the kick done.
  ASSERT_TRUE(std::filesystem::remove(Sema("RAXIT5.0")));
  ASSERT_TRUE(node2->WaitUntil([&] { return RowShows(*node2, kMenuRow, "USER KICKED!"); }, 3s))
      << node2->CallerScreen().RowText(kMenuRow);

  // Kicking its own node ends the kicker with errorlevel 0. Back in the menu the
  // kick entry is still selected; node 2 is the second in the chooser.
  ASSERT_TRUE(node2->WaitUntil([&] { return MenuShown(*node2); }, 5s)) << node2->CallerScreen().Text();
  node2->SendCaller("\r");
  ASSERT_TRUE(node2->WaitUntil([&] { return RowShows(*node2, kMenuRow, "CHOOSE NODE TO KiCK"); }, 5s))
      << node2->CallerScreen().Text();
  node2->SendCaller(kDown + "\r");
  EXPECT_EQ(node2->WaitExit(5s), 0) << node2->Stderr();
  EXPECT_TRUE(std::filesystem::exists(Sema("RAXIT2.0")));
}

TEST_F(OnlineE2eTest, AnotherNodesHandleAndActivityTextShowTheirGlyphsAndColoursOnBothScreens) {
  bbs.users[1].SetHandle("\x03Zephyr");
  bbs.ctlLines.push_back("USERDOES=@X0CWATCHING");
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  // Node 2's rows in node 5's table: the handle on row 4, the activity text on row 5.
  auto shown = [&](const test::VtermScreen& screen) {
    return screen.RowText(4).substr(6, 7) == "\x03Zephyr" && screen.RowText(5).substr(6, 9) == "WATCHING ";
  };
  ASSERT_TRUE(WaitBoth([&] { return shown(node5->CallerScreen()) && shown(node5->ConsoleScreen()); }, 5s))
      << node5->CallerScreen().Text() << "\n--\n" << node5->ConsoleScreen().Text();
  for (const test::VtermScreen* screen : {&node5->CallerScreen(), &node5->ConsoleScreen()}) {
    EXPECT_EQ(screen->Cell(7, 4).codePoint, U'\u2665');
    EXPECT_EQ(screen->Cell(7, 5).Attr(), 0x0C);
    EXPECT_EQ(screen->Cell(14, 5).Attr(), 0x0C);
  }
  EXPECT_EQ(node5->CallerBytes().find("@X0C"), std::string::npos);
}

TEST_F(OnlineE2eTest, MessageLinesThatWouldHangUpOrShowAFileLeaveTheCallerConnected) {
  bbs.textFiles["NEWS.ASC"] = "TOP SECRET NEWS";
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  // Another program's message: the three reproducers of a hang-up and a file shown.
  {
    std::ofstream message(Sema("NODE5.RA"), std::ios::binary);
    message << "\x0b\x1b\x0bX\r\n" << "\x0b\x19\x19\x44X\r\n" << "\x0b\x1b\x0b!NEWS|\r\n";
  }
  ASSERT_TRUE(node5->WaitUntil([&] { return RowShows(*node5, 5, "HiT ENTER"); }, 5s)) << node5->CallerScreen().Text();
  EXPECT_EQ(node5->CallerScreen().RowText(2).substr(0, 3), "\xB3\x0bX");
  EXPECT_EQ(node5->CallerScreen().RowText(4).substr(0, 8), "\xB3\x0b!NEWS|");
  node5->SendCaller("\r");
  ASSERT_TRUE(node5->WaitUntil([&] { return !Shows(*node5, "HiT ENTER") && MenuShown(*node5); }, 3s))
      << node5->CallerScreen().Text();
  // Still connected: the menu answers the caller's keys.
  node5->SendCaller(kRight);
  ASSERT_TRUE(node5->WaitUntil([&] { return node5->Exited() || CallerAgainstLocal(*node5).empty(); }, 3s));
  EXPECT_FALSE(node5->Exited()) << node5->Stderr();
  EXPECT_EQ(node5->CallerBytes().find("SECRET"), std::string::npos);
  EXPECT_EQ(node5->ConsoleBytes().find("SECRET"), std::string::npos);
}

TEST_F(OnlineE2eTest, ACallerWhoHangsUpDuringALineOfPausesEndsTheDoorWithinTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  std::ofstream(Sema("NODE5.RA"), std::ios::binary) << std::string(255, '\x17') << "\r\n";
  ASSERT_TRUE(node5->WaitUntil([&] { return RowShows(*node5, 1, "ONLINE MESSAGE"); }, 5s))
      << node5->CallerScreen().Text();
  const Clock::time_point hungUp = Clock::now();
  node5->HangUpCaller();
  EXPECT_EQ(node5->WaitExit(5s), 6) << node5->Stderr();
  EXPECT_LT(Clock::now() - hungUp, 2s);
}

}  // namespace
}  // namespace zyp
