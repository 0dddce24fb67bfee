// The caller's character set on the line: for a UTF-8 caller, code page 437
// text becomes the UTF-8 of its glyphs on the way out, and the caller's UTF-8
// comes back as code page 437 characters. Escape and AVATAR sequences, and the
// controls a terminal acts on, pass unchanged: the sequence grammar here is the
// local interpreter's, so a byte is text on the caller's screen exactly when it
// is text on the local one, and both cursors move alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp {

class Utf8TextEncoder {
 public:
  // Text as the local interpreter reads it: glyph bytes become UTF-8, bytes of
  // sequences (which may be split across calls) and controls pass unchanged.
  void Append(std::string_view text, std::string* out);
  // Bytes written to the local screen as they are: only BEL, BS, LF and CR act.
  static void AppendConsoleText(std::string_view text, std::string* out);
  // A screen cell's character: its glyph, whatever the byte.
  static void AppendCell(uint8_t ch, std::string* out);
  // True while a sequence is open.
  bool InSequence() const { return state_ != State::kText; }
  void Reset() { *this = Utf8TextEncoder{}; }

 private:
  enum class State : uint8_t { kText, kEscape, kParameters, kAvatarCommand, kOperands };
  State state_ = State::kText;
  int operandsLeft_ = 0;
};

// The caller's UTF-8 input, one byte at a time.
class Utf8Decoder {
 public:
  enum class Result : uint8_t {
    kMore,   // the character goes on: feed the next byte
    kChar,   // *ch holds the character
    kAgain,  // *ch holds '?' for a character cut short; feed this byte again
  };
  // Bytes below 128 are themselves. A character with no code page 437 glyph, a
  // malformed sequence, and a glyph of a control byte (which would act as the
  // control when typed) come as "?".
  Result Feed(uint8_t byte, uint8_t* ch);
  bool Pending() const { return need_ > 0; }

 private:
  char32_t codePoint_ = 0;
  char32_t minimum_ = 0;  // below this the encoding was overlong
  int need_ = 0;          // continuation bytes still to come
};

}  // namespace zyp
