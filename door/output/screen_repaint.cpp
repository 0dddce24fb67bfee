// Screen snapshots and repaints: by difference through the output primitives,
// and in full with the compact ANSI and AVATAR encoders.
#include "door/output/screen_repaint.h"

#include <algorithm>
#include <string>

#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kRepaintColor = 3;
constexpr int kMinBlankSkip = 5;  // ANSI: from this many blanks a cursor-forward is shorter
constexpr int kMinRepeat = 4;     // AVATAR: from this many like cells a repeat is shorter
constexpr char kAvatarLead = 22;
constexpr char kAvatarRepeat = 25;

bool LocalOn() { return !Session().localOutputOff; }

// Rows of the caller's screen as they are now: its screen length, but never
// below the local text window (the status line lies there).
int CallerRowsNow() {
  int bottom = platform::Console().Window().bottom;
  return std::clamp<int>(std::min<int>(Session().screenLength, bottom), 0, kScreenMaxRows);
}

// Rows a repaint covers: the caller's rows now and when each image was taken,
// so rows that held the status line at either time are never repainted.
int RepaintRows(const ScreenImage& a, const ScreenImage& b) {
  return std::clamp(std::min({CallerRowsNow(), a.callerRows, b.callerRows}), 0, kScreenMaxRows);
}

// The caller's bottom-right cell: writing it scrolls a terminal that wraps at once.
bool IsCallersLastCell(int column, int row) {
  return column == kScreenColumns && row == static_cast<int>(Session().screenLength);
}

// True for the bytes the local interpreter writes as glyphs.
bool IsGlyph(uint8_t c) {
  switch (c) {
    case 7: case 8: case 9: case 10: case 12: case 13: case 22: case 25: case 27: return false;
    default: return true;
  }
}

// Moves the local cursor to a screen position (window coordinates inside).
void LocalCursorTo(int column, int row) {
  platform::LocalConsole& console = platform::Console();
  platform::TextWindow window = console.Window();
  console.GotoXY(column - window.left + 1, row - window.top + 1);
}

// Draws a painted piece locally in its colour through the local interpreter. A
// glyph in the window's bottom-right cell is put without moving the cursor, so
// that drawing the last cell does not scroll the window.
void DrawLocal(uint8_t attr, std::string_view chars) {
  if (!LocalOn()) return;
  platform::LocalConsole& console = platform::Console();
  console.SetAttr(attr);
  platform::TextWindow window = console.Window();
  for (char ch : chars) {
    uint8_t c = static_cast<uint8_t>(ch);
    bool corner = console.CursorColumn() == window.right && console.CursorRow() == window.bottom;
    if (corner && IsGlyph(c) && !LocalAnsiBusy()) {
      console.PutCell(window.right, window.bottom, c, attr);
    } else {
      LocalAnsiChar(c);
    }
  }
}

// Writes one cell at the local cursor's place, as itself: no code or sequence
// is read into its character. The cursor then stands behind it.
void PutLocalCell(int column, int row, uint8_t ch, uint8_t attr) {
  if (!LocalOn()) return;
  platform::LocalConsole& console = platform::Console();
  console.PutCell(column, row, ch, attr);
  platform::TextWindow window = console.Window();
  if (column < window.right) {
    LocalCursorTo(column + 1, row);
  } else if (row < window.bottom) {
    LocalCursorTo(window.left, row + 1);
  }
}

// One byte of painted text for the caller.
void SendChar(uint8_t ch) {
  char c = static_cast<char>(ch);
  OutRemoteText(std::string_view(&c, 1));
}

// ANSI: blanks as a cursor-forward or spaces, trailing blanks never sent.
void PaintAnsi(const ScreenImage& image, int rows) {
  bool mayBeOffRowStart = false;
  for (int r = 1; r <= rows; ++r) {
    int blanks = 0;
    for (int c = 1; c <= kScreenColumns; ++c) {
      uint8_t ch = image.Char(c, r);
      uint8_t attr = image.Attr(c, r);
      if (ch == ' ' && (attr & 0x70) == 0) {
        ++blanks;
        continue;
      }
      if (mayBeOffRowStart) {
        GotoXY(1, r);
        mayBeOffRowStart = false;
      }
      if (blanks > 0) {
        std::string spaces(static_cast<size_t>(blanks), ' ');
        if (blanks < kMinBlankSkip) {
          SetColor(kRepaintColor);
          OutRemoteText(spaces);
        } else {
          OutRemote("\x1b[" + std::to_string(blanks) + "C");
        }
        DrawLocal(kRepaintColor, spaces);
        blanks = 0;
      }
      SetColor(attr);
      if (!IsCallersLastCell(c, r)) SendChar(ch);
      char local = static_cast<char>(ch);
      DrawLocal(attr, std::string_view(&local, 1));
    }
    if (image.Char(kScreenColumns, r) == ' ') {
      mayBeOffRowStart = true;
    } else {
      OutRemote("\x1b[" + std::to_string(r + 1) + ";1H");
    }
  }
}

// A run of like cells: the copies, or one repeat sequence. The caller gets
// `remoteLength` of them (one less when the run ends in the caller's last cell).
void EmitRun(uint8_t ch, uint8_t attr, int length, int remoteLength) {
  SetColor(attr);
  if (remoteLength < kMinRepeat) {
    OutRemoteText(std::string(static_cast<size_t>(remoteLength), static_cast<char>(ch)));
  } else {
    OutRemote(std::string{kAvatarRepeat, static_cast<char>(ch), static_cast<char>(remoteLength)});
  }
  DrawLocal(attr, std::string(static_cast<size_t>(length), static_cast<char>(ch)));
}
void EmitRun(uint8_t ch, uint8_t attr, int length) { EmitRun(ch, attr, length, length); }

