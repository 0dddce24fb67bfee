// The node list screen, the node chooser and the not-busy notice.
#include "online/node_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "common/pc_keys.h"
#include "common/text.h"
#include "door/input/key_input.h"
#include "door/input/node_watch.h"
#include "door/output/embedded_codes.h"
#include "door/output/foreign_text.h"
#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "door/session/node_files.h"
#include "door/session/shared_files.h"
#include "online/main_menu.h"
#include "online/zyp_config.h"
#include "platform/dos_errors.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kNumberColor = 15;
constexpr uint8_t kChosenColor = 79;  // white on red
constexpr uint8_t kOtherColor = 8;    // dark grey
// How much of a USERDOES file is read: one line of up to 255 characters and its end.
constexpr size_t kUserDoesReadBytes = kMaxText + 2;
// A plain caller's lines stop short of the last column, where terminals
// differ on whether the cursor wraps at once.
constexpr int kPlainLineColumns = kScreenColumns - 1;

enum class UserDoesFile : uint8_t { kMissing, kRead };

// A node's activity text as last read, with the stamp of the file it came
// from: while the stamp stays the same the file is not read again.
struct KeptActivity {
  platform::FileStamp stamp;
  bool valid = false;  // only a settled file's stamp vouches for its contents
  std::string line;
  UserDoesFile result = UserDoesFile::kMissing;
  // While the folder watch reports nothing in the semaphore folder, the file is
  // not even looked at; a writer that keeps it open is seen within this long.
  bool looked = false;
  uint64_t folderChanges = 0;
  int64_t lookedAtMs = 0;
};
constexpr int64_t kUnwatchedActivityMs = 10000;

using UserOnRecords = std::array<UserOnRecord, kMaxLines>;

// What a redraw reads besides the files: who looks, and how the screen is set.
struct DrawingInputs {
  bool showNumbers = false;
  bool seesHidden = false;
  uint8_t attr = 0;
  bool ansiMode = false, avatarMode = false, localOutputOff = false;
  platform::TextWindow window;
  int64_t read = 0;
  // The watch was live when the count was taken: changes before it started went unseen.
  bool watched = false;
  uint64_t folderChanges = 0;

  bool operator==(const DrawingInputs& other) const {
    return showNumbers == other.showNumbers && seesHidden == other.seesHidden && attr == other.attr &&
           ansiMode == other.ansiMode && avatarMode == other.avatarMode && localOutputOff == other.localOutputOff &&
           window.left == other.window.left && window.top == other.window.top && window.right == other.window.right &&
           window.bottom == other.window.bottom && read == other.read && watched == other.watched &&
           folderChanges == other.folderChanges;
  }
};

// The table is drawn again only when something it shows may differ from
// what the last redraw left. That redraw must itself have changed no cell (so
// drawing over its own result gives the same screen), and since then: the
// same USERON.BBS bytes, the same viewer and screen set-up, no change the
// folder watch saw in the semaphore folder (activity texts and semaphores), no
// kept activity text due for a look, the sysop's texts free of codes whose
// result may change, and the text window's cells as it left them.
struct LastDrawing {
  bool kept = false;
  DrawingInputs inputs;
  UserOnRecords records;
  ScreenImage left;
};

struct NodeListState {
  std::array<NodeState, kMaxLines> busy{};
  LastDrawing last;
  int drawings = 0;
  ScreenImage snapshot;
  // USERON.BBS stays open from one redraw to the next (opened again when its
  // name leads elsewhere), and the activity texts are kept. Held through a
  // pointer never freed at the end: nothing of it runs when the statics go.
  DosFile* userOn = nullptr;
  std::array<KeptActivity, kMaxLines> activity{};
  // The table's lines a plain caller was last sent; none: it is sent whole
  // at the next redraw, changed or not. When they went, and how long the
  // caller's line takes to carry them.
  std::optional<std::vector<std::string>> plainLines;
  int64_t plainSentAtMs = 0;
  int64_t plainSendingMs = 0;
};
NodeListState state;

