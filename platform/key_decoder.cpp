// The terminal key decoder: byte states, sequence tables and the scan codes of
// the PC keyboard (US layout).
#include "platform/key_decoder.h"

#include <cstring>

#include "common/pc_keys.h"
#include "platform/cp437.h"

namespace zyp::platform {
namespace {

// Scan code of each printable ASCII character, 32-126, on the US layout.
constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {|}~
};

uint8_t LetterScan(uint8_t letter) { return kPrintableScan['A' + (letter - 1) - 32]; }

// Cursor, editing and function keys, with their scan codes plain, with Shift,
// Ctrl and Alt. The cursor and editing keys are the grey ones (character 0xE0).
enum Named : uint8_t { kUp, kDown, kRight, kLeft, kHome, kEnd, kInsert, kDelete, kPageUp, kPageDown, kF1 };
struct NamedKey {
  uint8_t ch, scan, shiftScan, ctrlScan, altScan;
};
constexpr NamedKey kNamed[] = {
    {kGreyKeyPrefix, 0x48, 0x48, 0x8D, 0x98}, {kGreyKeyPrefix, 0x50, 0x50, 0x91, 0xA0},
    {kGreyKeyPrefix, 0x4D, 0x4D, 0x74, 0x9D}, {kGreyKeyPrefix, 0x4B, 0x4B, 0x73, 0x9B},
    {kGreyKeyPrefix, 0x47, 0x47, 0x77, 0x97}, {kGreyKeyPrefix, 0x4F, 0x4F, 0x75, 0x9F},
    {kGreyKeyPrefix, 0x52, 0x52, 0x92, 0xA2}, {kGreyKeyPrefix, 0x53, 0x53, 0x93, 0xA3},
    {kGreyKeyPrefix, 0x49, 0x49, 0x84, 0x99}, {kGreyKeyPrefix, 0x51, 0x51, 0x76, 0xA1},
    {0, 0x3B, 0x54, 0x5E, 0x68}, {0, 0x3C, 0x55, 0x5F, 0x69}, {0, 0x3D, 0x56, 0x60, 0x6A},
    {0, 0x3E, 0x57, 0x61, 0x6B}, {0, 0x3F, 0x58, 0x62, 0x6C}, {0, 0x40, 0x59, 0x63, 0x6D},
    {0, 0x41, 0x5A, 0x64, 0x6E}, {0, 0x42, 0x5B, 0x65, 0x6F}, {0, 0x43, 0x5C, 0x66, 0x70},
    {0, 0x44, 0x5D, 0x67, 0x71}, {0, 0x85, 0x87, 0x89, 0x8B}, {0, 0x86, 0x88, 0x8A, 0x8C},
};
constexpr int kNoKey = -1;

// The key of a final letter after ESC [ or ESC O.
int NamedForLetter(uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    default: return kNoKey;
  }
}

// The key of ESC [ n ~.
int NamedForTilde(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return kF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return kF1 + 5 + (n - 17);
    case 23: case 24: return kF1 + 10 + (n - 23);
    default: return kNoKey;
  }
}

// The Alt key of a printable character (character 0 and the Alt scan code).
BiosKey AltPrintable(uint8_t c) {
  uint8_t scan = kPrintableScan[c - 32];
  if (c == ' ') return BiosKey{' ', scan};
  if (scan >= 0x02 && scan <= 0x0D) return BiosKey{0, static_cast<uint8_t>(scan + 0x76)};  // 1-0, -, =
  return BiosKey{0, scan};
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, int64_t nowMs) {
  lastByteMs_ = nowMs;
  switch (mode_) {
    case Mode::kGround: Ground(byte); break;
    case Mode::kEscape:
    case Mode::kEscapeEscape: Escape(byte); break;
    case Mode::kSequence:
    case Mode::kLinuxFunction: Sequence(byte); break;
    case Mode::kUtf8: Utf8(byte); break;
  }
}

void KeyDecoder::Timeout(int64_t nowMs) {
  if (mode_ == Mode::kGround || nowMs - lastByteMs_ < kEscapeWaitMs) return;
  switch (mode_) {
    case Mode::kEscapeEscape:
      Emit(kEscape, kScanEscape);
      [[fallthrough]];
    case Mode::kEscape:
      Emit(kEscape, kScanEscape);
      break;
    case Mode::kSequence:
      // Only ESC O or ESC [ with nothing after them: the Alt key of the letter.
      if (paramLength_ == 0 && !overlong_) {
        if (alt_) Emit(kEscape, kScanEscape);
        Emit(0, introducer_ == 'O' ? 0x18 : 0x1A);
      }
      break;
    default:
      break;  // an unfinished sequence or character is dropped
  }
  mode_ = Mode::kGround;
}

int64_t KeyDecoder::DeadlineMs() const { return mode_ == Mode::kGround ? -1 : lastByteMs_ + kEscapeWaitMs; }

BiosKey KeyDecoder::TakeKey() {
  if (keys_.empty()) return {};
  BiosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() { *this = KeyDecoder{}; }

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == kEscape) {
    mode_ = Mode::kEscape;
  } else if (byte >= 32 && byte < 127) {
    Emit(byte, kPrintableScan[byte - 32]);
  } else if (byte == kEnter) {
    Emit(kEnter, kScanEnter);
  } else if (byte == kBackspace || byte == kDel) {
    Emit(kBackspace, kScanBackspace);
  } else if (byte == kTab) {
    Emit(kTab, kScanTab);
  } else if (byte >= 1 && byte <= 26) {
    Emit(byte, LetterScan(byte));  // Ctrl-A to Ctrl-Z (Ctrl-J is LF)
  } else if (byte == 0) {
    Emit(0, 0x03);  // Ctrl-@
  } else if (byte < 32) {
    constexpr uint8_t kCtrlScan[] = {0x2B, 0x1B, 0x07, 0x0C};  // Ctrl-\ ] ^ _
    Emit(byte, kCtrlScan[byte - 28]);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8Length_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    utf8Left_ = utf8Length_;
    codePoint_ = byte & (0x3F >> utf8Length_);
    mode_ = Mode::kUtf8;
  }
  // Other bytes above 127 are not the start of a UTF-8 character: dropped.
}

