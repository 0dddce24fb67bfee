// Today's date and the time of day from the platform clock, as records and in
// the BBS's short text forms.
#pragma once

#include <string>
#include <string_view>

#include "common/dates.h"

namespace zyp {

// Today's date with a four-digit year and the weekday.
DateRec GetDateRec();
// The time of day, hundredths dropped.
TimeRec GetTimeRec();
// Today as mm-dd-yy.
std::string TodayText();
// Now as hh:mm:ss.
std::string NowText();
// Age today from a birth date stored as mm-dd-yy.
int AgeFromTextToday(std::string_view s);

}  // namespace zyp
