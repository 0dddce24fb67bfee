// Frames of the local console, their rendering as terminal bytes, and the
// terminal presenter.
#include "platform/console_terminal.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "common/pc_colors.h"
#include "platform/cp437.h"
#include "platform/posix_io.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?7l";
// Reset colours, autowrap on, cursor shown in the terminal's own shape, main screen.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[0 q\x1b[?1049l";
constexpr int kWriteStallMs = 2000;

int ForegroundCode(uint8_t attr) { return ((attr & 8) ? 90 : 30) + AnsiOfPc(attr); }
int BackgroundCode(uint8_t attr) { return 40 + AnsiOfPc(static_cast<uint8_t>(attr >> 4)); }

// Builds the byte string, keeping track of where the terminal's cursor is and
// which attribute it draws in (-1: not known).
class Renderer {
 public:
  explicit Renderer(TerminalSize size) : size_(size) {}

  std::string& Out() { return out_; }

  void Forget() {
    column_ = row_ = -1;
    attr_ = -1;
  }

  void MoveTo(int column, int row) {
    if (row == row_ && column == column_) return;
    if (row == row_ && column_ > 0 && column > column_) {
      int n = column - column_;
      out_ += n == 1 ? "\x1b[C" : "\x1b[" + std::to_string(n) + "C";
    } else {
      out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }
    column_ = column;
    row_ = row;
  }

  void SetAttr(uint8_t attr) {
    if (attr_ == attr) return;
    std::string sgr;
    auto add = [&sgr](int code) {
      sgr += sgr.empty() ? "" : ";";
      sgr += std::to_string(code);
    };
    if (attr_ < 0) {
      add(0);
      add(ForegroundCode(attr));
      add(BackgroundCode(attr));
      if (attr & 0x80) add(5);
    } else {
      auto old = static_cast<uint8_t>(attr_);
      if ((old & 0x0F) != (attr & 0x0F)) add(ForegroundCode(attr));
      if ((old & 0x70) != (attr & 0x70)) add(BackgroundCode(attr));
      if ((old & 0x80) != (attr & 0x80)) add((attr & 0x80) ? 5 : 25);
    }
    out_ += "\x1b[" + sgr + "m";
    attr_ = attr;
  }

  void Cell(int column, int row, uint8_t ch, uint8_t attr) {
    MoveTo(column, row);
    SetAttr(attr);
    AppendCp437Glyph(out_, ch);
    // At the last column the terminal's cursor stays put: its place is not known.
    column_ = column < size_.columns ? column + 1 : -1;
  }

 private:
  TerminalSize size_;
  std::string out_;
  int column_ = -1, row_ = -1;
  int attr_ = -1;
};

bool CursorShown(const Frame& f, int rows, int columns) {
  return f.shape != CursorShape::kHidden && f.cursorRow <= rows && f.cursorColumn <= columns;
}

std::string Render(const Frame* before, const Frame& after, TerminalSize size) {
  if (before != nullptr && before->rows != after.rows) before = nullptr;
  int columns = std::min(kScreenColumns, std::max(size.columns, 0));
  int rows = std::min(after.rows, std::max(size.rows, 0));
  Renderer r(size);
  bool full = before == nullptr;
  bool shownAfter = CursorShown(after, rows, columns);
  bool shownBefore = !full && CursorShown(*before, rows, columns);
  if (full) r.Out() = "\x1b[0m\x1b[H\x1b[2J";
  if (!shownAfter && (full || shownBefore)) r.Out() += "\x1b[?25l";
  bool drew = false;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      uint8_t ch = after.cells.Char(column, row), attr = after.cells.Attr(column, row);
      if (!full && ch == before->cells.Char(column, row) && attr == before->cells.Attr(column, row)) continue;
      r.Cell(column, row, ch, attr);
      drew = true;
    }
  }
  if (shownAfter) {
    bool moved = full || before->cursorColumn != after.cursorColumn || before->cursorRow != after.cursorRow;
    if (drew || moved || !shownBefore) r.MoveTo(after.cursorColumn, after.cursorRow);
    if (full || !shownBefore || before->shape != after.shape) {
      // DECSCUSR: blinking underline or block, as the PC's cursor blinks.
      r.Out() += after.shape == CursorShape::kBlock ? "\x1b[1 q" : "\x1b[3 q";
    }
    if (full || !shownBefore) r.Out() += "\x1b[?25h";
  }
  return std::move(r.Out());
}

}  // namespace

Frame CaptureFrame(const LocalConsole& console) {
  Frame f;
  f.cells = console.Cells();
  f.rows = console.Rows();
  f.pinnedRows = console.PinnedRows();
  f.cursorColumn = console.CursorColumn();
  f.cursorRow = console.CursorRow();
  f.shape = console.Shape();
  return f;
}

Frame BlankFrame(int rows) {
  Frame f;
  f.rows = rows;
  for (int r = 1; r <= kScreenMaxRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) f.cells.Set(c, r, ' ', 7);
  }
  return f;
}

namespace {

// Rows a terminal of `terminalRows` keeps for the pinned rows of a taller frame.
int PinnedShown(const Frame& frame, int terminalRows) {
  return frame.pinnedRows < terminalRows ? std::max(frame.pinnedRows, 0) : 0;
}

}  // namespace

int FollowCursor(const Frame& frame, int terminalRows, int previousTop) {
  if (terminalRows <= 0 || terminalRows >= frame.rows) return 1;
  const int pinned = PinnedShown(frame, terminalRows);
  const int band = terminalRows - pinned;
  const int region = frame.rows - pinned;  // rows the band moves over
  int top = std::clamp(previousTop, 1, region - band + 1);
  const int row = frame.cursorRow;
  if (frame.shape != CursorShape::kHidden && row >= 1 && row <= region) {
    if (row < top) top = row;
    if (row > top + band - 1) top = row - band + 1;
  }
  return top;
}