// The first `count` records of USERON.BBS, read from the open file (opened
// when it is not open or its name now leads to another file); the program ends
// with errorlevel 1 when it cannot be opened (the failure has been shown).
// Node folders other machines share keep nothing between redraws: a file kept
// open there may show what this machine cached, and its times lag behind.
int64_t ReadUserOnFile(UserOnRecord* records, int count) {
  if (NodeFoldersShared()) {
    DosFile file;
    if (!OpenFile(file, UserOnPath(), UserOnRecord::kSize, kOpenExisting, Folder::kShared)) platform::EndProgram(1);
    return ReadUserOnRecords(file, 0, records, count);
  }
  if (state.userOn == nullptr) state.userOn = new DosFile;
  DosFile& file = *state.userOn;
  if (!file.StillNamed() && !OpenFile(file, UserOnPath(), UserOnRecord::kSize, kOpenExisting, Folder::kShared)) {
    platform::EndProgram(1);
  }
  return ReadUserOnRecords(file, 0, records, count);
}

// The local cursor, placed directly (the caller gets the cells by difference).
// False, and the column is left out, for a position outside the text window.
bool LocalAt(int column, int row) {
  platform::LocalConsole& console = platform::Console();
  platform::TextWindow window = console.Window();
  if (column < 1 || row < 1 || column > window.right - window.left + 1 || row > window.bottom - window.top + 1) {
    return false;
  }
  console.GotoXY(column, row);
  return true;
}

// Blanks up to the column's width after its text; none when the text filled it.
void FillColumn(int start, int width) {
  int count = width - (platform::Console().WhereX() - start);
  if (count > 0 && !Session().localOutputOff) platform::Console().Write(std::string(static_cast<size_t>(count), ' '));
}

// A text another node wrote, in its column: its colour codes colour (until
// then each character takes its class colour), its glyphs show, and it is cut
// after `width` glyphs, however many bytes its codes take.
void DrawForeignColumn(std::string_view text, int width, bool classColored) {
  ForeignShow how;
  how.toCaller = false;
  how.maxColumns = std::max(width, 0);
  how.classColored = classColored;
  (void)OutForeign(text, how);
}

std::string CutTo(std::string_view text, int width) {
  return std::string(text.substr(0, std::min(text.size(), static_cast<size_t>(std::max(width, 0)))));
}

// Reads the first line of a USERDOES file (CR, LF or ^Z ends it; at most 255
// characters). Only the first few hundred bytes are read, whatever the file
// holds. A file that exists but cannot be read gives an empty line.
UserDoesFile ReadFirstLine(const std::string& name, std::string* line) {
  line->clear();
  platform::FileSystem& files = platform::Files();
  int dosError = 0;
  // Another node's file: a link in its place is read as an empty line (and not
  // logged, as the list is drawn every two seconds).
  bool refusedLink = false;
  int handle = files.OpenShared(name, platform::FileOpen::kReadOnly, &dosError, &refusedLink);
  if (handle < 0) return IsNotFound(dosError) ? UserDoesFile::kMissing : UserDoesFile::kRead;
  char buffer[kUserDoesReadBytes];
  size_t got = 0;
  if (!files.Read(handle, buffer, sizeof buffer, &got, &dosError)) got = 0;
  files.Close(handle);
  std::string_view text(buffer, got);
  text = text.substr(0, std::min(text.find_first_of("\r\n\x1A"), text.size()));
  line->assign(text.substr(0, std::min(text.size(), kMaxText)));
  return UserDoesFile::kRead;
}

// Whether a redraw now takes the kept text as it is, without looking at the file.
bool KeptActivityHolds(const KeptActivity& kept, int64_t now) {
  return kept.looked && NodeWatchLive() && kept.folderChanges == SemaphoreFolderChanges() &&
         now - kept.lookedAtMs < kUnwatchedActivityMs;
}

// The first line of node n's USERDOES file, read again only when the file's
// stamp has changed. Anything but a plain file in its place (a link, a
// folder) is not opened and gives an empty line.

UserDoesFile ReadUserDoesLine(int node, std::string* line) {
  KeptActivity& kept = state.activity[static_cast<size_t>(node - 1)];
  const int64_t now = platform::SteadyMs();
  if (KeptActivityHolds(kept, now)) {
    *line = kept.line;
    return kept.result;
  }
  kept.folderChanges = SemaphoreFolderChanges();
  kept.lookedAtMs = now;
  kept.looked = true;
  const std::string name = NodeFilePath(NodeFile::kUserDoes, node);
  const platform::FileStamp stamp = platform::Files().StampOf(name);
  if (stamp.kind != platform::FileKind::kPlain) {
    kept.valid = false;
    line->clear();
    kept.line.clear();
    kept.result = stamp.kind == platform::FileKind::kNone ? UserDoesFile::kMissing : UserDoesFile::kRead;
    return kept.result;
  }
  if (!kept.valid || !kept.stamp.SameAs(stamp) || NodeFoldersShared()) {
    kept.result = ReadFirstLine(name, &kept.line);
    kept.stamp = stamp;
    kept.valid = kept.result == UserDoesFile::kRead && stamp.settled;
  }
  *line = kept.line;
  return kept.result;
}

