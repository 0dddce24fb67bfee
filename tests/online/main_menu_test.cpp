// The main menu: entry table, co-sysop rule, the loop, the external entry and
// the closing banner.
#include "online/main_menu.h"

#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "door/session/program.h"
#include "online/node_list.h"
#include "online/online_application.h"
#include "tests/online/online_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

TEST(MenuItemsTest, ColumnsByEntriesInUse) {
  struct Case {
    std::optional<std::string_view> external;
    bool kick;
    std::vector<std::string> texts;
    std::vector<int> columns;
  };
  const Case cases[] = {
      {std::nullopt, false, {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE "}, {25, 32, 44}},
      {"GAMES!!", false, {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE ", "GAMES!!"}, {22, 29, 41, 58}},
      {std::nullopt, true, {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE ", " KICK USER "}, {19, 26, 38, 55}},
      {"GAMES!!",
       true,
       {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE ", "GAMES!!", " KICK USER "},
       {16, 23, 35, 52, 59}},
      // An external entry with an empty text is still an entry.
      {"", false, {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE ", ""}, {25, 32, 44, 61}},
  };
  for (const Case& c : cases) {
    MenuItems table = BuildMenuItems(c.external, c.kick);
    ASSERT_EQ(table.count, static_cast<int>(c.texts.size()));
    for (int i = 0; i < table.count; ++i) {
      EXPECT_EQ(table.items[i].text, c.texts[i]) << "entry " << i + 1;
      EXPECT_EQ(table.items[i].column, c.columns[i]) << "entry " << i + 1 << " " << c.texts[i];
    }
  }
}

TEST(MenuItemsTest, ExternalCommandSplitsAtTheFirstBlank) {
  struct Case {
    const char* command;
    const char* program;
    const char* parameters;
  };
  const Case cases[] = {
      {"DOOR.EXE /N3", "DOOR.EXE ", "/N3"},
      {"DOOR.EXE", "DOOR.EXE", ""},
      {"RUN.BAT  a b ", "RUN.BAT ", " a b "},
  };
  for (const Case& c : cases) {
    std::string program, parameters;
    SplitExternalCommand(c.command, &program, &parameters);
    EXPECT_EQ(program, c.program) << c.command;
    EXPECT_EQ(parameters, c.parameters) << c.command;
  }
}

struct CoSysopCase {
  const char* what;
  std::vector<std::string> lines;
  uint16_t security;
  std::array<uint8_t, 4> flags;
  bool localSession;
  bool expected;
};

class CoSysopTest : public test::OnlineTest, public ::testing::WithParamInterface<CoSysopCase> {};

TEST_P(CoSysopTest, LevelAndFlag) {
  const CoSysopCase& c = GetParam();
  for (const std::string& line : c.lines) bbs.ctlLines.push_back(line);
  StartDoor();
  Session().user.SetSecurity(c.security);
  for (int set = 0; set < 4; ++set) Session().user.SetFlagSet(set, c.flags[set]);
  Session().localSession = c.localSession;
  EXPECT_EQ(IsCoSysop(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoSysopTest,
    ::testing::Values(
        CoSysopCase{"nothing set: everybody", {}, 10, {0, 0, 0, 0}, false, true},
        CoSysopCase{"level too low", {"COSYSOPLVL=100"}, 50, {0, 0, 0, 0}, false, false},
        CoSysopCase{"level reached", {"COSYSOPLVL=100"}, 100, {0, 0, 0, 0}, false, true},
        CoSysopCase{"level not a number counts as 0", {"COSYSOPLVL=abc"}, 0, {0, 0, 0, 0}, false, true},
        CoSysopCase{"a level above 65535 is held at 65535", {"COSYSOPLVL=99999"}, 100, {0, 0, 0, 0}, false, false},
        CoSysopCase{"65536 is reached by 65535 alone", {"COSYSOPLVL=65536"}, 65535, {0, 0, 0, 0}, false, true},
        CoSysopCase{"C3 is bit 2 of the third set", {"COSYSOPFLAG=C3"}, 10, {0, 0, 0x04, 0}, false, true},
        CoSysopCase{"C3 without it", {"COSYSOPFLAG=C3"}, 10, {0xFF, 0xFF, 0xFB, 0xFF}, false, false},
        CoSysopCase{"Z9 is bit 0 of the first set", {"COSYSOPFLAG=Z9"}, 10, {0x01, 0, 0, 0}, false, true},
        CoSysopCase{"Z9 without it", {"COSYSOPFLAG=Z9"}, 10, {0xFE, 0xFF, 0xFF, 0xFF}, false, false},
        CoSysopCase{"level and flag both needed", {"COSYSOPLVL=100", "COSYSOPFLAG=D8"}, 100, {0, 0, 0, 0x80},
                    false, true},
        CoSysopCase{"the sysop's local session", {"COSYSOPLVL=999", "COSYSOPFLAG=A1"}, 0, {0, 0, 0, 0}, true,
                    true}),
    [](const ::testing::TestParamInfo<CoSysopCase>& info) { return "Case" + std::to_string(info.index); });

// What the stand-in for the external program saw while it ran.
struct RunnerLog {
  int runs = 0;
  platform::ChildProgram program;
  bool userDoesGone = false;
  int userOnOpensBefore = 0;
  size_t sentBefore = 0;
};

class MainMenuTest : public test::OnlineTest {
 protected:
  MainMenuTest() {
    bbs.ctlLines.push_back("USERDOES=\"WATCHiNG THiS FiNE SCREEN :-)\"");
  }

  // Keys from the caller at a time after now; a local Alt-X a minute later
  // ends the program, so a menu that does not leave shows as errorlevel 0.
  void CallerKeys(int64_t afterMs, std::string_view bytes) {
    world.line.InjectAt(world.clock.NowMs() + afterMs, bytes);
  }
  int RunMenu() {
    world.keyboard.PushAt(world.clock.NowMs() + 60000, platform::BiosKey{0, 0x2D});
    return world.RunUntilExit([] { MainMenu(); });
  }

  // The external program stands in the node's directory and runs for half a minute.
  void InstallProgram(const std::string& name) {
    WriteHostFile(layout.nodeWork + name, "");
    world.loader.program = [this](const platform::ChildProgram& program) {
      ++runner.runs;
      runner.program = program;
      runner.userDoesGone = !world.Exists(SemaphoreRelative("USERDOES.1"));
      runner.userOnOpensBefore = files.OpensOf("USERON.BBS");
      world.clock.Advance(30000);
      runner.sentBefore = world.line.Sent().size();
      return platform::ChildOutcome{};
    };
  }
  std::string SemaphoreRelative(std::string_view name) const {
    return layout.semaphore.substr(world.Dir().size() + 1) + std::string(name);
  }

  RunnerLog runner;
};

TEST_F(MainMenuTest, EnterOnExitShowsTheClosingBanner) {
  StartDoor();
  CallerKeys(100, "\r");
  int64_t start = world.clock.NowMs();
  EXPECT_EQ(RunMenu(), -1);
  const std::string banner = " \xFA\xFA\xFA THANX 4 USiNG VARGO! ZYP v1.3c \xFA\xFA\xFA ";
  ASSERT_EQ(banner.size(), 40u);
  EXPECT_EQ(Cells(23, 20, 61), banner + "  ");
  // Dark grey, the running bright character left on the last one, black blanks after.
  EXPECT_EQ(world.console.AttrAt(21, 23), 8);
  EXPECT_EQ(world.console.AttrAt(58, 23), 8);
  EXPECT_EQ(world.console.AttrAt(59, 23), 15);
  EXPECT_EQ(world.console.AttrAt(60, 23), 0);
  // One short pause per step of the 39 steps.
  EXPECT_GE(world.clock.NowMs() - start, 100 + 39 * 2 * 13);
  EXPECT_EQ(world.console.WhereX(), 1);
  EXPECT_EQ(world.console.WhereY(), 23);
  // The node list was drawn and this node's activity text written.
  EXPECT_NE(world.ScreenText().find("Zephyr"), std::string::npos);
  EXPECT_EQ(ReadHostFile(layout.semaphore + "USERDOES.1"), "WATCHiNG THiS FiNE SCREEN :-)\r\n");
}

TEST_F(MainMenuTest, APlainCallerSeesTheBarAsALineWithTheChoiceInBracketsAndTheBannerOnce) {
  // A plain caller sees neither the highlight nor cells placed by position.
  StartDoor();
  DoorSession& s = Session();
  s.ansiMode = false;
  s.plainMode = true;
  world.console.ClearWindow();  // a teletype starting afresh, and the local screen showing it
  CallerKeys(500, "\x1b[C");    // Right: ViEW USER
  CallerKeys(1500, "\x1b[D");   // Left: back on EXiT
  CallerKeys(2500, "\r");
  EXPECT_EQ(RunMenu(), -1);
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  const std::string bar = std::string(18, ' ') + "[EXiT]  ViEW USER   ONLiNE MESSAGE   KICK USER ";
  const std::string moved = std::string(18, ' ') + " EXiT  [ViEW USER]  ONLiNE MESSAGE   KICK USER ";
  // The table, an empty line, the bar; each move writes the bar over itself.
  EXPECT_NE(sent.find("\r\n\r\n" + bar + "\r" + moved + "\r" + bar + "\r\n"), std::string::npos) << sent;
  const std::string banner = "\xFA\xFA\xFA THANX 4 USiNG VARGO! ZYP v1.3c \xFA\xFA\xFA";
  EXPECT_NE(sent.find(std::string(20, ' ') + banner), std::string::npos);
  EXPECT_EQ(sent.find("THANX"), sent.rfind("THANX"));  // shown once, not once a step

  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(sent);
  const auto [column, row] = caller.Find("[EXiT]");
  EXPECT_EQ(column, 19);
  EXPECT_EQ(caller.RowText(row - 2), "  03  -- free line --" + std::string(59, ' ')) << caller.Text();
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
}

TEST_F(MainMenuTest, TheWholeDoorEndsWithErrorlevelZero) {
  StartDoor();
  CallerKeys(100, "\r");
  EXPECT_EQ(world.RunUntilExit([] { RunDoor(OnlineNodesApplication()); }), 0);
  EXPECT_NE(world.ScreenText().find("THANX 4 USiNG VARGO! ZYP"), std::string::npos);
}

TEST_F(MainMenuTest, EveryCallerSeesTheKickEntryWhenNoRuleIsSet) {
  StartDoor();
  CallerKeys(100, "\r");
  EXPECT_EQ(RunMenu(), -1);
  const MenuItems& items = CurrentMenuItems();
  ASSERT_EQ(items.count, 4);
  EXPECT_EQ(items.items[3].text, " KICK USER ");
  EXPECT_EQ(items.items[3].column, 55);
  EXPECT_NE(world.line.Sent().find(" KICK USER "), std::string::npos);
}

TEST_F(MainMenuTest, ACoSysopLevelTooLargeForItsFieldShowsNoKickEntry) {
  bbs.ctlLines.push_back("COSYSOPLVL=99999");  // the caller has level 100
  StartDoor();
  CallerKeys(100, "\r");
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(CurrentMenuItems().count, 3);
  EXPECT_EQ(world.line.Sent().find(" KICK USER "), std::string::npos);
}

TEST_F(MainMenuTest, LeftAndRightWrapEscapeDoesNothingAndTheExternalEntryRuns) {
  bbs.ctlLines.push_back("EXTERNAL=GAMES!!:DOOR.EXE /N3");
  bbs.ctlLines.push_back("COSYSOPLVL=999");
  StartDoor();
  InstallProgram("DOOR.EXE");
  // ESC: nothing. Left from the first entry: the last (external), Enter runs it.
  CallerKeys(100, "\x1b");
  CallerKeys(1000, "\x1b[D\r");
  // Right from the last entry: the first, and Enter leaves; the keys come 2.5 s
  // after the program's half minute.
  CallerKeys(1000 + 30000 + 2500, "\x1b[C\r");
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(runner.program.path, layout.nodeWork + "DOOR.EXE");
  EXPECT_EQ(runner.program.arguments, std::vector<std::string>{"/N3"});
  EXPECT_EQ(runner.program.terminal, platform::ChildTerminal::kCallersLine);
  EXPECT_TRUE(runner.userDoesGone);
  EXPECT_EQ(CurrentMenuItems().count, 4);
  // Back from the program: the screen is cleared and the menu drawn at once,
  // the node list follows with the next refresh.
  const std::string after = world.line.Sent().substr(runner.sentBefore);
  size_t cleared = after.find("\x1b[2J");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, after.find(" ONLiNE MESSAGE "));
  EXPECT_GE(files.OpensOf("USERON.BBS") - runner.userOnOpensBefore, 2);  // the record written, the list read
  // The caller's screen, cleared after the program, shows the node list again.
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(world.line.Sent());
  EXPECT_TRUE(caller.Contains("Zephyr")) << caller.Text();
  EXPECT_EQ(ReadHostFile(layout.semaphore + "USERDOES.1"), "WATCHiNG THiS FiNE SCREEN :-)\r\n");
}

TEST_F(MainMenuTest, EntriesRunTheirActionsAndTheMenuPutsItsActivityTextBack) {
  StartDoor();
  // Right three times to " KICK USER " (found by its text), Enter, ESC in the chooser.
  CallerKeys(100, "\x1b[C\x1b[C\x1b[C\r");
  CallerKeys(1000, "\x1b");
  // Left to " ONLiNE MESSAGE " (found by its place), Enter, node 1, ESC in the editor.
  CallerKeys(2000, "\x1b[D\r");
  CallerKeys(2500, "\r");
  CallerKeys(3000, "\x1b");
  // Back on entry 1, Enter leaves.
  CallerKeys(4000, "\x1b[D\x1b[D\r");
  EXPECT_EQ(RunMenu(), -1);
  // What the caller was sent, without the colour and cursor sequences.
  std::string sent;
  const std::string bytes = world.line.Sent();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      sent += bytes[i];
      continue;
    }
    while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
  }
  EXPECT_NE(sent.find("[\x1E] [\x1F] - CHOOSE NODE TO KiCK"), std::string::npos);
  EXPECT_NE(sent.find("Message:"), std::string::npos);
  // The editor's activity text was replaced by the menu's own.
  EXPECT_EQ(ReadHostFile(layout.semaphore + "USERDOES.1"), "WATCHiNG THiS FiNE SCREEN :-)\r\n");

  // The bar: the selected entry white on red, the others dark grey.
  Run([] { DrawMenuBar(true); });
  EXPECT_EQ(Cells(23, 19, 24), " EXiT ");
  EXPECT_EQ(world.console.AttrAt(19, 23), 79);
  EXPECT_EQ(world.console.AttrAt(26, 23), 8);
  EXPECT_EQ(world.console.AttrAt(55, 23), 8);
}

TEST_F(MainMenuTest, TheListIsRedrawnEveryTwoSecondsAndTheMenuSleepsBetween) {
  StartDoor();
  CallerKeys(10500, "\r");
  EXPECT_EQ(RunMenu(), -1);
  // At the start and at 2, 4, 6, 8 and 10 seconds, USERON.BBS kept open between.
  EXPECT_EQ(files.ReadsAtOf("USERON.BBS"), 6);
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 1);
  EXPECT_LT(world.idle.waits, 60);
}

TEST_F(MainMenuTest, AnIdleMenuReadsTheClockOnceAWait) {
  StartDoor();
  CallerKeys(21000, "\x1b");  // a key that does nothing, then the sysop's Alt-X
  world.keyboard.PushAt(world.clock.NowMs() + 21500, platform::BiosKey{0, 0x2D});
  const int steadyReads = world.clock.steadyReads;
  const int wallReads = world.clock.wallReads;
  const int waits = world.idle.waits;
  EXPECT_EQ(world.RunUntilExit([] { MainMenu(); }), 0);
  // Every check of a pass (the minute count, the 0.9-second checks, the list's
  // refresh, the time on the status line) shares the pass's one reading.
  EXPECT_GE(world.idle.waits - waits, 20);
  EXPECT_LE(world.clock.steadyReads - steadyReads, world.idle.waits - waits + 1);
  EXPECT_LE(world.clock.wallReads - wallReads, world.idle.waits - waits + 1);
}

}  // namespace
}  // namespace zyp
