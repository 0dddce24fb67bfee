// The console's terminal rendering: byte-exact differences, and frames drawn
// through a terminal emulator to check what the sysop would see.
#include "platform/console_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal emulator screen fed with rendered bytes.
class VtScreen {
 public:
  VtScreen(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_ = VTermScreenCallbacks{};
    callbacks_.settermprop = &VtScreen::SetProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtScreen() { vterm_free(vt_); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // The character shown in a cell (a never-written cell is blank).
  char32_t Glyph(int column, int row) const {
    uint32_t cp = Cell(column, row).chars[0];
    return cp == 0 ? U' ' : cp;
  }
  // The PC attribute the cell's colours stand for (-1 when not in the 16 colours).
  int Attr(int column, int row) const {
    VTermScreenCell c = Cell(column, row);
    if (!VTERM_COLOR_IS_INDEXED(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.bg) || c.bg.indexed.idx > 7) return -1;
    int fg = c.fg.indexed.idx, bg = c.bg.indexed.idx;
    int pcFg = -1, pcBg = -1;
    for (int i = 0; i < 8; ++i) {
      if (kAnsiOfPc[i] == (fg & 7)) pcFg = i + (fg & 8);
      if (kAnsiOfPc[i] == bg) pcBg = i;
    }
    return pcFg | (pcBg << 4) | (c.attrs.blink ? 0x80 : 0) | (c.attrs.bold ? 0x100 : 0);
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
    return 1;
  }
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_;
};

// Every visible cell and the cursor of the emulator match the frame.
void ExpectShows(const VtScreen& vt, const Frame& f, int rows, int columns) {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      ASSERT_EQ(vt.Glyph(c, r), Cp437Glyph(f.cells.Char(c, r))) << "cell " << c << "," << r;
      ASSERT_EQ(vt.Attr(c, r), f.cells.Attr(c, r)) << "attr " << c << "," << r;
    }
  }
  bool shown = f.shape != CursorShape::kHidden && f.cursorRow <= rows && f.cursorColumn <= columns;
  EXPECT_EQ(vt.cursorVisible, shown);
  if (shown) {
    EXPECT_EQ(vt.Cursor().row + 1, f.cursorRow);
    EXPECT_EQ(vt.Cursor().col + 1, f.cursorColumn);
    EXPECT_EQ(vt.cursorShape, f.shape == CursorShape::kBlock ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                              : VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
}

// A frame using every byte and many attributes.
Frame BusyFrame(int rows, uint32_t seed) {
  Frame f = BlankFrame(rows);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      seed = seed * 1103515245 + 12345;
      f.cells.Set(c, r, static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 20));
    }
  }
  f.cursorColumn = 17;
  f.cursorRow = rows - 3;
  return f;
}

TEST(RenderDifference, ChangedCellsOnlyByteExact) {
  Frame before = BlankFrame();
  Frame after = before;
  after.cells.Set(3, 2, 'H', 0x1E);
  after.cells.Set(4, 2, 'i', 0x1E);
  after.cursorColumn = 5;
  after.cursorRow = 2;
  // The cursor ends right after the text, so no move is needed at the end.
  EXPECT_EQ(RenderDifference(before, after, {80, 25}), "\x1b[2;3H\x1b[0;93;44mHi");

  Frame next = after;
  next.cells.Set(8, 2, '\xdb', 0x9E);  // blinking, same colours
  next.cells.Set(9, 2, 1, 0x04);       // the glyph of byte 1, dark red on black
  next.cursorColumn = 1;
  next.cursorRow = 1;
  EXPECT_EQ(RenderDifference(after, next, {80, 25}),
            "\x1b[2;8H\x1b[0;93;44;5m\u2588\x1b[31;40;25m\u263a\x1b[1;1H");
}

