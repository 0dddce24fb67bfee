// The sysop chat. The split screen keeps each window's text in its own nine
// lines and redraws from them; the line chat keeps one running line for both.
#include "door/console/sysop_chat.h"

#include <algorithm>
#include <array>

#include "common/pc_keys.h"
#include "door/console/shell.h"
#include "door/console/status_line.h"
#include "door/console/user_editor.h"
#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr int kLineMax = 80;
constexpr int kWindowRows = 9;
constexpr int kSysopFirstRow = 2;
constexpr int kCallerFirstRow = 14;
constexpr size_t kChatNameMax = 35;

constexpr uint8_t kBel = 7;
constexpr uint8_t kCtrlR = 18;
constexpr uint8_t kCtrlW = 23;
constexpr uint8_t kCtrlY = 25;

constexpr uint8_t kSysopColor = 14;   // the line chat's sysop text
constexpr uint8_t kCallerColor = 3;   // and the caller's
constexpr int kEndTicks = 18;         // the closing line stays about a second

// One window of the split screen: nine lines for rows first .. first + 8.
struct ChatWindow {
  int first = 0;
  int row = 0;
  std::array<std::string, kWindowRows> lines;
  int Last() const { return first + kWindowRows - 1; }
  std::string& Line(int r) { return lines[static_cast<size_t>(r - first)]; }
  const std::string& Line(int r) const { return lines[static_cast<size_t>(r - first)]; }
  void Clear() {
    for (std::string& line : lines) line.clear();
    row = first;
  }
};

struct State {
  ChatWindow sysop{kSysopFirstRow, kSysopFirstRow, {}};
  ChatWindow caller{kCallerFirstRow, kCallerFirstRow, {}};
  bool running = false;
};
State state;

platform::LocalConsole& Screen() { return platform::Console(); }

std::string Dashes(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '\xC4'); }

// Rows 1, 11 and 23, and the key help of row 12, as embedded-code texts.
std::string TopFrame() {
  return "\xDA" + Dashes(7) + "@X07" + Dashes(12) + "@X08" + Dashes(16) + "\xFE S@X07Y@X0FS@X07O@X08P \xFE" +
         Dashes(15) + "@X07" + Dashes(12) + "@X0F" + Dashes(7) + "\xBF";
}
std::string BottomFrame() {
  return "\xC0" + Dashes(7) + "@X07" + Dashes(12) + "@X08" + Dashes(40) + "@X07" + Dashes(12) + "@X0F" + Dashes(7) +
         "\xD9";
}
std::string KeyHelp() {
  return "@X08" + std::string(10, ' ') + "CTRL-W@X0F \xF9 @X07WiPE WiNDOW" + std::string(16, ' ') +
         "@X08CTRL-R@X0F \xF9 @X07REDRAW SCREEN";
}

// The colour of a character in the chat; 0 for the characters not shown.
uint8_t ChatColor(uint8_t c) {
  if (c == 0 || c == 255) return 0;
  if (c >= 'A' && c <= 'Z') return 11;
  if (c >= 'a' && c <= 'z') return 3;
  if (c >= '0' && c <= '9') return 10;
  return 14;
}

// Frame texts on both ends, or on the local screen only while a local drawing
// is open (their colour codes then act locally too). Names go out as text.
struct Pen {
  bool localOnly = false;
  void Codes(std::string_view text) const {
    if (localOnly) OutLocal(text);
    else OutText(text);
  }
  void Plain(std::string_view text) const {
    if (localOnly) Screen().Write(text);
    else OutRaw(text);
  }
};

