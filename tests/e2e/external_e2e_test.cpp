// The real door running other programs: the menu's EXTERNAL entry on node 3
// with a test program in place of a door, once with the caller on a socket and
// once on a pseudo-terminal as standard input and output; the sysop's shell
// from the console's Alt-J, also with the console going away; and the door
// ending or the caller hanging up while its program runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/child_report.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kLeft;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMenuRow = 23;

using test::ProcessRunning;
using test::ReportedDescriptors;
using test::ReportValues;

class ExternalE2eTest : public ::testing::Test {
 protected:
  ExternalE2eTest() : bbs(fixture::DefaultBbs()) {
    const UserRecord& jane = bbs.users[1];
    bbs.node = 3;
    bbs.userOn.clear();  // the door writes its own record
    bbs.exitInfo = fixture::CallerExitInfo(jane, 1, 14400, 60);
    bbs.doorSys = fixture::StandardDoorSys(2, 14400, 3, 38400, jane);
    bbs.ctlLines.push_back("EXTERNAL=GAME:door-child -B*B -N*N -P*P x*Ay");
    bbs.ctlLines.push_back("COSYSOPLVL=999");  // no kick entry: the external entry is the last
    bbs.ctlLines.push_back("USERDOES=\"in the menu\"");
  }

  void StartDoor(test::CallerLine line, std::vector<std::pair<std::string, std::string>> env = {}) {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    const std::string childDir = std::filesystem::path(ZYP_CHILD_BINARY).parent_path().string();
    options.env.emplace_back("PATH", childDir + ":/usr/bin:/bin");
    options.env.emplace_back("ZYP_CHILD_REPORT", ReportPath());
    options.env.emplace_back("ZYP_CHILD_PIDFILE", folder.Path() + "/child.pid");
    options.env.emplace_back("ZYP_CHILD_WATCH", layout.semaphore + "USERDOES.3");
    options.env.emplace_back("ZYP_CHILD_MINUTES", "42");
    options.env.emplace_back("ZYP_CHILD_EXIT", "3");
    for (auto& e : env) options.env.push_back(e);
    options.line = line;
    door = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(door->Start(&error)) << error;
    ASSERT_TRUE(door->WaitUntil(
        [&] { return door->Exited() || (MenuUp(door->CallerScreen()) && MenuUp(door->ConsoleScreen())); }, 20s))
        << door->CallerScreen().Text() << "\n" << door->Stderr();
    ASSERT_FALSE(door->Exited()) << door->Stderr();
  }