TEST(RenderDifference, GapsOnARowUseCursorForward) {
  Frame before = BlankFrame();
  Frame after = before;
  after.cells.Set(10, 5, 'a', 7);
  after.cells.Set(12, 5, 'b', 7);
  after.cells.Set(20, 5, 'c', 7);
  after.cursorColumn = 21;
  after.cursorRow = 5;
  EXPECT_EQ(RenderDifference(before, after, {80, 25}), "\x1b[5;10H\x1b[0;37;40ma\x1b[Cb\x1b[7Cc");
}

TEST(RenderDifference, NothingChangedIsNothing) {
  Frame f = BusyFrame(25, 7);
  EXPECT_EQ(RenderDifference(f, f, {80, 25}), "");
}

TEST(RenderDifference, CursorMovesHidesAndChangesShape) {
  Frame before = BlankFrame();
  Frame moved = before;
  moved.cursorColumn = 40;
  moved.cursorRow = 12;
  EXPECT_EQ(RenderDifference(before, moved, {80, 25}), "\x1b[12;40H");
  Frame hidden = moved;
  hidden.shape = CursorShape::kHidden;
  EXPECT_EQ(RenderDifference(moved, hidden, {80, 25}), "\x1b[?25l");
  Frame block = moved;
  block.shape = CursorShape::kBlock;
  EXPECT_EQ(RenderDifference(hidden, block, {80, 25}), "\x1b[12;40H\x1b[1 q\x1b[?25h");
  EXPECT_EQ(RenderDifference(block, moved, {80, 25}), "\x1b[3 q");
}

TEST(RenderDifference, LastColumnForcesAMove) {
  Frame before = BlankFrame();
  Frame after = before;
  after.cells.Set(80, 1, 'x', 7);
  after.cells.Set(1, 2, 'y', 7);
  after.cursorColumn = 2;
  after.cursorRow = 2;
  EXPECT_EQ(RenderDifference(before, after, {80, 25}), "\x1b[1;80H\x1b[0;37;40mx\x1b[2;1Hy");
}

TEST(RenderFull, TerminalShowsTheWholeFrame) {
  for (int rows : {25, 50}) {
    Frame f = BusyFrame(rows, static_cast<uint32_t>(rows));
    f.shape = rows == 50 ? CursorShape::kBlock : CursorShape::kUnderline;
    VtScreen vt(rows, 80);
    vt.Feed(RenderFull(f, {80, rows}));
    ExpectShows(vt, f, rows, 80);
  }
}

TEST(RenderDifference, TerminalFollowsAChainOfFrames) {
  VtScreen vt(25, 80);
  Frame shown = BusyFrame(25, 1);
  vt.Feed(RenderFull(shown, {80, 25}));
  for (uint32_t step = 0; step < 20; ++step) {
    Frame next = shown;
    Frame noise = BusyFrame(25, 100 + step);
    // Change a scattered few cells, some rows fully.
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if ((c * 7 + r * 3 + static_cast<int>(step)) % 11 == 0 || r == static_cast<int>(step) + 1) {
          next.cells.Set(c, r, noise.cells.Char(c, r), noise.cells.Attr(c, r));
        }
      }
    }
    next.cursorColumn = 1 + static_cast<int>(step * 13) % 80;
    next.cursorRow = 1 + static_cast<int>(step * 7) % 25;
    next.shape = step % 3 == 0 ? CursorShape::kHidden : step % 3 == 1 ? CursorShape::kBlock : CursorShape::kUnderline;
    vt.Feed(RenderDifference(shown, next, {80, 25}));
    ExpectShows(vt, next, 25, 80);
    shown = next;
  }
}

