// The embedded-code interpreter every text passes on its way out: "@" codes
// (colour, pause prompt, clear screen), the BBS's ^F user fields and ^K system
// codes with field widths, and the single control characters. Its state lasts
// across calls and strings, so a code may be split between two texts.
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

}  // namespace zyp
