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

// A terminal sequence in another node's text, read only to find its colour.
enum Sequence : uint8_t { kNoSequence, kEscape, kCsi, kAvatarCommand, kAvatarAttr, kAvatarOperands };

struct ForeignSequence {
  uint8_t kind = kNoSequence;
  std::string params;    // CSI parameter characters, at most kMaxSequenceParams
  uint8_t operands = 0;  // AVATAR operand bytes still to come
};

constexpr size_t kMaxSequenceParams = 255;

struct State {
  CodeState trusted;
  // Another node's text has a code state of its own: nothing it leaves open
  // can be completed by the door's own texts, nor the other way round.
  CodeState foreign;
  ForeignSequence sequence;
  ForeignEffect* effect = nullptr;  // set while a character of foreign text is read
};
State state;

bool ReadingForeign() { return state.effect != nullptr; }
CodeState& Code() { return ReadingForeign() ? state.foreign : state.trusted; }

// Back to idle; the field width is left for the next ^F or ^K to set.
void ResetCode() {
  CodeState& code = Code();
  code.codeKind = kAtCode;
  code.codeState = kIdle;
  code.codeText.clear();
}

// Adds a character to the code's text (cut at 70).
void Collect(uint8_t c) {
  if (Code().codeText.size() < kMaxCodeText) Code().codeText.push_back(static_cast<char>(c));
}

// One more dot: the field grows by a column (a width stays within a text's 255).
void WidenField() {
  if (Code().codeWidth < 255) ++Code().codeWidth;
}

// The dots written between ^F or ^K and its letter.
std::string Dots() { return std::string(Code().codeWidth > 2 ? Code().codeWidth - 2 : 0, '.'); }

// A colour code has completed.
void CodeColor(uint8_t attr) {
  if (ReadingForeign()) {
    state.effect->color = attr;
  } else {
    SetColor(attr);
  }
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
  platform::Beep(1200, platform::Ticks(4));
}

