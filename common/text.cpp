// Text, number and bit-set helpers on code page 437 byte strings.
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zyp {
namespace {

// Characters TextToWord and TextToLong look at.
constexpr size_t kNumberChars = 11;
// Longest result of FormatNumber.
constexpr size_t kNumberFieldMax = 11;

// Reads a whole decimal number: leading blanks, an optional sign, then digits
// and nothing else. False when the text is not such a number or it overflows.
bool ReadDecimal(std::string_view s, int64_t* value) {
  // The cut comes before the blanks are skipped, so leading blanks and the sign use up some of the
  // 11 characters.
  s = s.substr(0, std::min(s.size(), kNumberChars));
  size_t pos = s.find_first_not_of(' ');
  if (pos == std::string_view::npos) return false;
  s.remove_prefix(pos);
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A sign with no digits after it is not a number.
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');  // at most 11 digits: no overflow of 64 bits
  }
  *value = negative ? -v : v;
  return true;
}

}  // namespace

std::string TrimSpaces(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  // Empty or all-blank text has no first character to cut from.
  if (first == std::string_view::npos) return std::string();
  size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

char UpperChar(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and match none of the cases below.
  const auto b = static_cast<uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  switch (b) {
    case 0x81: return static_cast<char>(0x9A);  // ü -> Ü
    case 0x82: return static_cast<char>(0x90);  // é -> É
    case 0x84: return static_cast<char>(0x8E);  // ä -> Ä
    case 0x87: return static_cast<char>(0x80);  // ç -> Ç
    case 0x91: return static_cast<char>(0x92);  // æ -> Æ
    case 0x94: return static_cast<char>(0x99);  // ö -> Ö
    case 0xA4: return static_cast<char>(0xA5);  // ñ -> Ñ
    default: return c;
  }
}

std::string UpperText(std::string_view s) {
  std::string out(s.substr(0, std::min(s.size(), kUpperTextMax)));
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string RepeatChar(char c, int n) {
  // Clamping comes before the cast because a negative count would turn into a huge size.
  return std::string(static_cast<size_t>(std::clamp(n, 0, static_cast<int>(kMaxText))), c);
}

std::string IntToText(int n) { return std::to_string(n); }

std::string LongToText(int64_t n) { return std::to_string(n); }

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  // The sign counts as a character, so -5 stays "-5".
  return s.size() == 1 ? "0" + s : s;
}

uint16_t TextToWord(std::string_view s) {
  int64_t v = 0;
  if (!ReadDecimal(s, &v) || v < 0) return 0;
  // The limit is applied in 64 bits, before the narrowing cast could wrap the value.
  return static_cast<uint16_t>(std::min<int64_t>(v, std::numeric_limits<uint16_t>::max()));
}

int32_t TextToLong(std::string_view s) {
  int64_t v = 0;
  if (!ReadDecimal(s, &v)) return 0;
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string FormatNumber(int64_t n, int code) {
  std::string digits = std::to_string(n);
  // Code 25 with n = 0 becomes code 5 and shows "-" behind four blanks. The reduced code still
  // selects the padding: 33 becomes 13, so 7 shows as "007".
  if (code >= 21) {
    if (n == 0) digits = "-";
    code -= 20;
  }
  const char pad = code >= 11 ? '0' : ' ';
  // A negative code gives width 0 and so an empty result.
  const int width = std::max(0, code >= 11 ? code - 10 : code);
  const size_t w = static_cast<size_t>(width);
  if (digits.size() < w) digits.insert(0, w - digits.size(), pad);
  else digits.resize(w);
  // Only codes from 42 up ask for more than 11 characters: 42 becomes 22, which is width 12.
  if (digits.size() > kNumberFieldMax) digits.resize(kNumberFieldMax);
  return digits;
}

std::string Hex4(uint16_t w) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  // Digits are filled from the right, lowest four bits first: 0x1A2F writes F, 2, A, then 1.
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[w & 0xF];
    w = static_cast<uint16_t>(w >> 4);
  }
  return out;
}

bool BitTest(std::span<const uint8_t> set, int n) {
  // The sign needs its own test: -1 / 8 is 0, which would pass the size check and lead to a
  // negative shift.
  if (n < 0 || static_cast<size_t>(n / 8) >= set.size()) return false;
  // Bit 10 is bit 2 of byte 1.
  return (set[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
}

void BitSet(std::span<uint8_t> set, int n, bool value) {
  if (n < 0 || static_cast<size_t>(n / 8) >= set.size()) return;
  uint8_t& byte = set[static_cast<size_t>(n / 8)];
  const auto mask = static_cast<uint8_t>(1u << (n % 8));
  // The byte operators work in int, hence the casts back; the other seven bits keep their values.
  byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

std::string OneLineText(std::string_view s) {
  std::string line(s);
  for (char& c : line) {
    // Each byte is replaced one for one, so the length and the positions of the other characters
    // do not change.
    if (c == '\r' || c == '\n' || c == '\x1A') c = '?';
  }
  return line;
}

}  // namespace zyp
