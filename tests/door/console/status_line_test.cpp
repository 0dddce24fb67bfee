// The status line: its pages, hiding it, and the two sysop editors on its rows.
#include "door/console/status_line.h"

#include <gtest/gtest.h>

#include "door/input/hotkeys.h"
#include "door/session/door_session.h"
#include "platform/platform.h"
#include "tests/door/input/input_env.h"

namespace zyp {
namespace {

// An attribute is background * 16 + foreground, so these two match the colours the fixture
// configures: 3 * 16 + 0 = 0x30 and 1 * 16 + 14 = 0x1E.
constexpr uint8_t kBar = 0x30;        // black on cyan
constexpr uint8_t kHighlight = 0x1E;  // yellow on blue

// Text laid out at columns of an 80-column row.
class RowText {
 public:
  // Columns count from 1. Text that would pass column 80 is cut, so the row stays 80 long: at
  // column 79 a text of three characters keeps two. A later call overwrites an earlier one where
  // they overlap.
  RowText& At(int column, std::string_view text) {
    row_.replace(static_cast<size_t>(column - 1), std::min(text.size(), 81 - static_cast<size_t>(column)), text.substr(0, 81 - column));
    return *this;
  }
  // The tests spell this conversion out because the comparison of std::string is a template and
  // does not apply it by itself.
  operator std::string() const { return row_; }

 private:
  std::string row_ = std::string(80, ' ');
};

class StatusLineTest : public test::InputTest {
 protected:
  // The base class is built first, so world.idle exists when idle wraps it. EnableStatusLine comes
  // last because it draws the bar at once from the settings made before it; TallStatusLineTest
  // checks that first drawing.
  explicit StatusLineTest(int rows = 25) : InputTest(rows), idle(world.idle) {
    test::InstallProbe(idle);
    DoorSession& s = Session();
    s.config.SetStatusForeground(0);
    s.config.SetStatusBackground(3);
    s.config.SetHighlightForeground(14);
    s.config.SetHighlightBackground(1);
    s.user.SetHandle("JD");
    s.user.SetLocation("Springfield");
    s.errorFree = true;
    s.exitInfo.SetStatusPage(1);
    // "1" goes by the paging hours, "2" forces paging off and "3" forces it on.
    s.pageStatus = "2";
    EnableStatusLine();
  }
  int Rows() const { return world.console.Rows(); }
  // Row 1 or 2 of the bar, whatever the screen's height: on 25 rows these are screen rows 24 and
  // 25.
  std::string Bar(int row) const { return world.ScreenRow(Rows() - 2 + row); }
  uint8_t BarAttr(int column, int row) const { return world.console.AttrAt(column, Rows() - 2 + row); }
  void Page(int n) { ShowStatusPage(n); }
  // A local key through the hotkey layer.
  void Hotkey(uint8_t scan) {
    KeyEvent event;
    event.scan = scan;
    event.fromLocal = true;
    ASSERT_EQ(world.RunUntilExit([&] { RunSessionHotkey(event); }), -1);
  }

  test::ProbingIdle idle;
};

TEST_F(StatusLineTest, PageOneWithEveryItem) {
  DoorSession& s = Session();
  s.iemsiLogin = true;
  s.avatarMode = true;
  s.ripMode = true;
  s.exitInfo.SetSysopNext(1);
  DrawStatusLine();
  // The columns are fixed: the caller's text has 1 to 59, the paging indicator 60 to 69, and the
  // node starts at 70.
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Jane Doe (JD) of Springfield at 14400/ARQ BPS").At(60, "(PAGE OFF)").At(70, "(Node 2)")));
  EXPECT_EQ(Bar(2), std::string(RowText()
                                    .At(1, "Security: 50  Time: 60 mins")
                                    .At(35, "(IEMSI)")
                                    .At(42, "(ANSI)(AVT)")
                                    .At(53, "(RIP)(SN)")
                                    .At(70, "(F9)=Help")));
  EXPECT_EQ(BarAttr(1, 1), kBar);
  EXPECT_EQ(BarAttr(60, 1), kHighlight);  // the forced paging mode stands out
  EXPECT_EQ(BarAttr(70, 1), kBar);
  EXPECT_EQ(BarAttr(80, 2), kBar);
}

TEST_F(StatusLineTest, PageOneLeavesOutWhatIsNotThere) {
  DoorSession& s = Session();
  s.user.SetHandle("");
  s.errorFree = false;
  s.ansiMode = false;
  // Not one of the three modes, so the paging indicator is left out altogether.
  s.pageStatus = "x";
  DrawStatusLine();
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Jane Doe of Springfield at 14400 BPS").At(70, "(Node 2)")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Security: 50  Time: 60 mins").At(70, "(F9)=Help")));
}

