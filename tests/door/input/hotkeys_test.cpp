// The sysop's hotkeys: only local keys act, and what each one does, the shell
// and the sysop's programs included.
#include "door/input/hotkeys.h"

#include <gtest/gtest.h>

#include "common/pc_keys.h"
#include "door/console/status_line.h"
#include "door/console/sysop_chat.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/door/session/session_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

// The fixture turns logging on, so each way of ending the program can be told apart by its
// errorlevel, the line's DTR changes, the log in bbs/ and the drop file.
class HotkeysTest : public test::InputTest {
 protected:
  HotkeysTest() {
    Session().logEnabled = true;
    Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  }
  // Reads keys through GetKey until one comes; -1 when the program goes on.
  int PollUntilKey() {
    // A return of -1 alone does not prove that a key came, since it also stands for 10 seconds
    // without one. The lambda stores each event before testing it, so after such a time-out
    // lastEvent is empty and a check of its code fails.
    return PollUntil(
        [this](const KeyEvent& e) {
          lastEvent = e;
          return !e.Empty();
        },
        10000);
  }
  // When the program ends inside GetKey the lambda is not called for that key, so this keeps the
  // event of an earlier poll.
  KeyEvent lastEvent;
};

TEST_F(HotkeysTest, TheCallersAltHCodeDoesNotHangUpTheSysopsDoes) {
  // The length has to be given, as the leading NUL would otherwise end the string. The caller's
  // NUL and 0x23 make the same code as the local key pushed below; just the origin differs.
  world.line.Inject(std::string("\0\x23", 2));
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.Code(), kKeyAltH);
  EXPECT_FALSE(lastEvent.fromLocal);
  EXPECT_TRUE(world.line.dtrChanges.empty());

  world.keyboard.Push({0, 0x23});
  EXPECT_EQ(PollUntilKey(), 0);
  // The first change on the line is DTR going low, which is the hang-up itself.
  EXPECT_EQ(world.line.dtrChanges.front(), false);
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("User off-line  (BBS hang-up)"), std::string::npos);
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(HotkeysTest, AltHWithoutACallerJustEnds) {
  // Without a remote link the key still ends the program with errorlevel 0, but there is no line
  // to drop.
  Session().remoteLink = false;
  world.keyboard.Push({0, 0x23});
  EXPECT_EQ(PollUntilKey(), 0);
  EXPECT_TRUE(world.line.dtrChanges.empty());
}

TEST_F(HotkeysTest, CallersFunctionKeysChangeNothing) {
  // Page 3 is neither the page F1 chooses (1) nor that of F10 (10), so a caller's key that did act
  // would show.
  Session().exitInfo.SetStatusPage(3);
  world.line.Inject(std::string("\0\x3b\0\x44\0\x2d", 6));  // F1, F10, Alt-X
  // One poll takes one key, and an Alt-X that acted would return 0 instead of -1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 3);
}

TEST_F(HotkeysTest, LocalFunctionKeysChooseTheStatusPage) {
  // The page is the scan code less 0x3A: 0x3B gives 1, 0x43 gives 9 and 0x44 gives 10.
  world.keyboard.Push({0, 0x3B});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 1);
  EXPECT_EQ(lastEvent.Code(), 0x3B00);  // handed on unchanged
  EXPECT_TRUE(lastEvent.fromLocal);
  world.keyboard.Push({0, 0x43});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 9);
  world.keyboard.Push({0, 0x44});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 10);
}

