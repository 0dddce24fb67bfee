// Text the door shows only on the local screen (start-up messages, file errors,
// the run-time error screen): written straight to the local console, and to the
// diagnostics stream when no local screen is displayed.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyp {

// Sets the local text colour.
void LocalColor(uint8_t attr);
// Writes text at the local cursor.
void LocalWrite(std::string_view text);
// Writes text and a line end (CR LF); the text goes to diagnostics as one line.
void LocalWriteLine(std::string_view text);
// Forgets a line begun and not ended.
void ResetLocalText();

}  // namespace zyp
