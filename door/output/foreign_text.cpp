// Other nodes' texts on both screens: the interpreter says what each character
// asks for, and this writer does the little of it such text may do.
#include "door/output/foreign_text.h"

#include <string>

#include "door/output/embedded_codes.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// One text being shown or measured.
struct Run {
  const ForeignShow& how;
  bool measuring = false;
  int columns = 0;
  bool textColored = false;  // the text has set a colour of its own
};

bool Full(const Run& run) { return run.columns >= run.how.maxColumns; }

// Glyphs the interpreter yielded, up to the column limit.
void PutGlyphs(Run& run, std::string_view glyphs) {
  const DoorSession& s = Session();
  for (char ch : glyphs) {
    if (Full(run)) return;
    ++run.columns;
    if (run.measuring) continue;
    uint8_t c = static_cast<uint8_t>(ch);
    if (run.how.classColored && !run.textColored) SetColor(ClassAttr(c));
    if (run.how.toCaller) OutRemoteCell(c);
    if (!s.localOutputOff) platform::Console().WriteChar(c);
  }
}

// Carries out what one character asked for, within the allowance.
void Act(Run& run, const ForeignEffect& effect) {
  if (effect.color >= 0) {
    run.textColored = true;
    if (!run.measuring) SetColor(static_cast<uint8_t>(effect.color));
  }
  ForeignAllowance* allowance = run.how.allowance;
  if (run.measuring || allowance == nullptr) return;
  if (effect.bell && allowance->bells > 0) {
    --allowance->bells;
    Bell();
  }
  if (effect.pause && allowance->pauses > 0) {
    --allowance->pauses;
    platform::TickDelay(kCodePauseTicks);
  }
}

// The text's characters in order. A language prompt is shown in place, read
// the same way; a prompt code inside a prompt shows as written.
void ShowText(Run& run, std::string_view text, bool inPrompt) {
  for (char ch : text) {
    if (Full(run)) break;
    ForeignEffect effect;
    std::string glyphs = ExpandForeignChar(static_cast<uint8_t>(ch), &effect);
    Act(run, effect);
    if (effect.prompt >= 0) {
      if (inPrompt) {
        std::string digits = std::to_string(1000 + effect.prompt).substr(1);
        glyphs = "\x0b]" + digits;
      } else {
        ShowText(run, GetPrompt(static_cast<uint16_t>(effect.prompt)), true);
      }
    }
    PutGlyphs(run, glyphs);
  }
  // A code left open at the end of the text (or prompt) shows as written.
  PutGlyphs(run, EndForeignText());
}

}  // namespace

int OutForeign(std::string_view text, const ForeignShow& how) {
  Run run{how};
  (void)EndForeignText();  // whatever an earlier text left open is not continued
  ShowText(run, text, false);
  return run.columns;
}

int ForeignWidth(std::string_view text, int maxColumns) {
  ForeignShow how;
  how.maxColumns = maxColumns;
  Run run{how, true};
  (void)EndForeignText();
  ShowText(run, text, false);
  return run.columns;
}

}  // namespace zyp