  static bool MenuUp(const test::VtermScreen& screen) {
    return screen.RowText(kMenuRow).find("GAME") != std::string::npos;
  }
  // The node list shows this node's caller (node 3 is on row 2 + 2 * 2 with STARTY 2).
  static bool ListUp(const test::VtermScreen& screen) { return screen.RowText(6).find("Zephyr") != std::string::npos; }
  std::string ReportPath() const { return folder.Path() + "/child.rep"; }
  std::string Report() const { return test::ReadWholeFile(ReportPath()); }
  bool UserDoesThere() const { return std::filesystem::exists(layout.semaphore + "USERDOES.3"); }
  // This node's USERON.BBS record.
  UserOnRecord NodeRecord() const {
    std::string bytes = test::ReadWholeFile(layout.bbs + kUserOnBbs);
    UserOnRecord record;
    size_t at = 2 * UserOnRecord::kSize;
    if (bytes.size() >= at + UserOnRecord::kSize) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, record.bytes.begin());
    }
    return record;
  }
  std::string CallerAgainstLocal() const {
    test::CompareOptions options;
    options.rows = kMenuRow;
    return test::CompareWithImage(door->CallerScreen(), test::ImageOf(door->ConsoleScreen()), options);
  }

  // The whole run of the external entry, up to the menu being back.
  void RunTheExternalEntry(const std::set<int>& descriptors, const char* canonical) {
    ASSERT_TRUE(UserDoesThere());
    door->SendCaller(kLeft + "\r");  // from the first entry to the last: the external one
    ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("CHILD READY"); }, 10s))
        << door->CallerScreen().Text() << door->Stderr();
    EXPECT_FALSE(UserDoesThere());  // gone while the program runs
    door->SendCaller("k\r");
    ASSERT_TRUE(door->WaitUntil([&] { return std::filesystem::exists(ReportPath()); }, 10s));
    const Clock::time_point ended = Clock::now();
    EXPECT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("CHILD GOT k"); }, 1s) ||
                door->CallerBytes().find("CHILD GOT k") != std::string::npos);
    ASSERT_TRUE(door->WaitUntil(
        [&] { return ListUp(door->CallerScreen()) && MenuUp(door->CallerScreen()) && ListUp(door->ConsoleScreen()); },
        5s))
        << door->CallerScreen().Text();
    // The node list is back within one 2-second refresh; the bound allows a
    // loaded machine a second to start the door's next pass.
    EXPECT_LE(Clock::now() - ended, 3s);

    const std::string report = Report();
    EXPECT_EQ(ReportValues(report, "arg"), (std::vector<std::string>{"-B14400", "-N3", "-P2", "xy"})) << report;
    EXPECT_EQ(ReportedDescriptors(report), descriptors) << report;
    EXPECT_EQ(ReportValues(report, "cwd"),
              std::vector<std::string>{std::filesystem::path(layout.nodeWork).parent_path().string()});
    EXPECT_EQ(ReportValues(report, "dorinfo-name"), std::vector<std::string>{"Zephyr"});
    EXPECT_EQ(ReportValues(report, "watched"), std::vector<std::string>{"absent"});
    EXPECT_EQ(ReportValues(report, "read"), std::vector<std::string>{"k"});
    EXPECT_EQ(ReportValues(report, "stdin-nonblocking"), std::vector<std::string>{"no"});
    if (canonical != nullptr) {
      EXPECT_EQ(ReportValues(report, "stdin-canonical"), std::vector<std::string>{canonical});
      EXPECT_EQ(ReportValues(report, "foreground"), std::vector<std::string>{"yes"});
    }

    // Back in the menu: the activity text, this node's record, the program's time.
    // The launcher writes the file back empty, then the menu writes its text.
    EXPECT_TRUE(door->WaitUntil(
        [&] { return UserDoesThere() && test::ReadWholeFile(layout.semaphore + "USERDOES.3") == "in the menu\r\n"; },
        2s))
        << test::ReadWholeFile(layout.semaphore + "USERDOES.3");
    EXPECT_EQ(NodeRecord().StatusText(), "VaRgO!ZYP");
    const std::regex time("Time: 4[12] mins");  // 42, or 41 when a minute has turned since
    EXPECT_TRUE(door->WaitUntil([&] { return std::regex_search(door->ConsoleScreen().Text(), time); }, 3s))
        << door->ConsoleScreen().Text();
    EXPECT_TRUE(door->WaitUntil([&] { return CallerAgainstLocal().empty(); }, 3s)) << CallerAgainstLocal();

    // The caller goes on as before and leaves.
    door->SendCaller("\x1b[C\r");  // from the external entry round to EXiT
    EXPECT_EQ(door->WaitExit(20s), 0) << door->Stderr();
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::unique_ptr<test::DoorProcess> door;
};

TEST_F(ExternalE2eTest, TheExternalEntryRunsAProgramOnTheCallersSocket) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(test::CallerLine::kSocket));
  // 0, 1 and the inherited socket 3 are the caller's line; 2 the door's error output.
  RunTheExternalEntry({0, 1, 2, 3}, nullptr);
}

TEST_F(ExternalE2eTest, TheExternalEntryRunsAProgramOnAStdioTerminalLine) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(test::CallerLine::kPty));
  // The terminal comes in the mode the door found it in: a line at a time.
  RunTheExternalEntry({0, 1, 2}, "yes");
}