// A display file name names a file in the text folder, never one elsewhere.
bool StaysInFolder(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

// "@", ^F or ^K: a code begins.
void Introduce(uint8_t c) {
  CodeState& code = Code();
  code.codeKind = c == '@' ? static_cast<uint8_t>(kAtCode) : c;
  code.codeState = kIntroduced;
  code.codeText.clear();
  if (c != '@') code.codeWidth = 2;
}

// A character of another node's text with no code open: only "@" and ^K begin
// a code; the bell and the pause are asked for, every other byte is a glyph.
std::string ForeignIdle(uint8_t c) {
  switch (c) {
    case '@':
    case kSystemCode: Introduce(c); return {};
    case 7: state.effect->bell = true; return {};
    case 23: state.effect->pause = true; return {};
    default: return std::string(1, static_cast<char>(c));
  }
}

// A character with no code open: introducers and single control codes.
std::string Idle(uint8_t c) {
  if (ReadingForeign()) return ForeignIdle(c);
  switch (c) {
    case '@': Introduce(c); return {};
    case 1: WaitForEnter(); return {};
    case 4: Session().user.SetBit(UserRecord::kAttribute, 2, true); return {};
    case 5: Session().user.SetBit(UserRecord::kAttribute, 2, false); return {};
    case kUserField:
    case kSystemCode: Introduce(c); return {};
    case 7: RingBell(); return {};
    case 23: platform::TickDelay(kCodePauseTicks); return {};
    default: return std::string(1, static_cast<char>(c));
  }
}

// Colour digits after "@X" or ^K "[": two hexadecimal digits set the colour.
std::string ColorDigit(uint8_t c, const std::string& lead) {
  CodeState& code = Code();
  Collect(c);
  if (!IsHexDigit(c)) {
    std::string shown = lead + code.codeText;
    ResetCode();
    return shown;
  }
  if (code.codeText.size() == 2) {
    uint8_t attr = static_cast<uint8_t>(16 * HexValue(code.codeText[0]) + HexValue(code.codeText[1]));
    ResetCode();
    CodeColor(attr);
  }
  return {};
}

// The "@" codes: "@X" colour, "@Y" pause prompt, "@CLS@".
// Another node's text clears nothing and starts no pause prompt: such a code
// shows as it was written.
std::string AtCode(uint8_t c) {
  CodeState& code = Code();
  if (code.codeState == kIntroduced) {
    if (c == 'X' || c == 'Y') {
      if (code.codeText.empty()) code.codeState = c == 'X' ? kColorDigits : kNumberDigits;
      return {};
    }
    Collect(c);
    size_t n = code.codeText.size();
    if (n <= 4 && std::equal(code.codeText.begin(), code.codeText.end(), kClearCode)) {
      if (n == 4) {
        ResetCode();
        if (ReadingForeign()) return std::string("@") + kClearCode;
        ClearScreen();
      }
      return {};
    }
    std::string shown = "@" + code.codeText;
    ResetCode();
    return shown;
  }
  if (code.codeState == kColorDigits) return ColorDigit(c, "@X");
  // "@Y" and the pause pattern nnn-nnn.
  Collect(c);
  size_t position = code.codeText.size();
  bool fits = position == 4 ? c == '-' : IsDigit(c);
  if (!fits) {
    std::string shown = "@Y" + code.codeText;
    ResetCode();
    return shown;
  }
  if (position == kPauseCodeLength) {
    int first = DecimalValue(code.codeText.substr(0, 3));
    int last = DecimalValue(code.codeText.substr(4, 3));
    std::string written = "@Y" + code.codeText;
    ResetCode();
    if (ReadingForeign()) return written;
    PausePrompt(static_cast<uint8_t>(std::min(first, 255)), true, static_cast<uint8_t>(std::min(last, 255)));
  }
  return {};
}

// A looked-up value, or the control character and the letter when unknown.
std::string FieldResult(const std::optional<std::string>& value, uint8_t c) {
  if (!value) return std::string{static_cast<char>(Code().codeKind), static_cast<char>(c)};
  return FitFieldWidth(*value, Code().codeWidth);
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

// After ^K in another node's text: dots, then colour or a prompt by number;
// any other code (a value, a display file, clearing, hanging up) is not read
// and shows as it was written.
std::string ForeignSystemCode(uint8_t c) {
  switch (c) {
    case '.': WidenField(); return {};
    case '[': Code().codeState = kColorDigits; return {};
    case ']': Code().codeState = kNumberDigits; return {};
    default: {
      std::string shown = "\x0b" + Dots() + static_cast<char>(c);
      ResetCode();
      return shown;
    }
  }
}

// After ^K: dots, colour, prompt by number, display file, clear to end of row, or a value.
std::string SystemCode(uint8_t c) {
  CodeState& code = Code();
  switch (code.codeState) {
    case kIntroduced:
      if (ReadingForeign()) return ForeignSystemCode(c);
      break;
    case kColorDigits:
      return ColorDigit(c, "\x0b[");
    case kNumberDigits: {
      Collect(c);
      if (!IsDigit(c)) {
        std::string shown = "\x0b]" + code.codeText;
        ResetCode();
        return shown;
      }
      if (code.codeText.size() == kPromptDigits) {
        int n = DecimalValue(code.codeText);
        ResetCode();
        if (ReadingForeign()) {
          state.effect->prompt = n;
        } else {
          OutText(GetPrompt(static_cast<uint16_t>(n)));
        }
      }
      return {};
    }
    default: {  // a display file name up to "|"
      if (c == '|') {
        std::string name = code.codeText.substr(0, kMaxFileName);
        ResetCode();
        if (StaysInFolder(name)) ShowTextFile(Session().textPath + name);
        return {};
      }
      Collect(c);
      if (c < 32 || c > 127) {
        std::string shown = "\x0b!" + code.codeText;
        ResetCode();
        return shown;
      }
      return {};
    }
  }
  switch (c) {
    case '.': WidenField(); return {};
    case '[': code.codeState = kColorDigits; return {};
    case ']': code.codeState = kNumberDigits; return {};
    case '!': code.codeState = kFileName; return {};
    case '/':
      ResetCode();
      ClearToEol();
      return {};
    default: break;
  }
  std::optional<std::string> value = SystemFieldValue(c);
  std::string shown = FieldResult(value, c);
  if (code.codeState == kIntroduced) ResetCode();
  return shown;
}

// The code state machine for one character, with the state of the text it is in.
std::string CodeChar(uint8_t c) {
  const CodeState& code = Code();
  if (code.codeState == kIdle) return Idle(c);
  switch (code.codeKind) {
    case kUserField: return UserField(c);
    case kSystemCode: return SystemCode(c);
    default: return AtCode(c);
  }
}

// The colour in force, which ANSI attribute sequences change.
uint8_t CurrentAttr() { return static_cast<uint8_t>(Session().currentFg + 16 * Session().currentBg); }

void EndSequence() { state.sequence = ForeignSequence{}; }

// A byte of a terminal sequence in another node's text. Nothing of it is
// shown or sent; a colour sequence asks for its colour.
void SequenceByte(uint8_t c) {
  ForeignSequence& seq = state.sequence;
  switch (seq.kind) {
    case kEscape:
      if (c == '[') {
        seq.kind = kCsi;
      } else {
        EndSequence();
      }
      return;
    case kCsi:
      if ((c >= '0' && c <= '9') || c == ';') {
        if (seq.params.size() < kMaxSequenceParams) seq.params.push_back(static_cast<char>(c));
        return;
      }
      if (c == 'm') state.effect->color = AttrAfterSgr(CurrentAttr(), seq.params);
      EndSequence();
      return;
    case kAvatarCommand:
      if (c == 1) {
        seq.kind = kAvatarAttr;
      } else if (c == 2) {
        state.effect->color = CurrentAttr() | 0x80;
        EndSequence();
      } else if (c == 8) {
        seq.kind = kAvatarOperands;  // a cursor position: row and column
        seq.operands = 2;
      } else {
        EndSequence();
      }
      return;
    case kAvatarAttr:
      state.effect->color = c;
      EndSequence();
      return;
    default:  // the operands of a position or a repeat
      if (--seq.operands == 0) EndSequence();
      return;
  }
}

// One character of another node's text.
std::string ForeignChar(uint8_t c) {
  if (state.sequence.kind != kNoSequence) {
    SequenceByte(c);
    return {};
  }
  switch (c) {
    case 27: state.sequence.kind = kEscape; return {};
    case 22: state.sequence.kind = kAvatarCommand; return {};
    case 25:
      state.sequence.kind = kAvatarOperands;  // a repeat: the character and the count
      state.sequence.operands = 2;
      return {};
    case 10:
    case 13: return " ";  // a line end moves nothing; a code open across it goes on
    default: return CodeChar(c);
  }
}

// Bytes a terminal would act on become blanks.
std::string AsGlyphs(std::string text) {
  for (char& ch : text) {
    if (ActsOnCallerTerminal(static_cast<uint8_t>(ch))) ch = ' ';
  }
  return text;
}

}  // namespace

std::string ExpandCodeChar(uint8_t c) {
  // Line ends and the bytes that open terminal sequences, and everything inside
  // such a sequence, pass untouched, so sequence parameters are never codes.
  if (LocalAnsiBusy() || c == 10 || c == 13 || c == 22 || c == 25 || c == 27) {
    return std::string(1, static_cast<char>(c));
  }
  return CodeChar(c);
}

const CodeState& CurrentCodeState() { return state.trusted; }

void ResetEmbeddedCodes() { state = State{}; }

std::string ExpandForeignChar(uint8_t c, ForeignEffect* effect) {
  *effect = ForeignEffect{};
  state.effect = effect;
  std::string shown = ForeignChar(c);
  state.effect = nullptr;
  return AsGlyphs(std::move(shown));
}

std::string EndForeignText() {
  const CodeState& code = state.foreign;
  std::string rest;
  if (code.codeState != kIdle) {
    const bool at = code.codeKind == kAtCode;
    rest.push_back(at ? '@' : '\x0b');
    if (!at && code.codeWidth > 2) rest.append(code.codeWidth - 2u, '.');
    if (code.codeState == kColorDigits) rest.push_back(at ? 'X' : '[');
    if (code.codeState == kNumberDigits) rest.push_back(at ? 'Y' : ']');
    rest += code.codeText;
  }
  state.foreign = CodeState{};
  state.sequence = ForeignSequence{};
  return AsGlyphs(std::move(rest));
}

}  // namespace zyp
