// Choosing the console and installing the real services. Whole installs run in
// child processes, each in a session of its own so the controlling terminal
// is the test's to choose.
#include "platform/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/fake_platform.h"
#include "platform/platform.h"

namespace zyp::platform {
namespace {

TEST(ConsoleRows, FromTheEnvironment) {
  EXPECT_EQ(ConsoleRowsFromEnv(""), 25);
  EXPECT_EQ(ConsoleRowsFromEnv("43"), 43);
  EXPECT_EQ(ConsoleRowsFromEnv("50"), 50);
  EXPECT_EQ(ConsoleRowsFromEnv("60"), 25);
  EXPECT_EQ(ConsoleRowsFromEnv("5O"), 25);
}

TEST(IsCallersLine, ComparesWithTheSettingsAndThenTheOpenLine) {
  int a[2], b[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
  std::map<std::string, std::string, std::less<>> env{{"ZYP_COM2", "socket:" + std::to_string(a[0])},
                                                      {"ZYP_LINE", "telnet:" + std::to_string(b[0])}};
  EnvLookup getEnv = [&env](std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  std::vector<LineSetting> settings = CandidateLineSettings(getEnv);
  int dupOfA = dup(a[0]);  // the same socket under another number
  EXPECT_TRUE(IsCallersLine(IdentifyDescriptor(dupOfA), settings, nullptr));
  EXPECT_TRUE(IsCallersLine(IdentifyDescriptor(b[0]), settings, nullptr));
  EXPECT_FALSE(IsCallersLine(IdentifyDescriptor(a[1]), settings, nullptr));

  // Once a line is open, only its own descriptors count.
  FakeClock clock;
  LinuxSerialPort line(getEnv, clock);
  ASSERT_TRUE(line.Open(line.PortSetting(1)));
  EXPECT_TRUE(IsCallersLine(IdentifyDescriptor(dupOfA), settings, &line));
  EXPECT_FALSE(IsCallersLine(IdentifyDescriptor(b[0]), settings, &line));
  line.Close();
  for (int fd : {a[0], a[1], b[0], b[1], dupOfA}) close(fd);
}

// A pseudo-terminal that becomes the controlling terminal of a new session.
struct ControllingPty {
  int master = -1, slave = -1;
  bool Make() {
    if (setsid() < 0) return false;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
    return ioctl(slave, TIOCSCTTY, 0) == 0;
  }
  // Waits (bounded) for bytes from the door's side.
  std::string Read() {
    std::string out;
    char buf[8192];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, out.empty() ? 5000 : 200) == 1) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

char kArg0[] = "/opt/door/zyp";
char* kArgv[] = {kArg0, nullptr};

// No controlling terminal: headless, with the rows and the line of the environment.
void NoTerminalChild() {
  if (setsid() < 0) _exit(10);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(11);
  setenv("ZYP_LINE", ("socket:" + std::to_string(fds[0])).c_str(), 1);
  setenv("ZYP_ROWS", "50", 1);
  unsetenv("ZYP_CONSOLE");
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(12);
  if (Console().Rows() != 50) _exit(13);
  if (ThisProcess().ProgramPath() != "/opt/door/zyp") _exit(14);
  if (!ConsoleHeadless()) _exit(12);
  ChooseConsole(SessionKind::kLocal);  // no terminal to show it on
  if (!ConsoleHeadless()) _exit(17);
  if (!Line().Open(Line().PortSetting(0))) _exit(15);
  Line().Send("hi");
  FlushOutput();
  char got[2];
  if (read(fds[1], got, 2) != 2 || got[0] != 'h') _exit(16);
  EndProgram(0);
}

// A caller's session runs headless though the door has a terminal: the
// sysop's screen is never drawn where nobody asked for it (or where the caller is).
void RemoteSessionChild() {
  ControllingPty pty;
  if (!pty.Make()) _exit(10);
  dup2(pty.slave, 0);
  dup2(pty.slave, 1);
  unsetenv("ZYP_LINE");
  unsetenv("ZYP_CONSOLE");
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(12);
  ChooseConsole(SessionKind::kRemote);
  if (!ConsoleHeadless()) _exit(13);
  ChooseConsole(SessionKind::kLocal);  // chosen once: the session does not change its kind
  if (!ConsoleHeadless()) _exit(14);
  EndProgram(0);
}

// The sysop's own session: the controlling terminal is the console.
void SysopOnTheTerminalChild() {
  ControllingPty pty;
  if (!pty.Make()) _exit(10);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(11);
  setenv("ZYP_LINE", ("socket:" + std::to_string(fds[0])).c_str(), 1);
  unsetenv("ZYP_CONSOLE");
  unsetenv("ZYP_ROWS");
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(11);  // nothing is drawn before the session says whose it is
  ChooseConsole(SessionKind::kLocal);
  if (ConsoleHeadless()) _exit(12);
  Console().Write("SYSOP");
  FlushOutput();
  std::string shown = pty.Read();
  if (shown.find("\x1b[?1049h") == std::string::npos || shown.find("SYSOP") == std::string::npos) _exit(13);
  Console().Write("\a");  // the console's bell rings the terminal
  if (pty.Read() != "\a") _exit(14);
  if (write(pty.master, "\x1bx", 2) != 2) _exit(15);
  pollfd p{Keyboard().WaitHandle(), POLLIN, 0};
  if (poll(&p, 1, 5000) != 1 || !Keyboard().KeyWaiting() || Keyboard().ReadKey().Code() != 0x2D00) _exit(16);
  EndProgram(0);
}

// ZYP_CONSOLE overrides the choice either way.
void ConsoleChosenByNameChild() {
  ControllingPty pty;
  if (!pty.Make()) _exit(10);
  int other, otherSlave;
  if (openpty(&other, &otherSlave, nullptr, nullptr, nullptr) != 0) _exit(11);
  setenv("ZYP_CONSOLE", ttyname(otherSlave), 1);
  InstallRealPlatform(1, kArgv);
  if (ConsoleHeadless()) _exit(12);
  setenv("ZYP_CONSOLE", "none", 1);
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(13);
  setenv("ZYP_CONSOLE", "/dev/null", 1);  // not a terminal
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(14);
  EndProgram(0);
}

// Two doors started from one terminal, both told to use it: the second runs
// headless and says so in its log; the terminal's modes are the first door's to
// put back, and they come back as they were.
void TwoDoorsOnOneTerminalChild(const std::string& log) {
  ControllingPty pty;
  if (!pty.Make()) _exit(10);
  termios before{};
  tcgetattr(pty.slave, &before);
  setenv("ZYP_CONSOLE", "tty", 1);
  setenv("ZYP_LOG", log.c_str(), 1);
  int hold[2], done[2];
  if (pipe(hold) != 0 || pipe(done) != 0) _exit(11);
  pid_t first = fork();
  if (first == 0) {
    InstallRealPlatform(1, kArgv);
    char c = ConsoleHeadless() ? 'h' : 's';
    if (write(hold[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(2);
    EndProgram(0);
  }
  char shown = 0;
  if (read(hold[0], &shown, 1) != 1 || shown != 's') _exit(12);
  termios raw{};
  tcgetattr(pty.slave, &raw);
  if ((raw.c_lflag & ICANON) != 0) _exit(13);  // the first door's keyboard is raw
  InstallRealPlatform(1, kArgv);
  if (!ConsoleHeadless()) _exit(14);
  std::string written;
  char buf[512];
  int fd = open(log.c_str(), O_RDONLY);
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) written.append(buf, static_cast<size_t>(n));
  if (written.find("is in use by another door: this door runs without it") == std::string::npos) _exit(15);
  if (write(done[1], "x", 1) != 1) _exit(16);
  int status = 0;
  waitpid(first, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(17);
  termios after{};
  tcgetattr(pty.slave, &after);
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag || after.c_oflag != before.c_oflag) _exit(18);
  _exit(0);
}

TEST(InstallRealPlatform, HeadlessWithoutATerminal) {
  EXPECT_EXIT(NoTerminalChild(), testing::ExitedWithCode(0), "");
}

TEST(InstallRealPlatform, ACallersSessionIsHeadlessByDefault) {
  EXPECT_EXIT(RemoteSessionChild(), testing::ExitedWithCode(0), "");
}

TEST(InstallRealPlatform, TwoDoorsNeverShareAConsoleTerminal) {
  char tmpl[] = "/tmp/zyp-two-doors-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string log = std::string(tmpl) + "/door.log";
  EXPECT_EXIT(TwoDoorsOnOneTerminalChild(log), testing::ExitedWithCode(0), "");
  unlink(log.c_str());
  rmdir(tmpl);
}

TEST(InstallRealPlatform, ConsoleOnTheSysopsTerminal) {
  EXPECT_EXIT(SysopOnTheTerminalChild(), testing::ExitedWithCode(0), "");
}

TEST(InstallRealPlatform, ConsoleChosenByName) {
  EXPECT_EXIT(ConsoleChosenByNameChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zyp::platform
