// The semaphore folder's watch: what it reports is acted on at once, the timed
// checks stay the fallback (every few seconds with a live watch, just under a
// second without one or once it has died), and the checks keep their second
// for what reports nothing by itself (a modem's carrier, a status line a
// sysop watches).
#include "door/input/node_watch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/input/online_messages.h"
#include "door/input/time_check.h"
#include "door/session/door_session.h"
#include "door/session/shared_files.h"
#include "tests/door/input/input_env.h"
#include "tests/support/forwarding_files.h"

namespace zyp {
namespace {

using platform::FolderChange;

// Plain text: this test BBS has no language prompts for the receiver's codes.
constexpr const char* kMessage = "Mike on 4:\r\n\r\nping\r\n";

class NodeWatchTest : public test::InputTest {
 protected:
  NodeWatchTest() { start = world.clock.NowMs(); }

  void Watch() {
    world.UseFolderWatch();
    StartNodeWatch();
    start = world.clock.NowMs();
  }
  // A file of the semaphore folder written at a set time, and the watch's report of it.
  void WriteAt(int64_t atMs, const std::string& name, const std::string& bytes, FolderChange change) {
    world.watch.ReportAt(atMs, {name, change}, [this, name, bytes] { world.WriteFile("sema/" + name, bytes); });
  }
  // Polls until the program ends (or `limitMs` passes); the test time it took, or -1.
  int64_t MsUntilExit(int64_t limitMs, int* level) {
    const int64_t from = world.clock.NowMs();
    *level = PollFor(limitMs);
    return *level < 0 ? -1 : world.clock.NowMs() - from;
  }
  int64_t start = 0;
};

TEST_F(NodeWatchTest, AnExitSemaphoreEndsTheNodeTheMomentTheWatchReportsIt) {
  Watch();
  ASSERT_TRUE(NodeWatchLive());
  EXPECT_EQ(world.watch.folder, world.PathOf("sema"));
  WriteAt(start + 1234, "raxit2.kck", "", FolderChange::kAppeared);
  // Another node's semaphore wakes the door but does not end it.
  WriteAt(start + 600, "RAXIT12.0", "", FolderChange::kAppeared);
  int level = -1;
  EXPECT_EQ(MsUntilExit(20000, &level), 1234);
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(world.Exists("exitinfo.bbs"));
}

TEST_F(NodeWatchTest, WhatTheWatchDoesNotReportIsFoundByTheChecksWithinSeconds) {
  Watch();
  // Written where the watch does not see it (another machine's write on a
  // shared folder): the fallback check, made every few seconds, finds it.
  world.WriteFile("sema/RAXIT2.0", "");
  int level = -1;
  const int64_t ms = MsUntilExit(20000, &level);
  EXPECT_EQ(level, 0);
  EXPECT_GE(ms, 4000);
  EXPECT_LE(ms, 5000);
}

TEST_F(NodeWatchTest, WithoutAWatchOrOnceItDiesTheChecksComeEveryNinetyHundredths) {
  // The kernel gives no watch (the user's instances are used up).
  world.watch.refuse = true;
  Watch();
  EXPECT_FALSE(NodeWatchLive());
  world.WriteFile("sema/RAXIT2.0", "");
  int level = -1;
  EXPECT_LE(MsUntilExit(5000, &level), 900);
  EXPECT_EQ(level, 0);
}

TEST_F(NodeWatchTest, SwitchedOffOrOnASharedFolderNoWatchIsTakenAndTheChecksKeepTheirPeriod) {
  for (const auto& [setting, value] : std::vector<std::pair<std::string, std::string>>{
           {"ZYP_WATCH", "off"}, {"ZYP_WATCH", "0"}, {"ZYP_SHARED", "1"}}) {
    SCOPED_TRACE(setting + "=" + value);
    ResetNodeWatch();
    ResetSharedFiles();
    world.process.env.erase("ZYP_WATCH");
    world.process.env.erase("ZYP_SHARED");
    world.process.env[setting] = value;
    EXPECT_FALSE(NodeWatchWanted());
    Watch();
    EXPECT_FALSE(NodeWatchLive());
    EXPECT_TRUE(world.watch.folder.empty()) << "no watch asked for";
  }
  world.WriteFile("sema/RAXIT2.0", "");
  int level = -1;
  EXPECT_LE(MsUntilExit(5000, &level), 900);
  EXPECT_EQ(level, 0);
}

TEST_F(NodeWatchTest, AWatchThatDiesHandsOverToTheTimedChecks) {
  Watch();
  world.watch.DieAt(start + 3000);
  // Written after the watch has gone: no report, found by the next second's check.
  world.watch.ReportAt(start + 4000, {"RAXIT2.0", FolderChange::kAppeared}, [this] { world.WriteFile("sema/RAXIT2.0", ""); });
  int level = -1;
  EXPECT_EQ(PollFor(3500), -1);
  EXPECT_FALSE(NodeWatchLive());
  const int64_t ms = MsUntilExit(5000, &level);
  EXPECT_EQ(level, 0);
  EXPECT_LE(world.clock.NowMs() - (start + 4000), 900);
  EXPECT_GE(ms, 0);
}

TEST_F(NodeWatchTest, AMessageBoxOpensWhenTheWriterClosesTheFile) {
  Watch();
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe);
  int64_t boxAt = -1;
  probe.probe = [&] {
    if (boxAt < 0 && world.ScreenText().find("ping") != std::string::npos) boxAt = world.clock.NowMs() - start;
  };
  WriteAt(start + 700, "NODE2.RA", kMessage, FolderChange::kClosedWritten);
  world.line.InjectAt(start + 3000, "\r");
  EXPECT_EQ(PollFor(4000), -1);
  EXPECT_EQ(boxAt, 700);
  EXPECT_FALSE(world.Exists("sema/NODE2.RA"));
}

TEST_F(NodeWatchTest, AMessageThatCameDuringABoxIsShownRightAfterIt) {
  Watch();
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe);
  int64_t secondAt = -1;
  probe.probe = [&] {
    if (secondAt < 0 && world.ScreenText().find("second") != std::string::npos) secondAt = world.clock.NowMs() - start;
  };
  WriteAt(start + 500, "NODE2.RA", kMessage, FolderChange::kClosedWritten);
  WriteAt(start + 1500, "NODE2.RA", "Sue on 3:\r\n\r\nsecond\r\n", FolderChange::kClosedWritten);
  world.line.InjectAt(start + 3000, "\r");
  world.line.InjectAt(start + 6000, "\r");
  EXPECT_EQ(PollFor(7000), -1);
  EXPECT_EQ(secondAt, 3000);
}

