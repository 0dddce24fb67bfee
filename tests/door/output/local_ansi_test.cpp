// The local ANSI and AVATAR interpreter on the local console.
#include "door/output/local_ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"

namespace zyp::test {
namespace {

using LocalAnsi = OutputTest;

// An attribute is one byte: foreground in the low four bits, of which bit 3 is bright, then three
// bits of background, with blink on top.
struct AttrCase {
  uint8_t before;
  const char* sequence;
  uint8_t after;
};

// ANSI and PC numbering swap red and blue, so 31 must give colour 4 and 34 colour 1. Bright
// survives a change of foreground: 0x0F with 34 becomes 0x09. Reverse swaps the two three-bit
// colours, keeps blink and drops bright, so 0x9E becomes 0xE1. An empty parameter counts as 0, and
// 2, 38 and 99 change nothing.
TEST_F(LocalAnsi, AttributeSequencesUseThePcColourOrder) {
  const AttrCase cases[] = {
      {0x07, "\x1b[1;33;44m", 0x1E}, {0x1E, "\x1b[m", 0x07},     {0x1E, "\x1b[0m", 0x07},
      {0x07, "\x1b[31m", 0x04},      {0x0F, "\x1b[34m", 0x09},   {0x07, "\x1b[41;5m", 0xC7},
      {0x9E, "\x1b[7m", 0xE1},       {0x1F, "\x1b[7m", 0x71},    {0x07, "\x1b[36;46m", 0x33},
      {0x07, "\x1b[1;0;32m", 0x02},  {0x07, "\x1b[2;38;99m", 0x07}, {0x07, "\x1b[;1m", 0x0F},
  };
  for (const AttrCase& c : cases) {
    world.console.SetAttr(c.before);
    LocalAnsiWrite(c.sequence);
    // The + 1 skips the escape byte, so a failure message cannot recolour the terminal it is
    // printed on.
    EXPECT_EQ(world.console.Attr(), c.after) << c.sequence + 1;
    EXPECT_EQ(Session().currentFg, c.after & 15);
    EXPECT_EQ(Session().currentBg, c.after >> 4);
    EXPECT_FALSE(LocalAnsiBusy());
  }
  EXPECT_EQ(world.ScreenText(), "");
}

TEST_F(LocalAnsi, TrackedColourMeansTheNextSetColorSendsNothing) {
  SetTerminal(Terminal::kAnsi);
  OutText("\x1b[1;33;44m");
  // Drops what OutText sent, so the next check sees SetColor alone; 30 is 0x1E, the colour the
  // sequence just set.
  Sent();
  SetColor(30);
  EXPECT_EQ(Sent(), "");
}

struct MoveCase {
  int x, y;
  const char* sequence;
  int toX, toY;
};

// Positions count from 1, and ANSI gives the row first: 7;12 ends in column 12, row 7. A missing
// count moves by one. Tabs stop at multiples of 8, so column 8 goes on to 16.
TEST_F(LocalAnsi, CursorSequencesStopAtTheEdges) {
  const MoveCase cases[] = {
      {78, 5, "\x1b[5C", 80, 5},   {10, 4, "\x1b[10A", 10, 1}, {10, 23, "\x1b[3B", 10, 25},
      {10, 24, "\x1b[1B", 10, 25}, {10, 4, "\x1b[B", 10, 5},   {3, 4, "\x1b[9D", 1, 4},
      {50, 9, "\x1b[H", 1, 1},     {50, 9, "\x1b[99;99H", 80, 25}, {50, 9, "\x1b[7;12f", 12, 7},
      {50, 9, "\x1b[0;0H", 1, 1},  {1, 1, "\t", 8, 1},         {8, 1, "\t", 16, 1},
      {15, 2, "\t", 16, 2},        {40, 5, "\x16\x08\x05\x0a", 10, 5},
      {40, 5, "\x16\x03", 40, 4},  {40, 1, "\x16\x03", 40, 1}, {40, 5, "\x16\x04", 40, 6},
      {40, 25, "\x16\x04", 40, 25}, {40, 5, "\x16\x05", 39, 5}, {1, 5, "\x16\x05", 1, 5},
      {40, 5, "\x16\x06", 41, 5},  {80, 5, "\x16\x06", 80, 5},
  };
  for (const MoveCase& c : cases) {
    world.console.GotoXY(c.x, c.y);
    LocalAnsiWrite(c.sequence);
    EXPECT_EQ(CursorX(), c.toX) << c.x << "," << c.y << " " << c.sequence + 1;
    EXPECT_EQ(CursorY(), c.toY) << c.x << "," << c.y << " " << c.sequence + 1;
  }
  EXPECT_EQ(world.ScreenText(), "");
}

// In a full window this sequence lands on 80,25. Here that row is below row 23, and the column
// does not move either.
TEST_F(LocalAnsi, PositionsBelowTheWindowAreIgnored) {
  world.console.SetWindow(1, 1, 80, 23);
  world.console.GotoXY(5, 5);
  LocalAnsiWrite("\x1b[99;99H");
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 5);
}

TEST_F(LocalAnsi, SaveRestoreEraseAndFormFeed) {
  world.console.GotoXY(7, 3);
  LocalAnsiWrite("\x1b[s\x1b[20;1Hxyz\x1b[u!");
  EXPECT_EQ(CharAt(7, 3), '!');
  EXPECT_EQ(CharAt(2, 20), 'y');
  LocalAnsiWrite("\x1b[20;2H\x1b[K");
  EXPECT_EQ(CharAt(1, 20), 'x');
  EXPECT_EQ(CharAt(2, 20), ' ');
  world.console.SetAttr(0x17);
  // Parameter 1 clears the whole screen too, in the current attribute, and homes the cursor.
  LocalAnsiWrite("\x1b[1J");
  EXPECT_EQ(CharAt(7, 3), ' ');
  EXPECT_EQ(AttrAt(80, 25), 0x17);
  EXPECT_EQ(CursorX(), 1);
  LocalAnsiWrite("ab\x0c");
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(world.console.Attr(), 0x17);
}

// The first byte that does not fit ends a sequence and is lost with it; what follows is text. So
// the question mark goes, but 7h is printed.
TEST_F(LocalAnsi, UnknownSequencesAreSwallowed) {
  LocalAnsiWrite("\x1bxA\x1b[?7h\x1b[5zB");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 5), "A7hB ");
  EXPECT_FALSE(LocalAnsiBusy());
}

