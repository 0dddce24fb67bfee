// The system clock against the C library's local time.
#include "platform/clock_linux.h"

#include <time.h>

#include <gtest/gtest.h>

namespace zyp::platform {
namespace {

// Holds the clock to two references: the C library's local time for the calendar fields, and the
// clock's own earlier readings for the steady millisecond count.
TEST(LinuxClock, ReadsLocalTimeWithHundredths) {
  LinuxClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_t before = time(nullptr);
    ClockReading r = clock.Now();
    time_t after = time(nullptr);
    if (before != after) continue;  // a second turned in between: read again
    tm local{};
    localtime_r(&before, &local);
    // tm counts years from 1900 and months from 0, so those two are shifted; tm_wday is compared
    // as it is, with Sunday as 0.
    EXPECT_EQ(r.year, local.tm_year + 1900);
    EXPECT_EQ(r.month, local.tm_mon + 1);
    EXPECT_EQ(r.day, local.tm_mday);
    EXPECT_EQ(r.weekday, local.tm_wday);
    EXPECT_EQ(r.hour, local.tm_hour);
    EXPECT_EQ(r.minute, local.tm_min);
    EXPECT_EQ(r.second, local.tm_sec);
    EXPECT_GE(r.hundredth, 0);
    EXPECT_LE(r.hundredth, 99);
    return;
  }
  FAIL() << "the second kept turning";
}

TEST(LinuxClock, SteadyCountNeverGoesBack) {
  LinuxClock clock;
  int64_t last = clock.SteadyMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    int64_t now = clock.SteadyMilliseconds();
    ASSERT_GE(now, last);
    last = now;
  }
  clock.Sleep(0);
  clock.Sleep(-5);  // no wait at all
  // last still holds the reading from before both sleeps, so together they must take less than a
  // second.
  EXPECT_LT(clock.SteadyMilliseconds() - last, 1000);
}

}  // namespace
}  // namespace zyp::platform
