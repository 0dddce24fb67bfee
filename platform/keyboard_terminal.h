// The local keyboard on a terminal: the terminal in raw mode while the door
// runs (put back on every way out), its bytes decoded into BIOS keys, read
// without ever blocking; and the keyboard of a door without a console.
#pragma once

#include <termios.h>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace zyp::platform {

class TerminalKeyboard : public LocalKeyboard {
 public:
  // The clock times the wait that tells a lone ESC from an escape sequence.
  TerminalKeyboard(int fd, Clock& clock) : fd_(fd), clock_(clock) {}
  ~TerminalKeyboard() override { Restore(); }
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Switches the terminal to raw input; false when fd is not a terminal.
  [[nodiscard]] bool Start();
  // Puts the terminal's modes back.
  void Restore();

  bool KeyWaiting() override;
  BiosKey ReadKey() override;
  void Flush() override;
  bool ScrollLock() override { return false; }
  // -1 once the terminal has gone away, so an idle wait does not spin on it.
  int WaitHandle() const override { return gone_ ? -1 : fd_; }
  bool Gone() const override { return gone_; }
  // The sysop's modes from before the door for another program, then raw again.
  void HandOver() override;
  void TakeBack() override;
  // When a held ESC or unfinished sequence settles into a key (steady ms), or -1.
  int64_t HeldKeyDeadlineMs() const { return decoder_.DeadlineMs(); }

 private:
  void ReadAvailable();

  int fd_;
  Clock& clock_;
  KeyDecoder decoder_;
  bool gone_ = false;
  int guardSlot_ = -1;
  bool started_ = false;
  termios saved_{};
  termios raw_{};
};

// No console: no keys ever.
class NoKeyboard : public LocalKeyboard {
 public:
  bool KeyWaiting() override { return false; }
  BiosKey ReadKey() override { return {}; }
  void Flush() override {}
  bool ScrollLock() override { return false; }
  bool Gone() const override { return true; }
};

}  // namespace zyp::platform