TEST_F(HotkeysTest, CtrlUpAndDownGiveAndTakeMinutes) {
  DoorSession& s = Session();
  struct Case {
    uint16_t key;
    uint16_t before, after;
    int16_t freeAfter;
  };
  // Minutes stay between 0 and 32000, and freeMinutes moves only when the minutes did: 31999 goes
  // up to 32000 with 1 free, while at 32000 another Ctrl-Up changes neither. Ctrl-Down likewise
  // takes 10 to 9 with -1 free and stops at 0.
  for (Case c : {Case{kKeyCtrlUp, 31999, 32000, 1}, Case{kKeyCtrlUp, 32000, 32000, 0}, Case{kKeyCtrlDown, 10, 9, -1},
                 Case{kKeyCtrlDown, 0, 0, 0}}) {
    s.minutesLeft = c.before;
    s.freeMinutes = 0;
    s.exitInfo.SetStatusPage(4);
    // Key codes hold the scan code in the high byte, and the keyboard wants it as a separate byte.
    world.keyboard.Push({0, static_cast<uint8_t>(c.key >> 8)});
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(s.minutesLeft, c.after);
    EXPECT_EQ(s.freeMinutes, c.freeAfter);
    // Starting from page 4 shows that the key switches to page 1 even where the limit left the
    // minutes alone.
    EXPECT_EQ(s.exitInfo.StatusPage(), 1);
  }
  // Without a caller loaded the keys are ignored.
  s.user.SetName("");
  s.exitInfo.SetStatusPage(4);
  world.keyboard.Push({0, kKeyCtrlUp >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  // The last case left 0 minutes, so a Ctrl-Up that was obeyed would give 1 here.
  EXPECT_EQ(s.minutesLeft, 0);
  EXPECT_EQ(s.exitInfo.StatusPage(), 4);
}

TEST_F(HotkeysTest, TogglesForNextOnAndPasswordView) {
  DoorSession& s = Session();
  // The first round switches both on, the second switches them off again.
  for (int round = 0; round < 2; ++round) {
    world.keyboard.Push({0, kKeyAltN >> 8});
    world.keyboard.Push({0, kKeyAltP >> 8});
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(s.exitInfo.SysopNext() != 0, round == 0);
    EXPECT_EQ(s.passwordView, round == 0);
  }
}

TEST_F(HotkeysTest, AltXLeavesAtOnce) {
  // The status line is put up first and row 25 checked for text; otherwise finding that row empty
  // after the key would prove nothing.
  Session().exitInfo.SetStatusPage(1);
  EnableStatusLine();
  ASSERT_NE(Row(25), "");
  world.keyboard.Push({0, kKeyAltX >> 8});
  EXPECT_EQ(PollUntilKey(), 0);
  // The whole screen is cleared, the status line's rows too.
  EXPECT_EQ(world.ScreenText(), "\xFE EXITING...");
  EXPECT_EQ(world.console.AttrAt(1, 1), 7);
  EXPECT_EQ(world.console.Window().bottom, 25);
  // Unlike Alt-H, this exit neither hangs up nor writes to the log, although the fixture has
  // logging on.
  EXPECT_TRUE(world.line.dtrChanges.empty());
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
  EXPECT_FALSE(world.Exists("bbs/ra.log"));
}

TEST_F(HotkeysTest, AltLLocksTheCallerOutWithTheDisplayFile) {
  Session().config.SetTextPath(world.Dir() + "/text/");
  // Both files hold the same text, so the check below holds whichever of them is sent.
  world.WriteFile("text/LOCKOUT.ANS", "You are locked out of this BBS.\r\n");
  world.WriteFile("text/LOCKOUT.ASC", "You are locked out of this BBS.\r\n");
  const int64_t start = world.clock.NowMs();
  world.keyboard.Push({0, kKeyAltL >> 8});
  // Errorlevel 5 sets the lockout apart from the 0 of Alt-H and Alt-X.
  EXPECT_EQ(PollUntilKey(), 5);
  EXPECT_EQ(Session().user.Security(), 0);
  // The BBS gets the new level through the drop file.
  std::string drop = world.ReadFile("exitinfo.bbs");
  // The size must be right before the next check indexes into the file, hence an assertion that
  // stops the test.
  ASSERT_EQ(drop.size(), ExitInfo::kSize);
  // The drop file carries the user record inside it, so the byte's place is the sum of the two
  // offsets. The level was 50 before the key.
  EXPECT_EQ(static_cast<uint8_t>(drop[ExitInfo::kUserInfo + UserRecord::kSecurity]), 0);
  EXPECT_NE(world.line.Sent().find("You are locked out of this BBS."), std::string::npos);
  EXPECT_NE(world.line.Sent().find("\x07"), std::string::npos);
  EXPECT_EQ(world.line.dtrChanges.front(), false);
  // At least 1375 ms of test time pass between the key and the end of the program.
  EXPECT_GE(world.clock.NowMs() - start, 25 * 55);
}

TEST_F(HotkeysTest, AltLWithoutTheDisplayFileClearsTheScreenForThePrompts) {
  Session().config.SetTextPath(world.Dir() + "/text/");
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), 5);
  const std::string sent = world.line.Sent();
  // The later searches start at this position, so a colour or bell sent before the clearing does
  // not count.
  const size_t clear = sent.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;31m", clear), std::string::npos);  // light red for the two prompts
  EXPECT_NE(sent.find("\r\n\r\n\x07", clear), std::string::npos);
}

