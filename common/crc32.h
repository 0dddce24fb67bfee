// The 32-bit name checksum the BBS keys its user index and passwords by: the
// reflected CRC-32 (polynomial EDB88320h) of the upper-cased text, started from
// FFFFFFFFh and not inverted at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyp {

// Entry i of the CRC-32 table (i run through eight reflected steps).
uint32_t Crc32TableEntry(uint8_t i);
// One step of the checksum over one byte.
uint32_t UpdateCrc32(uint32_t crc, uint8_t ch);
// Checksum of the first 80 characters of a name or password, upper-cased.
uint32_t NameCrc32(std::string_view text);

}  // namespace zyp
