// The output primitives: the bytes each terminal mode gets, and what the local
// screen does, with and without a caller and with local output off.
#include "door/output/output.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/door/output/output_fixture.h"

namespace zyp::test {
namespace {

using OutputPrimitives = OutputTest;

// Sets only the colour the session believes is in force. Nothing is sent and the console keeps its
// attribute, so a test can choose the starting point of a change.
void SetCurrent(uint8_t attr) {
  Session().currentFg = attr & 15;
  Session().currentBg = attr >> 4;
}

struct ColorCase {
  uint8_t from, to;
  const char* ansi;
};

// ANSI as used here switches bright or blink off only through a full reset, and the reset also
// loses the background. So 31 to 23 drops bright with 0 and must then send 44 again, while 0x8F to
// 0x0F has to repeat the 1. Going from 7 to 15 only adds bright, so 1 is enough. After a reset the
// colour is 7, which is why 15 to 7 needs nothing more.
TEST_F(OutputPrimitives, AnsiColourChangesSendOnlyWhatDiffers) {
  const ColorCase cases[] = {
      {7, 15, "\x1b[1m"},          {15, 7, "\x1b[0m"},     {7, 30, "\x1b[1;33;44m"}, {14, 3, "\x1b[0;36m"},
      {7, 135, "\x1b[5m"},         {31, 23, "\x1b[0;44m"}, {7, 0x17, "\x1b[44m"},    {0x1E, 0x1C, "\x1b[31m"},
      {135, 0x8F, "\x1b[1m"},      {0x8F, 0x0F, "\x1b[0;1m"}, {0x9F, 0x1F, "\x1b[0;1;44m"},
      {0x40, 0x0F, "\x1b[1;37;40m"},
  };
  SetTerminal(Terminal::kAnsi);
  for (const ColorCase& c : cases) {
    SetCurrent(c.from);
    world.console.SetAttr(c.from);
    SetColor(c.to);
    EXPECT_EQ(Sent(), c.ansi) << int(c.from) << " -> " << int(c.to);
    EXPECT_EQ(world.console.Attr(), c.to);
    EXPECT_EQ(Session().currentFg, c.to & 15);
    EXPECT_EQ(Session().currentBg, c.to >> 4);
  }
  // The colour in force is not sent again.
  SetColor(0x40);
  SetColor(0x40);
  Sent();
  SetColor(0x40);
  EXPECT_EQ(Sent(), "");
}

// The result may not depend on what the terminal had before. A colour without bright or without
// blink therefore starts with 0, and parts equal to the reset state are left out: 7 is just 0, and
// 3 is 0;36. With both bright and blink on there is nothing to switch off, so 0x8C goes out
// without the 0 but names both colours, even black as 40.
TEST_F(OutputPrimitives, ForceColorSendsTheWholeColourEvenWhenInForce) {
  SetTerminal(Terminal::kAnsi);
  SetCurrent(30);
  ForceColor(30);
  EXPECT_EQ(Sent(), "\x1b[0;1;33;44m");
  SetCurrent(7);
  ForceColor(7);
  EXPECT_EQ(Sent(), "\x1b[0m");
  SetCurrent(0x8C);
  ForceColor(0x8C);
  EXPECT_EQ(Sent(), "\x1b[1;5;31;40m");
  EXPECT_EQ(Session().currentFg, 12);
  EXPECT_EQ(Session().currentBg, 8);
  // A colour other than the one in force is sent in full too: bright red on
  // red to blinking bright green on red switches blink on.
  SetCurrent(0x4C);
  ForceColor(0xCA);
  EXPECT_EQ(Sent(), "\x1b[1;5;32;41m");
  SetCurrent(0x8C);
  ForceColor(3);
  EXPECT_EQ(Sent(), "\x1b[0;36m");
}

TEST_F(OutputPrimitives, AvatarColoursClearAndCursor) {
  SetTerminal(Terminal::kAvatar);
  SetColor(30);
  EXPECT_EQ(Sent(), std::string("\x16\x01\x1e"));
  SetColor(0x9E);
  // The attribute byte goes out without its blink bit, as 0x1E, and a second command switches
  // blink on.
  EXPECT_EQ(Sent(), std::string("\x16\x01\x1e\x16\x02"));
  ClearScreen();
  EXPECT_EQ(Sent(), "\x0c");
  // An AVATAR clear puts the foreground at 3, so the tracked colour must follow or the next
  // SetColor would compare against the wrong one. The background stays 9, blink included.
  EXPECT_EQ(Session().currentFg, 3);
  EXPECT_EQ(Session().currentBg, 9);
  // The local attribute follows the colour the caller's terminal took.
  EXPECT_EQ(world.console.Attr(), 3 + 16 * 9);
  GotoXY(10, 5);
  EXPECT_EQ(Sent(), std::string("\x16\x08\x05\x0a", 4));
  EXPECT_EQ(CursorX(), 10);
  EXPECT_EQ(CursorY(), 5);
  ClearToEol();
  EXPECT_EQ(Sent(), std::string("\x16\x07"));
  // With ANSI as well, AVATAR wins everywhere but in cursor moves.
  SetTerminal(Terminal::kAnsiAvatar);
  SetColor(7);
  EXPECT_EQ(Sent(), std::string("\x16\x01\x07"));
  GotoXY(1, 2);
  EXPECT_EQ(Sent(), std::string("\x16\x08\x02\x01"));
  // A relative move prefers ANSI because both are on; with AVATAR alone the same move takes one
  // two-byte command per column.
  MoveCursor(2);
  EXPECT_EQ(Sent(), "\x1b[2C");
}

TEST_F(OutputPrimitives, AnsiClearGotoAndClearToEol) {
  SetTerminal(Terminal::kAnsi);
  world.console.Write("xxxxxxxxxx");
  SetColor(0x1F);
  ClearScreen();
  // The colour goes first because cleared cells take it, and the home sequence is sent as well as
  // the clear.
  EXPECT_EQ(Sent(), "\x1b[1;44m\x1b[2J\x1b[H");
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(5, 5), 0x1F);
  GotoXY(12, 7);
  EXPECT_EQ(Sent(), "\x1b[7;12H");
  EXPECT_EQ(CursorX(), 12);
  EXPECT_EQ(CursorY(), 7);
  // Written straight to the console, so the caller gets none of it. The text covers columns 12 to
  // 14, and clearing from 13 must leave the a.
  world.console.Write("abc");
  GotoXY(13, 7);
  Sent();
  ClearToEol();
  EXPECT_EQ(Sent(), "\x1b[K");
  EXPECT_EQ(CharAt(12, 7), 'a');
  EXPECT_EQ(CharAt(13, 7), ' ');
}

struct MoveCase {
  Terminal terminal;
  int n;
  std::string bytes;
};

// A count of 1 is left out in ANSI, and 0 sends nothing at all. A plain terminal has no cursor
// commands, so it moves right with spaces, which overwrite what they pass, and left with
// backspaces.
TEST_F(OutputPrimitives, MoveCursorInEachMode) {
  const MoveCase cases[] = {
      {Terminal::kAnsi, 1, "\x1b[C"},   {Terminal::kAnsi, 5, "\x1b[5C"},  {Terminal::kAnsi, -1, "\x1b[D"},
      {Terminal::kAnsi, -3, "\x1b[3D"}, {Terminal::kPlain, 3, "   "},     {Terminal::kPlain, -3, "\b\b\b"},
      {Terminal::kAvatar, 2, "\x16\x06\x16\x06"}, {Terminal::kAvatar, -3, "\x16\x05\x16\x05\x16\x05"},
      {Terminal::kAnsi, 0, ""},
  };
  for (const MoveCase& c : cases) {
    SetTerminal(c.terminal);
    world.console.GotoXY(40, 3);
    MoveCursor(c.n);
    EXPECT_EQ(Sent(), c.bytes) << c.n;
    EXPECT_EQ(CursorX(), 40 + c.n);
    EXPECT_EQ(CursorY(), 3);
  }
}

// The count is sent as given, not cut to the row: 78 + 5 stops at 80 locally, and the caller's
// terminal is expected to stop by itself.
TEST_F(OutputPrimitives, MoveCursorStopsAtTheRowEdgesAsATerminalDoes) {
  SetTerminal(Terminal::kAnsi);
  world.console.GotoXY(78, 2);
  MoveCursor(5);
  EXPECT_EQ(CursorX(), 80);
  MoveCursor(-100);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(Sent(), "\x1b[5C\x1b[100D");
}

// Colour, clear and positioning do nothing at either end in this mode, so the local screen does
// not drift from what the caller sees.
TEST_F(OutputPrimitives, PlainCallerGetsTextOnlyAndTheLocalScreenStaysAsItIs) {
  SetTerminal(Terminal::kPlain);
  world.console.Write("hello");
  world.console.GotoXY(3, 1);
  SetColor(30);
  ClearScreen();
  GotoXY(10, 10);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(world.console.Attr(), 7);
  EXPECT_EQ(Session().currentFg, 7);
  EXPECT_EQ(CharAt(1, 1), 'h');
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 1);
  // Clearing to the end of the row and moving still act locally.
  ClearToEol();
  EXPECT_EQ(CharAt(2, 1), 'e');
  EXPECT_EQ(CharAt(3, 1), ' ');
  MoveCursor(4);
  EXPECT_EQ(CursorX(), 7);
  EXPECT_EQ(Sent(), "    ");
  // The colour code is removed from the text but has no effect: the o lands in column 7, where the
  // move from 3 ended, still in attribute 7.
  OutText("@X1Fok");
  EXPECT_EQ(Sent(), "ok");
  EXPECT_EQ(CharAt(7, 1), 'o');
  EXPECT_EQ(AttrAt(7, 1), 7);
}