TEST_F(HotkeysTest, AltLWithoutAnOpenSessionWritesTheUserRecord) {
  // With no session open the new level goes straight into USERS.BBS, and no drop file is written.
  Session().sessionOpen = false;
  Session().config.SetMsgBasePath(world.Dir() + "/msg/");
  // Record numbers count from 0, so 1 is the second record, which is where the caller's is placed
  // below.
  Session().exitInfo.SetUserRecordNumber(1);
  UserRecord other;
  other.SetName("Someone Else");
  other.SetSecurity(20);
  UserRecord mine = Session().user;
  std::string users(reinterpret_cast<const char*>(other.data()), UserRecord::kSize);
  users.append(reinterpret_cast<const char*>(mine.data()), UserRecord::kSize);
  world.WriteFile("msg/USERS.BBS", users);
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), 5);
  std::string after = world.ReadFile("msg/USERS.BBS");
  ASSERT_EQ(after.size(), 2 * UserRecord::kSize);
  // The other user's record must stay the same to the byte; a wrong offset for the write would
  // show here.
  EXPECT_EQ(after.substr(0, UserRecord::kSize), users.substr(0, UserRecord::kSize));
  EXPECT_EQ(static_cast<uint8_t>(after[UserRecord::kSize + UserRecord::kSecurity]), 0);
  // The name's text starts at byte 1 of the record. Finding it shows that the lockout wrote back
  // the caller's record and not an empty one.
  EXPECT_EQ(after.substr(UserRecord::kSize + 1, 8), "Jane Doe");
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(HotkeysTest, AltLDoesNothingInTheLocalSession) {
  // The same key that ends a caller's session with errorlevel 5 is handed on here, and the level
  // stays at the fixture's 50.
  Session().localSession = true;
  Session().remoteLink = false;
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().user.Security(), 50);
}

// The sysop's shell and programs: what runs, and the screen put back on both ends.
class ShellHotkeysTest : public HotkeysTest {
 protected:
  ShellHotkeysTest() {
    world.process.env["COMSPEC"] = "/bin/sh";
    // Drive D: stands for the test folder, so D:\UTIL\X.EXE in a command becomes UTIL/X.EXE there.
    world.process.env["ZYP_DRIVE_D"] = world.Dir();
    world.WriteFile("UTIL/X.EXE", "");
    // The window ends at row 23 while the program below sets it to 25, so a bottom of 23
    // afterwards proves that the window was restored too.
    world.console.SetWindow(1, 1, 80, 23);
    GotoXY(5, 3);
    // The @X1F code sets the colour and takes up no cells.
    OutText("@X1FThe door's own screen");
    before = world.ScreenText();
    world.loader.program = [this](const platform::ChildProgram&) {
      world.console.SetWindow(1, 1, 80, 25);
      world.console.ClearWindow();  // what the program leaves on the screen is gone afterwards
      world.clock.Advance(5000);
      return platform::ChildOutcome{};
    };
  }
  std::string before;
};

