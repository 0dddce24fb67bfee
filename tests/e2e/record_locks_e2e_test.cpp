// A lock that is never given back: a program that locked node 5's message
// file and was then stopped holds up a real door's send by the lock time-out
// and no longer; the message then goes in and the system log says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kRight;
using test::kDown;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMenuRow = 23;

// A process that locks the whole of a file in the old way and stops itself;
// its number once it has stopped, or -1.
pid_t StoppedLockHolder(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
    // Only the test ends it: a hang-up or a continue from elsewhere (the
    // kernel hangs up stopped members of a group that loses its parent
    // outside it) must not give the lock back early.
    signal(SIGHUP, SIG_IGN);
    for (;;) raise(SIGSTOP);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return -1;
  return child;
}

TEST(RecordLocksE2eTest, ALockHeldByAStoppedProcessDelaysASenderByTheTimeOutThenTheSendGoesAheadAndIsLogged) {
  test::TempFolder folder;
  fixture::BbsFixture bbs = fixture::DefaultBbs();
  bbs.ctlLines = {"LINES=6", "STARTY=2", "LIGHTBARY=23", "NODEX=3", "HANDLEX=7", "HANDLELEN=20"};
  bbs.userOn.clear();
  bbs.userOn[5] = fixture::BusyNode(5, bbs.users[2], 38400, 255, "Elsewhere");
  bbs.node = 2;
  bbs.exitInfo = fixture::CallerExitInfo(bbs.users[1], 1, 38400, 60);
  bbs.doorSys = fixture::StandardDoorSys(1, 38400, 2, 38400, bbs.users[1]);
  std::string error;
  ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
  const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());
  const std::string messageFile = layout.semaphore + "NODE5.RA";

  const pid_t holder = StoppedLockHolder(messageFile);
  ASSERT_GT(holder, 0);
  test::DoorProcessOptions options;
  options.program = ZYP_BINARY;
  options.workDir = layout.nodeWork;
  options.env = fixture::DoorEnvironment(bbs, folder.Path());
  options.line = test::CallerLine::kSocket;
  options.console = test::LocalConsoleMode::kNone;
  test::DoorProcess door(options);
  ASSERT_TRUE(door.Start(&error)) << error;
  auto row = [&](const std::string& text) { return door.CallerScreen().RowText(kMenuRow).find(text) != std::string::npos; };
  ASSERT_TRUE(door.WaitUntil([&] { return row(" EXiT "); }, 20s)) << door.Stderr();
  door.SendCaller(kRight + kRight + "\r");
  ASSERT_TRUE(door.WaitUntil([&] { return row("CHOOSE NODE FOR ONLINE-MESSAGE"); }, 5s)) << door.CallerScreen().Text();
  door.SendCaller(kDown + kDown + kDown + kDown + "\r");
  ASSERT_TRUE(door.WaitUntil([&] { return row("Message:"); }, 5s)) << door.CallerScreen().Text();
  door.SendCaller("through at last\r");
  const Clock::time_point sent = Clock::now();
  ASSERT_TRUE(door.WaitUntil([&] { return row("MESSAGE SENT. WAITING"); }, 10s)) << door.CallerScreen().Text();
  const double took = std::chrono::duration<double>(Clock::now() - sent).count();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  // The lock time-out is 3 s; the door's own pace adds a little.
  EXPECT_GE(took, 2.9);
  EXPECT_LE(took, 4.5);
  EXPECT_NE(test::ReadWholeFile(messageFile).find("through at last\r\n"), std::string::npos);
  const std::string log = test::ReadWholeFile(layout.bbs + "RA2.LOG");
  EXPECT_NE(log.find(" RA02 Lock on NODE5.RA held over 3 s by another program: going ahead without it\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace zyp
