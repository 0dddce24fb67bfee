// The platform helpers: one clock reading for a pass of the key loop, read
// again after every wait, and the beep.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "platform/dos_clock.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() {
    // A program that runs for half a minute, as real time passes: unannounced.
    world.loader.program = [this](const platform::ChildProgram&) {
      TimePasses(30000);
      return platform::ChildOutcome{};
    };
  }
  // Moves the clock as real time moves during a pass: nothing tells the door.
  void TimePasses(int64_t ms) { world.clock.Sleep(ms); }
  int Reads() const { return world.clock.steadyReads + world.clock.wallReads; }

  test::TestWorld world;
};

TEST_F(PlatformTest, EveryCheckOfAPassSharesOneReadingOfEachClock) {
  const int before = Reads();
  const int32_t first = platform::HundredthsNow();
  const int64_t steady = platform::SteadyMs();
  TimePasses(30);
  EXPECT_EQ(platform::HundredthsNow(), first);
  EXPECT_FALSE(platform::IntervalPassed(first, 1));
  EXPECT_EQ(platform::HundredthsUntil(first, 10), 10);
  EXPECT_EQ(platform::SteadyMs(), steady);
  (void)platform::CountedMinuteOfDay();
  const TimeRec shown = GetTimeRec();
  EXPECT_EQ(GetTimeRec().seconds, shown.seconds);
  EXPECT_EQ(Reads() - before, 2);  // the steady clock once, the wall clock once
}

TEST_F(PlatformTest, EveryWaitEndsWithAFreshReading) {
  struct Case {
    const char* wait;
    void (*run)();
    int64_t ms;  // how long it waits
  };
  const Case cases[] = {
      {"delay", [] { platform::Delay(120); }, 120},
      {"ticks", [] { platform::TickDelay(2); }, 110},
      {"idle", [] {
         platform::WakeWithin(40);
         platform::ReleaseTimeSlice();
       }, 400},
      {"beep", [] { platform::Beep(platform::kBeepHertz, 100, 50); }, 150},
      {"program", [] { (void)platform::RunChildProgram(platform::ChildProgram{}); }, 30000},
  };
  for (const Case& c : cases) {
    const int64_t before = platform::SteadyMs();
    (void)GetTimeRec();
    c.run();
    EXPECT_EQ(platform::SteadyMs() - before, c.ms) << c.wait;
    // The shown time is the wall clock's after the wait.
    EXPECT_EQ(GetTimeRec().seconds, world.clock.Now().second) << c.wait;
  }
}

TEST_F(PlatformTest, APassUsesTheReadingTakenAfterTheWaitAndReadsAgainAfterAPass) {
  platform::Delay(100);
  const int before = world.clock.steadyReads;
  const int64_t afterWait = platform::SteadyMs();  // the loop's own check after the wait
  platform::BeginPass();                           // the pass keeps that reading
  EXPECT_EQ(platform::SteadyMs(), afterWait);
  EXPECT_EQ(world.clock.steadyReads - before, 1);
  // Keys keep coming without a wait: each further pass reads the clock again.
  TimePasses(50);
  platform::BeginPass();
  EXPECT_EQ(platform::SteadyMs(), afterWait + 50);
  EXPECT_EQ(world.clock.steadyReads - before, 2);
}

TEST_F(PlatformTest, ATestThatStepsTheClocksIsSeenAtOnce) {
  const int64_t steady = platform::SteadyMs();
  world.clock.Advance(2500);
  EXPECT_EQ(platform::SteadyMs(), steady + 2500);
  world.clock.Set(1996, 5, 9, 13, 59, 59);
  EXPECT_EQ(GetTimeRec().minutes, 59);
  world.clock.StepWall(2000);  // on into the next hour
  EXPECT_EQ(GetTimeRec().hours, 14);
  EXPECT_EQ(platform::SteadyMs(), steady + 2500);
}

TEST_F(PlatformTest, ABeepSoundsForItsLengthThenKeepsSilentForItsPause) {
  const int64_t start = world.clock.NowMs();
  platform::Beep(1200, platform::Ticks(4), platform::Retraces(10));
  ASSERT_EQ(world.speaker.events.size(), 2u);
  EXPECT_EQ(world.speaker.events[0].hertz, 1200);
  EXPECT_EQ(world.speaker.events[0].atMs, start);
  EXPECT_EQ(world.speaker.events[1].hertz, 0);
  EXPECT_EQ(world.speaker.events[1].atMs, start + 4 * 55);
  EXPECT_EQ(world.clock.NowMs(), start + 4 * 55 + 10 * 13);
}

}  // namespace
}  // namespace zyp