TEST_F(ShellHotkeysTest, AltJShellsAndPutsTheScreenBack) {
  world.line.Inject(std::string("\0\x24", 2));  // the caller's Alt-J code does nothing
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_TRUE(world.loader.runs.empty());
  // What was sent so far is dropped, so the caller's terminal below starts blank and can get the
  // door's text only from the repaint after the shell.
  world.line.TakeSent();
  world.keyboard.Push({0, kKeyAltJ >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  ASSERT_EQ(world.loader.runs.size(), 1u);
  EXPECT_EQ(world.loader.runs[0].path, "/bin/sh");
  EXPECT_EQ(world.loader.runs[0].terminal, platform::ChildTerminal::kSysopConsole);
  EXPECT_EQ(world.ScreenText(), before);
  EXPECT_EQ(world.console.Window().bottom, 23);
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(world.line.Sent());
  EXPECT_TRUE(caller.Contains("The door's own screen"));
  EXPECT_FALSE(caller.Contains("Sysop shelled"));  // repainted over
}

TEST_F(ShellHotkeysTest, AltFKeysRunTheSysopsProgramsSplitAtTheFirstBlank) {
  // Blanks before the command, between its parts and at its end are dropped: this one gives the
  // path and the arguments "-a" and "b".
  Session().config.SetSysopProgram(3, "  D:\\UTIL\\X.EXE   -a b ");
  Session().config.SetSysopProgram(10, "D:\\UTIL\\X.EXE");
  Session().config.SetSysopProgram(2, "  ");
  // The program's number is the scan code less 0x67: 0x68 is 1, 0x6A is 3 and 0x71 is 10.
  for (uint8_t scan : {0x68, 0x69}) {  // Alt-F1 without a command, Alt-F2 with blanks only
    world.keyboard.Push({0, scan});
    EXPECT_EQ(PollUntilKey(), -1);
  }
  EXPECT_TRUE(world.loader.runs.empty());
  world.keyboard.Push({0, 0x6A});  // Alt-F3
  EXPECT_EQ(PollUntilKey(), -1);
  world.keyboard.Push({0, 0x71});  // Alt-F10
  EXPECT_EQ(PollUntilKey(), -1);
  ASSERT_EQ(world.loader.runs.size(), 2u);
  EXPECT_EQ(world.loader.runs[0].path, world.PathOf("UTIL/X.EXE"));
  EXPECT_EQ(world.loader.runs[0].arguments, (std::vector<std::string>{"-a", "b"}));
  EXPECT_EQ(world.loader.runs[0].terminal, platform::ChildTerminal::kSysopConsole);
  EXPECT_TRUE(world.loader.runs[1].arguments.empty());
  EXPECT_EQ(world.ScreenText(), before);
  // The sysop's programs are started without a DORINFO1.DEF drop file.
  EXPECT_FALSE(world.Exists("DORINFO1.DEF"));
}

// Alt-C and Alt-E: the caller's screen before, and both screens compared with it after.
class ConsoleHotkeysTest : public HotkeysTest {
 protected:
  ConsoleHotkeysTest() {
    DoorSession& s = Session();
    s.user.SetScreenLength(24);  // the caller's screen length follows the record after the editor
    s.textPath = world.Dir() + "/text/";
    world.WriteFile("text/STARTCHT.ASC", "The sysop breaks in.\r\n");
    world.WriteFile("text/ENDCHT.ASC", "Back to the door.\r\n");
    GotoXY(1, 5);
    OutText("@X0Ethe door's own screen");
    // The cursor is parked away from the text before the image is taken, and BothAsBefore looks
    // for it at this very place.
    GotoXY(3, 7);
    SaveScreen(before);
  }
  // Times count from start, so a test that lets time pass before calling this must set start anew.
  void At(int64_t ms, platform::BiosKey key) { world.keyboard.PushAt(start + ms, key); }
  // Replays everything sent since the last TakeSent on a blank terminal. After a TakeSent the
  // screen has to be repainted first if the replay is to show the door's text.
  test::VtermScreen CallerScreen() const {
    test::VtermScreen screen(test::VtermMode::kCallerCp437, 80, 24);
    screen.Feed(world.line.Sent());
    return screen;
  }
  // Empty when both screens show the image taken before, with the cursor where it was.
  std::string BothAsBefore() const {
    test::CompareOptions options;
    options.rows = 24;
    // The caller's bottom right cell is left out of the comparison, while the local loop below
    // does check it.
    options.skipBottomRight = true;
    std::string differences = test::CompareWithImage(CallerScreen(), before, options);
    // Locally too; a blank shows only its background.
    int reported = 0;
    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const uint8_t ch = world.console.CharAt(c, r), attr = world.console.AttrAt(c, r);
        // For a blank the foreground is ignored: 0x0E and 0x07 count as equal, 0x1E and 0x07 do
        // not. Any other character needs the whole attribute to match.
        const bool same = ch == before.Char(c, r) &&
                          (ch == ' ' ? (attr & 0xF0) == (before.Attr(c, r) & 0xF0) : attr == before.Attr(c, r));
        // No more than four differing cells are listed, which keeps a failure readable; one is
        // enough to make the result non-empty.
        if (!same && reported++ < 4) differences += "local (" + std::to_string(c) + "," + std::to_string(r) + ")\n";
      }
    }
    if (world.console.WhereX() != 3 || world.console.WhereY() != 7) differences += "local cursor\n";
    if (CallerScreen().CursorPos() != std::make_pair(3, 7)) differences += "caller's cursor\n";
    return differences;
  }

  ScreenImage before;
  int64_t start = world.clock.NowMs();
};

