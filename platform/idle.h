// Waiting while nothing happens: sleeps in the kernel until what the waiting
// loop reads has input (the local keyboard, the caller's line, or both), or
// until a wait bound runs out.
#pragma once

#include <cstdint>

namespace zyp::platform {

// What a waiting loop reads, and so what may end its wait early.
enum class WaitFor : uint8_t {
  kBothEnds,       // the local keyboard and the caller's line (every key poll)
  kLocalKeyboard,  // the local keyboard alone (the sysop's forms): caller bytes wait
};

class Idle {
 public:
  virtual ~Idle() = default;
  // Returns when what `what` names may have input, or after at most `milliseconds`.
  // Input pending elsewhere never ends the wait.
  virtual void WaitForInput(int64_t milliseconds, WaitFor what) = 0;
  // A pause: returns when the caller's line changes (new bytes, the peer
  // gone) or after at most `milliseconds`. Keys and bytes already waiting, which
  // a pause leaves for later, do not end it.
  virtual void WaitForLine(int64_t milliseconds) = 0;
};

}  // namespace zyp::platform