TEST_F(StatusLineTest, LongCallerTextStopsBeforeThePagingIndicator) {
  Session().user.SetLocation(std::string(25, 'L'));
  Session().user.SetName(std::string(35, 'N'));
  DrawStatusLine();
  // Name, handle part and location take 35 + 9 + 25 = 69 columns before the rate even begins. Only
  // 59 fit, so the text ends with 15 of the 25 L's.
  const std::string full = std::string(35, 'N') + " (JD) of " + std::string(25, 'L') + " at 14400/ARQ BPS ";
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, full.substr(0, 59)).At(60, "(PAGE OFF)").At(70, "(Node 2)")));
}

TEST_F(StatusLineTest, PagingHoursIndicator) {
  Session().pageStatus = "1";
  // 9 May 1996 is a Thursday.
  Session().config.SetPageTimes(4, "08:00", "22:00");
  struct Case {
    int hour, minute;
    const char* shown;
  };
  // Both ends of the paging hours are excluded: 08:00 and 22:00 are off, 08:01 and 21:59 on. The
  // trailing blank in "(PAGE ON) " makes it as wide as "(PAGE OFF)".
  for (Case c : {Case{8, 0, "(PAGE OFF)"}, Case{8, 1, "(PAGE ON) "}, Case{21, 59, "(PAGE ON) "}, Case{22, 0, "(PAGE OFF)"}}) {
    world.clock.Set(1996, 5, 9, c.hour, c.minute);
    DrawStatusLine();
    EXPECT_EQ(Bar(1).substr(59, 10), c.shown) << c.hour << ":" << c.minute;
    EXPECT_EQ(BarAttr(60, 1), kBar);
  }
  Session().pageStatus = "3";
  DrawStatusLine();
  EXPECT_EQ(Bar(1).substr(59, 10), "(PAGE ON) ");
  EXPECT_EQ(BarAttr(60, 1), kHighlight);
}

TEST_F(StatusLineTest, PasswordViewAndTheWantsChatOverlap) {
  DoorSession& s = Session();
  s.passwordView = true;
  // The password view takes its text from this field, after the pWd: tag.
  s.user.SetOrganisation("Acme Ltd pWd:Sesame7");
  DrawStatusLine();
  EXPECT_EQ(Bar(2).substr(59), std::string(RowText().At(1, "PW: Sesame7")).substr(0, 21));
  EXPECT_EQ(BarAttr(60, 2), 0x4F);
  EXPECT_EQ(BarAttr(70, 2), 0x4F);  // "(F9)=Help" is not shown

  // Without the tag a fixed text takes the password's place from column 60. It covers WANTS CHAT,
  // which starts at column 57, so only a blank and "WA" are left in front of it.
  s.user.SetOrganisation("Acme Ltd");
  s.exitInfo.SetWantsChat(1);
  DrawStatusLine();
  EXPECT_EQ(Bar(2).substr(56), " WAVRG!LOGIN REQUiRED!  ");
  // Blinking adds 8 to the background: 14 + 16 * (1 + 8) = 0x9E. The 0x4F of the password field
  // becomes 0xCF in the same way.
  EXPECT_EQ(BarAttr(57, 2), static_cast<uint8_t>(14 + 16 * 9));  // blinking highlight
  EXPECT_EQ(BarAttr(60, 2), 0xCF);

  s.passwordView = false;
  DrawStatusLine();
  EXPECT_EQ(Bar(2).substr(56), " WANTS CHAT  (F9)=Help  ");
  EXPECT_EQ(BarAttr(70, 2), kBar);
}