TEST_F(OutputPrimitives, LocalModeSendsNothingAndActsLocally) {
  SetTerminal(Terminal::kAnsi, /*remote=*/false);
  OutText("@X1EHi");
  SetColor(0x70);
  GotoXY(5, 6);
  MoveCursor(2);
  ClearToEol();
  OutLine("x");
  OutRaw("raw");
  OutRemote("remote");
  ClearScreen();
  EXPECT_EQ(world.line.Sent(), "");
  EXPECT_EQ(world.console.Attr(), 0x70);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
  // A plain local session does not move the local cursor with GotoXY.
  SetTerminal(Terminal::kPlain, false);
  world.console.GotoXY(4, 4);
  GotoXY(9, 9);
  EXPECT_EQ(CursorX(), 4);
}

// The session colour describes the caller's terminal, so it becomes 0x1E while the console keeps
// attribute 7. Once local output is muted, the two may differ.
TEST_F(OutputPrimitives, LocalOutputOffTracksColourButLeavesTheScreen) {
  SetTerminal(Terminal::kAnsi);
  world.console.Write("keep");
  world.console.GotoXY(2, 1);
  Session().localOutputOff = true;
  SetColor(0x1E);
  ClearScreen();
  GotoXY(9, 9);
  MoveCursor(3);
  ClearToEol();
  OutText("xy");
  OutRaw("zz");
  EXPECT_EQ(Sent(), "\x1b[1;33;44m\x1b[2J\x1b[H\x1b[9;9H\x1b[3C\x1b[Kxyzz");
  EXPECT_EQ(Session().currentFg, 14);
  EXPECT_EQ(Session().currentBg, 1);
  EXPECT_EQ(world.console.Attr(), 7);
  EXPECT_EQ(CharAt(1, 1), 'k');
  EXPECT_EQ(CharAt(4, 1), 'p');
  EXPECT_EQ(CursorX(), 2);
}

