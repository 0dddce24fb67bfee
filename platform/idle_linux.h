// Idling on Linux: poll() on the descriptors of what the loop reads (the local
// keyboard, the caller's line) until one has input or the wait runs out.
#pragma once

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"

namespace zyp::platform {

class LinuxIdle : public Idle {
 public:
  // The keyboard and the line may be null; the clock sleeps when there is nothing to watch.
  LinuxIdle(LocalKeyboard* keyboard, SerialPort* line, Clock& clock) : keyboard_(keyboard), line_(line), clock_(clock) {}
  void WaitForInput(int64_t milliseconds, WaitFor what) override;
  void WaitForLine(int64_t milliseconds) override;

 private:
  LocalKeyboard* keyboard_;
  SerialPort* line_;
  Clock& clock_;
};

}  // namespace zyp::platform