TEST_F(StatusLineTest, OtherPages) {
  DoorSession& s = Session();
  s.user.SetVoicePhone("555-1234");
  s.user.SetDataPhone("555-9876");
  s.user.SetLastTime("21:15");
  // Dates are stored as month-day-year and shown with the day first and the month's name, so this
  // one reads 08-May-96.
  s.user.SetLastDate("05-08-96");
  s.user.SetFirstDate("01-02-93");
  s.user.SetBirthDate("03-15-70");
  s.user.SetCalls(42);
  s.user.SetUploadsK(120);
  s.user.SetUploads(3);
  s.user.SetDownloadsK(4500);
  s.user.SetDownloads(17);
  // Bit 0 is the leftmost flag: 0x05 sets bits 0 and 2 and shows as X-X-----. Sets 0 to 3 appear
  // as A to D.
  s.user.SetFlagSet(0, 0x05);
  s.user.SetFlagSet(3, 0xFF);
  s.user.SetMsgsPosted(12);
  s.user.SetHighRead(3456);
  s.user.SetGroup(3);
  s.user.SetCredit(-5);
  s.languageInfo.SetName("English");
  s.sysInfo.SetLastCaller("John Smith");
  s.sysInfo.SetTotalCalls(123456);
  s.printerOn = true;

  Page(2);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Voice#: 555-1234").At(26, "Last call: 21:15 on 08-May-96").At(59, "First call: 02-Jan-93")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Data #: 555-9876").At(23, "Times called: 42").At(48, "Age: 26").At(60, "Birthdate: 15-Mar-70")));
  Page(3);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Uploads: 120k (3)").At(25, "Downloads: 4500k (17)")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Flags: (A):X-X-----  (B):--------  (C):--------  (D):XXXXXXXX")));
  Page(4);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Last caller: John Smith    Total system calls: 123456").At(68, "(Time 14:05:09)")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "(Printer ON )").At(20, "(Local screen OFF)").At(46, "Next event none, errorlevel 0")));
  s.eventInfo.SetEventStatus(1);
  s.eventInfo.SetStartTime("23:30");
  s.eventInfo.SetErrorlevel(40);
  DrawStatusLine();
  EXPECT_EQ(Bar(2).substr(45), "Next event 23:30, errorlevel 40    ");
  Page(5);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Msgs posted    : 12").At(28, "Highread : 3456").At(59, "English").At(70, "Group 3")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Credit         : -5").At(28, "Handle   : JD")));
  Page(9);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "ALT: (C)hat          (H)angup (J)Shell (L)ockout (P)WDview (E)dit, (N)extOn")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "     (S)ecurity (O)verride Paging ^\x18-Inc Time ^\x19-Dec Time (F1)-(F7)=Extra Stats")));
  Page(8);
  EXPECT_NE(Bar(1), std::string(80, ' '));
}

TEST_F(StatusLineTest, ChatReasonAndIemsiPages) {
  DoorSession& s = Session();
  const std::string blank(80, ' ');
  // Pages 6 and 7 have nothing to show until there is a chat reason or an IEMSI session, and 0 and
  // 11 have no content of their own; each still paints the bar in its colour.
  for (int page : {6, 7, 0, 11}) {
    Page(page);
    EXPECT_EQ(Bar(1), blank) << page;
    EXPECT_EQ(Bar(2), blank) << page;
    EXPECT_EQ(BarAttr(1, 1), kBar);
  }
  s.exitInfo.SetChatReason("Need help with the file areas");
  Page(6);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Chat (Jane Doe):")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Need help with the file areas")));
  s.exitInfo.SetIemsiSession(1);
  // Split at the commas into product, version and serial number; a text with no comma, like Plain
  // below, leaves the last two empty.
  s.exitInfo.SetIemsiSoftware("FrontTerm,2.1,A1234");
  s.exitInfo.SetIemsiText("Hello there");
  Page(7);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Remote is using FrontTerm 2.1")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Serial number A1234").At(52, "Hello there")));
  s.exitInfo.SetIemsiSoftware("Plain");
  Page(7);
  EXPECT_EQ(Bar(1), std::string(RowText().At(1, "Remote is using Plain")));
  EXPECT_EQ(Bar(2), std::string(RowText().At(1, "Serial number").At(52, "Hello there")));
}

