// The embedded-code interpreter: a state machine fed one character at a time.
#include "door/output/embedded_codes.h"

#include <algorithm>

#include "door/input/key_input.h"
#include "door/output/code_fields.h"
#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/output/text_display.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

enum Kind : uint8_t { kAtCode = 0, kUserField = 6, kSystemCode = 11 };
enum Stage : uint8_t { kIdle = 0, kIntroduced = 1, kColorDigits = 2, kNumberDigits = 3, kFileName = 4 };

constexpr size_t kMaxCodeText = 70;
constexpr size_t kMaxFileName = 12;
constexpr char kClearCode[] = "CLS@";
constexpr size_t kPauseCodeLength = 7;  // "nnn-nnn"
constexpr size_t kPromptDigits = 3;

CodeState state;

// Back to idle; the field width is left for the next ^F or ^K to set.
void ResetCode() {
  state.codeKind = kAtCode;
  state.codeState = kIdle;
  state.codeText.clear();
}

// Adds a character to the code's text (cut at 70).
void Collect(uint8_t c) {
  if (state.codeText.size() < kMaxCodeText) state.codeText.push_back(static_cast<char>(c));
}

// One more dot: the field grows by a column (a width stays within a text's 255).
void WidenField() {
  if (state.codeWidth < 255) ++state.codeWidth;
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The value of a hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A decimal number; 0 when any character is not a digit.
int DecimalValue(const std::string& digits) {
  int value = 0;
  for (char c : digits) {
    if (!IsDigit(static_cast<uint8_t>(c))) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}


// ^G: the caller's bell, or the local speaker in a local session.
void RingBell() {
  if (Session().remoteLink) {
    OutRemote("\x07");
    return;
  }
  platform::PcSpeaker().Tone(1200);
  platform::TickDelay(4);
  platform::PcSpeaker().Silence();
}

// A character with no code open: introducers and single control codes.
std::string Idle(uint8_t c) {
  switch (c) {
    case '@':
      state.codeState = kIntroduced;
      state.codeKind = kAtCode;
      state.codeText.clear();
      return {};
    case 1: WaitForEnter(); return {};
    case 4: Session().user.SetBit(UserRecord::kAttribute, 2, true); return {};
    case 5: Session().user.SetBit(UserRecord::kAttribute, 2, false); return {};
    case kUserField:
    case kSystemCode:
      state.codeKind = c;
      state.codeState = kIntroduced;
      state.codeWidth = 2;
      return {};
    case 7: RingBell(); return {};
    case 23: platform::TickDelay(18); return {};
    default: return std::string(1, static_cast<char>(c));
  }
}

// Colour digits after "@X" or ^K "[": two hexadecimal digits set the colour.
std::string ColorDigit(uint8_t c, const std::string& lead) {
  Collect(c);
  if (!IsHexDigit(c)) {
    std::string shown = lead + state.codeText;
    ResetCode();
    return shown;
  }
  if (state.codeText.size() == 2) {
    uint8_t attr = static_cast<uint8_t>(16 * HexValue(state.codeText[0]) + HexValue(state.codeText[1]));
    ResetCode();
    SetColor(attr);
  }
  return {};
}

// The "@" codes: "@X" colour, "@Y" pause prompt, "@CLS@".
std::string AtCode(uint8_t c) {
  if (state.codeState == kIntroduced) {
    if (c == 'X' || c == 'Y') {
      if (state.codeText.empty()) state.codeState = c == 'X' ? kColorDigits : kNumberDigits;
      return {};
    }
    Collect(c);
    size_t n = state.codeText.size();
    if (n <= 4 && std::equal(state.codeText.begin(), state.codeText.end(), kClearCode)) {
      if (n == 4) {
        ResetCode();
        ClearScreen();
      }
      return {};
    }
    std::string shown = "@" + state.codeText;
    ResetCode();
    return shown;
  }
  if (state.codeState == kColorDigits) return ColorDigit(c, "@X");
  // "@Y" and the pause pattern nnn-nnn.
  Collect(c);
  size_t position = state.codeText.size();
  bool fits = position == 4 ? c == '-' : IsDigit(c);
  if (!fits) {
    std::string shown = "@Y" + state.codeText;
    ResetCode();
    return shown;
  }
  if (position == kPauseCodeLength) {
    int first = DecimalValue(state.codeText.substr(0, 3));
    int last = DecimalValue(state.codeText.substr(4, 3));
    ResetCode();
    PausePrompt(static_cast<uint8_t>(std::min(first, 255)), true, static_cast<uint8_t>(std::min(last, 255)));
  }
  return {};
}

// A looked-up value, or the control character and the letter when unknown.
std::string FieldResult(const std::optional<std::string>& value, uint8_t c) {
  if (!value) return std::string{static_cast<char>(state.codeKind), static_cast<char>(c)};
  return FitFieldWidth(*value, state.codeWidth);
}

// After ^F: dots widen the field, a letter names it.
std::string UserField(uint8_t c) {
  if (c == '.') {
    WidenField();
    return {};
  }
  std::optional<std::string> value = UserFieldValue(c);
  std::string shown = FieldResult(value, c);
  ResetCode();
  return shown;
}

// After ^K: dots, colour, prompt by number, display file, clear to end of row, or a value.
std::string SystemCode(uint8_t c) {
  switch (state.codeState) {
    case kIntroduced:
      break;
    case kColorDigits:
      return ColorDigit(c, "\x0b[");
    case kNumberDigits: {
      Collect(c);
      if (!IsDigit(c)) {
        std::string shown = "\x0b]" + state.codeText;
        ResetCode();
        return shown;
      }
      if (state.codeText.size() == kPromptDigits) {
        int n = DecimalValue(state.codeText);
        ResetCode();
        OutText(GetPrompt(static_cast<uint16_t>(n)));
      }
      return {};
    }
    default: {  // a display file name up to "|"
      if (c == '|') {
        std::string name = state.codeText.substr(0, kMaxFileName);
        ResetCode();
        ShowTextFile(Session().textPath + name);
        return {};
      }
      Collect(c);
      if (c < 32 || c > 127) {
        std::string shown = "\x0b!" + state.codeText;
        ResetCode();
        return shown;
      }
      return {};
    }
  }
  switch (c) {
    case '.': WidenField(); return {};
    case '[': state.codeState = kColorDigits; return {};
    case ']': state.codeState = kNumberDigits; return {};
    case '!': state.codeState = kFileName; return {};
    case '/':
      ResetCode();
      ClearToEol();
      return {};
    default: break;
  }
  std::optional<std::string> value = SystemFieldValue(c);
  std::string shown = FieldResult(value, c);
  if (state.codeState == kIntroduced) ResetCode();
  return shown;
}

}  // namespace

std::string ExpandCodeChar(uint8_t c) {
  // Line ends and the bytes that open terminal sequences, and everything inside
  // such a sequence, pass untouched, so sequence parameters are never codes.
  if (LocalAnsiBusy() || c == 10 || c == 13 || c == 22 || c == 25 || c == 27) {
    return std::string(1, static_cast<char>(c));
  }
  if (state.codeState == kIdle) return Idle(c);
  switch (state.codeKind) {
    case kUserField: return UserField(c);
    case kSystemCode: return SystemCode(c);
    default: return AtCode(c);
  }
}

const CodeState& CurrentCodeState() { return state; }

void ResetEmbeddedCodes() { state = CodeState{}; }

}  // namespace zyp
