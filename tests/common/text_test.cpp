/*
 * Checks the text helpers at their limits, from trimming and upper-casing to number conversion and
 * bit sets. Bad input raises no error: a number out of range is held at a limit, text that is no
 * number gives 0, and a bit index outside the set is ignored or reads as clear.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zyp {
namespace {

TEST(TextTest, TrimSpacesRemovesBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\tx "), "\tx");
}

TEST(TextTest, UpperTextFoldsAsciiAndTheCodePageLettersAndCutsTo80) {
  EXPECT_EQ(UpperText("useron.bbs"), "USERON.BBS");
  EXPECT_EQ(UpperText("\x81\x82\x84\x87\x91\x94\xA4"), "\x9A\x90\x8E\x80\x92\x99\xA5");
  EXPECT_EQ(UpperText("\x86"), "\x86");  // å has no upper-case form in the page
  // These characters border the letter ranges, so a range one too wide would change them.
  EXPECT_EQ(UpperText("{}`@[z"), "{}`@[Z");
  EXPECT_EQ(UpperText(std::string(100, 'q')), std::string(80, 'Q'));
}

TEST(TextTest, RepeatCharClampsTheCount) {
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('-', -1), "");
  EXPECT_EQ(RepeatChar('-', 300).size(), 255u);
}

TEST(TextTest, DecimalForms) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(LongToText(2147483647), "2147483647");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(12), "12");
  EXPECT_EQ(TwoDigits(123), "123");
  EXPECT_EQ(TwoDigits(-1), "-1");
  EXPECT_EQ(Hex4(0), "0000");
  EXPECT_EQ(Hex4(0xBEEF), "BEEF");
  EXPECT_EQ(Hex4(0x0A1), "00A1");
}

struct NumberCase {
  const char* text;
  uint16_t word;
  int32_t longValue;
};

TEST(TextTest, TextToWordAndTextToLong) {
  // Leading blanks pass, but a trailing blank or letter makes the whole text 0. The cut to 11
  // characters comes first: 00000000012345 is read as 00000000012, which is 12.
  const NumberCase cases[] = {
      {"65535", 65535, 65535},
      {"-5", 0, -5},
      {"12x", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"  38", 38, 38},
      {"38 ", 0, 0},
      {"+7", 7, 7},
      // Numbers too large for the result are held at its maximum (its minimum for
      // TextToLong below zero); a negative Word is still 0.
      {"65536", 65535, 65536},
      {"99999", 65535, 99999},
      {"2147483647", 65535, 2147483647},
      {"-2147483648", 0, INT32_MIN},
      {"2147483648", 65535, INT32_MAX},
      {"99999999999", 65535, INT32_MAX},
      {"-9999999999", 0, INT32_MIN},
      {"-99999", 0, -99999},
      {"00000000012345", 12, 12},  // only the first 11 characters count
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(TextToWord(c.text), c.word) << '"' << c.text << '"';
    EXPECT_EQ(TextToLong(c.text), c.longValue) << '"' << c.text << '"';
  }
}

TEST(TextTest, FormatNumberCodes) {
  struct Case {
    int64_t n;
    int code;
    const char* out;
  };
  // Up to 10 the code is the width, padded with blanks. In 13, 24 and 34 the units digit is the
  // width and the tens digit the style: 1 pads with zeros, 2 shows a zero value as a dash, 3 does
  // both. A number too long keeps its leading digits.
  const Case cases[] = {
      {7, 13, "007"},     {5, 4, "   5"},  {0, 24, "   -"},     {123456, 3, "123"}, {0, 4, "   0"},
      {12, 34, "0012"},   {0, 34, "000-"}, {42, 1, "4"},        {42, 0, ""},        {-3, 5, "   -3"},
      {5, 255, "00000000000"}, {1234567890123, 10, "1234567890"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.n, c.code), c.out) << c.n << " code " << c.code;
}

TEST(TextTest, BitSetsCountFromTheLeastSignificantBitOfByteZero) {
  std::array<uint8_t, 4> set{};
  set[1] = 0x02;
  // Index 9 is bit 1 of byte 1 (9 = 8 + 1), the 02h stored above.
  EXPECT_TRUE(BitTest(set, 9));
  EXPECT_FALSE(BitTest(set, 8));
  EXPECT_FALSE(BitTest(set, 1));
  BitSet(set, 0, true);
  BitSet(set, 31, true);
  EXPECT_EQ(set[0], 0x01);
  EXPECT_EQ(set[3], 0x80);
  BitSet(set, 9, false);
  EXPECT_EQ(set[1], 0x00);
  BitSet(set, 32, true);  // past the end: ignored
  EXPECT_FALSE(BitTest(set, 32));
  EXPECT_FALSE(BitTest(set, -1));
}

}  // namespace
}  // namespace zyp
