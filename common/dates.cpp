// Dates and times in record form and in the BBS's short text forms.
#include "common/dates.h"

#include <algorithm>

#include "common/text.h"

namespace zyp {
namespace {

// Converts dates and times between records and fixed-position text. Parsing takes characters 1-2,
// 4-5 and 7-8 whatever stands between them and rejects nothing, so a bad date is caught only when
// an age is worked out. Formatting pads each part to two digits and clips the result to eight
// characters.
constexpr int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Length of the mm-dd-yy and hh:mm:ss forms.
constexpr size_t kShortForm = 8;

// Characters `from` (1-based) to from + count - 1 of s, as far as s reaches.
std::string_view Chars(std::string_view s, size_t from, size_t count) {
  // substr throws when its start is past the end; this test makes a missing part empty instead,
  // which ParseDate then reads as 0.
  if (from > s.size()) return {};
  return s.substr(from - 1, count);
}

std::string Cut8(std::string s) {
  if (s.size() > kShortForm) s.resize(kShortForm);
  return s;
}

}  // namespace

bool IsValidDate(const DateRec& d) {
  if (d.month < 1 || d.month > 12 || d.year < 0 || d.day < 1) return false;
  if (d.day > kDaysInMonth[d.month - 1]) return false;
  // The table allows 29 days in February, so the leap day needs this test of its own.
  return !(d.month == 2 && d.day == 29 && d.year % 4 != 0);
}

int AgeInYears(const DateRec& d, const DateRec& today) {
  if (!IsValidDate(d)) return 0;
  int age = today.year - d.year;
  if (today.month < d.month || (today.month == d.month && today.day < d.day)) --age;
  age %= 100;
  // The remainder keeps its sign: born in 85, year 24 gives -61, then 39; year 2024 gives 1939,
  // also 39.
  return age < 0 ? age + 100 : age;
}

std::string FormatDate(const DateRec& d) {
  return Cut8(TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + TwoDigits(d.year % 100));
}

DateRec ParseDate(std::string_view s) {
  s = s.substr(0, std::min(s.size(), kShortForm));
  DateRec d;
  d.month = TextToLong(Chars(s, 1, 2));
  d.day = TextToLong(Chars(s, 4, 2));
  d.year = TextToLong(Chars(s, 7, 2));
  d.dayOfWeek = -1;
  return d;
}

std::string FormatTime(const TimeRec& t) {
  return Cut8(TwoDigits(t.hours) + ":" + TwoDigits(t.minutes) + ":" + TwoDigits(t.seconds));
}

// Unreadable text parses to month 0, which fails the validity check, so the age is 0.
int AgeFromText(std::string_view s, const DateRec& today) { return AgeInYears(ParseDate(s), today); }

std::string DayFirstDate(std::string_view s) {
  s = s.substr(0, std::min(s.size(), kShortForm));
  // Missing parts stay empty but both dots are still written: empty input gives "..".
  std::string out(Chars(s, 4, 2));
  out += '.';
  out += Chars(s, 1, 2);
  out += '.';
  out += Chars(s, 7, 2);
  return out;
}

std::string MonthAbbrev(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }

std::string DayAbbrev(int dayOfWeek) { return dayOfWeek >= 0 && dayOfWeek <= 6 ? kDays[dayOfWeek] : ""; }

}  // namespace zyp
