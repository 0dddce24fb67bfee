// Two real doors on one terminal, as a BBS running in a foreground terminal
// starts the doors of two nodes: only the first draws there, the second runs
// without it and says so, and the terminal's modes afterwards are the ones it
// had before, whichever door ends first; a door started in the background
// leaves it alone. And one door told to show its local
// screen on the terminal that is its caller's line: the caller never gets it.
#include <fcntl.h>
#include <sys/stat.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_screen.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
constexpr auto kRunLimit = 20s;
constexpr int kMenuRow = 23;
constexpr char kInUse[] = "is in use by another door: this door runs without it";

// The terminal the doors are started from, read into an emulator.
class Terminal {
 public:
  Terminal() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    char name[128];
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    path = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    tcgetattr(slave_, &before_);
  }
  ~Terminal() {
    close(master_);
    close(slave_);
  }
  // Takes what the doors wrote; always true, so it can ride in a wait's predicate.
  bool Pump() {
    char buffer[8192];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) screen.Feed(std::string_view(buffer, size_t(n)));
    return true;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  bool Raw() const {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) == 0;
  }
  // The differences of the terminal's modes from the ones it had at the start.
  std::string ModesChanged() const {
    termios now{};
    tcgetattr(slave_, &now);
    std::string changed;
    if (now.c_iflag != before_.c_iflag) changed += "iflag ";
    if (now.c_oflag != before_.c_oflag) changed += "oflag ";
    if (now.c_cflag != before_.c_cflag) changed += "cflag ";
    if (now.c_lflag != before_.c_lflag) changed += "lflag ";
    if (std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) != 0) changed += "cc ";
    return changed;
  }

  std::string path;
  test::VtermScreen screen{test::VtermMode::kUtf8, 80, 25};

 private:
  int master_ = -1, slave_ = -1;
  termios before_{};
};

class SharedTerminalE2eTest : public ::testing::Test {
 protected:
  // The BBS with the work directories of nodes 2 and 5; with callers, or for
  // the sysop's own sessions (no EXITINFO.BBS, no DOOR.SYS).
  void WriteBbs(bool callers) {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.userOn.clear();
    std::string error;
    for (int node : {2, 5}) {
      bbs.node = node;
      bbs.doorSys = fixture::StandardDoorSys(1, 38400, node, 38400, bbs.users[1]);
      if (!callers) {
        bbs.exitInfo.reset();
        bbs.doorSys.reset();
      }
      ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
      workDirs.push_back(fixture::LayoutOf(bbs, folder.Path()).nodeWork);
      env = fixture::DoorEnvironment(bbs, folder.Path());
    }
  }

  // A caller's door told to show its console on the terminal.
  std::unique_ptr<test::DoorProcess> StartCallersDoor(int index) {
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = workDirs[static_cast<size_t>(index)];
    options.env = env;
    options.env.emplace_back("ZYP_CONSOLE", terminal.path);
    options.console = test::LocalConsoleMode::kUnset;
    options.args = {"-N", index == 0 ? "2" : "5"};
    auto door = std::make_unique<test::DoorProcess>(options);
    std::string error;
    EXPECT_TRUE(door->Start(&error)) << error;
    return door;
  }

  // A shell as the BBS, with these parameters, with the
  // terminal as its controlling terminal; doors it starts inherit it.
  std::unique_ptr<test::DoorProcess> StartShell(std::vector<std::string> args) {
    test::DoorProcessOptions options;
    options.program = "/bin/sh";
    options.args = std::move(args);
    options.env = env;
    options.line = test::CallerLine::kNone;
    options.console = test::LocalConsoleMode::kUnset;
    options.controllingTerminal = terminal.path;
    auto shell = std::make_unique<test::DoorProcess>(options);
    std::string error;
    EXPECT_TRUE(shell->Start(&error)) << error;
    return shell;
  }

  static bool MenuShown(const test::VtermScreen& screen) {
    return screen.RowText(kMenuRow).find(" EXiT ") != std::string::npos;
  }

