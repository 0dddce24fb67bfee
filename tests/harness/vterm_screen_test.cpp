// The test terminal: code page 437 bytes and colour sequences in, PC cells out,
// and the comparison with a screen image.
#include "tests/support/vterm_screen.h"

#include <gtest/gtest.h>

namespace zyp::test {
namespace {

// Feeds byte strings to VtermScreen and reads the result back as cells, text, cursor position,
// replies or a comparison report. CellCase pairs one input with the cell it must produce, and each
// case gets a fresh screen, so no colour or cursor position carries over. Columns and rows count
// from 1. CompareTest paints the same picture into a ScreenImage and a VtermScreen; its tests then
// change the image alone, so a reported difference comes from a known cell.
struct CellCase {
  const char* name;
  VtermMode mode;
  std::string bytes;
  int column, row;
  uint8_t ch;
  // PC attribute: background in the high four bits, foreground in the low four, so 1E is yellow
  // (14) on blue (1).
  uint8_t attr;
};

TEST(VtermScreenTest, CellsReadBackAsPcCharactersAndColours) {
  // ANSI and the PC number colours differently: red, yellow and blue are 1, 3 and 4 in ANSI but 4,
  // 6 and 1 on the PC. So "1;33;44" gives foreground 6 + 8 and background 1, which is 1E. Blink
  // sets bit 7: red 4 becomes 84. The literals are split after \x9B because C++ would take the
  // following 2 as another hex digit.
  const CellCase cases[] = {
      {"box corner from cp437", VtermMode::kCallerCp437, "\xC9\xCD\xBB", 3, 1, 0xBB, 0x07},
      {"0x9B is a glyph, not a C1 CSI", VtermMode::kCallerCp437, "A\x9B" "2JB", 3, 1, '2', 0x07},
      {"0x9B itself", VtermMode::kCallerCp437, "A\x9B" "2JB", 2, 1, 0x9B, 0x07},
      {"triangles of the node prompts", VtermMode::kCallerCp437, "[\x1E] [\x1F]", 2, 1, 0x1E, 0x07},
      {"house glyph", VtermMode::kCallerCp437, "\x7F", 1, 1, 0x7F, 0x07},
      {"bold yellow on blue", VtermMode::kCallerCp437, "\x1b[1;33;44mX", 1, 1, 'X', 0x1E},
      {"reset to cyan", VtermMode::kCallerCp437, "\x1b[1;33;44mX\x1b[0;36mY", 2, 1, 'Y', 0x03},
      {"blinking red", VtermMode::kCallerCp437, "\x1b[5;31mZ", 1, 1, 'Z', 0x84},
      {"red background", VtermMode::kCallerCp437, "\x1b[41m Q", 2, 1, 'Q', 0x47},
      {"cursor position", VtermMode::kCallerCp437, "\x1b[5;10H*", 10, 5, '*', 0x07},
      {"CR LF", VtermMode::kCallerCp437, "ab\r\ncd", 2, 2, 'd', 0x07},
      {"backspace overwrites", VtermMode::kCallerCp437, "ab\bX", 2, 1, 'X', 0x07},
      {"UTF-8 full block", VtermMode::kUtf8, "\xE2\x96\x88", 1, 1, 0xDB, 0x07},
      {"UTF-8 bright foreground 90-97", VtermMode::kUtf8, "\x1b[91;44mR", 1, 1, 'R', 0x1C},
      {"256-colour index 12", VtermMode::kUtf8, "\x1b[38;5;12mB", 1, 1, 'B', 0x09},
      {"RGB brown", VtermMode::kUtf8, "\x1b[38;2;170;85;0mb", 1, 1, 'b', 0x06},
      {"bright background sets bit 7", VtermMode::kUtf8, "\x1b[105mM", 1, 1, 'M', 0xD7},
      {"reverse video", VtermMode::kUtf8, "\x1b[7mV", 1, 1, 'V', 0x70},
  };
  for (const CellCase& c : cases) {
    VtermScreen screen(c.mode);
    screen.Feed(c.bytes);
    VtermCell cell = screen.Cell(c.column, c.row);
    EXPECT_EQ(cell.ch, c.ch) << c.name;
    EXPECT_EQ(cell.Attr(), c.attr) << c.name;
  }
}

TEST(VtermScreenTest, BoldIsReportedAndBrightensOnlyTheForeground) {
  VtermScreen screen(VtermMode::kCallerCp437);
  // Green 2 plus 8 for bold gives 10. The 0 in the second sequence ends the bold, so the small g
  // is plain 2.
  screen.Feed("\x1b[1;32;40mG\x1b[0;32mg");
  EXPECT_TRUE(screen.Cell(1, 1).bold);
  EXPECT_EQ(screen.Cell(1, 1).fg, 10);
  EXPECT_EQ(screen.Cell(1, 1).bg, 0);
  EXPECT_FALSE(screen.Cell(2, 1).bold);
  EXPECT_EQ(screen.Cell(2, 1).fg, 2);
}

TEST(VtermScreenTest, FormFeedClearsAndBellsAreCounted) {
  VtermScreen screen(VtermMode::kCallerCp437);
  screen.Feed("\x1b[3;3Hold text\x07\x07\x0Cnew");
  EXPECT_EQ(screen.Bells(), 2);
  EXPECT_EQ(screen.RowText(1).substr(0, 4), "new ");
  EXPECT_FALSE(screen.Contains("old"));
  // The form feed also homes the cursor: "new" fills columns 1 to 3 of row 1 and leaves it at
  // column 4.
  EXPECT_EQ(screen.CursorPos(), std::make_pair(4, 1));
}

TEST(VtermScreenTest, ClearingTheScreenHomesACallersCursorEvenWhenTheSequenceIsSplit) {
  VtermScreen caller(VtermMode::kCallerCp437);
  // The clear sequence is cut after its bracket, so the screen must remember the unfinished part
  // between two Feed calls to home the cursor.
  caller.Feed("\x1b[3;3Hold\x1b[");
  caller.Feed("2Jnew");
  EXPECT_EQ(caller.RowText(1).substr(0, 4), "new ");
  EXPECT_FALSE(caller.Contains("old"));
  VtermScreen sysop(VtermMode::kUtf8);
  sysop.Feed("\x1b[3;3Hold\x1b[2Jnew");
  // In UTF-8 mode the clear leaves the cursor where it was: "old" filled columns 3 to 5 of row 3,
  // so "new" starts at column 6.
  EXPECT_EQ(sysop.Find("new"), std::make_pair(6, 3));
}

TEST(VtermScreenTest, TextFindAndCursor) {
  VtermScreen screen(VtermMode::kCallerCp437);
  screen.Feed("\x1b[2;5HHello \xDB world\x1b[4;1Hend");
  EXPECT_EQ(screen.Find("\xDB world"), std::make_pair(11, 2));
  // (0,0) can stand for "not found" because no cell has that position.
  EXPECT_EQ(screen.Find("missing"), std::make_pair(0, 0));
  EXPECT_EQ(screen.CursorPos(), std::make_pair(4, 4));
  std::string text = screen.Text();
  // Text drops trailing blanks and gives an empty line for an empty row, while RowText keeps the
  // full 80 columns.
  EXPECT_EQ(text.substr(0, 24), "\n    Hello \xDB world\n\nend\n");
  EXPECT_EQ(screen.RowText(2).size(), 80u);
}

TEST(VtermScreenTest, AQueryIsAnswered) {
  VtermScreen screen(VtermMode::kCallerCp437);
  screen.Feed("\x1b[3;7H\x1b[6n");
  // The reply gives row before column, unlike Find and CursorPos. Taking it empties the store, so
  // the second call returns nothing.
  EXPECT_EQ(screen.TakeReplies(), "\x1b[3;7R");
  EXPECT_EQ(screen.TakeReplies(), "");
}

TEST(VtermScreenTest, TheMainScreenReturnsWhenTheAlternateScreenIsLeft) {
  VtermScreen screen(VtermMode::kUtf8);
  // Mode 1049 switches to the alternate screen, so the clear that follows must not touch "main".
  screen.Feed("main\x1b[?1049h\x1b[2Jalternate");
  EXPECT_TRUE(screen.Contains("alternate"));
  screen.Feed("\x1b[?1049l");
  EXPECT_TRUE(screen.Contains("main"));
  EXPECT_FALSE(screen.Contains("alternate"));
}

class CompareTest : public ::testing::Test {
 protected:
  // Fills the whole image with grey blanks first, as a fresh terminal shows, then writes the same
  // yellow on blue "Hello" to both sides.
  CompareTest() {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) image.Set(c, r, ' ', 0x07);
    }
    const char* hello = "Hello";
    for (int i = 0; i < 5; ++i) image.Set(1 + i, 1, static_cast<uint8_t>(hello[i]), 0x1E);
    screen.Feed("\x1b[1;33;44mHello\x1b[0m");
  }
  ScreenImage image;
  VtermScreen screen{VtermMode::kCallerCp437};
};

