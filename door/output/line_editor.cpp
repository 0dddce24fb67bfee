// The line input editor. The field is shown on both ends: typed characters in
// their class colours, the empty part as fill characters, the cursor placed with
// GotoXY before each key (which does nothing for a plain caller, whose cursor
// always stands behind the text anyway).
#include "door/output/line_editor.h"

#include <algorithm>
#include <string_view>

#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDelete = 83;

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

// One fill character in the fill colour, at the cursor.
void OutFill(const Field& f) {
  SetColorPair(Session().inputFillColor);
  OutText(std::string(1, static_cast<char>(f.fillChar)));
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
        OutClassColored(f.From(f.p + 1));
        OutFill(f);
        if (f.p <= f.Length()) f.text.erase(static_cast<size_t>(f.p - 1), 1);
      }
      break;
    default: break;
  }
}

void Backspace(Field& f, bool plain) {
  if (f.p <= 1) return;
  if (f.p == f.Length() + 1) {
    OutText("\b");
    if (plain) {
      OutText(" \b");
    } else {
      OutFill(f);
    }
    f.text.pop_back();
  } else {
    std::string tail(f.From(f.p));
    OutText("\b");
    OutClassColored(tail);
    OutFill(f);
    f.text.erase(static_cast<size_t>(f.p - 2), 1);
  }
  --f.p;
}

// Shows `text` at the field's origin with blanks over the rest of the field.
void ShowFinal(const Field& f, std::string_view text) {
  GotoXY(f.originX, f.originY);
  OutClassColored(text);
  OutText(std::string(static_cast<size_t>(f.maxLen) - text.size(), ' '));
}

void Escape(Field& f, bool plain) {
  if (!plain) {
    ShowFinal(f, f.initial);
  } else {
    // Back to the start of the field, then blanks over whatever is shown there:
    // the typed text, or the initial text when that was longer.
    size_t shown = std::max(static_cast<size_t>(f.p - 1), f.initial.size());
    OutText(std::string(static_cast<size_t>(f.p - 1), '\b'));
    OutText(std::string(shown, ' '));
    OutText(std::string(shown, '\b'));
  }
  f.text = f.initial;
}

void Type(Field& f, uint8_t c, const CharSet& allowed) {
  if (!InCharSet(allowed, c) || f.p > f.maxLen) return;
  // Inside the text the character is inserted, and the new tail is shown.
  if (f.p <= f.Length() && f.Length() >= f.maxLen) return;
  f.text.insert(f.text.begin() + (f.p - 1), static_cast<char>(c));
  OutClassColored(f.From(f.p));
  ++f.p;
}

}  // namespace

CharSet CharRange(uint8_t first, uint8_t last) {
  CharSet set{};
  for (int c = first; c <= last; ++c) set[static_cast<size_t>(c / 8)] |= static_cast<uint8_t>(1 << (c % 8));
  return set;
}

bool InCharSet(const CharSet& set, uint8_t c) { return (set[c / 8] >> (c % 8)) & 1; }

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

  OutClassColored(f.text);
  if (!plain) {
    SetColorPair(Session().inputFillColor);
    OutText(std::string(static_cast<size_t>(f.maxLen - f.Length()), static_cast<char>(fillChar)));
  }

  for (;;) {
    GotoXY(f.originX + f.p - 1, f.originY);
    KeyEvent key = ReadKey();
    if (!plain && key.ch == 0) ExtendedKey(f, key.scan);
    switch (key.ch) {
      case kBackspace: Backspace(f, plain); break;
      case kEnter:
        if (!plain) ShowFinal(f, f.text);
        text = f.text;
        return kEditEnter;
      case kEsc:
        Escape(f, plain);
        text = f.text;
        return kEditEscape;
      default: Type(f, key.ch, allowed); break;
    }
  }
}

}  // namespace zyp