TEST_F(OutputPrimitives, TextGoesToBothEndsAndRawTextIsNotInterpreted) {
  SetTerminal(Terminal::kAnsi);
  OutText("A@X1FB");
  EXPECT_EQ(Sent(), "A\x1b[1;44mB");
  EXPECT_EQ(CharAt(1, 1), 'A');
  EXPECT_EQ(AttrAt(1, 1), 7);
  EXPECT_EQ(CharAt(2, 1), 'B');
  EXPECT_EQ(AttrAt(2, 1), 0x1F);
  // The colour code and the escape sequence both pass as plain characters. They start in column 3,
  // which puts the escape byte itself in column 7 as a glyph, and the tracked colour stays 0x1F.
  OutRaw("@X07\x1b[K");
  EXPECT_EQ(Sent(), "@X07\x1b[K");
  EXPECT_EQ(CharAt(3, 1), '@');
  EXPECT_EQ(CharAt(7, 1), 0x1b);
  EXPECT_EQ(Session().currentFg, 15);
  OutLine("z");
  EXPECT_EQ(Sent(), "z\r\n");
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(CursorX(), 1);
}

// Only the text is held back from the caller. The colour change is still sent, because both ends
// share one tracked colour.
TEST_F(OutputPrimitives, LocalTextSendsOnlyTheColourChanges) {
  SetTerminal(Terminal::kAnsi);
  OutLocal("@X0Elocal");
  EXPECT_EQ(Sent(), "\x1b[1;33m");
  EXPECT_EQ(CharAt(1, 1), 'l');
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
}

