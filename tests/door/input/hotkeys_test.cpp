// The sysop's hotkeys: only local keys act, and what each one does, the shell
// and the sysop's programs included.
#include "door/input/hotkeys.h"

#include <gtest/gtest.h>

#include "door/console/status_line.h"
#include "door/output/output.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/door/session/session_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

class HotkeysTest : public test::InputTest {
 protected:
  HotkeysTest() {
    Session().logEnabled = true;
    Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  }
  // Reads keys through GetKey until one comes; -1 when the program goes on.
  int PollUntilKey() {
    return PollUntil(
        [this](const KeyEvent& e) {
          lastEvent = e;
          return !e.Empty();
        },
        10000);
  }
  KeyEvent lastEvent;
};

TEST_F(HotkeysTest, TheCallersAltHCodeDoesNotHangUpTheSysopsDoes) {
  world.line.Inject(std::string("\0\x23", 2));
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(lastEvent.Code(), kKeyAltH);
  EXPECT_FALSE(lastEvent.fromLocal);
  EXPECT_TRUE(world.line.dtrChanges.empty());

  world.keyboard.Push({0, 0x23});
  EXPECT_EQ(PollUntilKey(), 0);
  EXPECT_EQ(world.line.dtrChanges.front(), false);
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("User off-line  (BBS hang-up)"), std::string::npos);
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(HotkeysTest, AltHWithoutACallerJustEnds) {
  Session().remoteLink = false;
  world.keyboard.Push({0, 0x23});
  EXPECT_EQ(PollUntilKey(), 0);
  EXPECT_TRUE(world.line.dtrChanges.empty());
}

TEST_F(HotkeysTest, CallersFunctionKeysChangeNothing) {
  Session().exitInfo.SetStatusPage(3);
  world.line.Inject(std::string("\0\x3b\0\x44\0\x2d", 6));  // F1, F10, Alt-X
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().exitInfo.StatusPage(), 3);
}

TEST_F(HotkeysTest, LocalFunctionKeysChooseTheStatusPage) {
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
  for (Case c : {Case{kKeyCtrlUp, 31999, 32000, 1}, Case{kKeyCtrlUp, 32000, 32000, 0}, Case{kKeyCtrlDown, 10, 9, -1},
                 Case{kKeyCtrlDown, 0, 0, 0}}) {
    s.minutesLeft = c.before;
    s.freeMinutes = 0;
    s.exitInfo.SetStatusPage(4);
    world.keyboard.Push({0, static_cast<uint8_t>(c.key >> 8)});
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(s.minutesLeft, c.after);
    EXPECT_EQ(s.freeMinutes, c.freeAfter);
    EXPECT_EQ(s.exitInfo.StatusPage(), 1);
  }
  // Without a caller loaded the keys are ignored.
  s.user.SetName("");
  s.exitInfo.SetStatusPage(4);
  world.keyboard.Push({0, kKeyCtrlUp >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(s.minutesLeft, 0);
  EXPECT_EQ(s.exitInfo.StatusPage(), 4);
}

TEST_F(HotkeysTest, TogglesForNextOnAndPasswordView) {
  DoorSession& s = Session();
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
  Session().exitInfo.SetStatusPage(1);
  EnableStatusLine();
  ASSERT_NE(Row(25), "");
  world.keyboard.Push({0, kKeyAltX >> 8});
  EXPECT_EQ(PollUntilKey(), 0);
  // The whole screen is cleared, the status line's rows too.
  EXPECT_EQ(world.ScreenText(), "\xFE EXITING...");
  EXPECT_EQ(world.console.AttrAt(1, 1), 7);
  EXPECT_EQ(world.console.Window().bottom, 25);
  EXPECT_TRUE(world.line.dtrChanges.empty());
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
  EXPECT_FALSE(world.Exists("bbs/ra.log"));
}

TEST_F(HotkeysTest, AltLLocksTheCallerOutWithTheDisplayFile) {
  Session().config.SetTextPath(world.Dir() + "/text/");
  world.WriteFile("text/LOCKOUT.ANS", "You are locked out of this BBS.\r\n");
  world.WriteFile("text/LOCKOUT.ASC", "You are locked out of this BBS.\r\n");
  const int64_t start = world.clock.NowMs();
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), 5);
  EXPECT_EQ(Session().user.Security(), 0);
  // The BBS gets the new level through the drop file.
  std::string drop = world.ReadFile("exitinfo.bbs");
  ASSERT_EQ(drop.size(), ExitInfo::kSize);
  EXPECT_EQ(static_cast<uint8_t>(drop[ExitInfo::kUserInfo + UserRecord::kSecurity]), 0);
  EXPECT_NE(world.line.Sent().find("You are locked out of this BBS."), std::string::npos);
  EXPECT_NE(world.line.Sent().find("\x07"), std::string::npos);
  EXPECT_EQ(world.line.dtrChanges.front(), false);
  EXPECT_GE(world.clock.NowMs() - start, 25 * 55);
}

