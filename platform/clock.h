// The clock: date, weekday and time of day, and plain waits.
#pragma once

#include <cstdint>

namespace zyp::platform {

struct ClockReading {
  int year = 1996, month = 1, day = 1;
  int weekday = 1;  // 0 Sunday to 6 Saturday
  int hour = 0, minute = 0, second = 0, hundredth = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() = 0;
  // Waits the given milliseconds (a test clock advances instead).
  virtual void Sleep(int64_t milliseconds) = 0;
  // Milliseconds on a steady count, for the idle wait's deadlines.
  virtual int64_t SteadyMilliseconds() = 0;
};

}  // namespace zyp::platform
