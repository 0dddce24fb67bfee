// The sysop's console for a headless door, through the real programs: a door
// with a caller on a socket and no screen, and `zyp --attach 1` on a
// pseudo-terminal read through a terminal emulator. The attached screen, the
// sysop's keys from it, detaching and coming back, a resize, a console whose
// terminal goes away, one console at a time, the node listing, the door's end
// shown, a peer of another user, and a killed door's socket.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMenuRow = 23;  // the door's last row above the status line on 25 rows
constexpr char kF2[] = "\x1bOQ";
constexpr char kF3[] = "\x1bOR";
constexpr char kAltH[] = "\x1bh";
constexpr char kDetach[] = "\x1d";  // Ctrl-]

class AttachE2eTest : public ::testing::Test {
 protected:
  AttachE2eTest() : bbs(fixture::DefaultBbs()) {}

  std::string RunFolder() const { return folder.Path() + "/run"; }
  std::string SocketPath() const { return RunFolder() + "/node1"; }

  // A headless door on node 1 with its caller on a socket, up in its menu
  // with its attach point in place.
  std::unique_ptr<test::DoorProcess> StartDoor() {
    std::string error;
    EXPECT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    options.env.emplace_back("ZYP_RUN", RunFolder());
    options.line = test::CallerLine::kSocket;
    options.console = test::LocalConsoleMode::kNone;
    auto door = std::make_unique<test::DoorProcess>(options);
    EXPECT_TRUE(door->Start(&error)) << error;
    EXPECT_TRUE(door->WaitUntil(
        [&] { return door->Exited() || (door->CallerScreen().Contains(" EXiT ") && fs::exists(SocketPath())); }, 20s))
        << door->Stderr();
    EXPECT_FALSE(door->Exited()) << door->Stderr();
    return door;
  }

  // `zyp` with these parameters on a UTF-8 terminal of its own, as the sysop runs it;
  // another user runs `program`.
  std::unique_ptr<test::DoorProcess> StartZyp(std::vector<std::string> args, int uid = -1, int gid = -1,
                                              const std::string& program = ZYP_BINARY) {
    test::DoorProcessOptions options;
    options.program = program;
    options.args = std::move(args);
    options.env = {{"ZYP_RUN", RunFolder()}};
    options.line = test::CallerLine::kPty;
    options.callerMode = test::VtermMode::kUtf8;
    options.console = test::LocalConsoleMode::kNone;
    options.runAsUid = uid;
    options.runAsGid = gid;
    auto zyp = std::make_unique<test::DoorProcess>(options);
    std::string error;
    EXPECT_TRUE(zyp->Start(&error)) << error;
    return zyp;
  }

  // `zyp --attach 1`, waited for until it shows the menu and the status line.
  std::unique_ptr<test::DoorProcess> Attach(test::DoorProcess& door) {
    auto console = StartZyp({"--attach", "1"});
    EXPECT_TRUE(WaitAll({&door, console.get()}, [&] { return console->Exited() || Attached(*console); }, 20s))
        << console->CallerScreen().Text() << console->Stderr();
    EXPECT_FALSE(console->Exited()) << console->Stderr();
    return console;
  }
  // The menu and, below it, a status line (of whichever page).
  static bool Attached(const test::DoorProcess& console) {
    const test::VtermScreen& screen = console.CallerScreen();
    return screen.RowText(kMenuRow).find(" EXiT ") != std::string::npos &&
           screen.RowText(24).find_first_not_of(' ') != std::string::npos;
  }

  // Reads every process until the predicate holds or the time is up.
  static bool WaitAll(const std::vector<test::DoorProcess*>& processes, const std::function<bool()>& predicate,
                      std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
      for (test::DoorProcess* p : processes) {
        if (p->WaitUntil(predicate, 10ms)) return true;
      }
      if (Clock::now() >= end) return false;
    }
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
};

