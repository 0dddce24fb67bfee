// The caller's clock, the periodic carrier check and the exit semaphore.
#include "door/input/time_check.h"

#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

class TimeCheckTest : public test::InputTest {
 protected:
  // Sets the test clock and accounts time from there.
  void StartAt(int hour, int minute, int second = 0) {
    world.clock.Set(1996, 5, 9, hour, minute, second);
    SyncClock();
  }
  // The test time until the program ended, or -1 when it did not within limitMs.
  int64_t MsUntilExit(int64_t limitMs, int* level) {
    const int64_t start = world.clock.NowMs();
    *level = PollFor(limitMs);
    return *level < 0 ? -1 : world.clock.NowMs() - start;
  }
};

TEST_F(TimeCheckTest, MidnightWrapChargesTheMinutesAcrossIt) {
  StartAt(23, 58, 30);
  Session().minutesLeft = 10;
  ASSERT_EQ(PollFor(180000), -1);  // to 00:01:30
  EXPECT_EQ(Session().minutesLeft, 7);
  EXPECT_EQ(Session().lastMinute, 1);
}

TEST_F(TimeCheckTest, WarningFromFiveMinutesWithTwoBells) {
  StartAt(14, 0, 30);
  Session().minutesLeft = 7;
  ASSERT_EQ(PollFor(60000), -1);
  EXPECT_EQ(Session().minutesLeft, 6);
  EXPECT_EQ(world.line.Sent().find("TIME REMAINING"), std::string::npos);
  ASSERT_EQ(PollFor(60000), -1);
  EXPECT_EQ(Session().minutesLeft, 5);
  EXPECT_NE(world.line.Sent().find("\x1b[24;1H\rTIME REMAINING: 5 min.!\x07\x07"), std::string::npos);
  EXPECT_EQ(Row(23), "TIME REMAINING: 5 min.!");
  EXPECT_EQ(world.console.AttrAt(1, 23), 12);
}

TEST_F(TimeCheckTest, APlainCallerGetsTheWarningOnALineOfItsOwnAndTheLineBeforeAgain) {
  StartAt(14, 0, 30);
  Session().minutesLeft = 5;
  ASSERT_NO_FATAL_FAILURE(StartPlainCaller("Message:hi there"));
  ASSERT_EQ(PollFor(60000), -1);
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(sent);
  EXPECT_EQ(caller.RowText(1).substr(0, 17), "Message:hi there ");
  EXPECT_EQ(caller.RowText(2).substr(0, 24), "TIME REMAINING: 4 min.! ");
  EXPECT_EQ(caller.RowText(3).substr(0, 17), "Message:hi there ");
  EXPECT_EQ(caller.CursorPos(), std::make_pair(17, 3));
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
}

TEST_F(TimeCheckTest, TimeUpWritesTheDropFileAndEndsWithZero) {
  StartAt(14, 0, 30);
  Session().minutesLeft = 1;
  int level = 0;
  int64_t ms = MsUntilExit(120000, &level);
  EXPECT_EQ(level, 0);
  EXPECT_NEAR(static_cast<double>(ms), 30000, 1000);
  EXPECT_NE(world.line.Sent().find("TIME REMAINING: 0 min.!"), std::string::npos);
  EXPECT_TRUE(world.Exists("exitinfo.bbs"));
}

TEST_F(TimeCheckTest, StoppedClockKeepsTheMinutesFree) {
  StartAt(14, 0, 30);
  Session().minutesLeft = 3;
  Session().clockRunning = false;
  ASSERT_EQ(PollFor(4 * 60000), -1);
  EXPECT_EQ(Session().minutesLeft, 3);
  EXPECT_EQ(Session().freeMinutes, 4);
  EXPECT_EQ(world.line.Sent().find("TIME REMAINING"), std::string::npos);
}

TEST_F(TimeCheckTest, GapLongerThanTheTimeLeftEndsOnceTheClockRunsAgain) {
  StartAt(14, 0, 30);
  Session().minutesLeft = 3;
  Session().clockRunning = false;
  world.clock.Advance(10 * 60000);  // a long external program
  ASSERT_EQ(PollFor(1000), -1);
  EXPECT_EQ(Session().minutesLeft, 0);
  Session().clockRunning = true;
  int level = 0;
  EXPECT_GE(MsUntilExit(120000, &level), 0);
  EXPECT_EQ(level, 0);
}

