// The output primitives: every character the door shows goes to the caller (as
// bytes on the line) and to the local screen at once, in the caller's terminal
// mode (plain, ANSI or AVATAR), with the colour in force tracked on both ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/session/door_session.h"

namespace zyp {

// Text through the embedded-code interpreter, to both ends.
void OutText(std::string_view text);
// OutText followed by CR LF.
void OutLine(std::string_view text);
// Text through the embedded-code interpreter, to the local screen only.
void OutLocal(std::string_view text);
// Bytes sent and written locally unchanged (no codes, no ANSI interpretation).
void OutRaw(std::string_view bytes);
// Bytes for the caller only: a sequence or control, sent unchanged.
void OutRemote(std::string_view bytes);
// Text for the caller only, read as the local interpreter reads it (a UTF-8
// caller gets its glyph bytes as UTF-8; sequences in it pass unchanged).
void OutRemoteText(std::string_view text);
// One screen cell's character for the caller only, shown as itself: a UTF-8
// caller gets its glyph; a code page 437 caller the byte, or a blank in place
// of a byte the terminal would act on (NUL is dropped without moving).
void OutRemoteCell(uint8_t ch);
// Each character in the colour of its class (digits, upper case, ...).
void OutClassColored(std::string_view text);
// The colour the class-coloured writers give a character: digits, upper case,
// lower case and space, 128-255, anything else; on the common background.
uint8_t ClassAttr(uint8_t c);
void OutClassColoredLocal(std::string_view text);

void SetColor(uint8_t attr);
void SetColorPair(ColorPair pair);
void SetForeground(uint8_t fg);
void SetBackground(uint8_t bg);
// Sends the full colour even when it equals the one in force.
void ForceColor(uint8_t attr);
void ClearScreen();
void ClearToEol();
void GotoXY(int column, int row);
// Column 1 of a row. A plain caller's cursor cannot be placed: its teletype
// goes on at the start of a new line instead, unless it stands at one already
// (the local screen, which shows what it does, tells where it stands).
void GotoRowStart(int row);
// Moves the cursor n columns right (n > 0) or left (n < 0).
void MoveCursor(int n);
void Bell();
// A caller whose terminal shows text alone: no colours, no cursor placing.
bool PlainCaller();
// True for a byte the caller's terminal acts on instead of showing it (NUL,
// BEL, BS, TAB, LF, FF, CR, ESC, and for AVATAR ^V and ^Y); every other byte
// shows as its code page 437 glyph there and on the local screen.
bool ActsOnCallerTerminal(uint8_t c);

// While a local drawing is open, colour changes act on the local screen only;
// closing it puts back the colour the caller's screen is in. A screen drawn
// this way reaches the caller through RepaintChanges, which sends the colour
// of each changed cell itself, so an unchanged redraw costs nothing on the line.
void BeginLocalDrawing();
void EndLocalDrawing();
// Start state of the primitives (no local drawing open).
void ResetOutput();

}  // namespace zyp
