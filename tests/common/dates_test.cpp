/*
 * Runs the date helpers on month-day-year texts and on records. Parsing and checking are separate
 * steps: bad text still gives a record, which the validity check then refuses. Parsed years keep
 * two digits while other records carry four, so the age code must accept both.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

namespace zyp {
namespace {

TEST(DatesTest, ValidityFollowsTheMonthTableAndTheFourYearRule) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"02-29-96", true},  {"02-29-97", false}, {"13-01-96", false}, {"04-31-96", false},
      {"12-31-99", true},  {"00-10-96", false}, {"01-00-96", false}, {"02-29-00", true},
      {"", false},         {"ab-cd-ef", false}, {"01-01--1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDate(ParseDate(c.text)), c.valid) << c.text;
  EXPECT_TRUE(IsValidDate(DateRec{1996, 2, 29, 4}));
  // Minus 4 is a multiple of four, so the year's sign must be checked as well.
  EXPECT_FALSE(IsValidDate(DateRec{-4, 1, 1, -1}));
}

TEST(DatesTest, AgeCountsWholeYearsAndWorksWithTwoDigitYears) {
  EXPECT_EQ(AgeFromText("06-15-60", DateRec{1996, 6, 14, 5}), 35);
  EXPECT_EQ(AgeFromText("06-15-60", DateRec{1996, 6, 15, 6}), 36);
  // Day 20 is past 15, but May comes before June: the month decides first.
  EXPECT_EQ(AgeFromText("06-15-60", DateRec{1996, 5, 20, 1}), 35);
  // In two digits 3 - 99 is -96, which an added century turns into 4.
  EXPECT_EQ(AgeFromText("01-01-99", DateRec{2003, 1, 1, 3}), 4);  // across the century
  EXPECT_EQ(AgeFromText("", DateRec{1996, 6, 14, 5}), 0);
  EXPECT_EQ(AgeFromText("6/15/60", DateRec{1996, 6, 14, 5}), 0);
  EXPECT_EQ(AgeInYears(DateRec{1960, 6, 15, -1}, DateRec{1996, 6, 15, 6}), 36);
}

TEST(DatesTest, ShortForms) {
  EXPECT_EQ(FormatDate(DateRec{1996, 3, 7, 4}), "03-07-96");
  EXPECT_EQ(FormatDate(DateRec{2005, 12, 24, 6}), "12-24-05");
  EXPECT_EQ(FormatTime(TimeRec{9, 5, 3}), "09:05:03");
  EXPECT_EQ(FormatTime(TimeRec{23, 59, 59}), "23:59:59");
  EXPECT_EQ(DayFirstDate("12-24-96"), "24.12.96");
  EXPECT_EQ(DayFirstDate("12-24"), "24.12.");
  DateRec d = ParseDate("06-15-60");
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.year, 60);
  EXPECT_EQ(d.dayOfWeek, -1);
}

TEST(DatesTest, NamesOfMonthsAndDays) {
  EXPECT_EQ(MonthAbbrev(1), "Jan");
  EXPECT_EQ(MonthAbbrev(12), "Dec");
  // Months count from 1 and weekdays from 0; outside the range the name is empty.
  EXPECT_EQ(MonthAbbrev(0), "");
  EXPECT_EQ(MonthAbbrev(13), "");
  EXPECT_EQ(DayAbbrev(0), "Sun");
  EXPECT_EQ(DayAbbrev(6), "Sat");
  EXPECT_EQ(DayAbbrev(-1), "");
}

}  // namespace
}  // namespace zyp