TEST_F(HotkeysTest, AltLWithoutTheDisplayFileClearsTheScreenForThePrompts) {
  Session().config.SetTextPath(world.Dir() + "/text/");
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), 5);
  const std::string sent = world.line.Sent();
  const size_t clear = sent.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;31m", clear), std::string::npos);  // light red for the two prompts
  EXPECT_NE(sent.find("\r\n\r\n\x07", clear), std::string::npos);
}

TEST_F(HotkeysTest, AltLWithoutAnOpenSessionWritesTheUserRecord) {
  Session().sessionOpen = false;
  Session().config.SetMsgBasePath(world.Dir() + "/msg/");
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
  EXPECT_EQ(after.substr(0, UserRecord::kSize), users.substr(0, UserRecord::kSize));
  EXPECT_EQ(static_cast<uint8_t>(after[UserRecord::kSize + UserRecord::kSecurity]), 0);
  EXPECT_EQ(after.substr(UserRecord::kSize + 1, 8), "Jane Doe");
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
}

TEST_F(HotkeysTest, AltLDoesNothingInTheLocalSession) {
  Session().localSession = true;
  Session().remoteLink = false;
  world.keyboard.Push({0, kKeyAltL >> 8});
  EXPECT_EQ(PollUntilKey(), -1);
  EXPECT_EQ(Session().user.Security(), 50);
}

TEST_F(HotkeysTest, ChatAndUserEditorKeysAreNotBoundYet) {
  for (uint16_t code : {0x2E00, 0x1200}) {  // Alt-C, Alt-E
    world.keyboard.Push({0, static_cast<uint8_t>(code >> 8)});
    EXPECT_EQ(PollUntilKey(), -1);
    EXPECT_EQ(lastEvent.Code(), code);
  }
  EXPECT_EQ(Session().exitInfo.StatusPage(), 0);
}

// The sysop's shell and programs: what runs, and the screen put back on both ends.
class ShellHotkeysTest : public HotkeysTest {
 protected:
  ShellHotkeysTest() {
    world.process.env["COMSPEC"] = "/bin/sh";
    world.process.env["ZYP_DRIVE_D"] = world.Dir();
    world.WriteFile("UTIL/X.EXE", "");
    world.console.SetWindow(1, 1, 80, 23);
    GotoXY(5, 3);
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
  Session().config.SetSysopProgram(3, "  D:\\UTIL\\X.EXE   -a b ");
  Session().config.SetSysopProgram(10, "D:\\UTIL\\X.EXE");
  Session().config.SetSysopProgram(2, "  ");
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
  EXPECT_FALSE(world.Exists("DORINFO1.DEF"));
}

// Leaving puts the screen back into the mode the kit found at start.
class HotkeysAfterStartTest : public test::SessionTest {};

TEST_F(HotkeysAfterStartTest, AltXKeepsTheRowsTheScreenHadAtStart) {
  world.console.SetRows(50);
  StartKit();
  world.keyboard.Push({0, kKeyAltX >> 8});
  EXPECT_EQ(world.RunUntilExit([] {
    KeyEvent event;
    do GetKey(event);
    while (event.Empty());
  }),
            0);
  EXPECT_EQ(world.console.Rows(), 50);
  EXPECT_EQ(world.ScreenText(), "\xFE EXITING...");
}

}  // namespace
}  // namespace zyp
