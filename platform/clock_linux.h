// The system clock: local date and time of day with hundredths, waits in the
// kernel, and a steady millisecond count.
#pragma once

#include "platform/clock.h"

namespace zyp::platform {

class LinuxClock : public Clock {
 public:
  ClockReading Now() override;
  void Sleep(int64_t milliseconds) override;
  int64_t SteadyMilliseconds() override;
};

}  // namespace zyp::platform