// Row 13: the caller window's frame with the name centred, its letters shaded.
void DrawNameFrame(const Pen& pen) {
  const std::string name = ChatName();
  const int n = static_cast<int>(name.size());
  pen.Codes("@X0F\xDA" + Dashes(7) + "@X07" + Dashes(12) + "@X08" + Dashes(18 - n / 2) + "\xFE ");
  if (n >= 4) {
    pen.Plain(name.substr(0, 1));
    pen.Codes("@X07");
    pen.Plain(name.substr(1, 1));
    pen.Codes("@X0F");
    pen.Plain(name.substr(2, static_cast<size_t>(n - 4)));
    pen.Codes("@X07");
    pen.Plain(name.substr(static_cast<size_t>(n - 2), 1));
    pen.Codes("@X08");
    pen.Plain(name.substr(static_cast<size_t>(n - 1), 1));
  } else {
    pen.Codes("@X07");
    pen.Plain(name);
    pen.Codes("@X08");
  }
  pen.Codes(" \xFE" + Dashes(18 - (n + 1) / 2) + "@X07" + Dashes(12) + "@X0F" + Dashes(7) + "\xBF");
}

// A window's lines from its first row down to the one being typed on. After a
// row of exactly 80 characters the next row is placed: a PC screen has already
// wrapped there, a VT terminal has not, and a line end would part them.
void DrawWindowLines(const ChatWindow& window, bool localOnly) {
  GotoXY(1, window.first);
  for (int r = window.first; r <= window.row; ++r) {
    const std::string& line = window.Line(r);
    WriteChatText(line, true, localOnly);
    if (line.size() >= static_cast<size_t>(kLineMax) && r < window.row) GotoXY(1, r + 1);
  }
}

// The last four lines move to the top and typing goes on below them.
void ScrollChatWindow(ChatWindow& window) {
  const int f = window.first;
  for (int i = 0; i < 4; ++i) window.lines[static_cast<size_t>(i)] = window.lines[static_cast<size_t>(i + 5)];
  for (int i = 4; i < kWindowRows; ++i) window.lines[static_cast<size_t>(i)].clear();
  for (int r = f + kWindowRows - 1; r >= f; --r) {
    GotoXY(1, r);
    ClearToEol();
    if (r <= f + 4) WriteChatText(window.Line(r), true, false);
  }
  window.row = f + 4;
}

void WipeChatWindow(ChatWindow& window) {
  for (std::string& line : window.lines) line.clear();
  for (int r = window.Last(); r >= window.first; --r) {
    GotoXY(1, r);
    ClearToEol();
  }
  window.row = window.first;
}

// The row above filled up: its last word (after its last blank) moves down.
void WrapChatLine(ChatWindow& window) {
  const int r = window.row;
  std::string& above = window.Line(r - 1);
  int p = 0;
  for (int i = std::min<int>(kLineMax, static_cast<int>(above.size())); i >= 2; --i) {
    if (above[static_cast<size_t>(i - 1)] == ' ') {
      p = i;
      break;
    }
  }
  if (p == 0) return;
  window.Line(r) = above.substr(static_cast<size_t>(p));
  above.resize(static_cast<size_t>(p - 1));
  GotoXY(p, r - 1);
  OutRaw(std::string(static_cast<size_t>(kLineMax + 1 - p), ' '));
  GotoXY(1, r);
  WriteChatText(window.Line(r), false, false);
}

// Moves typing to the next row of a window, scrolling at its last.
void NextRow(ChatWindow& window) {
  if (window.row == window.Last()) ScrollChatWindow(window);
  else ++window.row;
}

// The next key from either side through a key layer, sleeping between polls.
// False once the local keyboard has gone away: no Esc will ever end the chat,
// so it ends then rather than hold the caller until the time runs out.
bool NextChatKey(void (*read)(KeyEvent&), KeyEvent& event) {
  for (;;) {
    read(event);
    if (!event.Empty()) return true;
    if (platform::Keyboard().Gone()) return false;
    IdleUntilNextPoll(event);
  }
}

void RingBoth() {
  OutRemote(std::string(1, static_cast<char>(kBel)));
  platform::Beep(platform::kBeepHertz, platform::Ticks(1));
}

