// The session's watch while the real door waits in its menu: the caller
// hanging up, a hang-up signal, the exit semaphore, an online message from
// another node, and the sysop's hotkeys from the console's keyboard.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class InputE2eTest : public ::testing::Test {
 protected:
  InputE2eTest() : bbs(fixture::DefaultBbs()) {}

  // Starts the door on node 1 and waits until its menu is up.
  void StartDoor(int callerRows = 25) {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    options.line = test::CallerLine::kSocket;
    options.callerRows = callerRows;
    door = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(door->Start(&error)) << error;
    ASSERT_TRUE(door->WaitUntil([&] { return door->Exited() || door->CallerScreen().Contains(" EXiT "); }, 20s))
        << door->CallerScreen().Text();
    ASSERT_FALSE(door->Exited()) << door->Stderr();
    // The drop file has been read; whether the door writes it back shows by its return.
    std::filesystem::remove(layout.nodeWork + kExitInfoBbs);
  }
  // The BBS's system log of node 1 (the fixture names it RA*N.LOG).
  std::string Log() const { return test::ReadWholeFile(layout.bbs + "RA1.LOG"); }
  bool ExitInfoWrittenBack() const {
    // Written under the name the door spells it with, since the file was removed.
    for (const char* name : {"EXITINFO.BBS", "exitinfo.bbs"}) {
      if (test::FileSizeOf(layout.nodeWork + name) == static_cast<long long>(ExitInfo::kSize)) return true;
    }
    return false;
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::unique_ptr<test::DoorProcess> door;
};

TEST_F(InputE2eTest, CallerHangingUpEndsWithSixAndLogsTheLostCarrier) {
  StartDoor();
  door->HangUpCaller();
  EXPECT_EQ(door->WaitExit(10s), 6);
  EXPECT_NE(Log().find("Lost carrier"), std::string::npos) << Log();
  EXPECT_NE(door->ConsoleBytes().find("Carrier lost!"), std::string::npos);
}

TEST_F(InputE2eTest, HangUpSignalMeansCarrierLost) {
  StartDoor();
  kill(door->Pid(), SIGHUP);
  EXPECT_EQ(door->WaitExit(10s), 6);
  EXPECT_NE(Log().find("Lost carrier"), std::string::npos) << Log();
}

TEST_F(InputE2eTest, ExitSemaphoreEndsTheNodeWithTheDropFileWritten) {
  StartDoor();
  WriteWholeFile(layout.semaphore + "RAXIT1.0", "");
  EXPECT_EQ(door->WaitExit(10s), 0);
  EXPECT_TRUE(ExitInfoWrittenBack());
  EXPECT_EQ(test::ReadWholeFile(layout.semaphore + "USERDOES.1"), "");
}

TEST_F(InputE2eTest, OnlineMessageBoxComesAndGoesWithoutATrace) {
  StartDoor();
  // Once the node list shows this node's caller, take the caller's screen as it is.
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("Zephyr"); }, 10s))
      << door->CallerScreen().Text();
  const std::string before = door->CallerScreen().Text();
  WriteWholeFile(layout.semaphore + "NODE1.RA", "Mike Miller on node 2 says:\r\n\r\nlunch at noon?\r\n");
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("HiT ENTER"); }, 10s))
      << door->CallerScreen().Text();
  EXPECT_TRUE(door->CallerScreen().Contains("lunch at noon?"));
  // The sysop's screen shows it too (its terminal is read on its own).
  EXPECT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("lunch at noon?"); }, 5s));
  EXPECT_FALSE(std::filesystem::exists(layout.semaphore + "NODE1.RA"));  // taken before Enter
  EXPECT_GE(door->CallerScreen().Bells(), 1);
  door->SendCaller("\r");
  ASSERT_TRUE(door->WaitUntil([&] { return !door->CallerScreen().Contains("HiT ENTER"); }, 10s));
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Text() == before; }, 5s))
      << door->CallerScreen().Text() << "\n---\n" << before;
  EXPECT_FALSE(door->Exited());
}

