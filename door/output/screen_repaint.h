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
// The line a plain caller's cursor stands on, as the local screen shows it,
// and the cursor's column there: written again after what came between (a
// message box, a warning) so that the caller sees what was on it.
struct PlainLine {
  std::string text;
  int column = 1;
};
PlainLine CurrentPlainLine();
// A plain caller's cursor at the start of a line of its own.
void StartPlainLine();
// Writes the line over the one the cursor is on (blanks over the rest of
// that, up to the cursor) and puts the cursor back at its column.
void ResumePlainLine(const PlainLine& line);
// Clears both screens and redraws the image, then restores the saved colour and cursor.
void RepaintScreen(const ScreenImage& image);

}  // namespace zyp
