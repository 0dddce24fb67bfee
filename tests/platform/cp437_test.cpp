// The code page 437 glyph table and its UTF-8 conversions.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace zyp::platform {
namespace {

// Pins down the byte to glyph table at its edges and in each range, then the way back from code
// points to bytes. The text conversions follow, with controls either passed or shown as glyphs and
// bad input replaced. Last comes the caller's terminal filter, which keeps state from one call to
// the next, so the order of its calls matters.
TEST(Cp437, GlyphsOfEveryRange) {
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph(1), U'\u263A');
  EXPECT_EQ(Cp437Glyph(7), U'\u2022');
  EXPECT_EQ(Cp437Glyph(31), U'\u25BC');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(127), U'\u2302');
  EXPECT_EQ(Cp437Glyph(0x80), U'\u00C7');
  EXPECT_EQ(Cp437Glyph(0x9E), U'\u20A7');
  EXPECT_EQ(Cp437Glyph(0xB3), U'\u2502');
  EXPECT_EQ(Cp437Glyph(0xDB), U'\u2588');
  EXPECT_EQ(Cp437Glyph(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437Glyph(0xFE), U'\u25A0');
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
}

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
  // Byte 0 is left out because it shares the blank with byte 32, and a blank comes back as 32.
  for (int b = 1; b < 256; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(b)), &back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t blank = 0;
  ASSERT_TRUE(Cp437FromUnicode(U' ', &blank));
  EXPECT_EQ(blank, ' ');
}

TEST(Cp437, LookAlikesAndMissingCodePoints) {
  uint8_t b = 0;
  // The table's own glyph for 0xE1 is U+00DF; the Greek beta is accepted as a second way to the
  // same byte.
  ASSERT_TRUE(Cp437FromUnicode(U'\u03B2', &b));
  EXPECT_EQ(b, 0xE1);
  ASSERT_TRUE(Cp437FromUnicode(U'\u2126', &b));
  EXPECT_EQ(b, 0xEA);
  EXPECT_FALSE(Cp437FromUnicode(U'\u20AC', &b));
  EXPECT_FALSE(Cp437FromUnicode(U'\U0001F600', &b));
  EXPECT_FALSE(Cp437FromUnicode(0xFFFF, &b));
}

TEST(Cp437, Utf8OfText) {
  EXPECT_EQ(Cp437ToUtf8("K\x84se \xc9\xcd\xbb", false), "K\u00e4se \u2554\u2550\u2557");
  // Controls pass unchanged only when asked.
  EXPECT_EQ(Cp437ToUtf8("a\x1b[2J\x07\x7f", false), "a\x1b[2J\x07\x7f");
  EXPECT_EQ(Cp437ToUtf8("a\x1b[2J\x07\x7f", true), "a\u2190[2J\u2022\u2302");
}

TEST(Cp437, AppendUtf8LengthsAndInvalid) {
  std::string out;
  AppendUtf8(out, U'A');
  AppendUtf8(out, U'\u00e9');
  AppendUtf8(out, U'\u2591');
  AppendUtf8(out, U'\U0001F600');
  // A lone surrogate is no valid character, so U+FFFD is appended in its place.
  AppendUtf8(out, 0xD800);
  EXPECT_EQ(out, "A\u00e9\u2591\U0001F600\uFFFD");
}

TEST(Cp437, Utf8BackToCp437) {
  EXPECT_EQ(Utf8ToCp437("K\u00e4se \u2554\u2550\u2557 \u263a"), "K\x84se \xc9\xcd\xbb \x01");
  // The bar after the cut-off \xc3 survives, and the overlong three-byte form gives one
  // replacement, not three.
  EXPECT_EQ(Utf8ToCp437("\u20ac|\xc3|\xff|\xe0\x80\x80|", '#'), "#|#|#|#|");
}

TEST(Cp437, ACallersTerminalActsOnFewControlsAndClearsToTheTopLeft) {
  CallerTerminalFilter filter;
  EXPECT_EQ(filter.ToUtf8("\x01\x07\x08\t\r\n\x16\x0c\xc4"), "\u263a\x07\x08\t\r\n\u25ac\x1b[2J\x1b[H\u2500");
  // The length of 10 is given because the zero byte would otherwise end the string; the filter
  // drops that byte.
  EXPECT_EQ(filter.ToUtf8(std::string("a\0b\x1b[1;31m", 10)), "ab\x1b[1;31m");
  EXPECT_EQ(filter.ToUtf8("\x1b["), "\x1b[");
  EXPECT_EQ(filter.ToUtf8("2Jx"), "2J\x1b[Hx");  // the clear split between two calls
  // A second escape starts the match afresh, so the clear after the broken sequence is still
  // recognised.
  EXPECT_EQ(filter.ToUtf8("\x1b[\x1b[2J"), "\x1b[\x1b[2J\x1b[H");
}

}  // namespace
}  // namespace zyp::platform
