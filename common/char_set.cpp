// Sets of byte values.
#include "common/char_set.h"

namespace zyp {

CharSet CharRange(uint8_t first, uint8_t last) {
  CharSet set;
  // An int counter, since a uint8_t could never pass a last of 255.
  for (int c = first; c <= last; ++c) set.set(static_cast<size_t>(c));
  return set;
}

CharSet CharsOf(std::string_view chars) {
  CharSet set;
  // The cast keeps bytes from 0x80 up from becoming negative indexes.
  for (char c : chars) set.set(static_cast<uint8_t>(c));
  return set;
}

}  // namespace zyp
