// The sysop's status line. Pages are laid out by direct cell writes on the two
// bottom rows, so drawing never scrolls and never moves the door's cursor.
#include "door/console/status_line.h"

#include <algorithm>
#include <array>

#include "common/dates.h"
#include "common/pc_keys.h"
#include "common/text.h"
#include "door/console/field_editors.h"
#include "door/output/output.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/dos_clock.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kHiddenPage = 10;
constexpr uint8_t kPasswordAttr = 0x4F;
constexpr uint8_t kMissingPasswordAttr = 0xCF;
// Page 1's first row stops before the paging indicator.
constexpr int kPageOneTextEnd = 59;

platform::LocalConsole& Screen() { return platform::Console(); }

uint8_t StatusColour() {
  const ConfigRa& c = Session().config;
  return static_cast<uint8_t>(c.StatusForeground() + 16 * c.StatusBackground());
}

uint8_t HighlightColour() {
  const ConfigRa& c = Session().config;
  return static_cast<uint8_t>(c.HighlightForeground() + 16 * c.HighlightBackground());
}

uint8_t BlinkingHighlight() {
  const ConfigRa& c = Session().config;
  return static_cast<uint8_t>(c.HighlightForeground() + 16 * (c.HighlightBackground() + 8));
}

// The two rows being composed, shown by writing only the cells that changed.
struct Bar {
  std::array<uint8_t, 2 * kScreenColumns> ch{};
  std::array<uint8_t, 2 * kScreenColumns> attr{};
};
Bar bar;

void ClearBar(uint8_t attr) {
  bar.ch.fill(' ');
  bar.attr.fill(attr);
}

// Writes text into status row 1 or 2 from a column, in an attribute, cut at
// `lastColumn`.
void Put(int column, int row, std::string_view text, uint8_t attr, int lastColumn = kScreenColumns) {
  for (char c : text) {
    if (column > lastColumn) break;
    size_t at = static_cast<size_t>((row - 1) * kScreenColumns + column - 1);
    bar.ch[at] = static_cast<uint8_t>(c);
    bar.attr[at] = attr;
    ++column;
  }
}

void Put(int column, int row, std::string_view text) { Put(column, row, text, StatusColour()); }

// Puts the composed rows on screen rows R-1 and R by direct cell writes; a
// terminal shorter than the screen keeps them in sight.
void ShowBar() {
  platform::LocalConsole& screen = Screen();
  const int top = screen.Rows() - 1;
  screen.SetPinnedRows(2);
  for (int row = 0; row < 2; ++row) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      size_t at = static_cast<size_t>(row * kScreenColumns + c - 1);
      if (screen.CharAt(c, top + row) != bar.ch[at] || screen.AttrAt(c, top + row) != bar.attr[at]) {
        screen.PutCell(c, top + row, bar.ch[at], bar.attr[at]);
      }
    }
  }
}

// Minutes after midnight of an hh:mm text; a part that is not a number is 0.
int MinutesOf(std::string_view time) {
  auto part = [&](size_t at) { return at < time.size() ? TextToWord(time.substr(at, 2)) : 0; };
  return part(0) * 60 + part(3);
}

void PutPagingIndicator() {
  const DoorSession& s = Session();
  const char mode = s.pageStatus.empty() ? '\0' : s.pageStatus[0];
  if (mode == '1') {
    const platform::ClockReading& now = platform::PassTime();
    int minute = now.hour * 60 + now.minute;
    int start = MinutesOf(s.config.PageStartTime(now.weekday));
    int end = MinutesOf(s.config.PageEndTime(now.weekday));
    Put(60, 1, start < minute && minute < end ? "(PAGE ON)" : "(PAGE OFF)");
  } else if (mode == '2') {
    Put(60, 1, "(PAGE OFF)", HighlightColour());
  } else if (mode == '3') {
    Put(60, 1, "(PAGE ON)", HighlightColour());
  }
}

void PutPasswordView() {
  const UserRecord& user = Session().user;
  const std::string org = user.Organisation();
  const size_t at = UpperText(org).find("PWD:");
  if (at == std::string::npos) {
    Put(60, 2, "VRG!LOGIN REQUiRED!", kMissingPasswordAttr);
    return;
  }
  std::string shown = "PW: ";
  if (at + 4 < org.size()) shown += org.substr(at + 4, 15);
  Put(60, 2, shown, kPasswordAttr);
}

