// UTF-8 for the caller, byte-exact: glyphs for text, sequences and controls
// unchanged (also split across writes), and the caller's UTF-8 decoded.
#include "door/serial/caller_charset.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyp {
namespace {

// The writes go one by one into the same encoder, and sent is the joined result of them all.
struct EncodeCase {
  const char* name;
  std::vector<std::string> writes;
  std::string sent;
};

TEST(Utf8TextEncoder, GlyphsForTextSequencesUnchanged) {
  // The AVATAR rows use the same byte as operand and as text: in 16 01 1E 1E the first 1E is the
  // colour and passes unchanged, the second becomes a glyph. Converting an operand would corrupt
  // the command and throw off the caller's terminal from there on.
  const EncodeCase cases[] = {
      {"ASCII", {"Hello, 1!"}, "Hello, 1!"},
      {"box drawing and shades", {"\xc9\xcd\xbb\xb0\xdb"}, "\u2554\u2550\u2557\u2591\u2588"},
      {"glyphs of control bytes", {"\x1e\x1f\x10\x03\x7f"}, "\u25b2\u25bc\u25ba\u2665\u2302"},
      {"a blank for byte 0", {std::string("a\0b", 3)}, "a b"},
      {"controls act", {"\r\n\a\b\t\x0c"}, "\r\n\a\b\t\x0c"},
      {"an ANSI colour", {"\x1b[1;33;44m\xb1"}, "\x1b[1;33;44m\u2592"},
      {"a sequence split across writes", {"\x1b", "[", "4", "0m\xdb"}, "\x1b[40m\u2588"},
      {"ESC and another byte", {"\x1b" "7\x82"}, "\x1b" "7\u00e9"},
      {"AVATAR colour with a glyph byte as its operand", {"\x16\x01\x1e\x1e"}, "\x16\x01\x1e\u25b2"},
      {"AVATAR position", {"\x16\x08\x05\x10" "x"}, "\x16\x08\x05\x10x"},
      {"AVATAR repeat", {"\x19\xc4\x05\xc4"}, "\x19\xc4\x05\u2500"},
      {"AVATAR clear to the end of the row", {"\x16\x07\xcd"}, "\x16\x07\u2550"},
  };
  for (const EncodeCase& c : cases) {
    // A fresh encoder per case keeps an unfinished sequence from leaking into the next one; within
    // a case its state must survive between writes.
    Utf8TextEncoder encoder;
    std::string out;
    for (const std::string& write : c.writes) encoder.Append(write, &out);
    EXPECT_EQ(out, c.sent) << c.name;
    EXPECT_FALSE(encoder.InSequence()) << c.name;
  }
}

TEST(Utf8TextEncoder, ConsoleTextAndCells) {
  std::string out;
  // Unlike Append, console text starts no sequences: ESC and form feed come out as glyphs.
  Utf8TextEncoder::AppendConsoleText("\x1b[2J\r\n\x07\x08\x0c\x82", &out);
  EXPECT_EQ(out, "\u2190[2J\r\n\a\b\u2640\u00e9");  // only BEL, BS, LF and CR act
  out.clear();
  // In a screen cell even a carriage return is a picture, so 0D becomes a note here although
  // console text lets it act.
  for (uint8_t ch : {uint8_t{0x0d}, uint8_t{0x1b}, uint8_t{'A'}, uint8_t{0xfe}}) Utf8TextEncoder::AppendCell(ch, &out);
  EXPECT_EQ(out, "\u266a\u2190A\u25a0");
}

// Feeds bytes and collects the characters, re-feeding a byte when asked.
std::string Decode(std::string_view bytes, bool* pending = nullptr) {
  Utf8Decoder decoder;
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = 0;
    switch (decoder.Feed(static_cast<uint8_t>(bytes[i]), &ch)) {
      case Utf8Decoder::Result::kMore: break;
      case Utf8Decoder::Result::kChar: out.push_back(static_cast<char>(ch)); break;
      case Utf8Decoder::Result::kAgain:
        out.push_back(static_cast<char>(ch));
        // Cancels the loop's increment so the same byte is fed again. For E2 96 61 the letter ends
        // the broken character, "?" is stored, and the second feed of 61 yields "a".
        --i;
        break;
    }
  }
  if (pending != nullptr) *pending = decoder.Pending();
  return out;
}

TEST(Utf8Decoder, CharactersBecomeCodePage437) {
  // A character without a usable code page 437 byte gives one "?", however many bytes it took: F4
  // 90 80 80 gives one and the lone F5 another. Decoding does not simply reverse encoding, since
  // the house is sent for 7F but comes back as "?", and look-alikes share a byte, such as beta and
  // sharp s at E1.
  const struct {
    const char* name;
    std::string utf8, cp437;
  } cases[] = {
      {"ASCII and controls", "ab\r\x1b[A", "ab\r\x1b[A"},
      {"Latin letters", "caf\u00e9 \u00c4\u00df", "caf\x82 \x8e\xe1"},
      {"box drawing and Greek", "\u2554\u03b1\u03c0", "\xc9\xe0\xe3"},
      {"look-alikes", "\u03b2\u00b5\u2126", "\xe1\xe6\xea"},
      {"no glyph", "\u20ac\U0001F600", "??"},
      {"glyphs of controls and the house", "\u263a\u2302", "??"},
      {"a stray continuation byte", "\x80" "a", "?a"},
      {"cut short by ASCII", "\xe2\x96" "a", "?a"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "???"},  // two bytes alone, then one character
      {"a surrogate", "\xed\xa0\x80", "?"},
      {"beyond Unicode", "\xf4\x90\x80\x80\xf5", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.utf8), c.cp437) << c.name;
  bool pending = false;
  // Two bytes of a three-byte character give no output yet, and Pending() is how a caller of the
  // decoder can tell this from having received nothing.
  EXPECT_EQ(Decode("\xe2\x96", &pending), "");
  EXPECT_TRUE(pending);
}

}  // namespace
}  // namespace zyp
