// The output primitives: text, colours, clearing and cursor control for plain,
// ANSI and AVATAR callers, acting on the caller's line and the local console.
#include "door/output/output.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/pc_colors.h"
#include "door/output/embedded_codes.h"
#include "door/output/local_ansi.h"
#include "door/serial/caller_charset.h"
#include "door/serial/fossil.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// An open local drawing and the caller's colour when it began; the UTF-8
// caller's text encoder, which follows the sequences in what is sent.
struct State {
  bool localDrawing = false;
  uint8_t callerAttr = 7;
  Utf8TextEncoder utf8;
};
State state;

constexpr char kEsc = 27;
constexpr char kAvatarLead = 22;  // ^V

// Bytes for the caller; dropped while no caller is connected. Sequences and
// controls go this way unchanged in either character set.
void Send(std::string_view bytes) {
  if (Session().remoteLink && !bytes.empty()) FossilSendString(bytes);
}

bool Utf8Caller() { return Session().callerCharset == CallerCharset::kUtf8; }


// Text the local interpreter reads too: for a UTF-8 caller its glyph bytes as UTF-8.
void SendText(std::string_view text) {
  if (!Session().remoteLink || text.empty()) return;
  if (!Utf8Caller()) {
    FossilSendString(text);
    return;
  }
  std::string out;
  state.utf8.Append(text, &out);
  FossilSendString(out);
}

bool LocalOn() { return !Session().localOutputOff; }

// The ANSI sequence that changes the colour from `current` to `next`.
std::string AnsiColorSequence(uint8_t current, uint8_t next) {
  std::string seq = "\x1b[";
  uint8_t diff = current ^ next;
  if (diff & 0x88) {
    if ((diff & 0x88 & ~next) != 0) {
      // Bright or blink must go off: only a reset does that.
      seq += "0;";
      current = 7;
      diff = next ^ 7;
    }
    if (diff & 0x08) seq += "1;";
    if (diff & 0x80) seq += "5;";
  }
  if (diff & 0x07) seq += std::to_string(30 + AnsiOfPc(next)) + ";";
  if (diff & 0x70) seq += std::to_string(40 + AnsiOfPc(static_cast<uint8_t>(next >> 4))) + ";";
  seq.back() = 'm';
  return seq;
}


}  // namespace

uint8_t ClassAttr(uint8_t c) {
  const std::array<uint8_t, 6>& colors = Session().classColors;
  int index = 0;
  if (c >= '0' && c <= '9') {
    index = 1;
  } else if (c >= 'A' && c <= 'Z') {
    index = 2;
  } else if (c == ' ' || (c >= 'a' && c <= 'z')) {
    index = 3;
  } else if (c >= 128) {
    index = 4;
  }
  return static_cast<uint8_t>(colors[index] + 16 * colors[5]);
}

void OutText(std::string_view text) {
  for (char c : text) {
    std::string shown = ExpandCodeChar(static_cast<uint8_t>(c));
    SendText(shown);
    LocalAnsiWrite(shown);
  }
}

void OutLine(std::string_view text) {
  OutText(text);
  OutText("\r\n");
}

void OutLocal(std::string_view text) {
  for (char c : text) LocalAnsiWrite(ExpandCodeChar(static_cast<uint8_t>(c)));
}

void OutRaw(std::string_view bytes) {
  if (Utf8Caller() && Session().remoteLink) {
    std::string out;
    Utf8TextEncoder::AppendConsoleText(bytes, &out);
    Send(out);
  } else {
    Send(bytes);
  }
  if (LocalOn()) platform::Console().Write(bytes);
}

void OutRemote(std::string_view bytes) { Send(bytes); }

void OutRemoteText(std::string_view text) { SendText(text); }

void OutRemoteCell(uint8_t ch) {
  if (Utf8Caller()) {
    std::string glyph;
    Utf8TextEncoder::AppendCell(ch, &glyph);
    Send(glyph);
    return;
  }
  const char c = static_cast<char>(ActsOnCallerTerminal(ch) ? ' ' : ch);
  Send(std::string_view(&c, 1));
}

void OutClassColored(std::string_view text) {
  for (char c : text) {
    SetColor(ClassAttr(static_cast<uint8_t>(c)));
    OutText(std::string_view(&c, 1));
  }
}

void OutClassColoredLocal(std::string_view text) {
  for (char c : text) {
    SetColor(ClassAttr(static_cast<uint8_t>(c)));
    OutLocal(std::string_view(&c, 1));
  }
}

// Sends only what changes: AVATAR the whole attribute, ANSI the differing parts.
void SetColor(uint8_t attr) {
  DoorSession& s = Session();
  if (!s.ansiMode && !s.avatarMode) return;
  uint8_t current = static_cast<uint8_t>(s.currentFg + 16 * s.currentBg);
  if (attr == current) return;
  if (state.localDrawing) {
    // Nothing is sent: the caller's colour stays what it was.
  } else if (s.avatarMode) {
    std::string seq = {kAvatarLead, 1, static_cast<char>(attr & 127)};
    if (attr & 0x80) seq += {kAvatarLead, 2};
    Send(seq);
  } else {
    Send(AnsiColorSequence(current, attr));
  }
  if (LocalOn()) platform::Console().SetAttr(attr);
  s.currentFg = attr & 15;
  s.currentBg = attr >> 4;
}

