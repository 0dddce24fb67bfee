// The embedded-code interpreter every text passes on its way out: "@" codes
// (colour, pause prompt, clear screen), the BBS's ^F user fields and ^K system
// codes with field widths, and the single control characters. Its state lasts
// across calls and strings, so a code may be split between two texts. Text
// another node wrote is read in a mode of its own, where only colours colour.
#pragma once

#include <cstdint>
#include <string>

namespace zyp {

// Which code is open and what has been collected for it.
struct CodeState {
  uint8_t codeKind = 0;   // 0 an "@" code, 6 ^F, 11 ^K
  uint8_t codeState = 0;  // 0 idle, 1 after the introducer, 2 colour digits, 3 number digits, 4 file name
  std::string codeText;   // at most 70 characters
  uint8_t codeWidth = 0;  // field width of ^F and ^K values
};

// What is to be shown in place of c: usually c itself, nothing while a code is
// collected, or the text a code stands for (at most 255 characters).
std::string ExpandCodeChar(uint8_t c);
// The interpreter's state, for tests.
const CodeState& CurrentCodeState();
// Back to idle with nothing collected (start-up and tests).
void ResetEmbeddedCodes();

// The pause of the ^W code: 18 clock ticks, about a second.
constexpr int kCodePauseTicks = 18;

// What one character of another node's text asks for beside the glyphs it
// shows. These are the only things such text can do.
struct ForeignEffect {
  int color = -1;    // a colour code completed: the attribute to set
  bool bell = false;   // ^G
  bool pause = false;  // ^W
  int prompt = -1;   // ^K ] nnn: the language prompt to show in its place
};

// One character of text another node wrote (a message line, a USERDOES text,
// a USERON.BBS or USERS.BBS field). Its codes are read as by ExpandCodeChar,
// with a state of their own, but only colour codes (@X, ^K [, ANSI and AVATAR
// colour) and language prompts complete; every other code shows as the
// characters it was written with, and terminal sequences are swallowed. The
// result holds only bytes that both screens show as their glyphs.
std::string ExpandForeignChar(uint8_t c, ForeignEffect* effect);
// Ends a stretch of such text: a code or sequence left open is closed, and
// what a code had collected comes back as its characters.
std::string EndForeignText();

}  // namespace zyp
