/*
 * Sets the test world's clock to a fixed moment and checks that the date, time and age functions
 * follow it.
 */
#include "platform/dos_clock.h"

#include <gtest/gtest.h>

#include "tests/support/test_world.h"

namespace zyp {
namespace {

TEST(DosClockTest, ReadsTheInstalledClock) {
  test::TestWorld world;
  world.clock.Set(1996, 6, 14, 9, 5, 3, 77);  // a Friday
  DateRec today = GetDateRec();
  EXPECT_EQ(today.year, 1996);
  EXPECT_EQ(today.month, 6);
  EXPECT_EQ(today.day, 14);
  EXPECT_EQ(today.dayOfWeek, 5);
  EXPECT_EQ(TodayText(), "06-14-96");
  EXPECT_EQ(NowText(), "09:05:03");
  EXPECT_EQ(AgeFromTextToday("06-15-60"), 35);
  // Moves to 06-15-96, the birthday itself, so 35 becomes 36; a whole day leaves the seconds at 3.
  world.clock.Advance(24 * 3600 * 1000);
  EXPECT_EQ(AgeFromTextToday("06-15-60"), 36);
  EXPECT_EQ(GetTimeRec().seconds, 3);
}

}  // namespace
}  // namespace zyp
