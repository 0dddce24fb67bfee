// SIGTERM and SIGINT as a watchdog or a shutdown sends them to the real door,
// at several moments of a session: the door ends through its exit procedure
// (this node's USERDOES and RAREADY files removed, a log line), both terminals
// are put back, and the errorlevel is 128 + the signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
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

constexpr int kMenuRow = 23;  // LIGHTBARY of the default fixture
// What the console terminal is sent when the door leaves it.
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";

class StopSignalE2eTest : public ::testing::Test {
 protected:
  StopSignalE2eTest() : bbs(fixture::DefaultBbs()) {
    bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);  // someone to send a message to
    bbs.semaphoreFiles["RAREADY.1"] = "";
    // The background file holds a pause code: the door waits at its pause line.
    bbs.pausePrompts[1] = "1 YES 1 1\r\n>> Press ENTER <<\r\n";
  }

  void Launch() {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    options.line = test::CallerLine::kPty;  // a terminal the door puts in raw mode
    door = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(door->Start(&error)) << error;
  }
  // Starts the door and waits for its menu.
  void StartDoor() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(door->WaitUntil([&] { return door->Exited() || RowShows(kMenuRow, " EXiT "); }, 20s))
        << door->CallerScreen().Text() << door->Stderr();
    ASSERT_FALSE(door->Exited()) << door->Stderr();
  }
  bool RowShows(int row, std::string_view text) const {
    return door->CallerScreen().RowText(row).find(text) != std::string::npos;
  }
  void WaitFor(int row, std::string_view text) {
    ASSERT_TRUE(door->WaitUntil([&] { return RowShows(row, text); }, 10s)) << door->CallerScreen().Text();
  }
  // " ONLiNE MESSAGE " to node 2, up to its line editor.
  void OpenMessageEditor() {
    door->SendCaller(kRight + kRight + "\r");
    WaitFor(kMenuRow, "CHOOSE NODE FOR ONLINE-MESSAGE");
    door->SendCaller(kDown + "\r");
    WaitFor(kMenuRow, "Message:");
  }
  std::string Sema(std::string_view name) const { return layout.semaphore + std::string(name); }
  std::string Log() const { return test::ReadWholeFile(layout.bbs + "RA1.LOG"); }

  // Sends the signal and checks the end: errorlevel, node files, terminals, log.
  void ExpectStoppedBy(int signal, const std::string& moment) {
    ASSERT_TRUE(std::filesystem::exists(Sema("USERDOES.1"))) << moment;
    // While the door runs both its terminals are raw.
    ASSERT_FALSE(door->CallerTerminalCooked()) << moment;
    ASSERT_FALSE(door->ConsoleTerminalCooked()) << moment;
    const size_t consoleBefore = door->ConsoleBytes().size();
    const size_t logBefore = Log().size();
    ASSERT_EQ(kill(door->Pid(), signal), 0);
    EXPECT_EQ(door->WaitExit(5s), 128 + signal) << moment << "\n" << door->Stderr();
    EXPECT_FALSE(std::filesystem::exists(Sema("USERDOES.1"))) << moment;
    EXPECT_FALSE(std::filesystem::exists(Sema("RAREADY.1"))) << moment;
    EXPECT_TRUE(door->CallerTerminalCooked()) << moment;
    EXPECT_TRUE(door->ConsoleTerminalCooked()) << moment;
    EXPECT_NE(door->ConsoleBytes().find(kLeaveScreen, consoleBefore), std::string::npos) << moment;
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_NE(Log().find(" RA01 Door stopped by " + name + "\r\n", logBefore), std::string::npos)
        << moment << "\n" << Log();
    EXPECT_NE(door->ConsoleBytes().find("Stopped by " + name + "!", consoleBefore), std::string::npos) << moment;
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::unique_ptr<test::DoorProcess> door;
};

TEST_F(StopSignalE2eTest, StopsAtEveryMomentThroughTheExitProcedure) {
  struct Moment {
    const char* name;
    int signal;
    std::function<void()> reach;
  } moments[] = {
      {"the menu", SIGTERM, [] {}},
      {"the menu, SIGINT", SIGINT, [] {}},
      {"the message box",
       SIGTERM,
       [this] {
         std::ofstream(Sema("NODE1.RA"), std::ios::binary) << "Mike on node 2 says:\r\n\r\nlunch?\r\n";
         WaitFor(5, "HiT ENTER");
       }},
      {"typing a message",
       SIGTERM,
       [this] {
         OpenMessageEditor();
         door->SendCaller("half a mess");
         WaitFor(kMenuRow, "half a mess");
       }},
      {"waiting for a message to arrive",
       SIGTERM,
       [this] {
         OpenMessageEditor();
         door->SendCaller("anyone there?\r");
         WaitFor(kMenuRow, "MESSAGE SENT. WAITING");
       }},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    ASSERT_NO_FATAL_FAILURE(StartDoor());
    ASSERT_NO_FATAL_FAILURE(m.reach());
    ExpectStoppedBy(m.signal, m.name);
    door.reset();
  }
}

TEST_F(StopSignalE2eTest, StopsAtThePauseLine) {
  bbs.ctlLines.push_back("ANSI={DOOR}ZYPBACK");
  for (const char* ext : {"ANS", "ASC"}) bbs.doorFiles[std::string("ZYPBACK.") + ext] = "Welcome!\r\n@Y001-001";
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(door->WaitUntil([&] { return door->Exited() || door->CallerScreen().Contains("Press ENTER"); }, 20s))
      << door->CallerScreen().Text() << door->Stderr();
  ExpectStoppedBy(SIGTERM, "the pause line");
}

TEST_F(StopSignalE2eTest, StopsAtRandomMomentsWhileTheCallerIsBusy) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 1500);
  for (int run = 0; run < 6; ++run) {
    const int delay = delayMs(random);
    SCOPED_TRACE("SIGTERM " + std::to_string(delay) + " ms into the session");
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The session is open once this node's activity file is written.
    ASSERT_TRUE(door->WaitUntil([&] { return door->Exited() || std::filesystem::exists(Sema("USERDOES.1")); }, 20s));
    // The caller keeps pressing keys (through the menu into the node chooser
    // and out again), so that the signal may meet the door busy.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    for (int key = 0; std::chrono::steady_clock::now() < due; ++key) {
      door->SendCaller(key % 4 == 3 ? std::string("\r\x1b") : kRight);
      door->WaitUntil([&] { return door->Exited(); }, 40ms);
    }
    ASSERT_FALSE(door->Exited()) << door->Stderr();
    ASSERT_EQ(kill(door->Pid(), SIGTERM), 0);
    EXPECT_EQ(door->WaitExit(5s), 143) << door->Stderr();
    EXPECT_FALSE(std::filesystem::exists(Sema("USERDOES.1")));
    EXPECT_FALSE(std::filesystem::exists(Sema("RAREADY.1")));
    EXPECT_TRUE(door->CallerTerminalCooked());
    EXPECT_TRUE(door->ConsoleTerminalCooked());
    door.reset();
  }
}

}  // namespace
}  // namespace zyp
