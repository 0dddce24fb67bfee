// The end-to-end harness itself, driven with small shell programs: descriptors
// and environment the child gets, both terminals, exit codes, time-outs and the
// clean-up of everything the child started.
#include "tests/support/door_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace zyp::test {
namespace {

using namespace std::chrono_literals;

// Runs short shell scripts through DoorProcess and checks what comes back on the caller's line,
// the console and standard error. Shell puts a script into the options, a test may change them
// before it builds the DoorProcess, and Start launches the child. Where output matters midway,
// WaitUntil holds the test until the script has printed it. WaitExit gives the exit code, and
// ProcessEnds watches processes that the script itself left running.
DoorProcessOptions Shell(const std::string& script) {
  DoorProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

// Waits (bounded) for a process that is not our child to end; a zombie counts as ended.
bool ProcessEnds(pid_t pid, int timeoutMs) {
  // A pidfd becomes readable when its process ends, so poll can wait for a process that waitpid
  // would refuse.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // ESRCH means the process is already gone, which counts as ended; another error gives false.
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  close(fd);
  return ready == 1;
}

// The script blocks in read until the test answers, so RED must be on the screen before "typed" is
// sent. Octal 311 is byte C9, which has to arrive unchanged.
TEST(DoorProcessTest, TheCallerIsOnASocketAsDescriptorThree) {
  DoorProcess door(Shell(
      "printf 'line=%s ' \"$ZYP_LINE\" >&3; printf '\\033[1;31mRED\\311' >&3; read -r got <&3; "
      "printf ' got:%s' \"$got\" >&3; echo to-stderr >&2; exit 3"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  ASSERT_TRUE(door.WaitUntil([&] { return door.CallerScreen().Contains("RED"); }, 10s)) << door.CallerBytes();
  door.SendCaller("typed\n");
  EXPECT_EQ(door.WaitExit(10s), 3);
  EXPECT_TRUE(door.CallerScreen().Contains("line=socket:3 RED\xC9 got:typed")) << door.CallerScreen().Text();
  auto at = door.CallerScreen().Find("RED");
  // Bold red on black: PC red is 4, plus 8 for bright, gives 0C.
  EXPECT_EQ(door.CallerScreen().Cell(at.first, at.second).Attr(), 0x0C);
  EXPECT_EQ(door.Stderr(), "to-stderr\n");
  EXPECT_NE(door.CallerBytes().find("\x1b[1;31m"), std::string::npos);
}

// stty prints rows before columns, hence "25 80". It reads the size from descriptor 4, the console
// opened through ZYP_CONSOLE.
TEST(DoorProcessTest, TheConsoleIsAPseudoTerminalOfEightyByTwentyFive) {
  DoorProcess door(Shell(
      "exec 4<>\"$ZYP_CONSOLE\"; printf '%s|' \"$TERM\" >&4; stty size <&4 >&4; read -r key <&4; "
      "echo \"key:$key\" >&2"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  ASSERT_TRUE(door.WaitUntil([&] { return door.ConsoleScreen().Contains("25 80"); }, 10s))
      << door.ConsoleScreen().Text() << door.Stderr();
  EXPECT_TRUE(door.ConsoleScreen().Contains("xterm-256color|25 80"));
  EXPECT_EQ(door.ConsoleDevice().rfind("/dev/pts/", 0), 0u) << door.ConsoleDevice();
  // The terminal turns the carriage return into the newline that read waits for.
  door.SendConsole("q\r");
  EXPECT_EQ(door.WaitExit(10s), 0);
  EXPECT_EQ(door.Stderr(), "key:q\n");
}

TEST(DoorProcessTest, ACallerOnAPseudoTerminalIsStandardInputAndOutput) {
  // The echo runs even when a "test -t" fails, so exit code 0 does not prove the point; the word
  // "tty" on the screen does.
  DoorProcessOptions options = Shell("test -t 0 && test -t 1 && printf 'tty %s' \"$ZYP_LINE\"; echo \" $ZYP_CONSOLE\"");
  options.line = CallerLine::kPty;
  options.console = LocalConsoleMode::kNone;
  DoorProcess door(options);
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  EXPECT_EQ(door.WaitExit(10s), 0);
  EXPECT_TRUE(door.CallerScreen().Contains("tty stdio none")) << door.CallerScreen().Text();
}

TEST(DoorProcessTest, TheEnvironmentIsCleanAndTheTestsSettingsWin) {
  // "${RA-unset}" prints "unset" just when RA does not exist at all; an empty RA would print
  // nothing.
  DoorProcessOptions options = Shell("printf '[%s][%s][%s]' \"${RA-unset}\" \"$ZYP_CONSOLE\" \"$PWD\" >&2");
  options.env = {{"ZYP_CONSOLE", "none"}};
  options.workDir = "/tmp";
  DoorProcess door(options);
  std::string error;
  // RA must be set while Start runs to show that it is held back. It is removed before the
  // assertion, which could leave the test early and let RA reach later tests.
  setenv("RA", "/should/not/leak", 1);
  bool started = door.Start(&error);
  unsetenv("RA");
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(door.WaitExit(10s), 0);
  EXPECT_EQ(door.Stderr(), "[unset][none][/tmp]");
}

TEST(DoorProcessTest, AProgramThatCannotStartIsReported) {
  DoorProcessOptions options;
  options.program = "/nonexistent/zyp";
  DoorProcess door(options);
  std::string error;
  EXPECT_FALSE(door.Start(&error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(DoorProcessTest, ASignalGivesOneHundredTwentyEightPlusItsNumber) {
  DoorProcess door(Shell("kill -TERM $$"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  EXPECT_EQ(door.WaitExit(10s), 128 + SIGTERM);
}

TEST(DoorProcessTest, WhatTheChildLeftBehindIsKilledAtItsEnd) {
  // The sleep inherits standard error and keeps it open, so WaitExit must return on the shell's
  // own end. Sixty seconds against the five allowed below shows that the sleep was killed.
  DoorProcess door(Shell("sleep 60 & echo $! >&2; exit 0"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  EXPECT_EQ(door.WaitExit(10s), 0);
  pid_t stray = std::atoi(door.Stderr().c_str());
  ASSERT_GT(stray, 0) << door.Stderr();
  EXPECT_TRUE(ProcessEnds(stray, 5000));
}

DoorProcess* hanging = nullptr;

TEST(DoorProcessTest, AProgramThatDoesNotEndIsKilledAndTheTestFails) {
  DoorProcess door(Shell("sleep 60 & echo $! >&2; wait"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  // Waiting for the newline makes sure the whole process number has arrived, not just its first
  // digits.
  ASSERT_TRUE(door.WaitUntil([&] { return !door.Stderr().empty() && door.Stderr().back() == '\n'; }, 10s));
  pid_t stray = std::atoi(door.Stderr().c_str());
  pid_t child = door.Pid();
  hanging = &door;
  // The macro expects exactly one failure with this text. WaitExit reports it and must also return
  // -1, or EXPECT_EQ would add a second.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(hanging->WaitExit(200ms), -1), "did not end within 200 ms");
  hanging = nullptr;
  EXPECT_TRUE(door.Exited());
  EXPECT_TRUE(ProcessEnds(stray, 5000));
  // Signal 0 just asks whether the process exists. A zombie would still be found, so an error
  // shows it was reaped.
  EXPECT_NE(kill(child, 0), 0);  // reaped
}

TEST(DoorProcessTest, TheDestructorLeavesNoProcessBehind) {
  // Both numbers live outside the block, because the checks come after the destructor has run at
  // its closing brace.
  pid_t child = -1;
  pid_t stray = -1;
  {
    DoorProcess door(Shell("sleep 60 & echo $! >&2; wait"));
    std::string error;
    ASSERT_TRUE(door.Start(&error)) << error;
    ASSERT_TRUE(door.WaitUntil([&] { return !door.Stderr().empty() && door.Stderr().back() == '\n'; }, 10s));
    stray = std::atoi(door.Stderr().c_str());
    child = door.Pid();
  }
  EXPECT_TRUE(ProcessEnds(stray, 5000));
  EXPECT_NE(kill(child, 0), 0);
}

TEST(DoorProcessTest, HangingUpClosesTheCallersSocket) {
  // cat ends when descriptor 3 reports end of file; without the hang-up it would wait on and
  // WaitExit would time out.
  DoorProcess door(Shell("cat <&3 >/dev/null; echo eof >&2"));
  std::string error;
  ASSERT_TRUE(door.Start(&error)) << error;
  door.SendCaller("some keys");
  door.HangUpCaller();
  EXPECT_EQ(door.WaitExit(10s), 0);
  EXPECT_EQ(door.Stderr(), "eof\n");
}

}  // namespace
}  // namespace zyp::test