Frame ViewOf(const Frame& frame, int terminalRows, int bandTop) {
  if (terminalRows <= 0 || terminalRows >= frame.rows) return frame;
  const int pinned = PinnedShown(frame, terminalRows);
  const int band = terminalRows - pinned;
  Frame view = BlankFrame(terminalRows);
  view.shape = frame.shape;
  // Terminal row `row` shows frame row `from`.
  auto fromRow = [&](int row) { return row <= band ? bandTop + row - 1 : frame.rows - (terminalRows - row); };
  bool cursorSeen = false;
  for (int row = 1; row <= terminalRows; ++row) {
    const int from = fromRow(row);
    for (int column = 1; column <= kScreenColumns; ++column) {
      view.cells.Set(column, row, frame.cells.Char(column, from), frame.cells.Attr(column, from));
    }
    if (from == frame.cursorRow) {
      view.cursorColumn = frame.cursorColumn;
      view.cursorRow = row;
      cursorSeen = true;
    }
  }
  if (!cursorSeen) view.shape = CursorShape::kHidden;
  return view;
}

std::string RenderDifference(const Frame& before, const Frame& after, TerminalSize size) {
  return Render(&before, after, size);
}

std::string RenderFull(const Frame& frame, TerminalSize size) { return Render(nullptr, frame, size); }

std::string RenderText(const Frame& frame, int columns) {
  columns = std::clamp(columns, 0, kScreenColumns);
  std::string out;
  size_t keep = 0;  // length of the text up to the last row that is not blank
  for (int row = 1; row <= frame.rows; ++row) {
    int last = columns;
    while (last > 0 && Cp437Glyph(frame.cells.Char(last, row)) == U' ') --last;
    for (int column = 1; column <= last; ++column) AppendCp437Glyph(out, frame.cells.Char(column, row));
    out += "\r\n";
    if (last > 0) keep = out.size();
  }
  out.resize(keep);
  return out;
}

TerminalSize TerminalPresenter::QuerySize() const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return TerminalSize{ws.ws_col, ws.ws_row};
  }
  return TerminalSize{};
}

void TerminalPresenter::Start() {
  if (started_) return;
  started_ = true;
  needsFull_ = true;
  guardSlot_ = GuardDescriptor(fd_, nullptr, -1, kLeaveScreen);
  Write(kEnterScreen);
}

void TerminalPresenter::Present(const LocalConsole& console) {
  if (broken_ || handedOver_) return;
  TerminalSize size = QuerySize();
  if (!needsFull_ && size == shownSize_ && console.Version() == shownVersion_) return;
  Show(CaptureFrame(console), size);
  shownVersion_ = console.Version();
}

void TerminalPresenter::ShowFrame(const Frame& frame) {
  if (!broken_) Show(frame, QuerySize());
}

void TerminalPresenter::Show(Frame frame, TerminalSize size) {
  if (size != shownSize_) needsFull_ = true;
  if (size.rows < frame.rows) {
    bandTop_ = FollowCursor(frame, size.rows, bandTop_);
    frame = ViewOf(frame, size.rows, bandTop_);
  } else {
    bandTop_ = 1;
  }
  std::string bytes = needsFull_ ? RenderFull(frame, size) : RenderDifference(shown_, frame, size);
  shown_ = frame;
  presented_ = true;
  shownSize_ = size;
  needsFull_ = false;
  Write(bytes);
}

void TerminalPresenter::Bell() {
  if (!handedOver_) Write("\a");
}

void TerminalPresenter::HandOver(const LocalConsole& console) {
  if (!started_ || handedOver_) return;
  if (guardSlot_ >= 0) RestoreGuarded(guardSlot_);  // writes the way back to the main screen
  else Write(kLeaveScreen);
  guardSlot_ = -1;
  handedOver_ = true;
  Frame frame = CaptureFrame(console);
  TerminalSize size = QuerySize();
  std::string bytes = "\x1b[H\x1b[2J" + RenderText(frame, size.columns);
  if (frame.cursorRow <= size.rows) {
    bytes += "\x1b[" + std::to_string(frame.cursorRow) + ";" + std::to_string(frame.cursorColumn) + "H";
  }
  Write(bytes);
}

void TerminalPresenter::TakeBack() {
  needsFull_ = true;
  if (!started_) return;
  if (handedOver_) {
    handedOver_ = false;
    guardSlot_ = GuardDescriptor(fd_, nullptr, -1, kLeaveScreen);
  }
  // Also a program that only shared the terminal may have left the alternate
  // screen or turned autowrap on (another door of this kind does at its end).
  Write(kEnterScreen);
}

void TerminalPresenter::Shutdown() {
  if (!started_) return;
  started_ = false;
  if (handedOver_) {  // the terminal is on its own screen already
    handedOver_ = false;
    return;
  }
  if (guardSlot_ >= 0) RestoreGuarded(guardSlot_);  // writes the way back to the main screen
  else Write(kLeaveScreen);
  guardSlot_ = -1;
  if (presented_ && keepsLastScreen_) Write(RenderText(shown_, shownSize_.columns));
}

void TerminalPresenter::Write(const std::string& bytes) {
  if (broken_ || bytes.empty()) return;
  if (WriteAll(fd_, bytes, kWriteStallMs)) return;
  // A terminal that stopped reading gets everything again once it reads; one
  // that is gone gets nothing more.
  if (errno == ETIMEDOUT) needsFull_ = true;
  else broken_ = true;
}

}  // namespace zyp::platform
