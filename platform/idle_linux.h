// Idling on Linux: poll() on the descriptors of what the loop reads (the local
// keyboard, the caller's line, and for a loop on both ends the folder watch)
// and of a headless door's attach point, until one has input or the wait runs out.
#pragma once

#include "platform/clock.h"
#include "platform/folder_watch.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"

namespace zyp::platform {

class AttachPoint;

class LinuxIdle : public Idle {
 public:
  // The keyboard, the line, the attach point and the watch may be null; the
  // clock sleeps when there is nothing to watch. stopFd (or -1) wakes the wait
  // when the door is asked to stop.
  LinuxIdle(LocalKeyboard* keyboard, SerialPort* line, Clock& clock, int stopFd = -1, AttachPoint* attach = nullptr,
            FolderWatch* watch = nullptr)
      : keyboard_(keyboard), line_(line), clock_(clock), stopFd_(stopFd), attach_(attach), watch_(watch) {}
  // The keyboard to watch, once the local screen is chosen.
  void SetKeyboard(LocalKeyboard* keyboard) { keyboard_ = keyboard; }
  void WaitForInput(int64_t milliseconds, WaitFor what) override;
  void WaitForLine(int64_t milliseconds) override;

 private:
  // Empties the stop pipe once a wait has seen it, so later waits sleep again.
  void DrainStopPipe();

  LocalKeyboard* keyboard_;
  SerialPort* line_;
  Clock& clock_;
  int stopFd_;
  AttachPoint* attach_;
  FolderWatch* watch_;
};

}  // namespace zyp::platform
