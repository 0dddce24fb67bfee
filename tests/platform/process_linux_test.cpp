// The Linux process: parameters, the program path, and faults ending the
// program as run-time errors (in child processes).
#include "platform/process_linux.h"

#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>

#include "platform/fake_platform.h"
#include "platform/platform.h"
#include "platform/serial_linux.h"
#include "platform/terminal_guard.h"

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
  if (!line.Open("socket:" + std::to_string(fds[0])) || !line.Carrier()) _exit(3);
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

// A node file that the short way out must remove, made by the test before the
// child is forked; the child guards it.
struct GuardedFile {
  GuardedFile() {
    folder = (std::filesystem::temp_directory_path() / "zyp-fault-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    path = folder + "/USERDOES.1";
    std::ofstream(path) << "busy\r\n";
  }
  ~GuardedFile() { std::filesystem::remove_all(folder); }
  std::string folder, path;
};
std::string guardedPath;
std::mutex heldByFaultingCode;

void GuardTheFile() {
  ForgetFileRemovals();
  if (GuardFileRemoval(guardedPath) < 0) _exit(91);
}

void SecondFaultChild() {
  ChildProcess();
  GuardTheFile();
  SetExitProc([] { raise(SIGSEGV); });  // the end after the first fault faults again
  raise(SIGFPE);
  _exit(1);
}

void BlockedFaultEndChild() {
  ChildProcess();
  GuardTheFile();
  // The fault strikes while a lock is held that the exit procedure needs.
  heldByFaultingCode.lock();
  SetExitProc([] {
    heldByFaultingCode.lock();
    _exit(2);
  });
  raise(SIGSEGV);
  _exit(1);
}

void StopChild() {
  ChildProcess();
  SetStopHandler([](int signal) {
    fprintf(stderr, "stop %d\n", signal);
    EndProgram(StopErrorlevel(signal));
  });
  raise(SIGTERM);
  if (PendingStop() != SIGTERM) _exit(3);
  fprintf(stderr, "noted\n");
  ReleaseTimeSlice();  // the main loop's next wait serves it
  _exit(1);
}

void UnservedStopChild() {
  ChildProcess();
  GuardTheFile();
  raise(SIGTERM);
  // A door stuck where it never polls: a repeat after the grace ends it.
  timespec grace{5, 200'000'000};
  while (nanosleep(&grace, &grace) != 0) {
  }
  raise(SIGTERM);
  _exit(1);
}

TEST(FaultHandlers, AFaultWhileEndingAfterAFaultTakesTheShortWayOut) {
  GuardedFile file;
  guardedPath = file.path;
  EXPECT_EXIT(SecondFaultChild(), testing::ExitedWithCode(200), "");
  EXPECT_FALSE(std::filesystem::exists(file.path));
}

TEST(FaultHandlers, AnEndBlockedAfterAFaultIsCutShortByTheTimer) {
  GuardedFile file;
  guardedPath = file.path;
  EXPECT_EXIT(BlockedFaultEndChild(), testing::ExitedWithCode(216), "");
  EXPECT_FALSE(std::filesystem::exists(file.path));
}

TEST(StopSignals, AreNotedAndServedByTheNextWaitOfTheMainLoop) {
  EXPECT_EXIT(StopChild(), testing::ExitedWithCode(143), "noted\nstop 15\n");
}

TEST(StopSignals, ARepeatLongAfterAnUnservedStopEndsAtOnceAndRemovesTheNodeFiles) {
  GuardedFile file;
  guardedPath = file.path;
  EXPECT_EXIT(UnservedStopChild(), testing::ExitedWithCode(143), "");
  EXPECT_FALSE(std::filesystem::exists(file.path));
}
}  // namespace
}  // namespace zyp::platform
