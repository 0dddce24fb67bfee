// Date and time records read from the installed platform clock.
#include "platform/dos_clock.h"

#include "platform/platform.h"

namespace zyp {

DateRec GetDateRec() {
  const platform::ClockReading& now = platform::PassTime();
  return DateRec{now.year, now.month, now.day, now.weekday};
}

TimeRec GetTimeRec() {
  const platform::ClockReading& now = platform::PassTime();
  return TimeRec{now.hour, now.minute, now.second};
}

std::string TodayText() { return FormatDate(GetDateRec()); }

std::string NowText() { return FormatTime(GetTimeRec()); }

int AgeFromTextToday(std::string_view s) { return AgeFromText(s, GetDateRec()); }

}  // namespace zyp
