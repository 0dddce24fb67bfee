// The test doubles behave as the real services do where the door relies on
// it: the idle wait sleeps on what the loop reads and never lets a loop spin
// unseen, and the wall clock can step while the steady clock goes on.
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zyp::platform {
namespace {

struct FakeWorld {
  FakeClock clock;
  FakeKeyboard keyboard{clock};
  FakeSerialPort line{clock};
  FakeIdle idle{clock, keyboard, line};
};

TEST(FakeIdle, SleepsToTheNextInputOfWhatTheLoopReads) {
  FakeWorld w;
  const int64_t start = w.clock.NowMs();
  w.line.Inject("x");
  w.line.InjectAt(start + 50, "y");
  w.keyboard.PushAt(start + 300, {'k', 0x25});
  // Caller bytes, waiting or to come, do not end a wait on the local keyboard.
  w.idle.WaitForInput(500, WaitFor::kLocalKeyboard);
  EXPECT_EQ(w.clock.NowMs() - start, 300);
  // On both ends the waiting byte ends it at once, as poll does.
  w.idle.WaitForInput(500, WaitFor::kBothEnds);
  EXPECT_EQ(w.clock.NowMs() - start, 300);
  EXPECT_EQ(w.idle.keyboardOnlyWaits, 1);
}

TEST(FakeIdle, ThrowsWhenALoopWaitsWithoutTheClockMoving) {
  FakeWorld w;
  w.line.Inject("x");  // never read
  EXPECT_THROW(
      for (int i = 0; i <= FakeIdle::kSpinLimit; ++i) w.idle.WaitForInput(500, WaitFor::kBothEnds), std::logic_error);
}

TEST(FakeIdle, ThrowsWhenALoopNeverEnds) {
  FakeWorld w;
  EXPECT_THROW(
      for (;;) w.idle.WaitForInput(3600000, WaitFor::kLocalKeyboard), std::logic_error);
}

TEST(FakeIdle, AKeyboardThatGoesAwayWakesTheWaitOnce) {
  FakeWorld w;
  const int64_t start = w.clock.NowMs();
  w.keyboard.GoneAt(start + 200);
  w.keyboard.PushAt(start + 300, {'k', 0x25});  // typed after it went: never comes
  w.idle.WaitForInput(500, WaitFor::kLocalKeyboard);
  EXPECT_EQ(w.clock.NowMs() - start, 200);
  EXPECT_TRUE(w.keyboard.Gone());
  w.idle.WaitForInput(500, WaitFor::kLocalKeyboard);
  EXPECT_EQ(w.clock.NowMs() - start, 700);
  EXPECT_FALSE(w.keyboard.KeyWaiting());
}

TEST(FakeClock, TheWallClockStepsAndTheSteadyClockGoesOn) {
  FakeClock clock;
  clock.Set(1996, 10, 27, 2, 59, 30);
  const int64_t steady = clock.SteadyMilliseconds();
  clock.StepWall(-3600000);  // summer time ends
  EXPECT_EQ(clock.Now().hour, 1);
  EXPECT_EQ(clock.Now().minute, 59);
  EXPECT_EQ(clock.SteadyMilliseconds(), steady);
  clock.Advance(60000);
  EXPECT_EQ(clock.Now().hour, 2);
  EXPECT_EQ(clock.Now().minute, 0);
  EXPECT_EQ(clock.SteadyMilliseconds(), steady + 60000);
}

}  // namespace
}  // namespace zyp::platform
