// Screen snapshots and repaints: the exact bytes of the difference repaint and
// of the ANSI and AVATAR full repaints, and the local screen they leave.
#include "door/output/screen_repaint.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"

namespace zyp::test {
namespace {

ScreenImage BlankImage(uint8_t attr = 7) {
  ScreenImage image;
  for (int r = 1; r <= kScreenMaxRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) image.Set(c, r, ' ', attr);
  }
  return image;
}

void PutText(ScreenImage& image, int column, int row, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) image.Set(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attr);
}

class ScreenRepaint : public OutputTest {
 protected:
  void SetUp() override {
    SetTerminal(Terminal::kAnsi);
    Session().screenLength = 24;
  }
  // The local screen over rows 1..rows equals the image.
  bool LocalShows(const ScreenImage& image, int rows) const {
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        if (CharAt(c, r) != image.Char(c, r) || AttrAt(c, r) != image.Attr(c, r)) return false;
      }
    }
    return true;
  }
  // Saved cursor (5, 6) and light grey on black, as a snapshot leaves them.
  void SaveDefaults() {
    Session().savedCursorX = 5;
    Session().savedCursorY = 6;
    Session().savedFg = 7;
    Session().savedBg = 0;
  }
};

TEST_F(ScreenRepaint, SaveScreenRecordsCursorColourAndCells) {
  world.console.GotoXY(12, 4);
  SetColor(0x1E);
  OutText("snap");
  ScreenImage image;
  SaveScreen(image);
  EXPECT_EQ(Session().savedCursorX, 16);
  EXPECT_EQ(Session().savedCursorY, 4);
  EXPECT_EQ(Session().savedFg, 14);
  EXPECT_EQ(Session().savedBg, 1);
  EXPECT_EQ(image, LiveScreen());
  EXPECT_EQ(image.Char(12, 4), 's');
  EXPECT_EQ(image.Attr(12, 4), 0x1E);
}

TEST_F(ScreenRepaint, EqualImagesSendOnlyTheCursorHome) {
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, "same", 0x1F);
  RepaintChanges(image, image);
  EXPECT_EQ(Sent(), "\x1b[1;1H");
}