  Terminal terminal;
  test::TempFolder folder;
  std::vector<std::string> workDirs;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(SharedTerminalE2eTest, TwoCallersDoorsToldToUseTheTerminalLeaveItAsItWas) {
  ASSERT_NO_FATAL_FAILURE(WriteBbs(true));
  auto first = StartCallersDoor(0);
  ASSERT_TRUE(first->WaitUntil([&] { return terminal.Pump() && (first->Exited() || MenuShown(terminal.screen)); }, kRunLimit))
      << first->Stderr();
  ASSERT_TRUE(terminal.Raw()) << "the first door reads the sysop's keys there";
  auto second = StartCallersDoor(1);
  ASSERT_TRUE(second->WaitUntil(
      [&] { return terminal.Pump() && (second->Exited() || MenuShown(second->CallerScreen())); }, kRunLimit))
      << second->Stderr();
  EXPECT_NE(second->Stderr().find(kInUse), std::string::npos) << second->Stderr();
  // The first door ends while the second still runs: the modes are back at once.
  first->SendCaller("\r");
  EXPECT_EQ(first->WaitExit(kRunLimit), 0) << first->Stderr();
  terminal.Pump();
  EXPECT_EQ(terminal.ModesChanged(), "");
  second->SendCaller("\r");
  EXPECT_EQ(second->WaitExit(kRunLimit), 0) << second->Stderr();
  EXPECT_EQ(terminal.ModesChanged(), "") << "the second door never changed them";
}

// Without ZYP_CONSOLE: the sysop's own session draws on the terminal it was
// started from; a second one there cannot be seen by anybody, so it stops. The
// "BBS" is a shell holding the terminal, starting node 2's door and, once the
// test says so, node 5's, both in its session as a BBS's doors are.
TEST_F(SharedTerminalE2eTest, TheSysopsSessionsTakeTheTerminalOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(WriteBbs(false));
  const std::string go = folder.Path() + "/go";
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  auto shell = StartShell({"-c",
                           "(cd \"$1\" && exec \"$3\" -N 2) & first=$!; read start < \"$4\"; "
                           "(cd \"$2\" && exec \"$3\" -N 5); echo \"second $?\"; wait $first; echo \"first $?\"",
                           "bbs", workDirs[0], workDirs[1], ZYP_BINARY, go});
  test::DoorProcess& bbs = *shell;
  ASSERT_TRUE(bbs.WaitUntil([&] { return terminal.Pump() && (bbs.Exited() || MenuShown(terminal.screen)); }, kRunLimit))
      << bbs.Stderr() << terminal.screen.Text();
  ASSERT_TRUE(terminal.Raw());
  {
    std::ofstream start(go);
    start << "now\n";
  }
  ASSERT_TRUE(bbs.WaitUntil([&] { return terminal.Pump() && bbs.Stdout().find("second ") != std::string::npos; },
                            kRunLimit))
      << bbs.Stderr();
  EXPECT_NE(bbs.Stdout().find("second 1\n"), std::string::npos) << bbs.Stdout();
  EXPECT_NE(bbs.Stderr().find(kInUse), std::string::npos) << bbs.Stderr();
  EXPECT_NE(bbs.Stderr().find("! NO LOCAL SCREEN FOR A SESSION WITHOUT A CALLER: NOBODY WOULD SEE IT\nErrorlevel 1"),
            std::string::npos)
      << bbs.Stderr();
  EXPECT_TRUE(MenuShown(terminal.screen)) << "the first door's screen stays";
  EXPECT_TRUE(terminal.Raw()) << "and its keyboard";
  terminal.Type("\r");  // the sysop leaves through " EXiT "
  ASSERT_TRUE(bbs.WaitUntil([&] { return terminal.Pump() && bbs.Stdout().find("first ") != std::string::npos; },
                            kRunLimit))
      << bbs.Stderr() << terminal.screen.Text();
  EXPECT_NE(bbs.Stdout().find("first 0\n"), std::string::npos) << bbs.Stdout();
  EXPECT_EQ(terminal.ModesChanged(), "");
}

// The sysop's session started as a background job of its terminal (`zyp &`
// from a shell with job control): the first change of the terminal's modes
// would stop it (SIGTTOU) where no stop signal could end it, the terminal's
// user none the wiser. It leaves the terminal to the job in front and, with
// nobody to see it, ends at once and says why.
TEST_F(SharedTerminalE2eTest, ADoorStartedInTheBackgroundLeavesTheTerminalToTheJobInFront) {
  ASSERT_NO_FATAL_FAILURE(WriteBbs(false));
  auto shell = StartShell({"-c", "set -m; (cd \"$1\" && exec \"$2\" -N 2) & wait $!; echo \"background $?\"", "bbs",
                           workDirs[0], ZYP_BINARY});
  test::DoorProcess& bbs = *shell;
  ASSERT_TRUE(bbs.WaitUntil(
      [&] { return terminal.Pump() && (bbs.Exited() || bbs.Stdout().find("background ") != std::string::npos); },
      kRunLimit))
      << "the door was stopped in the background\n" << bbs.Stderr();
  EXPECT_NE(bbs.Stdout().find("background 1\n"), std::string::npos) << bbs.Stdout();
  EXPECT_NE(bbs.Stderr().find("started in the background, runs without it"), std::string::npos) << bbs.Stderr();
  EXPECT_NE(bbs.Stderr().find("! NO LOCAL SCREEN FOR A SESSION WITHOUT A CALLER"), std::string::npos) << bbs.Stderr();
  EXPECT_EQ(terminal.ModesChanged(), "");
  EXPECT_EQ(bbs.WaitExit(kRunLimit), 0) << bbs.Stderr();
}

// A BBS that runs each door on the caller's pseudo-terminal, which is then the
// door's controlling terminal too, with ZYP_CONSOLE=tty: the local screen is
// not drawn there (the caller would get the status line) and the keyboard is
// not read there (the caller's keys would be sysop keys: Alt-L locks out,
// Alt-J opens a shell). The door runs headless and says why.
TEST_F(SharedTerminalE2eTest, AConsoleOnTheCallersOwnTerminalIsGivenUp) {
  ASSERT_NO_FATAL_FAILURE(WriteBbs(true));
  test::DoorProcessOptions options;
  options.program = ZYP_BINARY;
  options.workDir = workDirs[0];
  options.env = env;
  options.env.emplace_back("ZYP_CONSOLE", "tty");
  options.env.emplace_back("ZYP_RUN", folder.Path() + "/run");
  options.line = test::CallerLine::kPty;
  options.console = test::LocalConsoleMode::kUnset;
  options.args = {"-N", "2"};
  test::DoorProcess door(options);
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  ASSERT_TRUE(door.WaitUntil([&] { return door.Exited() || MenuShown(door.CallerScreen()); }, kRunLimit))
      << door.Stderr() << door.CallerScreen().Text();
  EXPECT_NE(door.Stderr().find("is the caller's line: this door runs without a local screen"), std::string::npos)
      << door.Stderr();
  EXPECT_NE(door.Stderr().find("Sysop's console: zyp --attach 2"), std::string::npos) << door.Stderr();
  EXPECT_EQ(door.CallerScreen().Text().find("(F9)=Help"), std::string::npos) << door.CallerScreen().Text();
  EXPECT_EQ(door.CallerBytes().find("Security: "), std::string::npos);
  door.SendCaller("\x1bl");  // Alt-L from the caller: no sysop key
  door.SendCaller("\r");     // " EXiT "
  EXPECT_EQ(door.WaitExit(kRunLimit), 0) << door.Stderr();
  EXPECT_TRUE(door.CallerTerminalCooked()) << "the caller's terminal is left as it was found";
}

}  // namespace
}  // namespace zyp
