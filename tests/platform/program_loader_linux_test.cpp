// The Linux program loader with real children: exit codes and signals, what
// the system refuses, redirections, the descriptors a child is left with,
// the terminal it gets, and that nothing it started outlives it.
#include "platform/program_loader_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/fake_platform.h"
#include "platform/terminal_guard.h"
#include "tests/support/child_report.h"
#include "tests/support/temp_folder.h"

namespace zyp::platform {
namespace {

using Kind = ChildOutcome::Kind;

using test::ProcessRunning;
using test::ReportedDescriptors;
using test::ReportValues;

class ProgramLoaderTest : public ::testing::Test {
 protected:
  ProgramLoaderTest() : line([](std::string_view) { return std::string(); }, clock) {}
  ~ProgramLoaderTest() override { ResetTerminalGuard(); }

  ChildProgram Shell(const std::string& script) {
    ChildProgram p;
    p.path = "/bin/sh";
    p.arguments = {"-c", script};
    p.directory = folder.Path();
    return p;
  }
  ChildProgram Child() {
    ChildProgram p;
    p.path = ZYP_CHILD_BINARY;
    p.directory = folder.Path();
    return p;
  }
  std::string Report() const { return test::ReadWholeFile(folder.Path() + "/CHILD.REP"); }
  std::string PathOf(const std::string& name) const { return folder.Path() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes, std::filesystem::perms perms) {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    std::filesystem::permissions(PathOf(name), perms);
  }