TEST_F(ScreenRepaint, DifferingCellsArePositionedOnlyWhenNotAdjacent) {
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 5, 2, "AB", 0x1F);
  PutText(wanted, 6, 3, "C", 0x07);
  RepaintChanges(shown, wanted);
  EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[2;5H\x1b[1;44mAB\x1b[3;6H\x1b[0mC");
  EXPECT_EQ(CharAt(5, 2), 'A');
  EXPECT_EQ(AttrAt(6, 2), 0x1F);
  EXPECT_EQ(CharAt(6, 3), 'C');
  EXPECT_EQ(CursorX(), 7);
  EXPECT_EQ(CursorY(), 3);
}

TEST_F(ScreenRepaint, AvatarDifferenceRepaint) {
  SetTerminal(Terminal::kAvatar);
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 79, 1, "xy", 0x9E);
  PutText(wanted, 1, 2, "z", 0x9E);
  RepaintChanges(shown, wanted);
  EXPECT_EQ(Sent(), std::string("\x16\x08\x01\x01\x16\x08\x01\x4f\x16\x01\x1e\x16\x02xy\x16\x08\x02\x01z", 20));
}

TEST_F(ScreenRepaint, CellCharactersGoOutAsThemselves) {
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 1, 1, "@X1F\x06" "A\x0b" "W", 7);
  PutText(wanted, 1, 2, "\x1e\x1b\x0c" "a", 7);
  RepaintChanges(shown, wanted);
  // No embedded code acts; the controls a terminal would act on go out as blanks.
  EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[1;1H@X1F\x06" "A\x0b" "W\x1b[2;1H\x1e  a");
  EXPECT_EQ(Session().currentFg, 7);
  EXPECT_TRUE(LocalShows(wanted, 24));
}

TEST_F(ScreenRepaint, PlainCallerGetsNoRepaintByDifferenceAndTheLocalScreenKeepsShowingItsLines) {
  // Cells sent without their places would run together on a teletype.
  SetTerminal(Terminal::kPlain);
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 5, 2, "AB", 0x1F);
  PutText(wanted, 6, 3, "C", 0x07);
  const ScreenImage before = world.console.Cells();
  RepaintChanges(shown, wanted);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(world.console.Cells(), before);
}

TEST_F(ScreenRepaint, BothRepaintsStopAtTheBottomOfTheLocalWindow) {
  world.console.SetWindow(1, 1, 80, 23);
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 1, 24, "status", 0x70);
  RepaintChanges(shown, wanted);
  EXPECT_EQ(Sent(), "\x1b[1;1H");
  EXPECT_EQ(CharAt(1, 24), ' ');
  SaveDefaults();
  RepaintScreen(wanted);
  EXPECT_EQ(Sent(), "\x1b[0;36m\x1b[2J\x1b[H\x1b[0m\x1b[6;5H");
}

TEST_F(ScreenRepaint, ASnapshotCoversOnlyTheRowsTheCallerHadWhenItWasTaken) {
  // A box over the menu while the status line shows on rows 24-25; the sysop
  // hides the line before the box goes: its old text must not come back.
  for (int callerRows : {24, 25}) {
    Session().screenLength = static_cast<uint16_t>(callerRows);
    world.console.SetWindow(1, 1, 80, 23);
    for (int c = 1; c <= 80; ++c) {
      world.console.PutCell(c, 5, 'm', 0x07);
      world.console.PutCell(c, 24, 'S', 0x30);
      world.console.PutCell(c, 25, 'T', 0x30);
    }
    ScreenImage saved;
    SaveScreen(saved);
    GotoXY(1, 5);
    SetColor(0x1F);
    OutText("BOX");
    world.console.SetWindow(1, 1, 80, 25);
    for (int c = 1; c <= 80; ++c) {
      world.console.PutCell(c, 24, ' ', 0x07);
      world.console.PutCell(c, 25, ' ', 0x07);
    }
    Sent();
    RepaintChanges(LiveScreen(), saved);
    EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[5;1H\x1b[0mmmm") << callerRows;
    EXPECT_EQ(world.ScreenRow(5), std::string(80, 'm'));
    EXPECT_EQ(world.ScreenRow(24), std::string(80, ' ')) << callerRows;
    EXPECT_EQ(world.ScreenRow(25), std::string(80, ' ')) << callerRows;

    // A full repaint of that snapshot stops above the old status line too.
    SaveDefaults();
    RepaintScreen(saved);
    EXPECT_EQ(Sent().find('S'), std::string::npos) << callerRows;
    EXPECT_EQ(world.ScreenRow(24), std::string(80, ' ')) << callerRows;
  }
}

TEST_F(ScreenRepaint, TheCallersLastCellIsNeverSent) {
  ScreenImage shown = BlankImage();
  ScreenImage wanted = shown;
  PutText(wanted, 79, 24, "yz", 0x0E);
  RepaintChanges(shown, wanted);
  EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[24;79H\x1b[1;33my");
  EXPECT_EQ(CharAt(80, 24), 'z');  // the sysop's screen shows it
  EXPECT_EQ(CharAt(1, 1), ' ');   // and nothing scrolled

  // AVATAR: a run that ends in it goes out one cell shorter.
  SetTerminal(Terminal::kAvatar);
  Session().screenLength = 2;
  ScreenImage image = BlankImage();
  PutText(image, 1, 2, std::string(80, 'Q'), 0x07);
  SaveDefaults();
  RepaintScreen(image);
  EXPECT_EQ(Sent(), std::string("\x16\x01\x03\x0c\x16\x08\x02\x01\x16\x01\x07\x19Q\x4f\x16\x08\x03\x01"
                                "\x16\x01\x07\x16\x08\x06\x05",
                                25));
  EXPECT_EQ(CharAt(80, 2), 'Q');

  // A window that ends above the caller's last row has no such cell.
  SetTerminal(Terminal::kAnsi);
  Session().screenLength = 24;
  world.console.SetWindow(1, 1, 80, 23);
  image = BlankImage();
  PutText(image, 1, 23, std::string(80, 'W'), 0x07);
  RepaintScreen(image);
  EXPECT_NE(Sent().find(std::string(80, 'W')), std::string::npos);
}

TEST_F(ScreenRepaint, AnsiRepaintSkipsBlanksAndTrailingBlanks) {
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, "Hi", 0x07);
  PutText(image, 11, 2, "X", 0x1E);  // after ten blanks
  PutText(image, 4, 4, "Y", 0x0F);   // after three blanks, below an empty row
  SaveDefaults();
  world.console.Write("old screen");
  RepaintScreen(image);
  EXPECT_EQ(Sent(),
            "\x1b[0;36m\x1b[2J\x1b[H\x1b[37mHi\x1b[2;1H\x1b[10C\x1b[1;33;44mX\x1b[4;1H\x1b[0;36m   \x1b[1;37mY"
            "\x1b[0m\x1b[6;5H");
  EXPECT_EQ(CharAt(1, 1), 'H');
  EXPECT_EQ(CharAt(11, 2), 'X');
  EXPECT_EQ(AttrAt(11, 2), 0x1E);
  EXPECT_EQ(CharAt(4, 4), 'Y');
  EXPECT_EQ(CharAt(4, 1), ' ');
  // Blanks are drawn in the repaint colour; a terminal cannot show the difference.
  EXPECT_EQ(AttrAt(2, 4), 3);
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 6);
  EXPECT_EQ(world.console.Attr(), 7);
  EXPECT_EQ(Session().currentFg, 7);
}

TEST_F(ScreenRepaint, AnsiRepaintRowEndsAndTheUnsentLastCell) {
  Session().screenLength = 2;
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, std::string(80, 'Z'), 0x07);
  PutText(image, 1, 2, std::string(80, 'Q'), 0x07);
  PutText(image, 80, 2, " ", 0x10);  // a space on a background: not a blank
  SaveDefaults();
  RepaintScreen(image);
  EXPECT_EQ(Sent(), "\x1b[0;36m\x1b[2J\x1b[H\x1b[37m" + std::string(80, 'Z') + "\x1b[2;1H" + std::string(79, 'Q') +
                        "\x1b[30;44m\x1b[0m\x1b[6;5H");
  EXPECT_EQ(AttrAt(80, 2), 0x10);
}

TEST_F(ScreenRepaint, RepaintOfTheWindowsLastCellDoesNotScroll) {
  world.console.SetWindow(1, 1, 80, 23);
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, "top", 0x07);
  PutText(image, 1, 23, std::string(80, '#'), 0x0A);
  SaveDefaults();
  RepaintScreen(image);
  EXPECT_EQ(world.ScreenRow(1).substr(0, 4), "top ");
  EXPECT_EQ(CharAt(80, 23), '#');
  EXPECT_EQ(CharAt(1, 23), '#');
  // And by difference.
  ScreenImage changed = image;
  changed.Set(80, 23, '*', 0x0C);
  RepaintChanges(image, changed);
  EXPECT_EQ(CharAt(80, 23), '*');
  EXPECT_EQ(CharAt(1, 1), 't');
}

TEST_F(ScreenRepaint, AvatarRepaintOfABoxRow) {
  SetTerminal(Terminal::kAvatar);
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, std::string(80, '\xc4'), 0x08);
  Session().screenLength = 3;
  SaveDefaults();
  RepaintScreen(image);
  EXPECT_EQ(Sent(), std::string("\x16\x01\x03\x0c\x16\x01\x08\x19\xc4\x50\x16\x08\x02\x01"
                                "\x16\x08\x03\x01\x16\x01\x07\x16\x08\x06\x05",
                                25));
  EXPECT_EQ(CharAt(80, 1), 0xC4);
  EXPECT_EQ(AttrAt(80, 1), 0x08);
}