// The wall clock steps (back in autumn, forward in spring, a time correction):
// the caller's minutes, the inactivity countdown and the periodic checks go on
// as if nothing had happened.
TEST_F(TimeCheckTest, WallClockStepsLeaveTheTimeLeftAlone) {
  for (int64_t stepMs : {-3600000LL, 3600000LL, -10000LL, 45000LL}) {
    SCOPED_TRACE(stepMs);
    StartAt(14, 0, 5);
    Session().minutesLeft = 60;
    SetTimeout(120);
    ASSERT_EQ(PollFor(10000), -1);
    world.clock.StepWall(stepMs);
    ASSERT_EQ(PollFor(40000), -1);
    EXPECT_EQ(Session().minutesLeft, 60);
    EXPECT_NEAR(Session().inactivityLeft, 70, 1);  // a second a second, 50 seconds on
    EXPECT_EQ(world.line.Sent().find("TIME REMAINING"), std::string::npos);
    // A minute later by the steady clock one minute is charged, however the wall clock reads.
    ASSERT_EQ(PollFor(20000), -1);
    EXPECT_EQ(Session().minutesLeft, 59);
    world.keyboard.Push({' ', 0x39});  // the sysop's key keeps the countdown off the screen
  }
  const int64_t drop = world.clock.NowMs() + 500;
  world.line.DropCarrierAt(drop);
  EXPECT_EQ(PollFor(5000), 6);
  EXPECT_LE(world.clock.NowMs() - drop, 1000);
}

TEST_F(TimeCheckTest, ExitSemaphoreEndsItsNodeWithinASecond) {
  world.WriteFile("sema/RAXIT2.0", "");
  int level = -1;
  int64_t ms = MsUntilExit(5000, &level);
  EXPECT_EQ(level, 0);
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 1000);
  EXPECT_TRUE(world.Exists("exitinfo.bbs"));
}

TEST_F(TimeCheckTest, ExitSemaphoreMatchesAnyExtensionAndLetterCase) {
  world.WriteFile("sema/raxit2.kck", "");
  int level = -1;
  EXPECT_GE(MsUntilExit(5000, &level), 0);
  EXPECT_EQ(level, 0);
}

TEST_F(TimeCheckTest, OtherNodesSemaphoresAndTheLocalSessionAreLeftAlone) {
  world.WriteFile("sema/RAXIT12.0", "");
  EXPECT_EQ(PollFor(5000), -1);  // node 2
  Session().nodeNumber = 12;
  std::filesystem::remove(world.PathOf("sema/RAXIT12.0"));
  world.WriteFile("sema/RAXIT2.0", "");
  EXPECT_EQ(PollFor(5000), -1);  // node 12
  Session().nodeNumber = 2;
  Session().localSession = true;
  EXPECT_EQ(PollFor(5000), -1);
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(TimeCheckTest, LostCarrierEndsWithSixWithinASecond) {
  Session().logEnabled = true;
  Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  const int64_t drop = world.clock.NowMs() + 5000;
  world.line.DropCarrierAt(drop);
  int level = PollFor(20000);
  EXPECT_EQ(level, 6);
  EXPECT_LE(world.clock.NowMs() - drop, 1000);
  EXPECT_NE(world.ScreenText().find("\xFE Carrier lost!"), std::string::npos);
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("Lost carrier"), std::string::npos);
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
  EXPECT_GE(world.line.purgedInput, 1);
  EXPECT_GE(world.line.purgedOutput, 1);
}

// A session without a caller ends once its local screen has gone: nobody could
// see it or end it.
TEST_F(TimeCheckTest, ASessionWithoutACallerEndsWhenItsLocalScreenGoes) {
  Session().remoteLink = false;
  Session().baudRate = 0;
  const int64_t gone = world.clock.NowMs() + 5000;
  world.keyboard.GoneAt(gone);
  EXPECT_EQ(PollFor(20000), 0);
  EXPECT_LE(world.clock.NowMs() - gone, 1000);
  EXPECT_NE(world.ScreenText().find("! THE LOCAL SCREEN HAS GONE: THE SESSION WITHOUT A CALLER ENDS"),
            std::string::npos)
      << world.ScreenText();
  EXPECT_TRUE(world.Exists("exitinfo.bbs")) << "the session's changes are written back as at a normal end";
}

// With a caller, the caller's line decides, not the console.
TEST_F(TimeCheckTest, ACallersSessionGoesOnWhenTheConsoleGoes) {
  world.keyboard.GoneAt(world.clock.NowMs() + 1000);
  EXPECT_EQ(PollFor(20000), -1);
}

}  // namespace
}  // namespace zyp
