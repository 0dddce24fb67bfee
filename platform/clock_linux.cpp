// The system clock on Linux: CLOCK_REALTIME in local time, nanosleep, CLOCK_MONOTONIC.
#include "platform/clock_linux.h"

#include <errno.h>
#include <time.h>

#include "platform/platform.h"

namespace zyp::platform {

ClockReading LinuxClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  ClockReading r;
  r.year = local.tm_year + 1900;
  r.month = local.tm_mon + 1;
  r.day = local.tm_mday;
  r.weekday = local.tm_wday;
  r.hour = local.tm_hour;
  r.minute = local.tm_min;
  r.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  r.hundredth = static_cast<int>(ts.tv_nsec / 10000000);
  return r;
}

void LinuxClock::Sleep(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec want{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  timespec left{};
  // A signal cuts the wait short; the rest is slept, unless the signal asked
  // the door to stop, which the caller of the wait then serves.
  while (nanosleep(&want, &left) != 0 && errno == EINTR && PendingStop() == 0) want = left;
}

int64_t LinuxClock::SteadyMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace zyp::platform
