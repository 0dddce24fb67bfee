// Turns the bytes a terminal sends for key presses into PC BIOS keys (character
// and scan code): printable keys with their US-layout scan codes, control keys,
// the cursor and function key sequences of xterm, VT and Linux console
// terminals with their modifiers, ESC-prefixed Alt keys, and UTF-8 letters that
// code page 437 has. A lone ESC is only a key once the caller reports, through
// Timeout, that no further byte came within kEscapeWaitMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/keyboard.h"

namespace zyp::platform {

class KeyDecoder {
 public:
  static constexpr int64_t kEscapeWaitMs = 50;

  // Takes one byte received at nowMs; finished keys queue up for TakeKey.
  void Feed(uint8_t byte, int64_t nowMs);
  // Settles a held ESC or unfinished sequence once kEscapeWaitMs passed since
  // its last byte: a lone ESC (or ESC O, ESC [) becomes its key, the rest is dropped.
  void Timeout(int64_t nowMs);
  // Time at which Timeout will settle what is held, or -1 when nothing is held.
  int64_t DeadlineMs() const;

  bool HasKey() const { return !keys_.empty(); }
  size_t QueuedKeys() const { return keys_.size(); }
  // The next decoded key (no key when none).
  BiosKey TakeKey();
  // Forgets held bytes and queued keys.
  void Reset();

 private:
  enum class Mode : uint8_t { kGround, kEscape, kEscapeEscape, kSequence, kLinuxFunction, kUtf8 };

  void Ground(uint8_t byte);
  void Escape(uint8_t byte);
  void Sequence(uint8_t byte);
  void FinishSequence(uint8_t final);
  void Utf8(uint8_t byte);
  void StartSequence(uint8_t introducer, bool alt);
  void Emit(uint8_t ch, uint8_t scan) { keys_.push_back(BiosKey{ch, scan}); }

  Mode mode_ = Mode::kGround;
  int64_t lastByteMs_ = 0;
  // Escape sequence being collected.
  uint8_t introducer_ = 0;  // '[' or 'O'
  bool alt_ = false;        // ESC ESC before the sequence
  bool overlong_ = false;   // parameters beyond the buffer: the sequence is dropped
  char params_[16] = {};
  int paramLength_ = 0;
  // UTF-8 character being collected.
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  std::deque<BiosKey> keys_;
};

}  // namespace zyp::platform
