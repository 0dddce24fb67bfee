// The code page 437 glyph table and conversions to and from UTF-8.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zyp::platform {
namespace {

// Glyphs of bytes 0-31 and 127-255; 32-126 are ASCII.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kHouse = 0x2302;
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Look-alike code points that terminals and keyboards produce for the same glyph.
constexpr std::pair<char16_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // Greek small beta for sharp s
    {0x03BC, 0xE6},  // Greek small mu for micro
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2211, 0xE4},  // n-ary sum for sigma
};

using ReverseEntry = std::pair<char16_t, uint8_t>;
// Bytes 1-31, 127 and 128-255 (byte 0's blank is left out: a blank is always 32).
constexpr size_t kReverseSize = 31 + 1 + 128 + std::size(kAliases);

// Every glyph above 127 with its byte, sorted by code point.
const std::array<ReverseEntry, kReverseSize>& ReverseTable() {
  static const std::array<ReverseEntry, kReverseSize> table = [] {
    std::array<ReverseEntry, kReverseSize> t{};
    size_t n = 0;
    for (int b = 1; b < 32; ++b) t[n++] = {kLow[b], static_cast<uint8_t>(b)};
    t[n++] = {kHouse, 127};
    for (int b = 128; b < 256; ++b) t[n++] = {kHigh[b - 128], static_cast<uint8_t>(b)};
    for (const auto& alias : kAliases) t[n++] = alias;
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  if (byte == 127) return kHouse;
  return kHigh[byte - 128];
}

bool Cp437FromUnicode(char32_t codePoint, uint8_t* byte) {
  if (codePoint < 128) {
    *byte = static_cast<uint8_t>(codePoint);
    return true;
  }
  if (codePoint > 0xFFFF) return false;
  const auto& table = ReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{static_cast<char16_t>(codePoint), 0});
  if (it == table.end() || it->first != codePoint) return false;
  *byte = it->second;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text, bool glyphControls) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 128 || (glyphControls && (b < 32 || b == 127))) AppendCp437Glyph(out, b);
    else out.push_back(c);
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text, char missing) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<uint8_t>(text[i]);
    int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (extra < 0) {
      out.push_back(missing);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = i + 1;
    for (; j < text.size() && j <= i + static_cast<size_t>(extra); ++j) {
      auto b = static_cast<uint8_t>(text[j]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};  // shorter forms are malformed
    bool complete = j == i + 1 + static_cast<size_t>(extra) && cp >= kSmallest[extra];
    uint8_t byte = 0;
    if (complete && Cp437FromUnicode(cp, &byte)) out.push_back(static_cast<char>(byte));
    else out.push_back(missing);
    i = complete ? j : std::max(j, i + 1);
  }
  return out;
}

std::string CallerTerminalFilter::ToUtf8(std::string_view bytes) {
  static constexpr std::string_view kClear = "\x1b[2J";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    // A BBS terminal homes the cursor when it clears the screen; a VT one does not.
    clearMatched_ = c == kClear[clearMatched_] ? clearMatched_ + 1 : c == kClear[0] ? 1 : 0;
    const bool actsOn = byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27;
    if (clearMatched_ == kClear.size()) {
      out += "J\x1b[H";
      clearMatched_ = 0;
    } else if (byte == 12) {
      out += "\x1b[2J\x1b[H";
    } else if (byte == 0) {
      // NUL shows nothing
    } else if (byte >= 0x7F || (byte < 32 && !actsOn)) {
      AppendCp437Glyph(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace zyp::platform