TEST_F(ScreenRepaint, AvatarRunsJoinSpacesAndRepeatFromFour) {
  SetTerminal(Terminal::kAvatar);
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, "AAA", 0x0F);
  PutText(image, 6, 1, "BBBBB", 0x0E);  // two grey spaces in between
  PutText(image, 3, 2, "CCCC", 0x1B);
  Session().screenLength = 2;
  SaveDefaults();
  RepaintScreen(image);
  std::string expected = std::string("\x16\x01\x03\x0c", 4) +   // colour 3, clear
                         "\x16\x01\x0f" "AAA" "  " +            // the spaces take the foreground before them
                         "\x16\x01\x0e\x19" "B\x05" +           // five B as one repeat
                         "\x16\x08\x02\x01" +                   // the row ended in blanks
                         "  " +                                 // a space run in the colour before it
                         "\x16\x01\x1b\x19" "C\x04" +
                         "\x16\x01\x07\x16\x08\x06\x05";
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(CharAt(3, 2), 'C');
  EXPECT_EQ(AttrAt(6, 2), 0x1B);
}

TEST_F(ScreenRepaint, FullRepaintSendsCellCharactersUnchanged) {
  // Unlike the difference repaint, no cell is blanked: "@X1F" is no colour
  // code here, and a form feed clears the caller's screen and the local one.
  Session().screenLength = 1;
  ScreenImage image = BlankImage();
  PutText(image, 1, 1, "@X1F\x0c" "B", 0x07);
  SaveDefaults();
  RepaintScreen(image);
  EXPECT_EQ(Sent(), "\x1b[0;36m\x1b[2J\x1b[H\x1b[37m@X1F\x0c" "B\x1b[0m\x1b[6;5H");
  EXPECT_EQ(CharAt(1, 1), 'B');
  EXPECT_EQ(CharAt(2, 1), ' ');
  EXPECT_EQ(Session().currentFg, 7);
  EXPECT_EQ(Session().currentBg, 0);
}

TEST_F(ScreenRepaint, PlainCallerGetsNoFullRepaint) {
  SetTerminal(Terminal::kPlain);
  world.console.Write("kept");
  RepaintScreen(BlankImage());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(CharAt(1, 1), 'k');
}

TEST_F(ScreenRepaint, LocalOutputOffRepaintsOnlyTheCaller) {
  world.console.Write("kept");
  Session().localOutputOff = true;
  ScreenImage wanted = BlankImage();
  PutText(wanted, 1, 1, "XYZ", 0x07);
  RepaintChanges(LiveScreen(), wanted);
  EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[1;1HXYZ ");
  EXPECT_EQ(CharAt(1, 1), 'k');
}

}  // namespace
}  // namespace zyp::test