// AVATAR: runs of like cells as repeats; a space joins the run before it.
void PaintAvatar(const ScreenImage& image, int rows) {
  bool mayBeOffRowStart = false;
  uint8_t prevAttr = kRepaintColor;
  for (int r = 1; r <= rows; ++r) {
    uint8_t prevChar = 0;
    int run = 0;
    for (int c = 1; c <= kScreenColumns; ++c) {
      uint8_t ch = image.Char(c, r);
      uint8_t attr = image.Attr(c, r);
      if (ch == ' ') attr = static_cast<uint8_t>((attr & 0x70) | (prevAttr & 0x8F));
      if (ch == prevChar && attr == prevAttr) {
        ++run;
      } else {
        if (mayBeOffRowStart) {
          GotoXY(1, r);
          mayBeOffRowStart = false;
        }
        if (run > 0) EmitRun(prevChar, prevAttr, run);
        run = 1;
      }
      prevChar = ch;
      prevAttr = attr;
    }
    if (image.Char(kScreenColumns, r) == ' ' && (image.Attr(kScreenColumns, r) & 0x70) == 0) {
      mayBeOffRowStart = true;  // the trailing blanks are dropped
    } else {
      SetColor(prevAttr);
      EmitRun(prevChar, prevAttr, run, IsCallersLastCell(kScreenColumns, r) ? run - 1 : run);
      OutRemote(std::string{kAvatarLead, 8, static_cast<char>(r + 1), 1});
    }
  }
}

}  // namespace

void SaveScreen(ScreenImage& image) {
  DoorSession& s = Session();
  platform::LocalConsole& console = platform::Console();
  s.savedCursorX = static_cast<uint16_t>(console.WhereX());
  s.savedCursorY = static_cast<uint16_t>(console.WhereY());
  s.savedFg = s.currentFg;
  s.savedBg = s.currentBg;
  console.ReadScreen(image);
  image.callerRows = CallerRowsNow();
}

const ScreenImage& LiveScreen() { return platform::Console().Cells(); }

std::string PlainRowText(const ScreenImage& image, int row, int lastColumn) {
  std::string line;
  for (int column = 1; column <= std::min(lastColumn, kScreenColumns); ++column) {
    const uint8_t ch = image.Char(column, row);
    line.push_back(static_cast<char>(ActsOnCallerTerminal(ch) ? ' ' : ch));
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

PlainLine CurrentPlainLine() {
  const platform::LocalConsole& console = platform::Console();
  const int row = console.Window().top + console.WhereY() - 1;
  return {PlainRowText(LiveScreen(), row, kScreenColumns - 1), std::min(console.WhereX(), kScreenColumns - 1)};
}

void StartPlainLine() {
  // After a full row one terminal waits at its end and another is on the next
  // row already: a blank and a return leave both at the start of the next.
  OutRaw(platform::Console().WhereX() == 1 ? " \r" : "\r\n");
}

void ResumePlainLine(const PlainLine& line) {
  const int end = platform::Console().WhereX();
  OutRaw("\r" + line.text);
  const int blanks = end - platform::Console().WhereX();
  if (blanks > 0) OutRaw(std::string(static_cast<size_t>(blanks), ' '));
  MoveCursor(line.column - platform::Console().WhereX());
}

void RepaintChanges(const ScreenImage& shown, const ScreenImage& wanted) {
  // A plain caller's teletype cannot have cells put back, only more lines
  // written: it keeps what it shows, and so does the local screen showing it.
  if (PlainCaller()) return;
  int rows = RepaintRows(shown, wanted);
  GotoXY(1, 1);
  bool haveLast = false;
  int lastColumn = 0, lastRow = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      uint8_t ch = wanted.Char(c, r);
      uint8_t attr = wanted.Attr(c, r);
      if (shown.Char(c, r) == ch && shown.Attr(c, r) == attr) continue;
      if (IsCallersLastCell(c, r)) {  // never written to the caller; locally it is
        PutLocalCell(c, r, ch, attr);
        continue;
      }
      if (!haveLast || lastRow != r || lastColumn != c - 1) GotoXY(c, r);
      SetColor(attr);
      // The character goes out as itself, not through the code interpreter: a
      // cell holding "@" or the glyph of ^F must not start an embedded code.
      OutRemoteCell(ch);
      PutLocalCell(c, r, ch, attr);
      haveLast = true;
      lastColumn = c;
      lastRow = r;
    }
  }
}

void RepaintScreen(const ScreenImage& image) {
  DoorSession& s = Session();
  if (s.plainMode) return;
  ForceColor(kRepaintColor);
  ClearScreen();
  if (LocalOn()) platform::Console().ClearWindow();
  int rows = RepaintRows(image, image);
  if (s.avatarMode) {
    PaintAvatar(image, rows);
  } else if (s.ansiMode) {
    PaintAnsi(image, rows);
  }
  s.currentFg = s.savedFg ^ 15;
  s.currentBg = s.savedBg ^ 15;
  SetColor(static_cast<uint8_t>(s.savedFg + 16 * s.savedBg));
  GotoXY(s.savedCursorX, s.savedCursorY);
}

}  // namespace zyp