void KeyDecoder::Escape(uint8_t byte) {
  bool doubled = mode_ == Mode::kEscapeEscape;
  if (byte == '[' || byte == 'O') {
    StartSequence(byte, doubled);
    return;
  }
  if (doubled) {
    // ESC ESC x: the first ESC is a key of its own, the second starts again.
    Emit(kEscape, kScanEscape);
    mode_ = Mode::kEscape;
    Escape(byte);
    return;
  }
  mode_ = Mode::kGround;
  if (byte == kEscape) {
    mode_ = Mode::kEscapeEscape;
  } else if (byte >= 32 && byte < 127) {
    keys_.push_back(AltPrintable(byte));
  } else if (byte == kBackspace || byte == kDel) {
    Emit(0, kScanBackspace);  // Alt-Backspace
  } else if (byte == kEnter) {
    Emit(0, kScanEnter);  // Alt-Enter
  } else if (byte == kTab) {
    Emit(0, 0xA5);  // Alt-Tab
  } else if (byte >= 1 && byte <= 26) {
    Emit(0, LetterScan(byte));  // Ctrl-Alt-letter: the Alt key
  } else {
    // ESC before anything else (a UTF-8 letter): the ESC is a key, the byte starts afresh.
    if (byte < 0x80) Emit(kEscape, kScanEscape);
    Ground(byte);
  }
}

void KeyDecoder::StartSequence(uint8_t introducer, bool alt) {
  mode_ = Mode::kSequence;
  introducer_ = introducer;
  alt_ = alt;
  overlong_ = false;
  paramLength_ = 0;
}

void KeyDecoder::Sequence(uint8_t byte) {
  if (byte == kEscape) {  // a new sequence cuts the unfinished one off
    mode_ = Mode::kEscape;
    return;
  }
  if (mode_ == Mode::kLinuxFunction) {
    mode_ = Mode::kGround;
    if (byte >= 'A' && byte <= 'E') {
      const NamedKey& k = kNamed[kF1 + (byte - 'A')];
      Emit(0, alt_ ? k.altScan : k.scan);
    }
    return;
  }
  if (introducer_ == '[' && paramLength_ == 0 && byte == '[') {
    mode_ = Mode::kLinuxFunction;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
    if (paramLength_ < static_cast<int>(sizeof(params_))) params_[paramLength_++] = static_cast<char>(byte);
    else overlong_ = true;
    return;
  }
  mode_ = Mode::kGround;
  if (byte >= 0x40 && byte <= 0x7E) {
    FinishSequence(byte);
    return;
  }
  // A control byte inside the sequence: the sequence is dropped, the byte counts.
  Ground(byte);
}

void KeyDecoder::FinishSequence(uint8_t final) {
  if (overlong_) return;
  // Up to four numeric parameters; anything but digits and ';' makes it unknown.
  int values[4] = {0, 0, 0, 0};
  int count = paramLength_ > 0 ? 1 : 0;
  for (int i = 0; i < paramLength_; ++i) {
    char c = params_[i];
    if (c == ';') {
      if (++count > 4) return;
    } else if (c >= '0' && c <= '9') {
      int& v = values[count - 1];
      if (v < 1000) v = v * 10 + (c - '0');
    } else {
      return;  // private or intermediate bytes: not a key
    }
  }
  int named = kNoKey;
  int modifier = 1;
  if (final == '~' && introducer_ == '[') {
    named = NamedForTilde(values[0]);
    if (count >= 2) modifier = values[1];
  } else if (final == 'Z' && introducer_ == '[') {
    Emit(0, kScanTab);  // Shift-Tab
    return;
  } else if (final == 'M' && introducer_ == 'O') {
    Emit(kEnter, kScanEnter);  // keypad Enter
    return;
  } else {
    named = NamedForLetter(final);
    if (count >= 2) modifier = values[1];
    else if (count == 1 && introducer_ == 'O') modifier = values[0];
  }
  if (named == kNoKey) {
    if (introducer_ == 'O' && paramLength_ == 0) {
      // ESC O and an ordinary key: Alt-O, then that key.
      if (alt_) Emit(kEscape, kScanEscape);
      Emit(0, 0x18);
      Ground(final);
    }
    return;
  }
  // xterm modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
  int bits = modifier > 1 ? modifier - 1 : 0;
  const NamedKey& k = kNamed[named];
  if (alt_ || (bits & (2 | 8))) Emit(0, k.altScan);
  else if (bits & 4) Emit(0, k.ctrlScan);
  else if (bits & 1) Emit(k.ch, k.shiftScan);
  else Emit(k.ch, k.scan);
}

void KeyDecoder::Utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {  // the character broke off: dropped
    mode_ = Mode::kGround;
    Feed(byte, lastByteMs_);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--utf8Left_ > 0) return;
  mode_ = Mode::kGround;
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  uint8_t cp437 = 0;
  if (codePoint_ >= kSmallest[utf8Length_] && Cp437FromUnicode(codePoint_, &cp437) && cp437 >= 0x80) {
    Emit(cp437, 0);
  }
}

}  // namespace zyp::platform
