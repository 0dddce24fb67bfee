// Waiting while nothing happens: sleeps in the kernel until the caller's line or
// the local keyboard has input, or until a wait bound runs out.
#pragma once

#include <cstdint>

namespace zyp::platform {

class Idle {
 public:
  virtual ~Idle() = default;
  // Returns when input may be waiting or after at most `milliseconds`.
  virtual void WaitForInput(int64_t milliseconds) = 0;
};

}  // namespace zyp::platform