// The activity text of a custom status: the first REPLACE entry that matches it
// in upper case, else the status text itself.
const Replacement* FindReplacement(const std::string& statusText) {
  const std::string upper = UpperText(statusText);
  for (const Replacement& entry : ZypSettings().replacements) {
    if (UpperText(entry.from) == upper) return &entry;
  }
  return nullptr;
}

// First row of node n: number and columns; the second: its activity file.
int FirstRow(int node) { return ZypSettings().startY + 2 * node - 2; }

// The screen rows of the table that lie in the text window, top to bottom.
std::vector<int> TableRows() {
  const platform::TextWindow window = platform::Console().Window();
  std::vector<int> rows;
  const int lines = std::min<int>(ZypSettings().lines, kMaxLines);
  for (int row = FirstRow(1); row <= FirstRow(lines) + 1; ++row) {
    const int screenRow = window.top + row - 1;
    if (row >= 1 && screenRow <= window.bottom) rows.push_back(screenRow);
  }
  return rows;
}

// A plain caller's table is drawn on blank rows, so that its lines hold the
// table alone, whatever the teletype's lines left on the local screen.
void BlankTableRows() {
  platform::LocalConsole& console = platform::Console();
  for (int row : TableRows()) {
    for (int column = 1; column <= kScreenColumns; ++column) console.PutCell(column, row, ' ', 7);
  }
}

// The table's rows as lines of text: trailing blanks cut, empty rows left
// out, bytes a terminal would act on shown as blanks.
std::vector<std::string> TableLines() {
  const ScreenImage& live = LiveScreen();
  std::vector<std::string> lines;
  for (int row : TableRows()) {
    std::string line = PlainRowText(live, row, kPlainLineColumns);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Puts the rows the table was drawn on, and the cursor, back on the local
// screen as the snapshot has them: it shows what the caller's teletype does.
void RestoreTableRows() {
  platform::LocalConsole& console = platform::Console();
  for (int row : TableRows()) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      console.PutCell(column, row, state.snapshot.Char(column, row), state.snapshot.Attr(column, row));
    }
  }
  console.GotoXY(Session().savedCursorX, Session().savedCursorY);
}

// A plain caller gets the drawn table as lines of text, and an empty line
// under it, when they differ from the lines it has; on a slow line no sooner
// than twice the time the last ones took, so that the tables leave the line
// half free. True when they were sent.
bool SendPlainTable() {
  std::vector<std::string> lines = TableLines();
  RestoreTableRows();
  if (state.plainLines && *state.plainLines == lines) return false;
  const int64_t now = platform::SteadyMs();
  if (state.plainLines && now - state.plainSentAtMs < 2 * state.plainSendingMs) return false;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  text += "\r\n";
  GotoRowStart(ZypSettings().lightbarY);
  OutRaw(text);
  state.plainLines = std::move(lines);
  state.plainSentAtMs = now;
  // Ten bits a character at the connect rate; a rate of 0 (unknown) holds nothing back.
  const uint16_t rate = Session().baudRate;
  state.plainSendingMs = rate == 0 ? 0 : static_cast<int64_t>(text.size()) * 10 * 1000 / rate;
  return true;
}