void PageOne() {
  const DoorSession& s = Session();
  const UserRecord& user = s.user;
  std::string who = user.Name();
  if (!user.Handle().empty()) who += " (" + user.Handle() + ")";
  who += " of " + user.Location() + " at " + IntToText(s.baudRate);
  if (s.errorFree) who += "/ARQ";
  who += " BPS ";
  Put(1, 1, who, StatusColour(), kPageOneTextEnd);
  PutPagingIndicator();
  Put(70, 1, "(Node " + IntToText(s.nodeNumber) + ")");

  Put(1, 2, "Security: " + IntToText(user.Security()) + "  Time: " + IntToText(s.minutesLeft) + " mins     ");
  Put(35, 2, s.iemsiLogin ? "(IEMSI)" : "       ");
  std::string modes = std::string(s.ansiMode ? "(ANSI)" : "") + (s.avatarMode ? "(AVT)" : "");
  Put(42, 2, modes);
  std::string extras = std::string(s.ripMode ? "(RIP)" : "") + (s.exitInfo.SysopNext() != 0 ? "(SN)" : "");
  Put(53, 2, extras);
  if (s.exitInfo.WantsChat() != 0) Put(57, 2, " WANTS CHAT ", BlinkingHighlight());
  if (s.passwordView) PutPasswordView();
  else Put(70, 2, "(F9)=Help");
}

void PageTwo() {
  const UserRecord& user = Session().user;
  Put(1, 1, "Voice#: " + user.VoicePhone());
  Put(26, 1, "Last call: " + user.LastTime() + " on " + StatusDate(user.LastDate()));
  Put(59, 1, "First call: " + StatusDate(user.FirstDate()));
  Put(1, 2, "Data #: " + user.DataPhone());
  Put(23, 2, "Times called: " + LongToText(user.Calls()));
  Put(48, 2, "Age: " + IntToText(AgeFromTextToday(user.BirthDate())));
  Put(60, 2, "Birthdate: " + StatusDate(user.BirthDate()));
}

void PageThree() {
  const UserRecord& user = Session().user;
  Put(1, 1, "Uploads: " + LongToText(user.UploadsK()) + "k (" + LongToText(user.Uploads()) + ")");
  Put(25, 1, "Downloads: " + LongToText(user.DownloadsK()) + "k (" + LongToText(user.Downloads()) + ")");
  Put(1, 2, "Flags: (A):" + FlagText(user.FlagSet(0)) + "  (B):" + FlagText(user.FlagSet(1)) +
                "  (C):" + FlagText(user.FlagSet(2)) + "  (D):" + FlagText(user.FlagSet(3)));
}

void PageFour() {
  const DoorSession& s = Session();
  Put(1, 1, "Last caller: " + s.sysInfo.LastCaller() + "    Total system calls: " + LongToText(s.sysInfo.TotalCalls()));
  Put(68, 1, "(Time " + NowText() + ")");
  Put(1, 2, std::string("(Printer ") + (s.printerOn ? "ON )" : "OFF)"));
  Put(20, 2, std::string("(Local screen ") + (s.localScreenOn ? "ON )" : "OFF)"));
  const bool chosen = s.eventInfo.EventStatus() == 1;
  std::string next = "Next event ";
  next += chosen ? s.eventInfo.StartTime() + ", " : "none, ";
  next += "errorlevel " + (chosen ? IntToText(s.eventInfo.Errorlevel()) : "0");
  Put(46, 2, next);
}

void PageFive() {
  const DoorSession& s = Session();
  const UserRecord& user = s.user;
  Put(1, 1, "Msgs posted    : " + IntToText(user.MsgsPosted()));
  Put(28, 1, "Highread : " + LongToText(user.HighRead()));
  Put(59, 1, s.languageInfo.Name());
  Put(70, 1, "Group " + IntToText(user.Group()));
  Put(1, 2, "Credit         : " + LongToText(user.Credit()));
  Put(28, 2, "Handle   : " + user.Handle());
}

