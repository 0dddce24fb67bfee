// Code page 437: the glyph of every byte as a Unicode code point (the C0 glyphs
// for bytes 1-31, the house for 127), UTF-8 output of code page 437 text, and
// the reverse lookup from a code point to its byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp::platform {

// The code point shown for a byte; byte 0 shows as a blank.
char32_t Cp437Glyph(uint8_t byte);
// The byte whose glyph is the code point. Code points below 128 are their own
// byte; a few look-alikes (Greek beta, micro, ohm, n-ary sum) find their glyph too.
[[nodiscard]] bool Cp437FromUnicode(char32_t codePoint, uint8_t* byte);

// Appends the UTF-8 form of a code point (invalid ones as U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends the glyph of a byte as UTF-8.
inline void AppendCp437Glyph(std::string& out, uint8_t byte) { AppendUtf8(out, Cp437Glyph(byte)); }

// Code page 437 text as UTF-8. With glyphControls every byte below 32 and 127
// become their glyphs (so no control reaches a terminal); without, bytes below
// 128 pass unchanged.
std::string Cp437ToUtf8(std::string_view text, bool glyphControls);
// UTF-8 text as code page 437; code points without a byte and malformed
// sequences become `missing`.
std::string Utf8ToCp437(std::string_view text, char missing = '?');

// What a BBS caller's code page 437 terminal shows, as UTF-8 for a terminal
// (or emulator) that is to show the same: bytes 128-255 and the control bytes
// such a terminal does not act on become their glyphs, NUL nothing, and FF and
// ESC [2J clear the screen with the cursor at the top left. BEL, BS, TAB, LF,
// CR and ESC sequences pass. An ESC [2J split between calls is still seen.
class CallerTerminalFilter {
 public:
  std::string ToUtf8(std::string_view bytes);

 private:
  size_t clearMatched_ = 0;  // bytes of ESC [2J seen so far
};

}  // namespace zyp::platform