// The caller's screen length (and terminal rows): 24, or 25 like the sysop's screen.
class StatusLineE2eTest : public InputE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(StatusLineE2eTest, HidingItDuringAMessageBoxSendsTheCallerNoneOfIt) {
  const int rows = GetParam();
  bbs.users[1].SetScreenLength(static_cast<uint16_t>(rows));
  bbs.exitInfo = fixture::CallerExitInfo(bbs.users[1], 1, 38400, 60);
  StartDoor(rows);
  auto consoleRow = [&](int row) { return door->ConsoleScreen().RowText(row); };
  ASSERT_TRUE(door->WaitUntil([&] { return consoleRow(24).find("(Node 1)") != std::string::npos; }, 10s))
      << door->ConsoleScreen().Text();
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("Zephyr"); }, 10s));

  WriteWholeFile(layout.semaphore + "NODE1.RA", "Mike Miller on node 2 says:\r\n\r\nlunch at noon?\r\n");
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("HiT ENTER"); }, 10s));
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("HiT ENTER"); }, 5s));
  door->SendConsole("\x1b[21~");  // F10 hides the status line
  ASSERT_TRUE(door->WaitUntil(
      [&] { return consoleRow(24) == std::string(80, ' ') && consoleRow(25) == std::string(80, ' '); }, 5s))
      << door->ConsoleScreen().Text();

  const size_t mark = door->CallerBytes().size();
  door->SendCaller("\r");
  test::CompareOptions callerRows;
  callerRows.rows = rows;
  auto screensDiffer = [&] {
    return test::CompareWithImage(door->CallerScreen(), test::ImageOf(door->ConsoleScreen()), callerRows);
  };
  ASSERT_TRUE(door->WaitUntil(
      [&] { return !door->CallerScreen().Contains("HiT ENTER") && !door->ConsoleScreen().Contains("HiT ENTER"); },
      10s));
  EXPECT_TRUE(door->WaitUntil([&] { return screensDiffer().empty(); }, 5s)) << screensDiffer();
  const std::string after = door->CallerBytes().substr(mark);
  for (const char* piece : {"Jane Doe", "(Node 1)", " BPS ", "Security: ", "(F9)=Help", "(PAGE O"}) {
    EXPECT_EQ(after.find(piece), std::string::npos) << piece;
  }
  // Nothing of the line came back on the sysop's screen either, and the caller's screen did not scroll.
  EXPECT_EQ(consoleRow(24), std::string(80, ' '));
  EXPECT_EQ(consoleRow(25), std::string(80, ' '));
  EXPECT_TRUE(door->CallerScreen().Contains("Zephyr"));
  EXPECT_FALSE(door->Exited()) << door->Stderr();
}

INSTANTIATE_TEST_SUITE_P(CallerRows, StatusLineE2eTest, ::testing::Values(24, 25));

TEST_F(InputE2eTest, SysopsAltHFromTheConsoleHangsUp) {
  StartDoor();
  door->SendConsole("\x1bh");  // Alt-H on the console's terminal
  EXPECT_EQ(door->WaitExit(10s), 0);
  EXPECT_NE(Log().find("User off-line  (BBS hang-up)"), std::string::npos) << Log();
  EXPECT_FALSE(ExitInfoWrittenBack());
}

// The sysop opens Alt-S, the sysop's terminal goes away, then the caller hangs
// up: the editor ends as if Esc were pressed and the carrier check ends the
// door with errorlevel 6, its node files removed.
TEST_F(InputE2eTest, AltSOpenThenConsoleGoneThenCallerGoneEndsWithSix) {
  StartDoor();
  WriteWholeFile(layout.semaphore + "RAREADY.1", "");
  ASSERT_TRUE(std::filesystem::exists(layout.semaphore + "USERDOES.1"));
  door->SendConsole("\x1bs");  // Alt-S
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("New security:"); }, 10s))
      << door->ConsoleScreen().Text();
  door->SendCaller("x");
  door->HangUpConsole();
  door->HangUpCaller();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(door->WaitExit(20s), 6) << door->Stderr();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // About a second (the carrier check's period); a loaded test machine may take longer.
  EXPECT_LT(took.count(), 10000);
  EXPECT_FALSE(std::filesystem::exists(layout.semaphore + "USERDOES.1"));
  EXPECT_FALSE(std::filesystem::exists(layout.semaphore + "RAREADY.1"));
  EXPECT_NE(Log().find("Lost carrier"), std::string::npos) << Log();
}

TEST_F(InputE2eTest, CallersOwnEscapeHDoesNotHangUp) {
  StartDoor();
  door->SendCaller(std::string("\0\x23", 2));  // the caller sends the Alt-H code
  ASSERT_FALSE(door->WaitUntil([&] { return door->Exited(); }, 2s));
  door->SendConsole("\x1bx");  // the sysop's Alt-X leaves at once
  EXPECT_EQ(door->WaitExit(10s), 0);
  EXPECT_NE(door->ConsoleBytes().find("EXITING..."), std::string::npos);
}

}  // namespace
}  // namespace zyp
