// The values the ^F and ^K codes stand for: fields of the caller's user record,
// of the drop file and of the BBS's files, and the actions some ^K codes take;
// and the field width that dots give a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zyp {

// The value of ^F followed by `letter`; nothing when the letter is no field.
std::optional<std::string> UserFieldValue(uint8_t letter);
// The value of ^K followed by `letter` (some letters act as well); nothing when
// the letter is no code.
std::optional<std::string> SystemFieldValue(uint8_t letter);
// A value brought to `width` characters (only when not empty and width > 2): a
// number other than 0 is right-aligned, anything else left-aligned; both are cut
// to the width.
std::string FitFieldWidth(const std::string& value, int width);

}  // namespace zyp