TEST(RenderText, RowsUpToTheLastWithText) {
  Frame f = BlankFrame();
  f.cells.Set(1, 1, 'A', 0x1F);
  f.cells.Set(3, 1, '\xc4', 7);
  f.cells.Set(2, 3, 'b', 7);
  f.cells.Set(79, 4, 'c', 7);
  f.cells.Set(2, 5, 0, 7);  // byte 0 is a blank too
  EXPECT_EQ(RenderText(f, 80), "A \u2500\r\n\r\n b\r\n" + std::string(78, ' ') + "c\r\n");
  EXPECT_EQ(RenderText(f, 40), "A \u2500\r\n\r\n b\r\n");
  EXPECT_EQ(RenderText(BlankFrame(), 80), "");
}

TEST(RenderFull, SmallTerminalIsClipped) {
  Frame f = BusyFrame(25, 3);
  f.cursorColumn = 60;  // outside the terminal: hidden
  VtScreen vt(10, 40);
  vt.Feed(RenderFull(f, {40, 10}));
  ExpectShows(vt, f, 10, 40);
  Frame next = f;
  next.cells.Set(5, 5, 'Q', 0x2F);
  next.cells.Set(70, 20, 'Z', 0x2F);  // outside: not sent
  next.cursorColumn = 6;
  next.cursorRow = 5;
  std::string diff = RenderDifference(f, next, {40, 10});
  EXPECT_EQ(diff.find('Z'), std::string::npos);
  vt.Feed(diff);
  ExpectShows(vt, next, 10, 40);
}

// A 25-row frame whose every row is marked with its number, the last two
// pinned as the status line is.
Frame NumberedFrame(int rows, int pinned, int cursorRow, CursorShape shape = CursorShape::kUnderline) {
  Frame f = BlankFrame(rows);
  for (int r = 1; r <= rows; ++r) {
    f.cells.Set(1, r, static_cast<uint8_t>('0' + r / 10), 7);
    f.cells.Set(2, r, static_cast<uint8_t>('0' + r % 10), static_cast<uint8_t>(r > rows - pinned ? 0x30 : 7));
  }
  f.pinnedRows = pinned;
  f.cursorColumn = 5;
  f.cursorRow = cursorRow;
  f.shape = shape;
  return f;
}

TEST(ShortTerminal, TheBandFollowsTheCursorAndKeepsItsPlaceOtherwise) {
  const struct {
    const char* what;
    int rows, pinned, terminalRows, previousTop, cursorRow;
    CursorShape shape;
    int top;
  } cases[] = {
      {"cursor in the band", 25, 2, 24, 1, 10, CursorShape::kUnderline, 1},
      {"cursor on the last row of the door's window", 25, 2, 24, 1, 23, CursorShape::kUnderline, 2},
      {"band stays while the cursor is in it", 25, 2, 24, 2, 5, CursorShape::kUnderline, 2},
      {"cursor on the top row", 25, 2, 24, 2, 1, CursorShape::kUnderline, 1},
      {"cursor on the status line", 25, 2, 24, 2, 24, CursorShape::kUnderline, 2},
      {"hidden cursor", 25, 2, 24, 1, 23, CursorShape::kHidden, 1},
      {"status line hidden", 25, 0, 24, 1, 25, CursorShape::kUnderline, 2},
      {"inside tmux on 80 x 24", 25, 2, 23, 1, 23, CursorShape::kBlock, 3},
      {"50 rows on 24", 50, 2, 24, 1, 48, CursorShape::kUnderline, 27},
      {"previous top out of range", 25, 2, 24, 9, 10, CursorShape::kUnderline, 2},
      {"tall enough", 25, 2, 25, 4, 23, CursorShape::kUnderline, 1},
      {"no room beside the pinned rows", 25, 2, 2, 1, 20, CursorShape::kUnderline, 19},
  };
  for (const auto& c : cases) {
    Frame f = NumberedFrame(c.rows, c.pinned, c.cursorRow, c.shape);
    EXPECT_EQ(FollowCursor(f, c.terminalRows, c.previousTop), c.top) << c.what;
  }
}

