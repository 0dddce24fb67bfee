// In-place editors for one field of a sysop form on the local screen: a text
// with a width and a set of allowed characters, a masked date or time, and the
// number editors built on the text editor. Local screen and keyboard only; the
// text editor's insert or overwrite mode is kept from one edit to the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/char_set.h"
#include "platform/keyboard.h"

namespace zyp {

// Waits for the next key of the local keyboard, sleeping meanwhile (caller
// bytes do not wake it); the separate cursor keys come as their keypad twins
// (character 0). Esc once the local keyboard has gone away, so every loop that
// reads it alone ends.
platform::BiosKey ReadLocalKey();

// Edits a text of at most `width` (1 to 255) characters from the cursor on.
// Returns the key that ended the edit: 13 Enter, or 27 Esc (text as it was).
// With a `mask` character every character of the text shows as it (a secret).
uint8_t EditText(std::string& text, int width, const CharSet& allowed, char mask = '\0');
// Edits a date (mm-dd-yy, 8 characters) or a time (hh:mm, 5) in place; Enter
// is only taken when the text is a valid date or time. Returns 13 or 27.
uint8_t EditDateTime(std::string& text);
// Number editors on the decimal text of the value: 3, 5, 5 (with "-") and 8
// characters; out-of-range numbers are stored at the limit.
void EditByte(uint8_t& value);
void EditWord(uint16_t& value);
void EditInteger(int16_t& value);
void EditLongInt(int32_t& value);

// The text editor's typing mode: true overwrites, false inserts.
bool OverwriteMode();
// Module state back to its start.
void ResetFieldEditors();

}  // namespace zyp