// Looks whose writers cannot be told (another owner's files, where no lease is granted).
class UnknownWriters : public test::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  bool Look(std::string_view name, platform::FileLook* look) override {
    if (!ForwardingFiles::Look(name, look)) return false;
    look->writers = platform::Writers::kUnknown;
    return true;
  }
};

TEST_F(NodeWatchTest, WhereWritersCannotBeToldTheWatchedCloseCompletesTheFile) {
  UnknownWriters files(*world.files);
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe, &files);
  Watch();
  int64_t boxAt = -1;
  probe.probe = [&] {
    if (boxAt < 0 && world.ScreenText().find("ping") != std::string::npos) boxAt = world.clock.NowMs() - start;
  };
  // Created first (a look: not complete, it may still be written), closed later.
  world.watch.ReportAt(start + 400, {"NODE2.RA", FolderChange::kAppeared},
                       [this] { world.WriteFile("sema/NODE2.RA", kMessage); });
  world.watch.ReportAt(start + 600, {"NODE2.RA", FolderChange::kClosedWritten});
  world.line.InjectAt(start + 3000, "\r");
  EXPECT_EQ(PollFor(4000), -1);
  // At the close, not after the 1.5 s of stillness a file without a watch needs.
  EXPECT_EQ(boxAt, 600);
}

TEST_F(NodeWatchTest, ALineThatTellsItsLossEndsAtOnceAModemsWithinASecond) {
  Watch();
  world.line.DropCarrierAt(start + 2345);
  int level = -1;
  EXPECT_EQ(MsUntilExit(20000, &level), 2345);
  EXPECT_EQ(level, 6);
}

TEST_F(NodeWatchTest, AModemsCarrierIsStillAskedForEveryNinetyHundredths) {
  world.line.tellsLoss = false;
  Watch();
  world.line.DropCarrierAt(start + 2345);
  EXPECT_EQ(PollFor(20000), 6);
  EXPECT_LE(world.clock.NowMs() - (start + 2345), 900);
}

TEST_F(NodeWatchTest, TimeRunsOutAtTheMinutesTurnWhileTheChecksAreSeconds) {
  world.clock.Set(1996, 5, 9, 14, 5, 57);  // three seconds before a minute's turn
  SyncClock();
  Session().minutesLeft = 1;
  Watch();
  int level = -1;
  EXPECT_EQ(MsUntilExit(10000, &level), 3000);
  EXPECT_EQ(level, 0);
}

TEST_F(NodeWatchTest, AnIdleDoorWakesEveryFewSecondsOrOnceASecondWithATimeOut) {
  world.presenter.headless = true;  // no console shows the status line
  Watch();
  EXPECT_EQ(PollFor(60000), -1);
  EXPECT_GE(world.idle.waits, 11);
  EXPECT_LE(world.idle.waits, 13);
  // The countdown's second, and the checks riding on it.
  SetTimeout(300);
  world.idle.waits = 0;
  EXPECT_EQ(PollFor(60000), -1);
  EXPECT_GE(world.idle.waits, 59);
  EXPECT_LE(world.idle.waits, 61);
  // A status line a sysop sees is drawn every 90 hundredths.
  SetTimeout(0);
  world.presenter.headless = false;
  Session().statusLineOn = true;
  world.idle.waits = 0;
  EXPECT_EQ(PollFor(60000), -1);
  EXPECT_GE(world.idle.waits, 64);
  EXPECT_LE(world.idle.waits, 68);
}

}  // namespace
}  // namespace zyp