TEST(ShortTerminal, ShowsTheBandAboveThePinnedRows) {
  Frame f = NumberedFrame(25, 2, 23);
  Frame view = ViewOf(f, 24, 2);
  ASSERT_EQ(view.rows, 24);
  // Frame rows 2 to 23 in the band, then the status rows 24 and 25.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(view.cells.Char(2, row), f.cells.Char(2, row + 1)) << row;
    EXPECT_EQ(view.cells.Attr(2, row), f.cells.Attr(2, row + 1)) << row;
  }
  EXPECT_EQ(view.cursorRow, 22);
  EXPECT_EQ(view.cursorColumn, 5);
  // Top band: frame rows 1..22, then the status rows; row 23 and its cursor are out of sight.
  view = ViewOf(f, 24, 1);
  EXPECT_EQ(view.cells.Char(2, 22), '2');
  EXPECT_EQ(view.cells.Char(2, 23), '4');
  EXPECT_EQ(view.shape, CursorShape::kHidden);
  // A tall terminal gets the frame itself.
  EXPECT_EQ(ViewOf(f, 25, 1).rows, 25);
  EXPECT_EQ(ViewOf(f, 25, 1).cursorRow, 23);
}

constexpr std::string_view kLeave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[0 q\x1b[?1049l";

// A presenter on a pseudo-terminal; the test reads what it writes from the master side.
class PresenterOnPty : public testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalGuard();
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // The bytes arrive as written (no LF to CR LF on the way).
    termios t{};
    tcgetattr(slave_, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &t);
  }
  void TearDown() override {
    ResetTerminalGuard();
    close(master_);
    close(slave_);
  }
  // What the presenter wrote, up to and including `end` (bytes pass the pty
  // asynchronously, so this waits, for at most a few seconds).
  std::string ReadUntil(std::string_view end) {
    std::string out;
    char buf[4096];
    for (int waits = 0; waits < 50 && !out.ends_with(end);) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        ++waits;
        continue;
      }
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // What the presenter wrote before a bell rung as an end marker.
  std::string Written(TerminalPresenter& presenter) {
    presenter.Bell();
    std::string out = ReadUntil("\a");
    EXPECT_TRUE(out.ends_with("\a"));
    return out.substr(0, out.empty() ? 0 : out.size() - 1);
  }
  void Resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PresenterOnPty, DrawsSkipsUnchangedAndRedrawsAfterResize) {
  LocalConsole console;
  console.SetAttr(0x1F);
  console.Write("Hello \xb3 world");
  TerminalPresenter presenter(slave_);
  EXPECT_FALSE(presenter.Headless());
  presenter.Start();
  presenter.Present(console);
  std::string first = Written(presenter);
  ASSERT_EQ(first.rfind("\x1b[?1049h", 0), 0u);  // the alternate screen first
  VtScreen vt(25, 80);
  vt.Feed(first);
  ExpectShows(vt, CaptureFrame(console), 25, 80);

  presenter.Present(console);
  EXPECT_EQ(Written(presenter), "");  // nothing changed, nothing written

  console.Write("!");
  presenter.Present(console);
  std::string change = Written(presenter);
  EXPECT_LT(change.size(), 40u);
  vt.Feed(change);
  ExpectShows(vt, CaptureFrame(console), 25, 80);

  Resize(20, 60);
  presenter.Present(console);  // same store, new size: drawn again in full
  VtScreen small(20, 60);
  small.Feed(Written(presenter));
  ExpectShows(small, CaptureFrame(console), 20, 60);

  presenter.Shutdown();
  presenter.Shutdown();  // only once
  // Back on the normal screen, the last screen's text stays readable (cut to the 60 columns).
  EXPECT_EQ(Written(presenter), std::string(kLeave) + "Hello \u2502 world!\r\n");
}

