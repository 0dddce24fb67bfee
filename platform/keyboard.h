// The local keyboard: keys as the PC BIOS reports them, a character byte and a
// scan byte (0xE0 as the character of the separate cursor and editing keys).
#pragma once

#include <cstdint>

namespace zyp::platform {

struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  uint16_t Code() const { return static_cast<uint16_t>(ch | (scan << 8)); }
  bool operator==(const BiosKey&) const = default;
};

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // True when a key is waiting; never blocks.
  virtual bool KeyWaiting() = 0;
  // Takes the next key; only called after KeyWaiting() said yes.
  virtual BiosKey ReadKey() = 0;
  // Throws away every key waiting.
  virtual void Flush() = 0;
  virtual bool ScrollLock() = 0;
  // File descriptor to wait on for keys, or -1.
  virtual int WaitHandle() const { return -1; }
  // True once the keyboard has gone away for good (its terminal hung up, or
  // there never was one): no key will ever come.
  virtual bool Gone() const { return false; }
  // The keyboard's terminal goes to another program in the modes the sysop had
  // before the door; TakeBack gives it the door's modes again (also after a
  // program that only shared the terminal).
  virtual void HandOver() {}
  virtual void TakeBack() {}
};

}  // namespace zyp::platform