// One key of the split screen, for the window of the side that typed it.
void SplitScreenKey(const KeyEvent& event) {
  DoorSession& s = Session();
  ChatWindow& window = event.fromLocal ? state.sysop : state.caller;
  if (s.currentBg != 0) SetBackground(0);
  const int column = std::min<int>(static_cast<int>(window.Line(window.row).size()) + 1, kLineMax);
  if (Screen().WhereX() != column || Screen().WhereY() != window.row) GotoXY(column, window.row);

  std::string& line = window.Line(window.row);
  const uint8_t c = IsCallersDelete(event) ? kBackspace : event.ch;
  if (c == kBackspace) {
    if (!line.empty()) {
      line.pop_back();
      OutRaw("\b \b");
    } else if (window.row > window.first) {
      --window.row;
      std::string& up = window.Line(window.row);
      if (up.size() >= static_cast<size_t>(kLineMax)) {
        GotoXY(kLineMax, window.row);
        OutRaw(" ");
        GotoXY(kLineMax, window.row);
      } else {
        GotoXY(static_cast<int>(up.size()) + 1, window.row);
        OutRaw("\b \b");
      }
      if (!up.empty()) up.pop_back();
    }
  } else if (c >= 32) {
    if (line.size() < static_cast<size_t>(kLineMax)) line.push_back(static_cast<char>(c));
    WriteChatText(std::string(1, static_cast<char>(c)), false, false);
    if (line.size() >= static_cast<size_t>(kLineMax)) {
      NextRow(window);
      if (static_cast<uint8_t>(window.Line(window.row - 1).back()) > ' ') WrapChatLine(window);
    }
  } else if (c == kEnter) {
    NextRow(window);
    GotoXY(1, window.row);
  } else if (c == kCtrlW) {
    WipeChatWindow(window);
  } else if (c == kCtrlR) {
    DrawChatScreen(event.fromLocal);
  } else if (c == kCtrlY) {
    line.clear();
    GotoXY(1, window.row);
    ClearToEol();
  }
}

// Runs the split screen until the sysop's Esc. False when it ends because the
// caller's terminal lost ANSI in the user editor: the chat goes on in lines.
bool SplitScreenChat() {
  state.sysop.Clear();
  state.caller.Clear();
  SetBackground(0);
  GotoXY(1, 2);
  DrawChatScreen(false);
  KeyEvent event;
  while (NextChatKey(GetKeyNoChat, event)) {
    if (event.ch == kBel) RingBoth();
    if (event.fromLocal && event.Code() == kKeyAltE && !Session().localSession) {
      EditUser();
      if (!Session().ansiMode) return false;
      DrawChatScreen(false);
    }
    if (event.fromLocal && event.Code() == kKeyAltJ) {
      SysopShell();
      DrawChatScreen(false);
      DrawStatusLine();
    }
    SplitScreenKey(event);
    if (event.fromLocal && event.ch == kEscape) return true;
  }
  return true;
}

// The line chat's wrap: the last word of the full line moves to the next row,
// the character just typed with it. A plain caller's cursor is stepped back
// with backspaces, as it cannot be placed.
void WrapRunningLine(std::string& line) {
  int p = 0;
  for (int i = kLineMax; i >= 2; --i) {
    if (line[static_cast<size_t>(i - 1)] == ' ') {
      p = i;
      break;
    }
  }
  if (p == 0) {
    OutRaw(line.substr(line.size() - 1));
    return;
  }
  line = line.substr(static_cast<size_t>(p));
  if (Session().plainMode) MoveCursor(p - Screen().WhereX());
  else GotoXY(p, Screen().WhereY());
  OutRaw(std::string(static_cast<size_t>(kLineMax + 1 - p), ' '));
  WriteChatText(line, false, false);
}

