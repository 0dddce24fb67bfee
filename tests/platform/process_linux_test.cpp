// The Linux process: parameters, the program path, and faults ending the
// program as run-time errors (in child processes).
#include "platform/process_linux.h"

#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <new>

#include "platform/fake_platform.h"
#include "platform/platform.h"
#include "platform/serial_linux.h"

namespace zyp::platform {
namespace {

TEST(LinuxProcess, ParametersAndEnvironment) {
  char arg0[] = "/opt/door/zyp", arg1[] = "-L", arg2[] = "/D";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  LinuxProcess process(3, argv);
  EXPECT_EQ(process.Args(), (std::vector<std::string>{"-L", "/D"}));
  EXPECT_EQ(process.ProgramPath(), "/opt/door/zyp");
  setenv("ZYP_TEST_VALUE", "c:\\ra", 1);
  EXPECT_EQ(process.GetEnv("ZYP_TEST_VALUE"), "c:\\ra");
  unsetenv("ZYP_TEST_VALUE");
  EXPECT_EQ(process.GetEnv("ZYP_TEST_VALUE"), "");
}

TEST(ProgramPathFrom, AsStarted) {
  EXPECT_EQ(ProgramPathFrom("/opt/door/zyp", "/home/bbs", "/usr/lib/zyp"), "/opt/door/zyp");
  EXPECT_EQ(ProgramPathFrom("./zyp", "/opt/door", "/x"), "/opt/door/zyp");
  EXPECT_EQ(ProgramPathFrom("../door/bin/zyp", "/opt/bbs", "/x"), "/opt/door/bin/zyp");
  // Found through PATH: the executable the kernel ran.
  EXPECT_EQ(ProgramPathFrom("zyp", "/home/bbs", "/usr/local/bin/zyp"), "/usr/local/bin/zyp");
}

// The child ends through the platform's exit path; an exit procedure reports
// what the run-time error recorded.
void RecordEnding() {
  const ExitState& e = Ending();
  fprintf(stderr, "ended %d runtime=%d address=%s\n", e.exitCode, e.runtimeError ? 1 : 0,
          e.errorAddress != 0 ? "set" : "zero");
}

LinuxProcess* ChildProcess() {
  static char arg0[] = "zyp";
  static char* argv[] = {arg0, nullptr};
  static LinuxProcess process(1, argv);
  static FakeClock clock;
  Services s;
  s.process = &process;
  s.clock = &clock;
  Install(s);
  SetExitProc(RecordEnding);
  InstallFaultHandlers();
  return &process;
}

void DivisionFaultChild() {
  ChildProcess();
  raise(SIGFPE);
  _exit(1);
}

void MemoryFaultChild() {
  ChildProcess();
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
  _exit(1);
}

void BusFaultChild() {
  ChildProcess();
  raise(SIGBUS);
  _exit(1);
}

void OutOfMemoryChild() {
  ChildProcess();
  std::new_handler handler = std::get_new_handler();
  if (handler != nullptr) handler();  // what operator new calls when memory runs out
  _exit(1);
}

void HangupChild() {
  ChildProcess();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(2);
  LinuxSerialPort line([](std::string_view) { return std::string(); }, SystemClock());
  if (!line.OpenSpec("socket:" + std::to_string(fds[0])) || !line.Carrier()) _exit(3);
  raise(SIGHUP);
  _exit(line.Carrier() ? 4 : 0);  // still running, with the carrier gone
}

TEST(FaultHandlers, DivisionFaultIsRunError200) {
  EXPECT_EXIT(DivisionFaultChild(), testing::ExitedWithCode(200), "ended 200 runtime=1 address=set");
}

TEST(FaultHandlers, MemoryFaultIsRunError216) {
  EXPECT_EXIT(MemoryFaultChild(), testing::ExitedWithCode(216), "ended 216 runtime=1 address=set");
  EXPECT_EXIT(BusFaultChild(), testing::ExitedWithCode(216), "ended 216 runtime=1");
}

TEST(FaultHandlers, OutOfMemoryIsRunError203) {
  EXPECT_EXIT(OutOfMemoryChild(), testing::ExitedWithCode(203), "ended 203 runtime=1 address=set");
}

TEST(FaultHandlers, HangupSignalDropsTheCarrier) {
  EXPECT_EXIT(HangupChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zyp::platform