void DrawCallerRow(int node, const UserOnRecord& record, bool showNumbers) {
  const ZypConfig& c = ZypSettings();
  const int y1 = FirstRow(node);
  const int y2 = y1 + 1;
  if (showNumbers && c.nodeX > 0 && LocalAt(c.nodeX, y1)) OutLocal("@X0F" + TwoDigits(node));
  if (c.handleX > 0 && LocalAt(c.handleX, y1)) {
    DrawForeignColumn(record.Handle().empty() ? record.UserName() : record.Handle(), c.handleLen, true);
    FillColumn(c.handleX, c.handleLen);
  }
  if (c.locationX > 0 && LocalAt(c.locationX, y1)) {
    DrawForeignColumn(record.Location(), c.locationLen, true);  // a CR shows as a blank
    FillColumn(c.locationX, c.locationLen);
  }
  if (c.infoX > 0 && LocalAt(c.infoX, y1)) {
    // The sysop's texts keep their codes; another node's own status text is foreign.
    uint8_t status = record.Status();
    if (status < c.statusNames.size()) {
      OutClassColoredLocal(CutTo(c.statusNames[status], c.infoLen));
    } else if (status == 255) {
      std::string statusText = record.StatusText();
      if (const Replacement* entry = FindReplacement(statusText)) {
        OutClassColoredLocal(CutTo(entry->to, c.infoLen));
      } else {
        DrawForeignColumn(statusText, c.infoLen, true);
      }
    }
    FillColumn(c.infoX, c.infoLen);
  }
  if (c.speedX > 0 && LocalAt(c.speedX, y1)) {
    if (record.Speed() > 0) {
      OutClassColoredLocal(IntToText(record.Speed()));
    } else {
      OutClassColoredLocal(CutTo(c.localSpeed, c.speedLen));
    }
    FillColumn(c.speedX, c.speedLen);
  }
  if (c.userDoesX > 0 && LocalAt(c.userDoesX, y2)) {
    // Without a file the column is blanked in the class colour of a blank.
    std::string line;
    if (ReadUserDoesLine(node, &line) == UserDoesFile::kMissing) {
      line.assign(c.userDoesLen, ' ');
    }
    DrawForeignColumn(line, c.userDoesLen, true);
    FillColumn(c.userDoesX, c.userDoesLen);
  }
}

// One idle column: its colours, the idle text in full (codes work), the fill.
void DrawIdleColumn(int x, int width, int row, const IdleTexts& idle, int node) {
  SetColorPair(idle.color);
  if (!LocalAt(x, row)) return;
  OutLocal(idle.ForNode(node));
  FillColumn(x, width);
}

void DrawIdleRow(int node, bool showNumbers) {
  const ZypConfig& c = ZypSettings();
  const DoorSession& s = Session();
  const int y1 = FirstRow(node);
  const int y2 = y1 + 1;
  if (showNumbers && c.nodeX > 0) {
    SetColor(kNumberColor);
    if (LocalAt(c.nodeX, y1)) OutLocal(TwoDigits(node));
  }
  if (c.handleX > 0) DrawIdleColumn(c.handleX, c.handleLen, y1, c.idleHandle, node);
  if (c.locationX > 0) DrawIdleColumn(c.locationX, c.locationLen, y1, c.idleLoc, node);
  if (c.infoX > 0) DrawIdleColumn(c.infoX, c.infoLen, y1, c.idleInfo, node);
  if (c.speedX > 0) DrawIdleColumn(c.speedX, c.speedLen, y1, c.idleSpeed, node);
  if (c.userDoesX > 0) {
    SetColorPair(c.idleUDoes.color);
    if (!LocalAt(c.userDoesX, y2)) return;
    // A node without a caller may still have an activity text (a mailer, say);
    // a hidden caller's never shows.
    std::string line;
    if (state.busy[node - 1] == NodeState::kIdle && ReadUserDoesLine(node, &line) == UserDoesFile::kRead) {
      DrawForeignColumn(line, c.userDoesLen, false);
    } else if (!c.idleUDoes.ForNode(node).empty()) {
      OutLocal(c.idleUDoes.ForNode(node));
    } else {
      for (const SemaphoreText& entry : c.semaphoreTexts) {
        if (entry.node == node && !entry.file.empty() && FileExists(s.semaphorePath + entry.file)) {
          OutLocal(entry.text);
        }
      }
    }
    FillColumn(c.userDoesX, c.userDoesLen);
  }
}

// Column of the chooser's numbers. Without a number column they borrow
// column 1, so the choice stays visible, and give it back at the end.
int ChooserColumn() { return ZypSettings().nodeX > 0 ? ZypSettings().nodeX : 1; }

