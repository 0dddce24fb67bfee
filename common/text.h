// Text, number and bit-set helpers on code page 437 byte strings: trimming,
// upper case, decimal and hexadecimal forms, right-aligned number fields, and
// the little bit sets of the user record. Pure; results are returned by value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zyp {

// Longest text a length-prefixed string holds.
inline constexpr size_t kMaxText = 255;
// Longest result of UpperText.
inline constexpr size_t kUpperTextMax = 80;

// The text without its leading and trailing spaces (blanks only, not tabs).
std::string TrimSpaces(std::string_view s);
// The first 80 characters of s in upper case: a-z and the code page 437 letters
// that have an upper-case form in the page (ü é ä ç æ ö ñ); other bytes unchanged.
std::string UpperText(std::string_view s);
// One byte in upper case, by the same rule as UpperText.
char UpperChar(char c);
// n copies of c, from 0 (n below 0) to 255 (n above 255).
std::string RepeatChar(char c, int n);
// Decimal form: a minus sign when negative, no padding.
std::string IntToText(int n);
std::string LongToText(int64_t n);
// Decimal form with a leading "0" when it is a single character.
std::string TwoDigits(int n);
// The first 11 characters read as a decimal number (leading blanks and a sign
// allowed, nothing after the digits); 0 when they are not a number or it is
// negative. A number above 65535 is held at 65535, never wrapped: a co-sysop
// level of 99999 must not become a low one. Readers of a field that has a
// range of its own (a node number) check that range themselves.
uint16_t TextToWord(std::string_view s);
// The first 11 characters read as a decimal number; 0 when they are not a
// number. Outside the 32-bit signed range it is held at the nearer end.
int32_t TextToLong(std::string_view s);
// A right-aligned number field. Codes from 21 show 0 as "-" and then count as
// code - 20; a code from 11 pads with "0" to width code - 10, a code up to 10
// pads with blanks to width code. A longer number keeps its first `width`
// characters; the result is at most 11 characters.
std::string FormatNumber(int64_t n, int code);
// Four upper-case hexadecimal digits.
std::string Hex4(uint16_t w);
// The text kept to one line of a text file: CR, LF and ^Z (which would end the
// line or the file there) become "?"; every other byte stays.
std::string OneLineText(std::string_view s);

// Bit n of a bit set: byte n / 8, bit n % 8 (least significant first). Bits past
// the end of the set read as clear.
bool BitTest(std::span<const uint8_t> set, int n);
// Sets or clears bit n; bits past the end of the set are ignored.
void BitSet(std::span<uint8_t> set, int n, bool value);

}  // namespace zyp