TEST_F(CompareTest, EqualScreensGiveAnEmptyReport) {
  EXPECT_EQ(CompareWithImage(screen, image), "");
  // Never-written image cells (byte 0 in black) match the terminal's blanks.
  image.Set(40, 10, 0, 0x00);
  EXPECT_EQ(CompareWithImage(screen, image), "");
}

TEST_F(CompareTest, DifferencesAreListedReadably) {
  image.Set(1, 1, 'J', 0x1E);
  // A blank still shows its background, so 40 against 07 counts as a difference under the default
  // options.
  image.Set(3, 2, ' ', 0x40);  // a blank with a red background
  std::string report = CompareWithImage(screen, image);
  EXPECT_NE(report.find("(1,1): screen 'H' 1E image 'J' 1E"), std::string::npos) << report;
  EXPECT_NE(report.find("(3,2): screen ' ' 07 image ' ' 40"), std::string::npos) << report;
  EXPECT_NE(report.find("screen row 1: Hello"), std::string::npos) << report;
  EXPECT_NE(report.find("image  row 1: Jello"), std::string::npos) << report;

  CompareOptions options;
  // Skipping exactly the two changed cells must empty the report, which shows that no other cell
  // differed.
  options.skipCells = {{1, 1}, {3, 2}};
  EXPECT_EQ(CompareWithImage(screen, image, options), "");
}