// A plain caller's line of the chooser: the prompt and the chosen node's
// number behind it, written over in place at each move.
void DrawPlainChoice(std::string_view prompt, int selected) {
  const int length = static_cast<int>(prompt.size());
  const int indent = std::clamp(40 - length / 2, 0, std::max(kScreenColumns - 1 - length - 3, 0));
  OutRaw("\r" + std::string(static_cast<size_t>(indent), ' '));
  OutClassColored(prompt);
  OutText(" " + TwoDigits(selected));
}

// The chooser's node numbers, the chosen one highlighted.
void DrawChooserNumbers(int selected) {
  const ZypConfig& c = ZypSettings();
  for (int n = 1; n <= c.lines; ++n) {
    GotoXY(ChooserColumn(), FirstRow(n));
    SetColor(n == selected ? kChosenColor : kOtherColor);
    OutText(TwoDigits(n));
  }
  GotoXY(1, c.lightbarY);
}

// Puts back, on both ends, the cells the borrowed column held before the
// chooser, where they still show its numbers (a redraw of the list may have
// written there since). The cursor and colour stay as the chooser left them.
void GiveBackChooserColumn(const ScreenImage& before) {
  const ZypConfig& c = ZypSettings();
  const ScreenImage& live = LiveScreen();
  ScreenImage wanted = live;
  const int column = ChooserColumn();
  for (int n = 1; n <= c.lines; ++n) {
    const int row = FirstRow(n);
    const std::string number = TwoDigits(n);
    for (int i = 0; i < static_cast<int>(number.size()) && column + i <= kScreenColumns && row <= kScreenMaxRows; ++i) {
      const uint8_t attr = live.Attr(column + i, row);
      if (live.Char(column + i, row) != static_cast<uint8_t>(number[static_cast<size_t>(i)])) continue;
      if (attr != kChosenColor && attr != kOtherColor) continue;
      wanted.Set(column + i, row, before.Char(column + i, row), before.Attr(column + i, row));
    }
  }
  DoorSession& s = Session();
  const uint8_t color = static_cast<uint8_t>(s.currentFg + 16 * s.currentBg);
  RepaintChanges(live, wanted);
  SetColor(color);
  GotoXY(1, c.lightbarY);
}


// A plain caller's line written over in place: the text, blanks to the end
// of the row, and the cursor back at its start.
void OverwritePlainLine(std::string_view text) {
  OutRaw("\r");
  OutText(text);
  const int blanks = kScreenColumns - platform::Console().WhereX();
  if (blanks > 0) OutRaw(std::string(static_cast<size_t>(blanks), ' '));
  OutRaw("\r");
}

// One step of the fading notice.
void NoticeLine(std::string_view text, int row, uint8_t color) {
  if (PlainCaller()) {
    OverwritePlainLine(RepeatChar(' ', 40 - static_cast<int>(text.size() / 2)) + std::string(text));
    return;
  }
  GotoXY(1, row);
  SetColor(color);
  OutText(RepeatChar(' ', 40 - static_cast<int>(text.size() / 2)));
  OutText(text);
  ClearToEol();
  GotoXY(1, row);
}

// A sysop's text that draws the same whatever the session, the time and the
// interpreter's state: glyphs and complete "@X" colours. A control byte (user
// fields, system codes, bells, pauses, ANSI), "@Y", "@CLS@" or a code left
// open may draw something else each time.
bool DrawsAlike(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 32) return false;
    if (c != '@') continue;
    if (i + 1 == text.size()) return false;
    const char code = static_cast<char>(text[i + 1] & ~0x20);
    if (code == 'Y' || code == 'C') return false;
    auto hex = [&](size_t at) { return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); };
    if (code == 'X' && !(hex(i + 2) && hex(i + 3))) return false;
  }
  return true;
}

// Every sysop's text the table may show, as it is shown (a cut text may leave a code open).
bool SysopTextsDrawAlike(const ZypConfig& c) {
  for (const std::string& name : c.statusNames) {
    if (!DrawsAlike(CutTo(name, c.infoLen))) return false;
  }
  for (const Replacement& entry : c.replacements) {
    if (!DrawsAlike(CutTo(entry.to, c.infoLen))) return false;
  }
  if (!DrawsAlike(CutTo(c.localSpeed, c.speedLen))) return false;
  for (const IdleTexts* idle : {&c.idleHandle, &c.idleInfo, &c.idleLoc, &c.idleSpeed, &c.idleUDoes}) {
    if (!std::all_of(idle->texts.begin(), idle->texts.end(), [](const std::string& t) { return DrawsAlike(t); })) {
      return false;
    }
  }
  for (const SemaphoreText& entry : c.semaphoreTexts) {
    // The watch sees the semaphore folder's own names, not what lies in folders inside it.
    if (!DrawsAlike(entry.text) || entry.file.find_first_of("/\\") != std::string::npos) return false;
  }
  return true;
}