void LineChat() {
  std::string line;
  OutRaw("\r\n");
  WriteChatText("\r\nHi, " + ChatName() + "...Here is your Sysop :)\r\n", true, false);
  KeyEvent event;
  while (NextChatKey(GetKey, event)) {
    const uint8_t c = IsCallersDelete(event) ? kBackspace : event.ch;
    if (c == kBel) RingBoth();
    SetForeground(event.fromLocal ? kSysopColor : kCallerColor);
    if (c == kBackspace && !line.empty()) {
      line.pop_back();
      OutRaw("\b \b");
    } else if (c >= 32 && c <= 126 && line.size() < static_cast<size_t>(kLineMax)) {
      line.push_back(static_cast<char>(c));
      if (line.size() == static_cast<size_t>(kLineMax)) WrapRunningLine(line);
      else OutRaw(std::string(1, static_cast<char>(c)));
    } else if (c == kEnter) {
      OutRaw("\r\n");
      line.clear();
    }
    if (event.fromLocal && c == kEscape) break;
  }
  WriteChatText("\r\nSysop chat mode ended.", true, false);
  platform::TickDelay(kEndTicks);
}

}  // namespace

std::string ChatName() {
  const UserRecord& user = Session().user;
  std::string name = user.Handle();
  if (name.empty()) name = user.Name();
  if (name.empty()) name = "USER";
  if (name.size() > kChatNameMax) name.resize(kChatNameMax);
  for (char& c : name) {
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  }
  return name;
}

void WriteChatText(std::string_view text, bool newline, bool localOnly) {
  auto put = [localOnly](uint8_t c) {
    uint8_t color = ChatColor(c);
    if (color == 0) return;
    if (localOnly) {
      Screen().SetAttr(color);
      Screen().WriteChar(c);
    } else {
      SetForeground(color);
      OutRaw(std::string(1, static_cast<char>(c)));
    }
  };
  for (char c : text) put(static_cast<uint8_t>(c));
  if (newline && text.size() < static_cast<size_t>(kLineMax)) {
    put('\r');
    put('\n');
  }
}

void DrawChatScreen(bool localOnly) {
  platform::LocalConsole& screen = Screen();
  const int rows = screen.Rows();
  const Pen pen{localOnly};
  if (localOnly) {
    // Colours change on this screen only; the caller's stays tracked as it is.
    BeginLocalDrawing();
    ForceColor(15);
    screen.SetWindow(1, 1, kScreenColumns, rows - 1);
    screen.ClearWindow();
  } else {
    ForceColor(15);
    ClearScreen();
    // The bottom frame's last cell must not scroll the window.
    screen.SetWindow(1, 1, kScreenColumns, rows - 1);
  }
  pen.Codes(TopFrame());
  GotoXY(1, 11);
  pen.Codes(BottomFrame());
  GotoXY(1, 12);
  pen.Codes(KeyHelp());
  GotoXY(1, 13);
  DrawNameFrame(pen);
  GotoXY(1, 23);
  pen.Codes(BottomFrame());
  DrawWindowLines(state.sysop, localOnly);
  DrawWindowLines(state.caller, localOnly);
  screen.SetWindow(1, 1, kScreenColumns, rows - 2);
  const ChatWindow& typing = localOnly ? state.sysop : state.caller;
  GotoXY(static_cast<int>(typing.Line(typing.row).size()) + 1, typing.row);
  if (localOnly) EndLocalDrawing();
}

void SysopChat(bool splitAllowed) {
  DoorSession& s = Session();
  state.running = true;
  bool inLines = !(splitAllowed && s.ansiMode);
  if (!inLines && !SplitScreenChat()) {
    // The split screen goes; a plain caller's clear leaves this screen as it is.
    ClearScreen();
    if (s.plainMode) Screen().ClearWindow();
    inLines = true;
  }
  if (inLines) LineChat();
  state.running = false;
}

bool ChatRunning() { return state.running; }

void ResetSysopChat() { state = State{}; }

}  // namespace zyp