TEST_F(ExternalE2eTest, AltJOpensTheShellOnTheConsoleAndTheScreensComeBackExactly) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(test::CallerLine::kSocket, {{"COMSPEC", "/bin/sh"}, {"PS1", "zyp-shell> "}}));
  ASSERT_TRUE(door->WaitUntil([&] { return ListUp(door->CallerScreen()) && CallerAgainstLocal().empty(); }, 5s));
  const std::string callerBefore = door->CallerScreen().Text();
  const std::string consoleBefore = door->ConsoleScreen().Text();

  door->SendConsole("\x1bj");  // Alt-J
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("zyp-shell> "); }, 10s))
      << door->ConsoleScreen().Text();
  EXPECT_TRUE(door->ConsoleScreen().RowText(1).find("Shelling to DOS...") != std::string::npos)
      << door->ConsoleScreen().Text();
  EXPECT_TRUE(door->WaitUntil(
      [&] { return door->CallerScreen().Contains("Sysop shelled to DOS, please wait..."); }, 5s));
  door->SendConsole("echo SHELL-$((6*7))\r");
  EXPECT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("SHELL-42"); }, 5s))
      << door->ConsoleScreen().Text();
  door->SendConsole("exit\r");
  EXPECT_TRUE(door->WaitUntil(
      [&] { return door->ConsoleScreen().Text() == consoleBefore && door->CallerScreen().Text() == callerBefore; }, 5s))
      << "console:\n" << door->ConsoleScreen().Text() << "\nbefore:\n" << consoleBefore << "\ncaller:\n"
      << door->CallerScreen().Text();
  EXPECT_TRUE(CallerAgainstLocal().empty()) << CallerAgainstLocal();
  // The console's keys reach the door again.
  door->SendConsole("\x1bx");  // Alt-X
  EXPECT_EQ(door->WaitExit(10s), 0);
}

TEST_F(ExternalE2eTest, TheConsoleGoingAwayDuringTheShellLeavesTheCallerInTheDoor) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(test::CallerLine::kSocket, {{"COMSPEC", "/bin/sh"}, {"PS1", "zyp-shell> "}}));
  ASSERT_TRUE(door->WaitUntil([&] { return ListUp(door->CallerScreen()); }, 5s));
  const std::string callerBefore = door->CallerScreen().Text();
  door->SendConsole("\x1bj");
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("zyp-shell> "); }, 10s));
  door->HangUpConsole();  // the shell is hung up with its terminal
  EXPECT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Text() == callerBefore; }, 10s))
      << door->CallerScreen().Text();
  door->SendCaller("\r");  // EXiT
  EXPECT_EQ(door->WaitExit(20s), 0) << door->Stderr();
}

TEST_F(ExternalE2eTest, TheDoorEndingTakesItsProgramAlong) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(test::CallerLine::kSocket));
  door->SendCaller(kLeft + "\r");
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("CHILD READY"); }, 10s));
  pid_t child = 0;
  std::ifstream(folder.Path() + "/child.pid") >> child;
  ASSERT_GT(child, 0);
  ASSERT_TRUE(ProcessRunning(child));
  kill(door->Pid(), SIGTERM);
  // The program is asked to end with the door, which then ends through its
  // exit procedure: the stop's errorlevel and its line in the system log.
  EXPECT_EQ(door->WaitExit(10s), 143) << door->Stderr();
  EXPECT_NE(test::ReadWholeFile(layout.bbs + "RA3.LOG").find("Door stopped by SIGTERM"), std::string::npos);
  const Clock::time_point deadline = Clock::now() + 5s;
  while (ProcessRunning(child) && Clock::now() < deadline) door->WaitUntil([] { return false; }, 20ms);
  EXPECT_FALSE(ProcessRunning(child));
}

TEST_F(ExternalE2eTest, ACallerHangingUpDuringTheProgramEndsTheDoorAfterIt) {
  for (test::CallerLine line : {test::CallerLine::kSocket, test::CallerLine::kPty}) {
    SCOPED_TRACE(line == test::CallerLine::kSocket ? "socket" : "terminal");
    ASSERT_NO_FATAL_FAILURE(StartDoor(line));
    door->SendCaller(kLeft + "\r");
    ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("CHILD READY"); }, 10s));
    pid_t child = 0;
    std::ifstream(folder.Path() + "/child.pid") >> child;
    door->HangUpCaller();
    // The program finds the line gone and ends; then the door finds the carrier gone.
    EXPECT_EQ(door->WaitExit(20s), 6) << door->Stderr();
    EXPECT_FALSE(ProcessRunning(child));
  }
}

}  // namespace
}  // namespace zyp