TEST_F(ConsoleHotkeysTest, AltCChatsAnswersThePageAndStopsTheClockWhenTheBbsSaysSo) {
  struct Case {
    uint8_t stopClock;
    uint16_t leftAfter;
    int16_t freeAfter;
  };
  // The chat lasts three minutes. With the clock stopped the caller keeps 60 minutes and 3 are
  // booked as free; otherwise 60 - 3 leaves 57 and none are free.
  for (Case c : {Case{1, 60, 3}, Case{0, 57, 0}}) {
    DoorSession& s = Session();
    s.config.SetStopClockInChat(c.stopClock);
    s.exitInfo.SetWantsChat(1);
    s.minutesLeft = 60;
    s.freeMinutes = 0;
    world.line.TakeSent();
    // The cursor is moved off first, so the place checked at the end comes from the repaint. The
    // repaint also gives the replay a full screen to start from.
    GotoXY(1, 1);
    RepaintScreen(before);
    // The round before used up minutes of test time; with the old start the keys of this one would
    // already be due.
    start = world.clock.NowMs();
    At(0, {0, kKeyAltC >> 8});
    At(1000, {'h', 0});
    At(3 * 60000, {27, 1});  // three minutes later
    // The whole chat runs inside one GetKey call. PollUntil looks at its 10 second limit between
    // calls, so three minutes of chat do not trip it.
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(lastEvent.Code(), kKeyAltC);
    EXPECT_EQ(s.exitInfo.WantsChat(), 0);
    EXPECT_TRUE(s.clockRunning);
    // The next check accounts for the last minute too.
    EXPECT_EQ(PollFor(1000), -1);
    EXPECT_EQ(s.minutesLeft, c.leftAfter);
    EXPECT_EQ(s.freeMinutes, c.freeAfter);
    const std::string sent = world.line.Sent();
    const size_t startText = sent.find("The sysop breaks in.");
    const size_t chatFrame = sent.find("\xFE S");
    const size_t endText = sent.find("Back to the door.");
    // A text that is missing gives npos, the largest value, so these two comparisons also fail
    // without the start text or the frame. A missing end text would pass them and needs the check
    // after them.
    EXPECT_LT(startText, chatFrame);
    EXPECT_LT(chatFrame, endText);
    EXPECT_NE(endText, std::string::npos);
    EXPECT_EQ(BothAsBefore(), "");
    EXPECT_EQ(world.console.Window().bottom, 25);
  }
}

