// Dropping the line: DTR, the modem commands while the carrier stays, the end
// after a lost carrier, and the end when the system stops the door.
#include "door/session/hangup.h"

#include <gtest/gtest.h>

#include "door/input/hotkeys.h"
#include "door/input/time_check.h"
#include "door/session/door_session.h"
#include "platform/platform.h"
#include "tests/door/input/input_env.h"

namespace zyp {
namespace {

// Runs the ways a call can end against a simulated line, keyboard, screen and clock. Some tests
// call HangUp or CarrierLost directly; others drop the carrier or request a stop and then enter a
// wait or poll, which has to end the session by itself. RunUntilExit gives -1 when the body
// returns and the errorlevel when it exits, so a plain return and an ending can be told apart.
class HangUpTest : public test::InputTest {
 protected:
  HangUpTest() {
    Session().logEnabled = true;
    Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  }
  std::string Log() const { return world.ReadFile("bbs/ra.log"); }
};

TEST_F(HangUpTest, ModemThatDropsWithDtrGetsNoCommands) {
  const int64_t start = world.clock.NowMs();
  bool gone = false;
  ASSERT_EQ(world.RunUntilExit([&] { gone = HangUp(); }), -1);
  EXPECT_TRUE(gone);
  EXPECT_EQ(world.line.dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(world.line.Sent().find("+++"), std::string::npos);
  // The 18 ticks of 55 ms, 990 ms, are the whole hang-up; a round of commands would add seconds.
  EXPECT_EQ(world.clock.NowMs() - start, 18 * 55);
  EXPECT_NE(Log().find("User off-line  (BBS hang-up)\r\n"), std::string::npos);
}

TEST_F(HangUpTest, CarrierThatStaysGetsThreeRoundsOfCommands) {
  world.line.dtrDropsCarrier = false;
  const int64_t start = world.clock.NowMs();
  bool gone = true;
  ASSERT_EQ(world.RunUntilExit([&] { gone = HangUp(); }), -1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(world.line.Sent(), "+++ATH0\r\n+++ATH0\r\n+++ATH0\r\n");
  // Each of the three rounds waits 6000 ms after the 990 ms of the DTR step: 990 + 18000 = 18990
  // ms.
  EXPECT_EQ(world.clock.NowMs() - start, 18 * 55 + 6 * 3000);  // about 19 seconds
}

TEST_F(HangUpTest, CommandsStopOnceTheCarrierIsGone) {
  world.line.dtrDropsCarrier = false;
  // 4000 ms into a round of 6000 ms: this round's command still goes out whole, and the second
  // round must not start.
  world.line.DropCarrierAt(world.clock.NowMs() + 18 * 55 + 4000);  // during the first round
  bool gone = false;
  ASSERT_EQ(world.RunUntilExit([&] { gone = HangUp(); }), -1);
  EXPECT_TRUE(gone);
  EXPECT_EQ(world.line.Sent(), "+++ATH0\r\n");
}

TEST_F(HangUpTest, CarrierLostClearsInputAndEndsWithSix) {
  world.keyboard.Type("abc");
  world.line.Inject("xyz");
  EXPECT_EQ(world.RunUntilExit([] { CarrierLost(); }), 6);
  EXPECT_EQ(world.keyboard.Pending(), 0u);
  EXPECT_FALSE(world.line.DataReady());
  EXPECT_EQ(Row(1), "\xFE Carrier lost!");
  EXPECT_EQ(world.console.AttrAt(1, 1), 15);
  EXPECT_NE(Log().find("Lost carrier\r\n"), std::string::npos);
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(HangUpTest, APauseEndsTheSessionAsSoonAsTheCallerIsGone) {
  Session().remoteLink = true;
  const int64_t start = world.clock.NowMs();
  world.line.DropCarrierAt(start + 300);
  // 100 ticks are 5500 ms, so an end soon after 300 ms shows that the carrier is watched during
  // the pause and not just after it.
  EXPECT_EQ(world.RunUntilExit([] { platform::TickDelay(100); }), 6);
  EXPECT_LT(world.clock.NowMs() - start, 300 + platform::kLineWatchMs);
  EXPECT_EQ(Row(1), "\xFE Carrier lost!");
}

TEST_F(HangUpTest, APauseWhileTheDoorEndsTheSessionRunsOn) {
  Session().remoteLink = true;
  const int64_t start = world.clock.NowMs();
  world.line.DropCarrierAt(start + 300);
  ASSERT_EQ(world.RunUntilExit([] {
    // Lives until the body ends and so covers the pause; without it the carrier lost at 300 ms
    // would end the run with 6.
    EndingOnPurpose ending;
    platform::TickDelay(20);
  }), -1);
  EXPECT_EQ(world.clock.NowMs() - start, 20 * 55);
  // Without a caller there is nothing to watch.
  Session().remoteLink = false;
  ASSERT_EQ(world.RunUntilExit([] { platform::TickDelay(20); }), -1);
}

TEST_F(HangUpTest, AStopSignalEndsThroughTheExitProcedureAtTheNextPollOrWait) {
  platform::SetStopHandler(StopOnSignal);
  struct Case {
    int signal;
    std::function<void()> where;
    // 128 plus the signal number: 15 gives 143, 2 gives 130.
    int errorlevel;
    const char* name;
  } cases[] = {
      {15, [] { TimeCheck(); }, 143, "SIGTERM"},
      {2, [] { platform::ReleaseTimeSlice(); }, 130, "SIGINT"},
      {15, [] { KeyEvent key; GetKey(key); }, 143, "SIGTERM"},
      {15, [] { platform::Delay(3000); }, 143, "SIGTERM"},
  };
  for (const Case& c : cases) {
    const platform::Services services = platform::Installed();
    platform::Install(services);  // a fresh start: no request, no ending yet
    // Install starts over without the exit procedure, so it must be set again before the stop is
    // requested.
    platform::SetExitProc(KitExitProc);
    platform::SetStopHandler(StopOnSignal);
    world.WriteFile("sema/USERDOES.2", "Reading mail\r\n");
    world.WriteFile("sema/RAREADY.2", "");
    // Emptied because three cases log the same SIGTERM line, and an earlier one would satisfy the
    // search below.
    world.WriteFile("bbs/ra.log", "");
    world.line.Inject("k");  // a key waiting does not keep the stop from being served
    platform::RequestStop(c.signal);
    // Were this one to win, the errorlevel would be 129.
    platform::RequestStop(1);  // the first signal stays
    EXPECT_EQ(world.RunUntilExit(c.where), c.errorlevel) << c.name;
    EXPECT_FALSE(world.Exists("sema/USERDOES.2")) << c.name;
    EXPECT_FALSE(world.Exists("sema/RAREADY.2")) << c.name;
    EXPECT_NE(Log().find(std::string(" RA02 Door stopped by ") + c.name + "\r\n"), std::string::npos) << Log();
    EXPECT_NE(world.ScreenText().find(std::string("\xFE Stopped by ") + c.name + "!"), std::string::npos);
    EXPECT_FALSE(platform::Ending().runtimeError);
    world.line.PurgeInput();
  }
}

TEST_F(HangUpTest, AStopArrivingWhileTheDoorEndsIsLeftToThatEnd) {
  // Carrier lost, and the system's stop comes during the exit procedure's waits.
  platform::SetExitProc([] {
    // The ending has already begun here, and the Delay that follows is a wait in which a stop
    // could be served; the errorlevel must stay 6, not become 143.
    platform::RequestStop(15);
    platform::Delay(55);
    KitExitProc();
  });
  EXPECT_EQ(world.RunUntilExit([] { CarrierLost(); }), 6);
  EXPECT_EQ(Log().find("Door stopped"), std::string::npos);
}

}  // namespace
}  // namespace zyp