TEST_F(StatusLineTest, DrawingLeavesTheDoorsCursorColourAndWindow) {
  // The bar's rows 24 and 25 lie outside this window, so the test notices a draw that changes
  // window, cursor or colour to reach them and does not put them back.
  world.console.SetWindow(1, 3, 80, 23);
  world.console.GotoXY(5, 7);
  world.console.SetAttr(0x1E);
  Page(2);
  EXPECT_EQ(world.console.WhereX(), 5);
  EXPECT_EQ(world.console.WhereY(), 7);
  EXPECT_EQ(world.console.Attr(), 0x1E);
  EXPECT_EQ(world.console.Window().top, 3);
  EXPECT_EQ(world.console.Window().bottom, 23);
}

TEST_F(StatusLineTest, HidingGivesTheRowsToTheDoorAndShowingTakesThemBack) {
  EXPECT_EQ(world.console.Window().bottom, 23);
  EXPECT_EQ(world.console.PinnedRows(), 2);  // a shorter terminal keeps the bar in sight
  Hotkey(0x44);  // F10
  EXPECT_EQ(world.console.PinnedRows(), 0);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 10);
  EXPECT_EQ(Bar(1), std::string(80, ' '));
  EXPECT_EQ(BarAttr(1, 1), 7);
  EXPECT_EQ(world.console.Window().bottom, 25);
  EXPECT_EQ(world.console.CursorRow(), 25);
  EXPECT_EQ(world.console.Attr(), 7);
  DrawStatusLine();  // nothing while hidden
  EXPECT_EQ(Bar(1), std::string(80, ' '));
  // A page key brings the hidden line back on that key's page and takes the two rows from the
  // door's window again.
  Hotkey(0x3D);  // F3
  EXPECT_EQ(Session().exitInfo.StatusPage(), 3);
  EXPECT_EQ(world.console.Window().bottom, 23);
  EXPECT_EQ(world.console.PinnedRows(), 2);
  EXPECT_EQ(Bar(1).substr(0, 8), "Uploads:");
}

TEST_F(StatusLineTest, APlainCallersLinesStayInSightAroundAHiddenLine) {
  // The local screen shows a plain caller's teletype: hiding the bar leaves
  // the cursor behind the last line, and lines written on the two rows it gave
  // move up above it when it comes back, as more lines would move them.
  std::string lines;
  for (int n = 1; n <= 23; ++n) lines += (n > 1 ? "\r\nline " : "line ") + std::to_string(n);
  ASSERT_NO_FATAL_FAILURE(StartPlainCaller(lines));
  Hotkey(0x44);  // F10
  EXPECT_EQ(world.console.CursorColumn(), 8);
  EXPECT_EQ(world.console.CursorRow(), 23);
  ASSERT_EQ(world.RunUntilExit([] { OutRaw("\r\nline 24\r\nline 25"); }), -1);
  EXPECT_EQ(Row(25), "line 25");
  Hotkey(0x3B);  // F1
  EXPECT_EQ(Row(1), "line 3");
  EXPECT_EQ(Row(23), "line 25");
  EXPECT_EQ(Bar(1).substr(0, 8), "Jane Doe");
  EXPECT_EQ(world.console.CursorColumn(), 8);
  EXPECT_EQ(world.console.CursorRow(), 23);
  // The window ends at row 23 again: the new line scrolls the rows above the bar and leaves the
  // bar itself alone.
  ASSERT_EQ(world.RunUntilExit([] { OutRaw("\r\nline 26"); }), -1);
  EXPECT_EQ(Row(22), "line 25");
  EXPECT_EQ(Row(23), "line 26");
  EXPECT_EQ(Bar(1).substr(0, 8), "Jane Doe");
}

