// Fixed-size byte images of the BBS's binary records: little-endian numbers and
// length-prefixed strings at named offsets; every byte not written is kept as read.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zyp {

template <size_t N>
struct ByteImage {
  static constexpr size_t kSize = N;
  std::array<uint8_t, N> bytes{};

  void Clear() { bytes.fill(0); }
  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }

  uint8_t Byte(size_t off) const { return bytes[off]; }
  void SetByte(size_t off, uint8_t v) { bytes[off] = v; }

  bool Bit(size_t off, int bit) const { return (bytes[off] >> bit) & 1; }
  void SetBit(size_t off, int bit, bool on) {
    if (on) bytes[off] = static_cast<uint8_t>(bytes[off] | (1u << bit));
    else bytes[off] = static_cast<uint8_t>(bytes[off] & ~(1u << bit));
  }

  uint16_t Word(size_t off) const { return static_cast<uint16_t>(bytes[off] | (bytes[off + 1] << 8)); }
  void SetWord(size_t off, uint16_t v) {
    bytes[off] = static_cast<uint8_t>(v);
    bytes[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  int16_t Integer(size_t off) const { return static_cast<int16_t>(Word(off)); }
  void SetInteger(size_t off, int16_t v) { SetWord(off, static_cast<uint16_t>(v)); }

  int32_t Long(size_t off) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[off + i];
    return static_cast<int32_t>(v);
  }
  void SetLong(size_t off, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // A string field of at most `max` characters: a length byte, then the text.
  // A length byte above the maximum (a damaged record) is read as the maximum.
  std::string Str(size_t off, size_t max) const {
    size_t len = std::min<size_t>(bytes[off], max);
    return std::string(reinterpret_cast<const char*>(&bytes[off + 1]), len);
  }
  // Writes the text cut to `max` characters; the rest of the field becomes zero.
  void SetStr(size_t off, size_t max, std::string_view s) {
    size_t len = std::min(s.size(), max);
    bytes[off] = static_cast<uint8_t>(len);
    std::memcpy(&bytes[off + 1], s.data(), len);
    std::fill(bytes.begin() + off + 1 + len, bytes.begin() + off + 1 + max, 0);
  }
  bool operator==(const ByteImage&) const = default;
};

}  // namespace zyp