// The text window's rows (all a redraw can write) hold the same cells in both.
bool SameWindowRows(const ScreenImage& a, const ScreenImage& b, const platform::TextWindow& window) {
  const int top = std::clamp(window.top, 1, kScreenMaxRows);
  const int bottom = std::clamp(window.bottom, top, kScreenMaxRows);
  const size_t from = ScreenImage::Offset(1, top);
  const size_t to = ScreenImage::Offset(1, bottom) + kScreenColumns * 2;
  return std::equal(a.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    a.bytes.begin() + static_cast<std::ptrdiff_t>(to),
                    b.bytes.begin() + static_cast<std::ptrdiff_t>(from));
}

bool SameRecords(const UserOnRecords& a, const UserOnRecords& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](const UserOnRecord& x, const UserOnRecord& y) { return x.bytes == y.bytes; });
}

// Whether a redraw now would write the same cells over what the last one left.
bool DrawnAsLeft(const DrawingInputs& inputs, const UserOnRecords& records) {
  const LastDrawing& last = state.last;
  if (!last.kept || !NodeWatchLive() || NodeFoldersShared()) return false;
  if (!(inputs == last.inputs) || !SameRecords(records, last.records)) return false;
  const int64_t now = platform::SteadyMs();
  for (const KeptActivity& kept : state.activity) {
    if (kept.looked && !KeptActivityHolds(kept, now)) return false;
  }
  return CurrentCodeState().codeState == 0 && !LocalAnsiBusy() && SysopTextsDrawAlike(ZypSettings()) &&
         SameWindowRows(last.left, LiveScreen(), inputs.window);
}

// Callers first, by record position: record k describes node k.
void DrawTable(const UserOnRecords& records, int64_t read, int lines, bool showNumbers, bool seesHidden) {
  state.busy.fill(NodeState::kIdle);
  for (int k = 1; k <= read; ++k) {
    const UserOnRecord& record = records[static_cast<size_t>(UserOnRecordIndex(k))];
    if (record.UserName().empty() || record.Node() == 0) continue;
    state.busy[k - 1] = record.HiddenBit() && !seesHidden ? NodeState::kHidden : NodeState::kShown;
    if (state.busy[k - 1] == NodeState::kShown) DrawCallerRow(k, record, showNumbers);
  }
  for (int k = 1; k <= lines; ++k) {
    if (state.busy[k - 1] != NodeState::kShown) DrawIdleRow(k, showNumbers);
  }
  ++state.drawings;
}

}  // namespace

bool DrawNodeList(bool showNumbers) {
  const DoorSession& s = Session();
  const ZypConfig& c = ZypSettings();
  UserOnRecords records;
  static_assert(sizeof(UserOnRecord) == UserOnRecord::kSize);
  const int lines = std::min<int>(c.lines, kMaxLines);
  // A plain caller's lines hold the node numbers whatever a chooser shows.
  const bool plain = PlainCaller();
  if (plain) showNumbers = true;
  DrawingInputs inputs;
  inputs.read = ReadUserOnFile(records.data(), lines);
  inputs.showNumbers = showNumbers;
  inputs.seesHidden = s.user.Hidden() || IsCoSysop();
  inputs.attr = static_cast<uint8_t>(s.currentFg + 16 * s.currentBg);
  inputs.ansiMode = s.ansiMode;
  inputs.avatarMode = s.avatarMode;
  inputs.localOutputOff = s.localOutputOff;
  inputs.window = platform::Console().Window();
  inputs.watched = NodeWatchLive();
  inputs.folderChanges = SemaphoreFolderChanges();
  // Only for callers who get the table by difference.
  const bool asLeft = !plain && (s.ansiMode || s.avatarMode) && DrawnAsLeft(inputs, records);

  SaveScreen(state.snapshot);
  platform::Console().SetCursorShape(platform::CursorShape::kHidden);
  if (plain) BlankTableRows();
  // The table is drawn on the local screen only, colours included; the caller
  // gets the changed cells, each in its colour, from the repaint. A table left
  // as it is still puts the local colour back and the cursor home on both
  // ends, as a redraw that changed nothing does.
  BeginLocalDrawing();
  if (!asLeft) DrawTable(records, inputs.read, lines, showNumbers, inputs.seesHidden);
  EndLocalDrawing();
  bool sentAsLines = false;
  if (plain) {
    sentAsLines = SendPlainTable();
  } else {
    RepaintChanges(state.snapshot, LiveScreen());
  }
  platform::Console().SetCursorShape(platform::CursorShape::kUnderline);
  if (asLeft) return sentAsLines;

  LastDrawing& last = state.last;
  last.kept = !plain && SameWindowRows(state.snapshot, LiveScreen(), inputs.window);
  if (!last.kept) return sentAsLines;
  last.inputs = inputs;
  last.records = records;
  last.left = LiveScreen();
  return sentAsLines;
}