// The door on an 80 x 24 terminal: the status line on the bottom two rows,
// the door's window above following the cursor, each change sent as a
// difference of what the terminal shows.
TEST_F(PresenterOnPty, AnEightyByTwentyFourTerminalKeepsTheStatusLineAndTheCursorRow) {
  Resize(24, 80);
  LocalConsole console;
  for (int row = 1; row <= 25; ++row) console.PutCell(1, row, static_cast<uint8_t>('A' + row - 1), 7);
  console.PutCell(2, 24, 'S', 0x30);
  console.PutCell(2, 25, 'T', 0x30);
  console.SetPinnedRows(2);
  console.SetWindow(1, 1, 80, 23);
  TerminalPresenter presenter(slave_);
  presenter.Start();
  presenter.Present(console);
  VtScreen vt(24, 80);
  vt.Feed(Written(presenter));
  EXPECT_EQ(vt.Glyph(1, 1), U'A');
  EXPECT_EQ(vt.Glyph(1, 22), U'V');
  EXPECT_EQ(vt.Glyph(2, 23), U'S');
  EXPECT_EQ(vt.Glyph(2, 24), U'T');
  EXPECT_EQ(vt.Attr(2, 24), 0x30);

  console.GotoXY(3, 23);  // the menu row at the bottom of the door's window
  console.Write("menu");
  presenter.Present(console);
  vt.Feed(Written(presenter));
  ExpectShows(vt, ViewOf(CaptureFrame(console), 24, 2), 24, 80);
  EXPECT_EQ(vt.Glyph(3, 22), U'm');
  EXPECT_EQ(vt.Cursor().row + 1, 22);
  EXPECT_EQ(vt.Glyph(2, 23), U'S');

  console.GotoXY(1, 1);  // back to the top: the band follows
  presenter.Present(console);
  vt.Feed(Written(presenter));
  ExpectShows(vt, ViewOf(CaptureFrame(console), 24, 1), 24, 80);
  EXPECT_EQ(vt.Glyph(1, 1), U'A');

  console.SetPinnedRows(0);  // status line hidden: the band is the whole terminal
  console.SetWindow(1, 1, 80, 25);
  console.GotoXY(1, 25);
  presenter.Present(console);
  vt.Feed(Written(presenter));
  EXPECT_EQ(vt.Glyph(1, 24), U'Y');
  EXPECT_EQ(vt.Glyph(1, 1), U'B');
}

TEST_F(PresenterOnPty, GuardLeavesTheAlternateScreenOnAnyExit) {
  TerminalPresenter presenter(slave_);
  presenter.Start();
  ReadUntil("\x1b[?7l");
  RestoreAllGuarded();  // what a fatal signal or exit does
  EXPECT_EQ(ReadUntil(kLeave), std::string(kLeave));
}

TEST_F(PresenterOnPty, HandsTheTerminalToAProgramAndDrawsItAllAfterwards) {
  LocalConsole console;
  console.Write(" \xFE Shelling to DOS...\r\n\r\n");
  TerminalPresenter presenter(slave_);
  presenter.Start();
  presenter.Present(console);
  Written(presenter);

  presenter.HandOver(console);
  // The terminal's own screen, cleared, with the console's text and its cursor.
  EXPECT_EQ(ReadUntil("\x1b[3;1H"), std::string(kLeave) + "\x1b[H\x1b[2J \u25a0 Shelling to DOS...\r\n\x1b[3;1H");
  console.Write("while the program runs");
  presenter.Present(console);  // nothing is drawn over the program
  presenter.Bell();

  presenter.TakeBack();
  presenter.Present(console);
  std::string back = Written(presenter);
  ASSERT_EQ(back.rfind("\x1b[?1049h\x1b[?7l", 0), 0u) << back;  // nothing came before it
  VtScreen vt(25, 80);
  vt.Feed(back);
  ExpectShows(vt, CaptureFrame(console), 25, 80);
  RestoreAllGuarded();  // the way out is guarded again
  EXPECT_EQ(ReadUntil(kLeave), std::string(kLeave));
}

}  // namespace
}  // namespace zyp::platform