void PageSix() {
  const DoorSession& s = Session();
  if (s.exitInfo.ChatReason().empty()) return;
  Put(1, 1, "Chat (" + s.user.Name() + "):");
  Put(1, 2, s.exitInfo.ChatReason());
}

// The caller's IEMSI software as name,version,serial: name and version on the
// first row, the serial number on the second. Without a second comma the
// whole text is the name and the serial is empty.
void PageSeven() {
  const ExitInfo& info = Session().exitInfo;
  if (info.IemsiSession() == 0) return;
  std::string software = info.IemsiSoftware();
  if (size_t comma = software.find(','); comma != std::string::npos) software[comma] = ' ';
  size_t cut = software.find(',');
  Put(1, 1, "Remote is using " + software.substr(0, cut));
  Put(1, 2, "Serial number " + (cut == std::string::npos ? std::string() : software.substr(cut + 1)));
  Put(52, 2, info.IemsiText());
}

void PageEight() {
  Put(1, 1, "VARGO! ZYP - who is on the other nodes, online messages and kicks");
  Put(1, 2, "Door kit status line: F1-F9 pages, F10 hides it, F9 lists the hotkeys");
}

void PageNine() {
  Put(1, 1, "ALT: (C)hat          (H)angup (J)Shell (L)ockout (P)WDview (E)dit, (N)extOn");
  Put(1, 2, "     (S)ecurity (O)verride Paging ^\x18-Inc Time ^\x19-Dec Time (F1)-(F7)=Extra Stats");
}

// The door's window, colour and cursor, kept around the sysop editors.
struct SavedDoorState {
  platform::TextWindow window;
  uint8_t fg = 7, bg = 0;
  int column = 1, row = 1;
};

SavedDoorState SaveDoorState() {
  SavedDoorState saved;
  saved.window = Screen().Window();
  saved.fg = Session().currentFg;
  saved.bg = Session().currentBg;
  saved.column = Screen().WhereX();
  saved.row = Screen().WhereY();
  return saved;
}

// Opens the two status rows as the window in the status colour, cleared.
void OpenStatusRows() {
  const int rows = Screen().Rows();
  Screen().SetWindow(1, rows - 1, kScreenColumns, rows);
  Screen().SetAttr(StatusColour());
  Screen().ClearWindow();
}

void RestoreDoorState(const SavedDoorState& saved) {
  Screen().SetWindow(saved.window.left, saved.window.top, saved.window.right, saved.window.bottom);
  DrawStatusLine();
  Screen().SetAttr(static_cast<uint8_t>(saved.fg + 16 * saved.bg));
  Screen().GotoXY(saved.column, saved.row);
}

// Paints a page on the bar's rows.
void PaintPage(uint8_t page) {
  ClearBar(StatusColour());
  switch (page) {
    case 1: PageOne(); break;
    case 2: PageTwo(); break;
    case 3: PageThree(); break;
    case 4: PageFour(); break;
    case 5: PageFive(); break;
    case 6: PageSix(); break;
    case 7: PageSeven(); break;
    case 8: PageEight(); break;
    case 9: PageNine(); break;
    default: break;  // a blank bar
  }
  ShowBar();
}

// The door's window ends above the bar again (after the line was hidden);
// its top-left corner, the cursor and the colour stay as they were.
void KeepWindowAboveBar() {
  platform::LocalConsole& screen = Screen();
  const platform::TextWindow window = screen.Window();
  const int bottom = screen.Rows() - 2;
  if (window.right != kScreenColumns || window.bottom != bottom) {
    const int column = screen.WhereX();
    const int row = screen.WhereY();
    screen.SetWindow(window.left, window.top, kScreenColumns, bottom);
    screen.GotoXY(column, row);
  }
}

// The bar comes back over rows a plain caller's lines ran on to while it was
// hidden: they move up above it, the cursor with them, as a teletype's lines
// move up at its bottom.
void KeepPlainLinesAboveBar() {
  platform::LocalConsole& screen = Screen();
  const int bottom = screen.Rows() - 2;
  const int row = screen.CursorRow();
  if (!PlainCaller() || row <= bottom) return;
  const platform::TextWindow window = screen.Window();
  const int column = screen.WhereX();
  for (int i = bottom; i < row; ++i) screen.WriteChar('\n');  // at the last row: a scroll each
  screen.GotoXY(column, bottom - window.top + 1);
}

}  // namespace

