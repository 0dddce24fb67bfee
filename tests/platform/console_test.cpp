// The local console's cell store: window, cursor, controls, wrapping and scrolling.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

namespace zyp::platform {
namespace {

// Drives a console through its writing and cursor calls, then reads characters, attributes and
// cursor position back from the store. Positions count from 1, and Row joins the characters of one
// row, both end columns included, so a test can compare a stretch of text at once. Each test
// builds its own console, so no window, attribute or cursor carries over.
std::string Row(const LocalConsole& console, int row, int from = 1, int to = 80) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(console.CharAt(c, row)));
  return text;
}

TEST(LocalConsole, CellsAreLaidOutAsAScreenImage) {
  LocalConsole console;
  console.SetAttr(0x1E);
  console.GotoXY(5, 2);
  console.WriteChar('A');
  const ScreenImage& cells = console.Cells();
  // A cell takes two bytes, character then attribute, and a row of 80 takes 160. Column 5 of row 2
  // is therefore at 160 + 8 = 168, its attribute at 169.
  EXPECT_EQ(cells.bytes[(2 - 1) * 160 + (5 - 1) * 2], 'A');
  EXPECT_EQ(cells.bytes[(2 - 1) * 160 + (5 - 1) * 2 + 1], 0x1E);
  EXPECT_EQ(console.WhereX(), 6);
}

TEST(LocalConsole, PositionsOutsideTheWindowAreIgnored) {
  LocalConsole console;
  console.SetWindow(1, 1, 80, 23);
  console.GotoXY(10, 5);
  // Row 24 lies below the window, columns 81 and 0 beside it. Each request is dropped whole, not
  // clamped, so the cursor stays at 10,5.
  console.GotoXY(1, 24);
  console.GotoXY(81, 1);
  console.GotoXY(0, 3);
  EXPECT_EQ(console.WhereX(), 10);
  EXPECT_EQ(console.WhereY(), 5);
}

TEST(LocalConsole, ControlsActAndOtherBytesAreGlyphs) {
  LocalConsole console;
  int bells = 0;
  // A lambda without captures cannot reach the local bells, but it can use a static pointer to it.
  static int* counter = nullptr;
  counter = &bells;
  console.SetBellHandler([] { ++*counter; });
  console.Write("ab\bc\x07");
  // The backspace steps back onto b, c replaces it, and the bell takes no cell.
  EXPECT_EQ(Row(console, 1, 1, 3), "ac ");
  EXPECT_EQ(bells, 1);
  console.Write("\r\nx\x1e\x1f");
  EXPECT_EQ(Row(console, 2, 1, 3), "x\x1e\x1f");
  // A line feed moves straight down, without going to column 1.
  console.Write("\n");
  EXPECT_EQ(console.WhereX(), 4);
  EXPECT_EQ(console.WhereY(), 3);
}

TEST(LocalConsole, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  LocalConsole console;
  console.PutCell(1, 25, 'S', 0x70);  // a status row below the window
  console.SetWindow(1, 1, 80, 23);
  for (int r = 1; r <= 23; ++r) {
    console.GotoXY(1, r);
    console.Write(std::string(1, static_cast<char>('A' + r - 1)));
  }
  console.GotoXY(80, 23);
  console.SetAttr(0x07);
  console.Write("Z!");  // Z fills column 80; the wrap scrolls and ! starts the new last row
  // One scroll moves B from row 2 to row 1 and Z from row 23 to row 22, while row 25 stays put.
  EXPECT_EQ(console.CharAt(1, 1), 'B');
  EXPECT_EQ(console.CharAt(80, 22), 'Z');
  EXPECT_EQ(console.CharAt(1, 23), '!');
  EXPECT_EQ(console.CharAt(1, 25), 'S');
  EXPECT_EQ(console.AttrAt(1, 25), 0x70);
}

TEST(LocalConsole, ClearsTheWindowAndToTheEndOfTheRow) {
  LocalConsole console;
  console.Write("hello world");
  console.GotoXY(6, 1);
  console.SetAttr(0x4F);
  console.ClearToEol();
  EXPECT_EQ(Row(console, 1, 1, 7), "hello  ");
  EXPECT_EQ(console.AttrAt(80, 1), 0x4F);
  console.SetWindow(11, 3, 20, 4);
  console.ClearWindow();
  EXPECT_EQ(console.CursorColumn(), 11);
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.AttrAt(20, 4), 0x4F);
  // Column 21 is just past the window's right edge, so it keeps the attribute the console started
  // with.
  EXPECT_EQ(console.AttrAt(21, 4), 0x07);
}

TEST(LocalConsole, RowCountsAreThoseOfThePcTextModes) {
  // A count between two modes falls to the lower one: 30 gives 25, and 60 gives 50.
  for (auto [asked, got] : {std::pair{25, 25}, {30, 25}, {43, 43}, {50, 50}, {60, 50}}) {
    LocalConsole console(asked);
    EXPECT_EQ(console.Rows(), got);
    EXPECT_EQ(console.Window().bottom, got);
  }
}

}  // namespace
}  // namespace zyp::platform