  test::TempFolder folder;
  FakeClock clock;
  LinuxSerialPort line;
};

TEST_F(ProgramLoaderTest, ExitCodesAndSignals) {
  LinuxProgramLoader loader(nullptr, -1);
  struct Case {
    const char* script;
    Kind kind;
    int exitCode, signal;
  };
  const Case cases[] = {
      {"exit 3", Kind::kExited, 3, 0},
      {"exit 0", Kind::kExited, 0, 0},
      {"kill -INT $$", Kind::kInterrupted, 0, SIGINT},
      {"kill -TERM $$", Kind::kKilled, 0, SIGTERM},
      {"kill -KILL $$", Kind::kKilled, 0, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildOutcome o = loader.Run(Shell(c.script));
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.signal, c.signal);
  }
}

TEST_F(ProgramLoaderTest, WhatTheSystemRefusesComesBackAsADosError) {
  LinuxProgramLoader loader(nullptr, -1);
  Write("plain", "#!/bin/sh\nexit 0\n", std::filesystem::perms(0644));
  Write("garbage", std::string("\x01\x02\x03\x04") + " not a program", std::filesystem::perms(0755));
  struct Case {
    std::string path, directory;
    int dosError;
  };
  const Case cases[] = {
      {PathOf("plain"), folder.Path(), 5},       // no permission to run it (also as root)
      {PathOf("garbage"), folder.Path(), 11},    // not a format the system runs
      {PathOf("missing"), folder.Path(), 2},
      {"/bin/true", PathOf("nodir"), 3},         // its directory is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ChildProgram p;
    p.path = c.path;
    p.directory = c.directory;
    ChildOutcome o = loader.Run(p);
    EXPECT_EQ(o.kind, Kind::kRefused);
    EXPECT_EQ(o.dosError, c.dosError);
  }
  EXPECT_EQ(loader.Examine(PathOf("plain")), ProgramFileKind::kFile);
  EXPECT_EQ(loader.Examine(PathOf("garbage")), ProgramFileKind::kExecutable);
  EXPECT_EQ(loader.Examine(folder.Path()), ProgramFileKind::kDirectory);
  EXPECT_EQ(loader.Examine(PathOf("missing")), ProgramFileKind::kMissing);
}

TEST_F(ProgramLoaderTest, RedirectionsReadCreateAndAppend) {
  LinuxProgramLoader loader(nullptr, -1);
  std::ofstream(PathOf("IN.TXT")) << "hello\n";
  std::ofstream(PathOf("ERR.LOG")) << "old\n";
  std::ofstream(PathOf("OUT.TXT")) << "to be replaced\n";
  ChildProgram p = Shell("read x; echo \"got $x\"; echo oops >&2; exit 4");
  p.redirections[0] = {ChildRedirection::Mode::kRead, PathOf("IN.TXT")};
  p.redirections[1] = {ChildRedirection::Mode::kCreate, PathOf("OUT.TXT")};
  p.redirections[2] = {ChildRedirection::Mode::kAppend, PathOf("ERR.LOG")};
  ChildOutcome o = loader.Run(p);
  EXPECT_EQ(o.kind, Kind::kExited);
  EXPECT_EQ(o.exitCode, 4);
  EXPECT_EQ(test::ReadWholeFile(PathOf("OUT.TXT")), "got hello\n");
  EXPECT_EQ(test::ReadWholeFile(PathOf("ERR.LOG")), "old\noops\n");

  p.redirections[0] = {ChildRedirection::Mode::kRead, PathOf("NONE.TXT")};
  o = loader.Run(p);
  EXPECT_EQ(o.kind, Kind::kRedirectFailed);
  EXPECT_EQ(o.dosError, 2);
  p.redirections[0] = {};
  p.redirections[1] = {ChildRedirection::Mode::kCreate, PathOf("nodir/OUT.TXT")};
  o = loader.Run(p);
  EXPECT_EQ(o.kind, Kind::kRedirectFailed);
  EXPECT_EQ(o.dosError, 3);
}

TEST_F(ProgramLoaderTest, TheChildHasTheCallersSocketAndNothingElseOfTheDoors) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // as a BBS hands it on: no close-on-exec
  ASSERT_TRUE(line.Open("socket:" + std::to_string(pair[1])));
  // A file the door holds open, carelessly without close-on-exec.
  int held = open(PathOf("held").c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(write(pair[0], "k\r", 2), 2);  // the caller's key is waiting
  LinuxProgramLoader loader(&line, -1);
  ChildOutcome o = loader.Run(Child());
  EXPECT_EQ(o.kind, Kind::kExited);
  const std::string report = Report();
  EXPECT_EQ(ReportedDescriptors(report), (std::set<int>{0, 1, 2, pair[1]})) << report;
  EXPECT_EQ(ReportValues(report, "read"), std::vector<std::string>{"k"});
  EXPECT_EQ(ReportValues(report, "cwd"), std::vector<std::string>{folder.Path()});
  EXPECT_EQ(ReportValues(report, "group-leader"), std::vector<std::string>{"yes"});
  char buffer[256] = {};
  ssize_t n = read(pair[0], buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "CHILD READY\r\nCHILD GOT k\r\n");
  line.Close();
  close(held);
  close(pair[0]);
  close(pair[1]);
}

TEST_F(ProgramLoaderTest, OnTheSysopsTerminalTheChildIsInFrontAndReadsBlocking) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The door's console descriptor: its own, close-on-exec and non-blocking.
  int console = open(ttyname(slave), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(console, 0);
  ASSERT_EQ(write(master, "typed\r", 6), 6);
  LinuxProgramLoader loader(nullptr, console);
  ChildProgram p = Child();
  p.terminal = ChildTerminal::kSysopConsole;
  ChildOutcome o = loader.Run(p);
  EXPECT_EQ(o.kind, Kind::kExited);
  const std::string report = Report();
  EXPECT_EQ(ReportedDescriptors(report), (std::set<int>{0, 1, 2})) << report;
  EXPECT_EQ(ReportValues(report, "stdin-terminal"), std::vector<std::string>{"yes"});
  EXPECT_EQ(ReportValues(report, "foreground"), std::vector<std::string>{"yes"});
  EXPECT_EQ(ReportValues(report, "stdin-nonblocking"), std::vector<std::string>{"no"});
  EXPECT_EQ(ReportValues(report, "read"), std::vector<std::string>{"typed"});
  EXPECT_TRUE(fcntl(console, F_GETFL) & O_NONBLOCK);  // the door's flags are back
  close(console);
  close(slave);
  close(master);
}

// The sysop's console on a terminal that is the controlling terminal of a
// session of its own (a tmux pane named by ZYP_CONSOLE): Ctrl-C typed there
// reaches the program, not the process in front of that session.
TEST_F(ProgramLoaderTest, OnAnotherSessionsTerminalTheSignalKeysReachTheProgram) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int hold[2], settled[2];
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(settled), 0);
  pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    // The pane's own process: the terminal's session, in front on it. It
    // says so, then stays until the test lets it go.
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(1);
    close(hold[1]);
    char c = 'x';
    if (write(settled[1], &c, 1) != 1) _exit(1);
    while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(hold[0]);
  close(settled[1]);
  char c;
  ASSERT_EQ(read(settled[0], &c, 1), 1);
  close(settled[0]);
  int console = open(ttyname(slave), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(console, 0);
  termios before{};
  tcgetattr(console, &before);

  // The sysop's side: Ctrl-C once the program says it is ready.
  std::string shown;
  std::thread sysop([&] {
    bool sent = false;
    for (int i = 0; i < 1000; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
      if (!sent && shown.find("ready") != std::string::npos) sent = write(master, "\x03", 1) == 1;
      if (shown.find("interrupted") != std::string::npos) break;
    }
  });
  LinuxProgramLoader loader(nullptr, console);
  ChildProgram p = Shell("trap 'echo interrupted; exit 7' INT; echo ready; i=0; "
                         "while [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done; exit 3");
  p.terminal = ChildTerminal::kSysopConsole;
  ChildOutcome o = loader.Run(p);
  sysop.join();
  EXPECT_EQ(o.kind, Kind::kExited);
  EXPECT_EQ(o.exitCode, 7) << shown;
  EXPECT_NE(shown.find("interrupted"), std::string::npos) << shown;
  EXPECT_TRUE(ProcessRunning(owner));  // the key did not reach the pane's process
  termios after{};
  tcgetattr(console, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // the terminal's modes are back
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_TRUE(fcntl(console, F_GETFL) & O_NONBLOCK);
  close(hold[1]);
  int status = 0;
  waitpid(owner, &status, 0);
  close(console);
  close(slave);
  close(master);
}

// Standard input and output are the process's own, so this runs in a child of
// the test that exits with 0 when every step went as expected.
void StdioTerminalHandOverChild(const std::string& directory) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(10);
  // The terminal as the door finds it: cooked, and the caller's line of it.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string("stdio"); }, clock);
  if (!port.Open("stdio")) _exit(11);
  if (write(master, "line\n", 5) != 5) _exit(12);
  port.HandOver();
  LinuxProgramLoader loader(&port, -1);
  ChildProgram p;
  p.path = ZYP_CHILD_BINARY;
  p.directory = directory;
  if (loader.Run(p).kind != Kind::kExited) _exit(13);
  port.TakeBack();
  const std::string report = test::ReadWholeFile(directory + "/CHILD.REP");
  if (ReportValues(report, "stdin-canonical") != std::vector<std::string>{"yes"}) _exit(14);
  if (ReportValues(report, "stdin-nonblocking") != std::vector<std::string>{"no"}) _exit(15);
  if (ReportValues(report, "foreground") != std::vector<std::string>{"yes"}) _exit(16);
  if (ReportValues(report, "read") != std::vector<std::string>{"line"}) _exit(17);
  // The door's modes again: raw, and both descriptors (one open file) non-blocking.
  termios t{};
  tcgetattr(0, &t);
  if (t.c_lflag & ICANON) _exit(18);
  if (!(fcntl(0, F_GETFL) & O_NONBLOCK) || !(fcntl(1, F_GETFL) & O_NONBLOCK)) _exit(19);
  if (tcgetpgrp(0) != getpgrp()) _exit(20);  // the door is in front again
  port.Close();
  _exit(0);
}

TEST_F(ProgramLoaderTest, OnAStdioTerminalTheProgramGetsItAsFoundAndTheDoorGetsItBack) {
  EXPECT_EXIT(StdioTerminalHandOverChild(folder.Path()), testing::ExitedWithCode(0), "");
}

TEST_F(ProgramLoaderTest, WhatAProgramLeavesRunningInItsGroupIsEnded) {
  LinuxProgramLoader loader(nullptr, -1);
  ChildOutcome o = loader.Run(Shell("sleep 30 & echo $! > left.pid; exit 0"));
  EXPECT_EQ(o.kind, Kind::kExited);
  pid_t left = 0;
  std::ifstream(PathOf("left.pid")) >> left;
  ASSERT_GT(left, 0);
  EXPECT_FALSE(ProcessRunning(left));
}

TEST_F(ProgramLoaderTest, TheDoorsEndTakesARunningProgramWithIt) {
  // The guard that every way out runs ends the group of the running program.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    pause();
    _exit(0);
  }
  setpgid(child, child);
  GuardChildGroup(child);
  RestoreAllGuarded();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace zyp::platform
