// Sets of byte values (code page 437 characters): which characters an editor
// accepts.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

namespace zyp {

using CharSet = std::bitset<256>;

// The bytes from `first` to `last`.
CharSet CharRange(uint8_t first, uint8_t last);
// The bytes of a text.
CharSet CharsOf(std::string_view chars);
inline bool InCharSet(const CharSet& set, uint8_t c) { return set.test(c); }

}  // namespace zyp
