// The real door with and without a watch of its semaphore folder: a door that
// has one acts on another program's message file and on its exit semaphore as
// soon as they are written; a door whose user has no inotify instance left
// (250 doors of one user against the kernel's 128) gets none and finds both
// with its timed checks, as a door did before there was a watch.
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/child_report.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNode = 5;
constexpr int kMenuRow = 23;
// A user of its own for this test, so the instances it uses up are no one else's.
constexpr uid_t kStarvedUser = 61017;

// A process of `uid` that holds every inotify instance the kernel lets that
// user have, until it is killed.
class InstanceHog {
 public:
  explicit InstanceHog(uid_t uid) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      rlimit many{1 << 16, 1 << 16};
      setrlimit(RLIMIT_NOFILE, &many);  // the user's limit, not the process's, is what runs out
      if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
      int held = 0;
      while (inotify_init1(IN_CLOEXEC) >= 0) ++held;
      const bool userLimit = errno == EMFILE && held < (1 << 16) - 64;
      const char answer = userLimit ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 'n';
    if (pid_ > 0 && read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
    close(ready[0]);
  }
  ~InstanceHog() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool Holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

class FolderWatchE2eTest : public ::testing::Test {
 protected:
  // Writes the BBS for node 5 (open to every user) and starts the door, as
  // `asUser` when not 0.
  std::unique_ptr<test::DoorProcess> StartDoor(uid_t asUser, bool watch = true) {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.ctlLines = {"LINES=6", "STARTY=2", "LIGHTBARY=23", "NODEX=3", "HANDLEX=7", "HANDLELEN=20"};
    bbs.userOn.clear();
    bbs.node = kNode;
    bbs.exitInfo = fixture::CallerExitInfo(bbs.users[2], 2, 38400, 60);
    bbs.doorSys = fixture::StandardDoorSys(1, 38400, kNode, 38400, bbs.users[2]);
    std::string error;
    EXPECT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::OpenToEveryone(folder.Path());

    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    if (asUser != 0) {
      options.program = "/usr/bin/setpriv";
      const std::string id = std::to_string(asUser);
      options.args = {"--reuid=" + id, "--regid=" + id, "--clear-groups", ZYP_BINARY};
    }
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    if (!watch) options.env.emplace_back("ZYP_WATCH", "off");
    options.line = test::CallerLine::kSocket;
    options.console = test::LocalConsoleMode::kNone;
    auto door = std::make_unique<test::DoorProcess>(options);
    EXPECT_TRUE(door->Start(&error)) << error;
    EXPECT_TRUE(door->WaitUntil([&] { return door->CallerScreen().RowText(kMenuRow).find(" EXiT ") != std::string::npos; },
                                20s))
        << door->Stderr();
    return door;
  }

  // Writes a message as another program would, and the milliseconds until its
  // box is on the caller's screen (or -1 after the bound).
  double MessageShownAfter(test::DoorProcess& door) {
    std::ofstream(layout.semaphore + "NODE5.RA", std::ios::binary) << "Sysop on 1:\r\n\r\nthe watch\r\n";
    const Clock::time_point written = Clock::now();
    if (!door.WaitUntil([&] { return door.CallerScreen().Contains("the watch"); }, 5s)) return -1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - written).count();
    door.SendCaller("\r");
    door.WaitUntil([&] { return !door.CallerScreen().Contains("HiT ENTER"); }, 3s);
    return ms;
  }

  // Creates the exit semaphore; the milliseconds until the door has ended with 0, or -1.
  double KickedAfter(test::DoorProcess& door) {
    std::ofstream(layout.semaphore + "RAXIT5.0") << "";
    const Clock::time_point written = Clock::now();
    if (!door.WaitUntil([&] { return door.Exited(); }, 3s) || door.WaitExit(1s) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - written).count();
  }

  test::TempFolder folder;
  fixture::BbsLayout layout;
};

TEST_F(FolderWatchE2eTest, AWatchingDoorActsOnAMessageAndItsSemaphoreAtOnce) {
  auto door = StartDoor(0);
  EXPECT_EQ(test::InotifyInstances(door->Pid()), 1);
  const double shown = MessageShownAfter(*door);
  EXPECT_GE(shown, 0);
  // Well before the 90-hundredths check a door without a watch would wait for
  // (the bound allows a loaded machine its slack).
  EXPECT_LT(shown, 600);
  const double kicked = KickedAfter(*door);
  EXPECT_GE(kicked, 0);
  EXPECT_LT(kicked, 600);
}

TEST_F(FolderWatchE2eTest, ADoorWhoseUserHasNoInstanceLeftFindsBothByItsChecks) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to use up another user's inotify instances";
  }
  InstanceHog hog(kStarvedUser);
  ASSERT_TRUE(hog.Holding());
  auto door = StartDoor(kStarvedUser);
  EXPECT_EQ(test::InotifyInstances(door->Pid()), 0);
  // Another user's file: no lease tells this door that its writer is done, so
  // it is taken once still for 1.5 s, seen at a check every 90 hundredths.
  const double shown = MessageShownAfter(*door);
  EXPECT_GE(shown, 0);
  EXPECT_LT(shown, 3000);
  const double kicked = KickedAfter(*door);
  EXPECT_GE(kicked, 0);
  EXPECT_LT(kicked, 1500);
}

TEST_F(FolderWatchE2eTest, TheSysopCanSwitchTheWatchOff) {
  auto door = StartDoor(0, false);
  EXPECT_EQ(test::InotifyInstances(door->Pid()), 0);
  EXPECT_GE(MessageShownAfter(*door), 0);
}

}  // namespace
}  // namespace zyp
