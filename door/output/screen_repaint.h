// Snapshots of the local screen and repaints of the caller's screen from them:
// by difference (only the cells that differ) or in full (compactly encoded).
#pragma once

#include <string>

#include "common/screen_image.h"

namespace zyp {

// Records the cursor and colour, and copies the local screen into the image.
void SaveScreen(ScreenImage& image);
// The live local screen, usable wherever an image is expected.
const ScreenImage& LiveScreen();
// Writes, on both ends, every cell where `wanted` differs from `shown`; for a
// plain caller, whose cells cannot be placed, nothing on either end.
void RepaintChanges(const ScreenImage& shown, const ScreenImage& wanted);
// A row of the image as a plain caller's line: its characters up to
// `lastColumn`, those a terminal would act on as blanks, trailing blanks cut.
std::string PlainRowText(const ScreenImage& image, int row, int lastColumn);
// Clears both screens and redraws the image, then restores the saved colour and cursor.
void RepaintScreen(const ScreenImage& image);

}  // namespace zyp
