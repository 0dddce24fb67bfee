// Text another node wrote (its messages, its USERDOES and USERON.BBS texts,
// the user records view user shows), shown through the embedded-code
// interpreter's mode for such text: its colours colour, its glyph bytes show as
// glyphs on both ends, its language prompts show, and nothing else of it acts.
#pragma once

#include <string_view>

namespace zyp {

// What other nodes' texts may still do within one box: each ^W pause and
// each bell uses one up. A drawing that must neither pause nor ring has none.
struct ForeignAllowance {
  int pauses = 0;
  int bells = 0;
};

// How a text another node wrote is shown.
struct ForeignShow {
  bool toCaller = true;      // false: the local screen only (the caller gets it by difference)
  int maxColumns = 255;      // glyphs shown at most; the rest is left out
  bool classColored = false; // each glyph in its class colour until the text sets a colour
  ForeignAllowance* allowance = nullptr;  // none: the text neither pauses nor rings
};

// Shows the text; returns the glyphs shown.
int OutForeign(std::string_view text, const ForeignShow& how);
// The glyphs the text shows (up to maxColumns), with nothing drawn, sent, paused or rung.
int ForeignWidth(std::string_view text, int maxColumns = 255);

}  // namespace zyp