TEST_F(StatusLineTest, FunctionKeysOnlyChangeThePageWhileTheLineIsOff) {
  Session().statusLineOn = false;
  world.console.SetWindow(1, 1, 80, 25);
  world.console.SetAttr(7);
  // Clears the bar the fixture drew, so that text found at the end could only have come from the
  // key.
  world.console.ClearWindow();
  Hotkey(0x3C);  // F2
  EXPECT_EQ(Session().exitInfo.StatusPage(), 2);
  EXPECT_EQ(world.ScreenText(), "");
}

class TallStatusLineTest : public StatusLineTest, public ::testing::WithParamInterface<int> {
 protected:
  TallStatusLineTest() : StatusLineTest(GetParam()) {}
};

TEST_P(TallStatusLineTest, SitsOnTheTwoBottomRows) {
  const int rows = GetParam();
  EXPECT_EQ(world.ScreenRow(rows - 1).substr(0, 8), "Jane Doe");
  EXPECT_EQ(world.ScreenRow(rows).substr(0, 9), "Security:");
  EXPECT_EQ(world.console.Window().bottom, rows - 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, TallStatusLineTest, ::testing::Values(25, 43, 50));

TEST_F(StatusLineTest, OverridePagingChoosesAndStores) {
  Session().pageStatus = "2";
  world.console.GotoXY(4, 6);
  // This key is already waiting, so the choice has moved from 2 to 1 by the time the editor idles.
  // The second Left comes 100 ms later, which leaves a pause for the probe to look at the bar, and
  // wraps from 1 to 3.
  world.keyboard.Push({0, 0x4B});  // Left: 1
  std::string whileAtOne;
  idle.probe = [&] {
    if (whileAtOne.empty()) {
      whileAtOne = Bar(1).substr(0, 33);
      // The blanks around a choice belong to its coloured field: PAGE HOURS fills columns 2 to 13
      // and PAGE OFF starts at 14.
      EXPECT_EQ(BarAttr(2, 1), kHighlight);   // " PAGE HOURS "
      EXPECT_EQ(BarAttr(14, 1), kBar);        // " PAGE OFF "
    }
  };
  world.keyboard.PushAt(world.clock.NowMs() + 100, {0, 0x4B});  // Left again: 3
  world.keyboard.PushAt(world.clock.NowMs() + 200, {13, 0x1C});
  ASSERT_EQ(world.RunUntilExit([] { OverridePaging(); }), -1);
  EXPECT_EQ(whileAtOne, "  PAGE HOURS  PAGE OFF  PAGE ON  ");
  EXPECT_EQ(Session().pageStatus, "3");
  EXPECT_EQ(world.ReadFile("bbs/pagestat.ra"), "3\r\n");
  EXPECT_EQ(Bar(1).substr(59, 10), "(PAGE ON) ");  // redrawn
  EXPECT_EQ(world.console.WhereX(), 4);
  EXPECT_EQ(world.console.WhereY(), 6);
  EXPECT_EQ(world.console.Window().bottom, 23);

  // Right from 3 wraps to 1; Esc keeps everything.
  world.keyboard.Push({0, 0x4D});
  world.keyboard.Push({27, 0x01});
  ASSERT_EQ(world.RunUntilExit([] { OverridePaging(); }), -1);
  EXPECT_EQ(Session().pageStatus, "3");
  EXPECT_EQ(world.ReadFile("bbs/pagestat.ra"), "3\r\n");
}

TEST_F(StatusLineTest, SecurityLevelEditor) {
  world.console.GotoXY(7, 9);
  // The field opens with the present level, 50, so two Backspaces empty it before the typing.
  // 70000 is more than 16 bits can hold and is brought down to 65535.
  world.keyboard.Push({8, 0x0E});
  world.keyboard.Push({8, 0x0E});
  world.keyboard.Type("70000");
  world.keyboard.Push({13, 0x1C});
  Hotkey(0x1F);  // Alt-S
  EXPECT_EQ(Session().user.Security(), 65535);
  EXPECT_EQ(Bar(2).substr(0, 16), "Security: 65535 ");
  EXPECT_EQ(world.console.WhereX(), 7);
  EXPECT_EQ(world.console.WhereY(), 9);

  // No caller loaded: nothing happens and no key is taken.
  Session().user.SetName("");
  world.keyboard.Type("1");
  Hotkey(0x1F);
  EXPECT_EQ(Session().user.Security(), 65535);
  EXPECT_EQ(world.keyboard.Pending(), 1u);
}

TEST_F(StatusLineTest, EditorsStillUseTheBottomRowsWhileHidden) {
  Hotkey(0x44);  // F10
  world.keyboard.Push({8, 0x0E});
  world.keyboard.Push({8, 0x0E});
  world.keyboard.Type("20");
  world.keyboard.Push({13, 0x1C});
  Hotkey(0x1F);
  EXPECT_EQ(Session().user.Security(), 20);
  // The prompt takes the bottom rows although the bar is hidden, and the door's window keeps all
  // 25 rows.
  EXPECT_EQ(Bar(1).substr(0, 16), "New security: 20");
  EXPECT_EQ(world.console.Window().bottom, 25);
}

// Alt-S and Alt-O read the local keyboard alone: a caller's key that waits on
// the line must not wake them (they would spin a core until the sysop is done).
TEST_F(StatusLineTest, SysopFormsSleepWhileACallersKeyWaits) {
  for (uint8_t hotkey : {uint8_t{0x1F}, uint8_t{0x18}}) {  // Alt-S, Alt-O
    SCOPED_TRACE(hotkey);
    world.line.Inject("x");
    world.keyboard.PushAt(world.clock.NowMs() + 10000, {27, 0x01});
    const int64_t start = world.clock.NowMs();
    // Only the waits of this form are to count: 10000 ms in steps of 500 make 20, with one more
    // allowed below.
    const int waitsBefore = world.idle.waits;
    Hotkey(hotkey);
    EXPECT_EQ(world.clock.NowMs() - start, 10000);
    // Half a second at most per wait, and no more than that.
    EXPECT_LE(world.idle.waits - waitsBefore, 21);
    EXPECT_TRUE(world.line.DataReady());  // the caller's key stays for the door's next poll
    (void)world.line.Receive();
  }
  EXPECT_EQ(world.idle.keyboardOnlyWaits, world.idle.waits);
}

// A sysop form whose keyboard goes away ends as if Esc were pressed, and the
// session's own checks end a session whose caller has gone too.
TEST_F(StatusLineTest, SysopFormsEndAsEscWhenTheLocalKeyboardGoesAway) {
  // The digit is typed but never confirmed, so losing the keyboard a second later must leave the
  // level at 50.
  world.keyboard.Type("9");
  world.keyboard.GoneAt(world.clock.NowMs() + 1000);
  Hotkey(0x1F);
  EXPECT_EQ(Session().user.Security(), 50);
  Hotkey(0x18);
  EXPECT_EQ(Session().pageStatus, "2");
}

TEST_F(StatusLineTest, AltSOpenThenConsoleGoneThenCallerGoneEndsWithSix) {
  const int64_t start = world.clock.NowMs();
  // Alt-S opens the form from the door's own polling. The keyboard goes after one second, which
  // closes the form, and the carrier after two. The session can end by the third second only if
  // the form has handed control back to the polling that sees the lost carrier.
  world.keyboard.Push({0, 0x1F});
  world.keyboard.GoneAt(start + 1000);
  world.line.Inject("x");
  world.line.DropCarrierAt(start + 2000);
  EXPECT_EQ(PollFor(60000), 6);
  EXPECT_LE(world.clock.NowMs() - start, 3000);
}

TEST(StatusLineFormatsTest, DatesAndFlags) {
  EXPECT_EQ(StatusDate("03-15-70"), "15-Mar-70");
  EXPECT_EQ(StatusDate("12-24-96"), "24-Dec-96");
  // The result is day, month name and year joined by dashes: an empty date leaves just the two
  // dashes, and month 13 has no name, which gives 01--96.
  EXPECT_EQ(StatusDate(""), "--");
  EXPECT_EQ(StatusDate("13-01-96"), "01--96");
  EXPECT_EQ(FlagText(0x05), "X-X-----");
  EXPECT_EQ(FlagText(0x80), "-------X");
}

}  // namespace
}  // namespace zyp