TEST_F(OutputPrimitives, ClassColouredTextTakesTheColourOfEachClass) {
  SetTerminal(Terminal::kAnsi);
  // The last entry is the background, 1, and the others are foregrounds. Here A takes 15, the
  // digit 14, b 7, byte 0x82 13 and the dash 8. The space gets 7 like the b, so one sequence
  // covers both. Going from 13 to 8 stays bright, so only 30 is sent.
  Session().classColors = {8, 14, 15, 7, 13, 1};
  OutClassColored("A1 b\x82-");
  EXPECT_EQ(Sent(),
            "\x1b[1;44mA\x1b[33m1\x1b[0;44m b\x1b[1;35m\x82"
            "\x1b[30m-");
  EXPECT_EQ(AttrAt(1, 1), 15 + 16);
  EXPECT_EQ(AttrAt(2, 1), 14 + 16);
  EXPECT_EQ(AttrAt(3, 1), 7 + 16);
  EXPECT_EQ(AttrAt(4, 1), 7 + 16);
  EXPECT_EQ(AttrAt(5, 1), 13 + 16);
  EXPECT_EQ(AttrAt(6, 1), 8 + 16);
  OutClassColoredLocal("Z");
  EXPECT_EQ(Sent(), "\x1b[37m");
  EXPECT_EQ(CharAt(7, 1), 'Z');
}

TEST_F(OutputPrimitives, BellRingsTheCallerOrTheLocalSpeaker) {
  SetTerminal(Terminal::kAnsi);
  Bell();
  EXPECT_EQ(Sent(), "\x07");
  EXPECT_EQ(world.speaker.Tones(), 0);
  SetTerminal(Terminal::kAnsi, false);
  Bell();
  // This must stop the test on failure, since the checks below index both events: the tone, then 0
  // hertz for silence 220 ms later.
  ASSERT_EQ(world.speaker.events.size(), 2u);
  EXPECT_EQ(world.speaker.events[0].hertz, 1200);
  EXPECT_EQ(world.speaker.events[1].hertz, 0);
  EXPECT_EQ(world.speaker.events[1].atMs - world.speaker.events[0].atMs, 220);
  EXPECT_EQ(CharAt(1, 1), ' ');
}

}  // namespace
}  // namespace zyp::test