TEST_F(ConsoleHotkeysTest, AltEShowsTheCallerOnePromptAndPutsTheScreenBack) {
  At(0, {0, kKeyAltE >> 8});
  At(1000, {0, 0x50});
  At(2000, {27, 1});
  world.line.TakeSent();
  bool formShown = false;
  // The form is gone again by the time the poll returns, so it has to be looked for during the
  // waits. InstallProbe keeps the address of this object, which must therefore outlive the
  // polling.
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe);
  // Once seen, the form stays noted, whatever later waits find on the screen.
  probe.probe = [&] { formShown = formShown || world.ScreenRow(2).substr(0, 8) == "  Handle"; };
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_TRUE(formShown);
  EXPECT_EQ(lastEvent.Code(), kKeyAltE);
  // Prompt 72 at the bottom (there is no prompt file: an empty text), then the full repaint.
  EXPECT_EQ(world.line.Sent().substr(0, 7), "\x1b[24;1H");
  // The repaint alone brings the caller's screen back.
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(world.line.Sent());
  test::CompareOptions options;
  options.rows = 24;
  options.skipBottomRight = true;
  EXPECT_EQ(test::CompareWithImage(caller, before, options), "");
  EXPECT_EQ(caller.CursorPos(), std::make_pair(3, 7));
}

TEST_F(ConsoleHotkeysTest, TheEditorFromTheLineChatLeavesTheChatsSnapshotAlone) {
  DoorSession& s = Session();
  s.ansiMode = false;
  s.avatarMode = true;
  At(0, {0, kKeyAltC >> 8});
  At(100, {'h', 0});
  // The editor opens inside the chat, so the first Esc ends the editor and the second the chat.
  // Had the editor stored its screen over the chat's snapshot, the end of the chat would bring
  // back the chat's screen instead of the door's.
  At(200, {0, kKeyAltE >> 8});
  At(300, {27, 1});  // the editor
  At(400, {'!', 0});
  At(500, {27, 1});  // the chat
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.Code(), kKeyAltC);
  // This compares the local characters alone, without colours, and names the row that differs.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(world.ScreenRow(r), [&] {
    std::string row;
    for (int c = 1; c <= 80; ++c) row.push_back(static_cast<char>(before.Char(c, r)));
    return row;
  }()) << r;
  EXPECT_EQ(world.console.WhereX(), 3);
  EXPECT_EQ(world.console.WhereY(), 7);
}

// The shell (Alt-J) and a sysop's program (Alt-F1) from inside the split
// screen: the chat comes back after each, and after the chat the screen it replaced.
TEST_F(ConsoleHotkeysTest, TheShellAndTheSysopsProgramsFromTheChatLeaveTheChatsSnapshotAlone) {
  DoorSession& s = Session();
  world.process.env["COMSPEC"] = "/bin/sh";
  world.process.env["ZYP_DRIVE_D"] = world.Dir();
  world.WriteFile("UTIL/X.EXE", "");
  s.config.SetSysopProgram(1, "D:\\UTIL\\X.EXE");
  world.loader.program = [this](const platform::ChildProgram&) {
    world.console.ClearWindow();
    world.clock.Advance(5000);
    return platform::ChildOutcome{};
  };
  At(0, {0, kKeyAltC >> 8});
  At(100, {'h', 0});
  At(200, {0, kKeyAltJ >> 8});
  // Each program takes 5 seconds: the shell started at 200 ms is back at 5200, and Alt-F1 at 6100
  // is back at 11100, so the next key comes after each return.
  At(6000, {'i', 0});
  At(6100, {0, 0x68});  // Alt-F1
  At(12000, {'!', 0});
  At(12100, {27, 1});
  std::string chatBeforeEsc;
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe);
  probe.probe = [&] {
    // One key pending means that just the closing Esc is left, so this keeps the chat's last
    // screen: nine cells of the frame's title and the first three of the typed line.
    if (world.keyboard.Pending() == 1) chatBeforeEsc = world.ScreenRow(1).substr(36, 9) + world.ScreenRow(2).substr(0, 3);
  };
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.Code(), kKeyAltC);
  EXPECT_EQ(world.loader.runs.size(), 2u);
  // The "h" was typed before the shell, the "i" after it and the "!" after the program, so all
  // three together show that the chat came back both times.
  EXPECT_EQ(chatBeforeEsc, "\xFE SYSOP \xFEhi!");
  EXPECT_EQ(BothAsBefore(), "");
}

