// The line input editor: one line typed into a fixed-width field at the cursor,
// with insert, Delete, Backspace, Home, End and the cursor keys for ANSI and
// AVATAR callers (a plain caller types at the end and uses Backspace only).
#pragma once

#include <cstdint>
#include <string>

#include "common/char_set.h"
#include "common/pc_keys.h"

namespace zyp {

// What EditLine ended with.
inline constexpr uint8_t kEditEnter = 0;
inline constexpr uint8_t kEditEscape = kEscape;

// Lets the caller (or the sysop) edit `text` in a field of `maxLen` (1-255)
// characters at the current cursor, the empty part drawn with `fillChar` in the
// session's input fill colour. Returns kEditEnter with the edited text, or
// kEditEscape with the initial text back in `text`.
uint8_t EditLine(int maxLen, uint8_t fillChar, std::string& text, const CharSet& allowed);

}  // namespace zyp