TEST_F(CompareTest, OptionsStateTheIntendedDifferences) {
  // 0F and 07 differ in the foreground alone, which a blank does not show; blankColorsEqual set to
  // false makes it count.
  image.Set(10, 3, ' ', 0x0F);  // a blank in white on black
  EXPECT_EQ(CompareWithImage(screen, image), "");
  CompareOptions strict;
  strict.blankColorsEqual = false;
  EXPECT_NE(CompareWithImage(screen, image, strict).find("(10,3)"), std::string::npos);

  image.Set(80, 25, 'X', 0x07);
  CompareOptions corner;
  EXPECT_NE(CompareWithImage(screen, image, corner).find("(80,25)"), std::string::npos);
  corner.skipBottomRight = true;
  EXPECT_EQ(CompareWithImage(screen, image, corner), "");
  // With 24 rows compared, the X in row 25 is out of reach even though the corner is no longer
  // skipped.
  corner.rows = 24;
  corner.skipBottomRight = false;
  EXPECT_EQ(CompareWithImage(screen, image, corner), "");

  // The letter stays "e" and just the colours change, from 1E to 4F. The X is still in the image,
  // so rows must be 24 here too.
  image.Set(2, 1, 'e', 0x4F);
  CompareOptions noColors;
  noColors.rows = 24;
  noColors.compareColors = false;
  EXPECT_EQ(CompareWithImage(screen, image, noColors), "");
}

TEST_F(CompareTest, ManyDifferencesAreCut) {
  // All 80 cells of row 5 differ; 3 are listed and the other 77 are given as a count.
  for (int c = 1; c <= 80; ++c) image.Set(c, 5, '#', 0x07);
  CompareOptions options;
  options.maxReported = 3;
  std::string report = CompareWithImage(screen, image, options);
  EXPECT_NE(report.find("... 77 more"), std::string::npos) << report;
}

}  // namespace
}  // namespace zyp::test