void ResetOutput() { state = State{}; }

void BeginLocalDrawing() {
  const DoorSession& s = Session();
  if (state.localDrawing) return;
  state.localDrawing = true;
  state.callerAttr = static_cast<uint8_t>(s.currentFg + 16 * s.currentBg);
}

void EndLocalDrawing() {
  if (!state.localDrawing) return;
  state.localDrawing = false;
  DoorSession& s = Session();
  s.currentFg = state.callerAttr & 15;
  s.currentBg = state.callerAttr >> 4;
  if (LocalOn() && (s.ansiMode || s.avatarMode)) platform::Console().SetAttr(state.callerAttr);
}

void SetColorPair(ColorPair pair) { SetColor(pair.Attr()); }

void SetForeground(uint8_t fg) { SetColor(static_cast<uint8_t>(fg + 16 * Session().currentBg)); }

void SetBackground(uint8_t bg) { SetColor(static_cast<uint8_t>(Session().currentFg + 16 * bg)); }

void ForceColor(uint8_t attr) {
  // The tracked colour becomes the complement of the one asked for, so that
  // every part of it (bright, blink, both colours) is sent whatever is in force.
  Session().currentFg = (attr & 15) ^ 15;
  Session().currentBg = (attr >> 4) ^ 15;
  SetColor(attr);
}

// Clears both screens, the cursor to the top left; a plain caller's screen (and
// so the local one) stays.
void ClearScreen() {
  DoorSession& s = Session();
  if (!s.ansiMode && !s.avatarMode) return;
  if (LocalOn()) platform::Console().ClearWindow();
  if (s.avatarMode) {
    Send("\x0c");
    // An AVATAR terminal takes cyan after a clear; the local attribute follows
    // the tracked colour so that the next colour change compares truly.
    s.currentFg = 3;
    if (LocalOn()) platform::Console().SetAttr(static_cast<uint8_t>(s.currentFg + 16 * s.currentBg));
  } else {
    // A BBS terminal homes the cursor when it clears, a VT one leaves it: the
    // home makes both start at the top left, as the local window does.
    Send("\x1b[2J\x1b[H");
  }
}

void ClearToEol() {
  DoorSession& s = Session();
  if (LocalOn()) platform::Console().ClearToEol();
  if (s.avatarMode) {
    Send(std::string{kAvatarLead, 7});
  } else if (s.ansiMode) {
    Send("\x1b[K");
  }
}

// A plain caller's cursor cannot be placed, so the local one stays too.
void GotoXY(int column, int row) {
  DoorSession& s = Session();
  if (s.remoteLink) {
    if (!s.ansiMode && !s.avatarMode) return;
    if (LocalOn()) platform::Console().GotoXY(column, row);
    if (s.avatarMode) {
      Send(std::string{kAvatarLead, 8, static_cast<char>(row), static_cast<char>(column)});
    } else {
      Send("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }
  } else if (!s.plainMode && LocalOn()) {
    platform::Console().GotoXY(column, row);
  }
}

bool PlainCaller() { return Session().plainMode && Session().remoteLink; }

void GotoRowStart(int row) {
  if (!PlainCaller()) {
    GotoXY(1, row);
  } else if (platform::Console().WhereX() != 1) {
    OutRaw("\r\n");
  }
}

// Moves along the row: spaces or backspaces, ANSI, or AVATAR steps.
void MoveCursor(int n) {
  DoorSession& s = Session();
  if (n == 0) return;
  if (LocalOn()) {
    // A terminal stops at the edges of the row; so does the local cursor.
    platform::LocalConsole& console = platform::Console();
    platform::TextWindow window = console.Window();
    int width = window.right - window.left + 1;
    console.GotoXY(std::clamp(console.WhereX() + n, 1, width), console.WhereY());
  }
  if (!s.remoteLink) return;
  int count = n > 0 ? n : -n;
  if (s.plainMode) {
    Send(std::string(static_cast<size_t>(count), n > 0 ? ' ' : '\b'));
  } else if (s.ansiMode) {
    std::string seq = {kEsc, '['};
    if (count > 1) seq += std::to_string(count);
    seq += n > 0 ? 'C' : 'D';
    Send(seq);
  } else if (s.avatarMode) {
    std::string step = {kAvatarLead, static_cast<char>(n > 0 ? 6 : 5)};
    std::string seq;
    for (int i = 0; i < count; ++i) seq += step;
    Send(seq);
  }
}

void Bell() { OutText("\x07"); }

bool ActsOnCallerTerminal(uint8_t c) {
  switch (c) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 27: return true;
    case 22: case 25: return Session().avatarMode;
    default: return false;
  }
}

}  // namespace zyp
