// The name checksum: a constant CRC-32 table and the BBS's uninverted use of it.
#include "common/crc32.h"

#include <array>

#include "common/text.h"

namespace zyp {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? (v >> 1) ^ kPolynomial : v >> 1;
    table[i] = v;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

}  // namespace

uint32_t Crc32TableEntry(uint8_t i) { return kTable[i]; }

uint32_t UpdateCrc32(uint32_t crc, uint8_t ch) { return ((crc >> 8) & 0x00FFFFFFu) ^ kTable[(crc ^ ch) & 0xFFu]; }

uint32_t NameCrc32(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : UpperText(text)) {  // UpperText keeps the first 80 characters
    crc = UpdateCrc32(crc, static_cast<uint8_t>(c));
  }
  return crc;
}

}  // namespace zyp