TEST_F(ConsoleHotkeysTest, AnExternalChatProgramRunsInPlaceOfTheBuiltInChat) {
  DoorSession& s = Session();
  s.user.SetBit(UserRecord::kAttribute, 3, true);  // the drop file read back after the program keeps ANSI
  s.config.SetExternalChat("  D:\\UTIL\\CHAT.EXE -n 1 ");
  world.process.env["ZYP_DRIVE_D"] = world.Dir();
  world.WriteFile("UTIL/CHAT.EXE", "");
  world.loader.program = [this](const platform::ChildProgram&) {
    world.clock.Advance(60000);
    return platform::ChildOutcome{};
  };
  At(0, {0, kKeyAltC >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  ASSERT_EQ(world.loader.runs.size(), 1u);
  EXPECT_EQ(world.loader.runs[0].path, world.PathOf("UTIL/CHAT.EXE"));
  EXPECT_EQ(world.loader.runs[0].arguments, (std::vector<std::string>{"-n", "1"}));
  // Unlike the shell and the Alt-F programs, which get the sysop's console, the chat program works
  // on the caller's line.
  EXPECT_EQ(world.loader.runs[0].terminal, platform::ChildTerminal::kCallersLine);
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("The sysop breaks in."), std::string::npos);
  EXPECT_EQ(sent.find("\xFE S"), std::string::npos);  // no built-in chat
  // The start text is shown before the program, but neither the chat's frame nor the end text is
  // sent.
  EXPECT_EQ(sent.find("Back to the door."), std::string::npos);
  EXPECT_EQ(BothAsBefore(), "");
}

TEST_F(ConsoleHotkeysTest, AltEDoesNothingInTheLocalSession) {
  Session().localSession = true;
  Session().remoteLink = false;
  At(0, {0, kKeyAltE >> 8});
  // An editor opened by Alt-E would swallow this key, so its arrival at the second poll shows that
  // none was.
  At(100, {'x', 0x2D});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.Code(), kKeyAltE);
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.ch, 'x');  // not taken by an editor
  // The text has 21 characters, so the 22 compared include the blank behind it.
  EXPECT_EQ(world.ScreenRow(5).substr(0, 22), "the door's own screen ");
}

// Leaving puts the screen back into the mode the kit found at start.
class HotkeysAfterStartTest : public test::SessionTest {};

TEST_F(HotkeysAfterStartTest, AltXKeepsTheRowsTheScreenHadAtStart) {
  // The rows must be set before StartKit, which takes note of the mode it finds.
  world.console.SetRows(50);
  StartKit();
  world.keyboard.Push({0, kKeyAltX >> 8});
  EXPECT_EQ(world.RunUntilExit([] {
    KeyEvent event;
    // The loop has no end of its own for an empty keyboard; Alt-X ends the program inside GetKey,
    // and RunUntilExit returns its errorlevel 0.
    do GetKey(event);
    while (event.Empty());
  }),
            0);
  EXPECT_EQ(world.console.Rows(), 50);
  EXPECT_EQ(world.ScreenText(), "\xFE EXITING...");
}

}  // namespace
}  // namespace zyp