std::string StatusDate(std::string_view date) {
  auto part = [&](size_t at) { return at < date.size() ? std::string(date.substr(at, 2)) : std::string(); };
  return part(3) + "-" + MonthAbbrev(TextToWord(part(0))) + "-" + part(6);
}

std::string FlagText(uint8_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) text += (flags >> bit) & 1 ? 'X' : '-';
  return text;
}

void EnableStatusLine() {
  DoorSession& s = Session();
  s.statusLineOn = true;
  s.lastStatusRefresh = 0;
  const int rows = Screen().Rows();
  const int bottom = s.exitInfo.StatusPage() == kHiddenPage ? rows : rows - 2;
  Screen().SetWindow(1, 1, kScreenColumns, bottom);
  DrawStatusLine();
}

void DrawStatusLine() {
  const DoorSession& s = Session();
  const uint8_t page = s.exitInfo.StatusPage();
  if (!s.statusLineOn || page == kHiddenPage) return;
  KeepPlainLinesAboveBar();
  // Nobody would see it: only the window is kept above its rows.
  if (platform::ConsoleShown()) PaintPage(page);
  KeepWindowAboveBar();
}

bool StatusLineSeen() {
  const DoorSession& s = Session();
  return s.statusLineOn && s.exitInfo.StatusPage() != kHiddenPage && platform::ConsoleShown();
}

void ShowStatusPage(int page) {
  Session().exitInfo.SetStatusPage(static_cast<uint8_t>(page));
  DrawStatusLine();
}

void HideStatusLine() {
  Session().exitInfo.SetStatusPage(kHiddenPage);
  platform::LocalConsole& screen = Screen();
  screen.SetPinnedRows(0);
  const platform::TextWindow window = screen.Window();
  const int rows = screen.Rows();
  const int column = screen.WhereX(), row = screen.WhereY();
  screen.SetWindow(1, rows - 1, kScreenColumns, rows);
  screen.SetAttr(7);
  screen.ClearWindow();
  screen.SetWindow(window.left, window.top, kScreenColumns, rows);
  // A plain caller's teletype keeps its cursor behind the last line, and so
  // does the local screen that shows it.
  if (PlainCaller()) {
    screen.GotoXY(column, row);
  } else {
    screen.GotoXY(1, rows - window.top + 1);
  }
}

void EditSecurityLevel() {
  UserRecord& user = Session().user;
  if (user.Name().empty()) return;
  const SavedDoorState saved = SaveDoorState();
  OpenStatusRows();
  Screen().GotoXY(1, 1);
  Screen().Write("New security: ");
  uint16_t level = user.Security();
  EditWord(level);
  user.SetSecurity(level);
  RestoreDoorState(saved);
}

void OverridePaging() {
  DoorSession& s = Session();
  const SavedDoorState saved = SaveDoorState();
  OpenStatusRows();
  static constexpr const char* kOptions[] = {" PAGE HOURS ", " PAGE OFF ", " PAGE ON "};
  int sel = s.pageStatus.size() == 1 && s.pageStatus[0] >= '0' && s.pageStatus[0] <= '9' ? s.pageStatus[0] - '0' : 0;
  for (;;) {
    Screen().GotoXY(1, 1);
    Screen().SetAttr(StatusColour());
    Screen().Write(" ");
    for (int i = 1; i <= 3; ++i) {
      Screen().SetAttr(i == sel ? HighlightColour() : StatusColour());
      Screen().Write(kOptions[i - 1]);
    }
    Screen().SetAttr(StatusColour());
    Screen().GotoXY(1, 2);
    platform::BiosKey key = ReadLocalKey();
    if (key.Code() == kKeyLeft) sel = sel <= 1 ? 3 : sel - 1;
    if (key.Code() == kKeyRight) sel = sel >= 3 ? 1 : sel + 1;
    if (key.ch == kEscape) break;
    if (key.ch == kEnter) {
      s.pageStatus = std::string(1, static_cast<char>('0' + sel));
      int error = 0;
      (void)WriteTextFile(s.raPath + kPageStatRa, s.pageStatus + "\r\n", &error);
      break;
    }
  }
  RestoreDoorState(saved);
}

}  // namespace zyp