void ResendNodeList() { state.plainLines.reset(); }

namespace {

// The chooser's loop; the numbers stay on the screen when it returns.
int RunChooser(std::string_view prompt) {
  const ZypConfig& c = ZypSettings();
  int selected = 1;
  const bool plain = PlainCaller();
  // The chosen node: highlighted among the numbers, or behind a plain caller's prompt.
  auto showChoice = [&] {
    if (plain) {
      DrawPlainChoice(prompt, selected);
    } else {
      DrawChooserNumbers(selected);
    }
  };
  if (plain) {
    GotoRowStart(c.lightbarY);
  } else {
    GotoXY(1, c.lightbarY);
    SetColor(0);
    OutText(RepeatChar(' ', 40 - static_cast<int>(prompt.size() / 2)));
    OutClassColored(prompt);
    ClearToEol();
  }
  showChoice();
  int32_t lastRefresh = platform::HundredthsNow();

  KeyEvent key;
  do {
    platform::WakeWithin(
        ShareInactivityTick(platform::HundredthsUntil(lastRefresh, kRefreshHundredths), kRefreshShareWindow));
    GetMenuKey(key);
    if (key.Code() == kKeyDown) {
      selected = selected >= c.lines ? 1 : selected + 1;
      showChoice();
    } else if (key.Code() == kKeyUp) {
      selected = selected <= 1 ? c.lines : selected - 1;
      showChoice();
    }
    if (key.ch == kEnter) {
      if (BusyState(selected) != NodeState::kShown) {
        FlashNotice(c.notBusy, true, c.lightbarY);
        return 0;
      }
      return selected;
    }
    if (platform::IntervalPassed(lastRefresh, kRefreshHundredths)) {
      if (DrawNodeList(false)) showChoice();  // a plain caller's table came anew above the line
      lastRefresh = platform::HundredthsNow();
      GotoXY(1, c.lightbarY);
    }
  } while (key.ch != kEscape);
  return 0;
}

}  // namespace

int ChooseNode(std::string_view prompt) {
  if (ZypSettings().nodeX > 0) return RunChooser(prompt);
  const ScreenImage before = LiveScreen();
  int chosen = RunChooser(prompt);
  GiveBackChooserColumn(before);
  return chosen;
}

void FlashNotice(std::string_view text, bool bell, int row) {
  NoticeLine(text, row, 15);
  if (bell) Bell();
  platform::TickDelay(8);
  NoticeLine(text, row, 7);
  platform::TickDelay(3);
  NoticeLine(text, row, 8);
  platform::TickDelay(3);
  if (PlainCaller()) {
    OverwritePlainLine("");
  } else {
    ClearToEol();
  }
  platform::TickDelay(3);
}

NodeState BusyState(int node) {
  if (node < 1 || node > kMaxLines) return NodeState::kIdle;
  return state.busy[node - 1];
}

ScreenImage& NodeListSnapshot() { return state.snapshot; }

int NodeListDrawings() { return state.drawings; }

void ResetNodeList() {
  state.busy.fill(NodeState::kIdle);
  state.snapshot = ScreenImage{};
  // A file left by a run before belongs to a file system that has closed it.
  if (state.userOn != nullptr) (void)state.userOn->Release();
  state.activity.fill(KeptActivity{});
  state.last.kept = false;
  state.drawings = 0;
}

}  // namespace zyp
