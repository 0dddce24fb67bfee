// The line input editor. The field is shown on both ends: typed characters in
// their class colours, the empty part as fill characters, the cursor placed with
// GotoXY before each key (which does nothing for a plain caller, whose cursor
// always stands behind the text anyway).
//
// Every cell of the field is written as itself, not through the embedded-code
// interpreter: what the caller types ("@X1F", "@CLS@") is text, and echoing it
// must neither change colours nor clear the screen. The field's last cell may be
// the local window's bottom-right one (the menu row above the status line); it
// is put there without moving the cursor, so that the window does not scroll.
#include "door/output/line_editor.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/pc_keys.h"
#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// One editing run: the field, the text and the cursor p (1 to maxLen + 1).
struct Field {
  int maxLen = 0;
  uint8_t fillChar = 0;
  int originX = 1, originY = 1;
  std::string text;
  std::string initial;
  int p = 1;

  int Length() const { return static_cast<int>(text.size()); }
  // The text from position `from` (1-based) to its end.
  std::string_view From(int from) const {
    return from > Length() ? std::string_view() : std::string_view(text).substr(static_cast<size_t>(from - 1));
  }
};

// One cell of the field in the colour in force, on both ends.
void PutFieldCell(uint8_t c) {
  OutRemoteCell(c);
  if (Session().localOutputOff) return;
  platform::LocalConsole& console = platform::Console();
  const platform::TextWindow window = console.Window();
  if (console.CursorColumn() == window.right && console.CursorRow() == window.bottom) {
    console.PutCell(window.right, window.bottom, c, console.Attr());
  } else {
    console.WriteChar(c);
  }
}

// Text in its class colours, each character as itself.
void ShowText(std::string_view text) {
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    SetColor(ClassAttr(c));
    PutFieldCell(c);
  }
}

// `count` copies of a character in the colour in force.
void ShowRepeated(uint8_t c, int count) {
  for (int i = 0; i < count; ++i) PutFieldCell(c);
}

// Fill characters in the fill colour, at the cursor.
void ShowFill(const Field& f, int count) {
  SetColorPair(Session().inputFillColor);
  ShowRepeated(f.fillChar, count);
}

void ShowBackspaces(int count) {
  if (count > 0) OutText(std::string(static_cast<size_t>(count), '\b'));
}

// The first key from either end; the poll loop idles between empty polls.
KeyEvent ReadKey() {
  KeyEvent key;
  for (;;) {
    GetKey(key);
    if (!key.Empty()) return key;
    IdleUntilNextPoll(key);
  }
}

// Cursor and Delete keys; ANSI and AVATAR callers only.
void ExtendedKey(Field& f, uint8_t scan) {
  switch (scan) {
    case kScanHome: f.p = 1; break;
    case kScanLeft:
      if (f.p > 1) --f.p;
      break;
    case kScanRight:
      if (f.p < f.maxLen && f.p < f.Length() + 1) ++f.p;
      break;
    case kScanEnd: f.p = f.Length() + 1; break;
    case kScanDelete:
      if (f.p <= f.maxLen) {
        ShowText(f.From(f.p + 1));
        ShowFill(f, 1);
        if (f.p <= f.Length()) f.text.erase(static_cast<size_t>(f.p - 1), 1);
      }
      break;
    default: break;
  }
}

// Takes the character before the cursor: at the end of the text the last one,
// inside it (ANSI and AVATAR only) with the tail moving left over it.
void Backspace(Field& f, bool plain) {
  if (f.p <= 1) return;
  if (f.p == f.Length() + 1) {
    ShowBackspaces(1);
    if (plain) {
      ShowRepeated(' ', 1);
      ShowBackspaces(1);
    } else {
      ShowFill(f, 1);
    }
    f.text.pop_back();
  } else {
    const std::string tail(f.From(f.p));
    ShowBackspaces(1);
    ShowText(tail);
    ShowFill(f, 1);
    f.text.erase(static_cast<size_t>(f.p - 2), 1);
  }
  --f.p;
}

// Shows `text` at the field's origin with blanks over the rest of the field.
void ShowFinal(const Field& f, std::string_view text) {
  GotoXY(f.originX, f.originY);
  ShowText(text);
  ShowRepeated(' ', f.maxLen - static_cast<int>(text.size()));
}

// Gives up the edit: the initial text comes back, on the screen and in the field.
void Escape(Field& f, bool plain) {
  if (!plain) {
    ShowFinal(f, f.initial);
  } else {
    // Back to the start of the field, then blanks over whatever is shown there:
    // the typed text, or the initial text when that was longer.
    const int shown = std::max(f.p - 1, static_cast<int>(f.initial.size()));
    ShowBackspaces(f.p - 1);
    ShowRepeated(' ', shown);
    ShowBackspaces(shown);
  }
  f.text = f.initial;
}

// Types an allowed character at the cursor while the field has room.
void Type(Field& f, uint8_t c, const CharSet& allowed) {
  if (!InCharSet(allowed, c) || f.p > f.maxLen) return;
  // Inside the text the character is inserted, and the new tail is shown.
  if (f.p <= f.Length() && f.Length() >= f.maxLen) return;
  f.text.insert(f.text.begin() + (f.p - 1), static_cast<char>(c));
  ShowText(f.From(f.p));
  ++f.p;
}

}  // namespace

uint8_t EditLine(int maxLen, uint8_t fillChar, std::string& text, const CharSet& allowed) {
  const bool plain = Session().plainMode;
  Field f;
  f.maxLen = std::clamp(maxLen, 1, 255);
  f.fillChar = fillChar;
  f.originX = platform::Console().WhereX();
  f.originY = platform::Console().WhereY();
  f.text = text.substr(0, static_cast<size_t>(f.maxLen));
  f.initial = f.text;
  f.p = f.Length() + 1;

  ShowText(f.text);
  if (!plain) ShowFill(f, f.maxLen - f.Length());

  for (;;) {
    GotoXY(f.originX + f.p - 1, f.originY);
    const KeyEvent key = ReadKey();
    if (IsCallersDelete(key) && f.p > f.Length()) {
      Backspace(f, plain);
    } else if (!plain && key.ch == 0) {
      ExtendedKey(f, key.scan);
    }
    switch (key.ch) {
      case kBackspace: Backspace(f, plain); break;
      case kEnter:
        if (!plain) ShowFinal(f, f.text);
        text = f.text;
        return kEditEnter;
      case kEscape:
        Escape(f, plain);
        text = f.text;
        return kEditEscape;
      default: Type(f, key.ch, allowed); break;
    }
  }
}

}  // namespace zyp
