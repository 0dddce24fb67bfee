// Dates and times in record form and in the short text forms of the BBS files:
// mm-dd-yy dates, hh:mm:ss times, dd.mm.yy for the error report. Pure: today's
// date is passed in (platform/dos_clock.h reads the clock).
#pragma once

#include <string>
#include <string_view>

namespace zyp {

struct DateRec {
  int year = 0;
  int month = 0;       // 1-12
  int day = 0;         // 1-31
  int dayOfWeek = -1;  // 0 Sunday to 6 Saturday; -1 when made from text
};

struct TimeRec {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// Month 1-12, year not negative, day within the month; February 29 only in
// years divisible by 4 (two-digit years from text keep this rule).
bool IsValidDate(const DateRec& d);
// Whole years from d to today, taken modulo 100 so that a two-digit year gives
// the right age; 0 when d is not a valid date.
int AgeInYears(const DateRec& d, const DateRec& today);
// mm-dd-yy, the year modulo 100.
std::string FormatDate(const DateRec& d);
// Reads mm-dd-yy (a part that is not a number gives 0); the weekday is -1.
DateRec ParseDate(std::string_view s);
// hh:mm:ss.
std::string FormatTime(const TimeRec& t);
// Age from a birth date stored as mm-dd-yy text.
int AgeFromText(std::string_view s, const DateRec& today);
// mm-dd-yy rewritten as dd.mm.yy.
std::string DayFirstDate(std::string_view s);
// "Jan" to "Dec" for 1 to 12; empty for anything else.
std::string MonthAbbrev(int month);
// "Sun" to "Sat" for 0 to 6; empty for anything else.
std::string DayAbbrev(int dayOfWeek);

}  // namespace zyp
