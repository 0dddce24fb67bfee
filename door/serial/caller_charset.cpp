// UTF-8 text for the caller and the caller's UTF-8 keys.
#include "door/serial/caller_charset.h"

#include "platform/cp437.h"

namespace zyp {
namespace {

// Converts text between code page 437 and UTF-8, one byte at a time in both directions. Outgoing
// bytes run through a small state machine that copies escape and AVATAR sequences raw and turns
// drawable bytes into glyphs. Incoming bytes gather into a code point that is checked and mapped
// back once its last byte is in. Progress is kept in the encoder or decoder object between calls,
// so one stream needs one object, fed in order.
constexpr uint8_t kEsc = 27, kAvatarLead = 22, kAvatarRepeat = 25;
constexpr uint8_t kAvatarColor = 1, kAvatarGoto = 8;
constexpr uint8_t kMissing = '?';

// Bytes the local interpreter acts on rather than draws, outside a sequence.
bool IsControl(uint8_t c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13; }

}  // namespace

void Utf8TextEncoder::Append(std::string_view text, std::string* out) {
  for (char raw : text) {
    const auto c = static_cast<uint8_t>(raw);
    switch (state_) {
      case State::kText:
        if (c == kEsc) {
          state_ = State::kEscape;
        } else if (c == kAvatarLead) {
          state_ = State::kAvatarCommand;
        } else if (c == kAvatarRepeat) {
          state_ = State::kOperands;  // the character and the count
          operandsLeft_ = 2;
        } else if (!IsControl(c)) {
          platform::AppendCp437Glyph(*out, c);
          // Skips the raw copy after the switch; without it the byte would go out a second time
          // behind its glyph.
          continue;
        }
        break;
      // Only ESC [ opens a parameter list. With another byte the sequence ends there, and that
      // byte still passes raw.
      case State::kEscape: state_ = c == '[' ? State::kParameters : State::kText; break;
      case State::kParameters:
        if (!((c >= '0' && c <= '9') || c == ';')) state_ = State::kText;  // the final byte
        break;
      case State::kAvatarCommand:
        // The operand count decides when text resumes: 22 8 5 10 takes 5 and 10 as operands, while
        // a command without operands returns to text at once.
        operandsLeft_ = c == kAvatarColor ? 1 : c == kAvatarGoto ? 2 : 0;
        state_ = operandsLeft_ > 0 ? State::kOperands : State::kText;
        break;
      case State::kOperands:
        // Operands are counted, not examined, so one with the value 27 or 22 starts no new
        // sequence.
        if (--operandsLeft_ == 0) state_ = State::kText;
        break;
    }
    out->push_back(raw);
  }
}

void Utf8TextEncoder::AppendConsoleText(std::string_view text, std::string* out) {
  for (char raw : text) {
    const auto c = static_cast<uint8_t>(raw);
    if (c == 7 || c == 8 || c == 10 || c == 13) out->push_back(raw);
    else platform::AppendCp437Glyph(*out, c);
  }
}

void Utf8TextEncoder::AppendCell(uint8_t ch, std::string* out) { platform::AppendCp437Glyph(*out, ch); }

Utf8Decoder::Result Utf8Decoder::Feed(uint8_t byte, uint8_t* ch) {
  const bool continuation = (byte & 0xC0) == 0x80;
  if (need_ > 0) {
    if (!continuation) {
      // Cleared before kAgain, so the same byte fed again is judged as a first byte.
      need_ = 0;
      *ch = kMissing;
      return Result::kAgain;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--need_ > 0) return Result::kMore;
    uint8_t mapped = 0;
    // Checked only once complete: E0 80 AF yields 0x2F, below the 0x800 minimum for three bytes,
    // and so becomes "?". Surrogates are refused too.
    const bool valid = codePoint_ >= minimum_ && codePoint_ <= 0x10FFFF && !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
    *ch = valid && platform::Cp437FromUnicode(codePoint_, &mapped) && mapped >= 32 && mapped != 127 ? mapped
                                                                                                     : kMissing;
    return Result::kChar;
  }
  if (byte < 0x80) {
    *ch = byte;
    return Result::kChar;
  }
  // C0 and C1 are left out because they could only encode values below 0x80.
  if (byte >= 0xC2 && byte <= 0xDF) {
    need_ = 1;
    codePoint_ = byte & 0x1F;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    need_ = 2;
    codePoint_ = byte & 0x0F;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    need_ = 3;
    codePoint_ = byte & 0x07;
    minimum_ = 0x10000;
  } else {
    *ch = kMissing;  // a continuation byte alone, or a byte UTF-8 never uses
    return Result::kChar;
  }
  return Result::kMore;
}

}  // namespace zyp