TEST_F(AttachE2eTest, TheAttachedScreenIsTheCallersWithTheStatusLineAndTheSysopsKeysActOnTheDoor) {
  auto door = StartDoor();
  ASSERT_EQ(fs::status(RunFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_EQ(fs::status(SocketPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  termios raw{};
  auto console = Attach(*door);
  ASSERT_TRUE(console->CallerTerminalModes(&raw));
  EXPECT_FALSE(raw.c_lflag & ICANON);  // raw while attached

  // The door's window is what the caller sees, cell for cell and colour for
  // colour; below it the status line, which the caller never gets.
  test::CompareOptions rows;
  rows.rows = kMenuRow;
  EXPECT_EQ(test::CompareWithImage(console->CallerScreen(), test::ImageOf(door->CallerScreen()), rows), "");
  EXPECT_NE(console->CallerScreen().RowText(25).find("(F9)=Help"), std::string::npos);

  // F2 from the attached terminal is the local F2: status page 2.
  console->SendCaller(kF2);
  ASSERT_TRUE(WaitAll({door.get(), console.get()},
                      [&] { return console->CallerScreen().RowText(24).find("Voice#:") != std::string::npos; }, 10s))
      << console->CallerScreen().Text();
  EXPECT_EQ(door->CallerBytes().find("Voice#"), std::string::npos);

  // A shorter terminal keeps the status line in sight; back to 25 rows, all of it again.
  console->ResizeCaller(80, 24);
  ASSERT_TRUE(WaitAll({door.get(), console.get()},
                      [&] { return console->CallerScreen().RowText(23).find("Voice#:") != std::string::npos; }, 10s))
      << console->CallerScreen().Text();
  console->ResizeCaller(80, 25);
  ASSERT_TRUE(WaitAll({door.get(), console.get()},
                      [&] {
                        return console->CallerScreen().RowText(kMenuRow).find(" EXiT ") != std::string::npos &&
                               console->CallerScreen().RowText(24).find("Voice#:") != std::string::npos;
                      },
                      10s))
      << console->CallerScreen().Text();
  const ScreenImage attachedScreen = test::ImageOf(console->CallerScreen());
  const std::pair<int, int> attachedCursor = console->CallerScreen().CursorPos();

  // Ctrl-] detaches: the terminal is put back, the door runs on.
  console->SendCaller(kDetach);
  EXPECT_EQ(console->WaitExit(10s), 0) << console->Stderr();
  EXPECT_TRUE(console->CallerScreen().Contains("Detached from node 1")) << console->CallerScreen().Text();
  termios after{};
  ASSERT_TRUE(console->CallerTerminalModes(&after));
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(fs::exists(SocketPath()));

  // Attached again, the same screen: page 2 still, the cursor where it was.
  auto again = Attach(*door);
  ASSERT_FALSE(door->Exited()) << door->Stderr();
  ASSERT_TRUE(WaitAll({door.get(), again.get()},
                      [&] { return test::CompareWithImage(again->CallerScreen(), attachedScreen).empty(); }, 10s))
      << test::CompareWithImage(again->CallerScreen(), attachedScreen);
  EXPECT_EQ(again->CallerScreen().CursorPos(), attachedCursor);

  // Alt-H from it hangs the caller up; the console is told the errorlevel.
  again->SendCaller(kAltH);
  EXPECT_EQ(door->WaitExit(10s), 0) << door->Stderr();
  EXPECT_EQ(again->WaitExit(10s), 0) << again->Stderr();
  EXPECT_TRUE(again->CallerScreen().Contains("The door on node 1 ended with errorlevel 0."))
      << again->CallerScreen().Text();
  EXPECT_TRUE(fs::is_empty(RunFolder()));  // socket and lock removed
  EXPECT_NE(door->Stderr().find("Sysop's console attached"), std::string::npos) << door->Stderr();
}

TEST_F(AttachE2eTest, OneConsoleAtATimeTheListingSaysWhoIsOnAndALostCarrierIsReported) {
  auto door = StartDoor();
  auto nodes = StartZyp({"--nodes"});
  ASSERT_EQ(nodes->WaitExit(10s), 0) << nodes->Stderr();
  EXPECT_NE(nodes->CallerScreen().Text().find("   1  Jane Doe (Zephyr)"), std::string::npos)
      << nodes->CallerScreen().Text();
  EXPECT_NE(nodes->CallerScreen().Text().find("free      WATCHiNG THiS FiNE SCREEN :-)"), std::string::npos)
      << nodes->CallerScreen().Text();

  // A console whose terminal goes away leaves the door as it was, free for the next.
  auto gone = Attach(*door);
  gone->HangUpCaller();
  EXPECT_NE(gone->WaitExit(10s), -1);
  ASSERT_TRUE(WaitAll({door.get()},
                      [&] { return door->Stderr().find("Sysop's console detached") != std::string::npos; }, 10s))
      << door->Stderr();

  auto first = Attach(*door);
  auto second = StartZyp({"--attach", "1"});
  EXPECT_EQ(second->WaitExit(10s), 1);
  EXPECT_NE(second->Stderr().find("node 1 already has a sysop's console attached"), std::string::npos)
      << second->Stderr();
  EXPECT_FALSE(second->CallerScreen().Contains("VARGO"));

  nodes = StartZyp({"--nodes"});
  ASSERT_EQ(nodes->WaitExit(10s), 0) << nodes->Stderr();
  EXPECT_NE(nodes->CallerScreen().Text().find("attached  WATCHiNG"), std::string::npos)
      << nodes->CallerScreen().Text();

  // The first console is as it was: its keys still act.
  first->SendCaller(kF3);
  ASSERT_TRUE(WaitAll({door.get(), first.get()},
                      [&] { return first->CallerScreen().RowText(24).find("Uploads:") != std::string::npos; }, 10s))
      << first->CallerScreen().Text();

  door->HangUpCaller();
  EXPECT_EQ(door->WaitExit(10s), 6);
  EXPECT_EQ(first->WaitExit(10s), 0) << first->Stderr();
  EXPECT_TRUE(first->CallerScreen().Contains("The door on node 1 ended with errorlevel 6."))
      << first->CallerScreen().Text();
  // After the end the door's last screen stays readable on the terminal (its
  // status line here, the rows above it having gone up the terminal's scrollback).
  EXPECT_TRUE(first->CallerScreen().Contains("Uploads:")) << first->CallerScreen().Text();
}

TEST_F(AttachE2eTest, SigtermWhileAttachedEndsThroughTheExitProcedureAndLeavesNoFileBehind) {
  bbs.semaphoreFiles["RAREADY.1"] = "";
  auto door = StartDoor();
  const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());
  ASSERT_TRUE(fs::exists(layout.semaphore + "USERDOES.1"));
  auto console = Attach(*door);

  kill(door->Pid(), SIGTERM);
  EXPECT_EQ(door->WaitExit(10s), 128 + SIGTERM) << door->Stderr();
  EXPECT_EQ(console->WaitExit(10s), 0) << console->Stderr();
  EXPECT_TRUE(console->CallerScreen().Contains("The door on node 1 ended with errorlevel 143."))
      << console->CallerScreen().Text();
  EXPECT_TRUE(fs::is_empty(RunFolder()));  // socket and lock
  EXPECT_FALSE(fs::exists(layout.semaphore + "USERDOES.1"));
  EXPECT_FALSE(fs::exists(layout.semaphore + "RAREADY.1"));
  EXPECT_NE(test::ReadWholeFile(layout.bbs + "RA1.LOG").find("Door stopped by SIGTERM"), std::string::npos);

  // A signal that ends the door at once takes them all with it too.
  auto quit = StartDoor();
  ASSERT_TRUE(fs::exists(layout.semaphore + "USERDOES.1"));
  kill(quit->Pid(), SIGQUIT);
  EXPECT_EQ(quit->WaitExit(10s), 128 + SIGQUIT) << quit->Stderr();
  EXPECT_TRUE(fs::is_empty(RunFolder()));
  EXPECT_FALSE(fs::exists(layout.semaphore + "USERDOES.1"));
  EXPECT_FALSE(fs::exists(layout.semaphore + "RAREADY.1"));
}

TEST_F(AttachE2eTest, APeerOfAnotherUserIsRefusedAndSeesNothingOfTheSession) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the console as another user (nobody)";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody'";
  const int uid = static_cast<int>(nobody->pw_uid), gid = static_cast<int>(nobody->pw_gid);
  // The build may sit in a folder closed to other users (root's home is), so the
  // outsider runs a copy of the door from a folder every user may enter.
  test::TempFolder everyone;
  const std::string program = everyone.Path() + "/zyp";
  fs::permissions(everyone.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_TRUE(fs::copy_file(ZYP_BINARY, program));
  auto door = StartDoor();

  // The run folder keeps others out.
  auto outsider = StartZyp({"--attach", "1"}, uid, gid, program);
  EXPECT_EQ(outsider->WaitExit(10s), 1);
  EXPECT_NE(outsider->Stderr().find("not allowed to reach"), std::string::npos) << outsider->Stderr();
  EXPECT_EQ(outsider->CallerScreen().Text().find_first_not_of(" \n"), std::string::npos)
      << outsider->CallerScreen().Text();

  // Opened up by mistake, the door itself refuses the peer and logs it.
  chmod(folder.Path().c_str(), 0711);
  chmod(RunFolder().c_str(), 0711);
  chmod(SocketPath().c_str(), 0666);
  outsider = StartZyp({"--attach", "1"}, uid, gid, program);
  EXPECT_EQ(outsider->WaitExit(10s), 1);
  EXPECT_NE(outsider->Stderr().find("node 1 refused this console"), std::string::npos) << outsider->Stderr();
  EXPECT_EQ(outsider->CallerScreen().Text().find_first_not_of(" \n"), std::string::npos)
      << outsider->CallerScreen().Text();
  ASSERT_TRUE(WaitAll({door.get()}, [&] { return door->Stderr().find("! ATTACH REFUSED") != std::string::npos; }, 5s))
      << door->Stderr();

  // The sysop still gets in.
  auto console = Attach(*door);
  EXPECT_TRUE(Attached(*console));
}

TEST_F(AttachE2eTest, ASocketLeftByAKilledDoorDoesNotStopTheNextDoorOfTheNode) {
  auto killed = StartDoor();
  // The console attached meanwhile says so on one line of its 80 columns and
  // gives the terminal back.
  auto watching = Attach(*killed);
  kill(killed->Pid(), SIGKILL);
  EXPECT_EQ(killed->WaitExit(10s), 128 + SIGKILL);
  EXPECT_EQ(watching->WaitExit(10s), 1) << watching->Stderr();
  EXPECT_TRUE(watching->CallerScreen().Contains(
      "The door on node 1 ended without an errorlevel (killed, or its socket broke)."))
      << watching->CallerScreen().Text();
  EXPECT_TRUE(watching->CallerTerminalCooked());
  ASSERT_TRUE(fs::exists(SocketPath()));  // nothing could remove it

  auto stale = StartZyp({"--attach", "1"});
  EXPECT_EQ(stale->WaitExit(10s), 1);
  EXPECT_NE(stale->Stderr().find("left by a door that is no longer running"), std::string::npos) << stale->Stderr();

  auto door = StartDoor();
  EXPECT_EQ(door->Stderr().find("NO ATTACH POINT"), std::string::npos) << door->Stderr();
  auto console = Attach(*door);
  EXPECT_TRUE(Attached(*console));
}

}  // namespace
}  // namespace zyp