TEST_F(LocalAnsi, AvatarRepeatAttributeAndClear) {
  LocalAnsiWrite(std::string("\x19-\x14", 3));
  EXPECT_EQ(world.ScreenRow(1).substr(0, 21), std::string(20, '-') + " ");
  LocalAnsiWrite(std::string("\x16\x01\x1e", 3));
  EXPECT_EQ(world.console.Attr(), 0x1E);
  EXPECT_EQ(Session().currentFg, 14);
  EXPECT_EQ(Session().currentBg, 1);
  // This command only adds blink: 0x1E becomes 0x9E, which the session holds as background 9.
  LocalAnsiWrite("\x16\x02");
  EXPECT_EQ(world.console.Attr(), 0x9E);
  EXPECT_EQ(Session().currentBg, 9);
  world.console.GotoXY(5, 1);
  LocalAnsiWrite("\x16\x07");
  EXPECT_EQ(CharAt(4, 1), '-');
  EXPECT_EQ(CharAt(5, 1), ' ');
  EXPECT_EQ(AttrAt(5, 1), 0x9E);
  // A repeat count of 0 writes nothing; an unknown ^V command ends the sequence.
  LocalAnsiWrite(std::string("\x19*\x00\x16\x09Q", 6));
  EXPECT_EQ(CharAt(5, 1), 'Q');
  EXPECT_FALSE(LocalAnsiBusy());
}

// Parser state outlives a call, even inside a number: the 3 and the 1 from two writes must join to
// 31, giving bright red, 0x0C.
TEST_F(LocalAnsi, SequencesSplitAcrossWritesComplete) {
  LocalAnsiWrite("\x1b");
  EXPECT_TRUE(LocalAnsiBusy());
  LocalAnsiWrite("[1;3");
  EXPECT_TRUE(LocalAnsiBusy());
  LocalAnsiWrite("1mR");
  EXPECT_FALSE(LocalAnsiBusy());
  EXPECT_EQ(AttrAt(1, 1), 0x0C);
  LocalAnsiWrite("\x16");
  EXPECT_TRUE(LocalAnsiBusy());
  LocalAnsiWrite("\x08\x02");
  EXPECT_TRUE(LocalAnsiBusy());
  LocalAnsiWrite("\x03");
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(LocalAnsi, WithLocalOutputOffSequencesAreStillRead) {
  world.console.GotoXY(4, 4);
  Session().localOutputOff = true;
  LocalAnsiWrite("\x1b[10;10Hab\x1b[");
  LocalAnsiWrite("1;31mcd\x19-\x05\x16\x01\x1f\x0c");
  EXPECT_EQ(world.ScreenText(), "");
  EXPECT_EQ(CursorX(), 4);
  EXPECT_EQ(world.console.Attr(), 7);
  // The tracked colour is the local one, which did not change.
  EXPECT_EQ(Session().currentFg, 7);
  Session().localOutputOff = false;
  // Printing e at 4,4 shows that the muted sequences were read to their end and left the cursor
  // alone.
  LocalAnsiWrite("e");
  EXPECT_EQ(CharAt(4, 4), 'e');
}

// 0x7F fills column 5 before the backspace steps back onto it, so b replaces it and not the 0x01
// glyph.
TEST_F(LocalAnsi, OtherBytesGoToTheConsoleAsGlyphsOrItsControls) {
  LocalAnsiWrite("a\x1e\x1f\x01\x7f\bb\r\nc");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 5), std::string("a\x1e\x1f\x01") + "b");
  EXPECT_EQ(CharAt(1, 2), 'c');
}

}  // namespace
}  // namespace zyp::test
