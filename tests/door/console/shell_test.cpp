// The shell, external programs and the sysop's programs: macros, drop files,
// the node files around the run, the terminal each runs on, and the session
// taken back afterwards.
#include "door/console/shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "launcher/launcher.h"
#include "tests/door/input/input_env.h"
#include "tests/door/session/session_env.h"

namespace zyp {
namespace {

using platform::ChildTerminal;

// What the stand-in program saw of the door while it ran.
struct Seen {
  platform::ChildProgram program;
  bool lineHandedOver = false, consoleHandedOver = false, keyboardHandedOver = false;
  bool exitInfo = false, dorinfo = false, doorSys = false, userDoes = false;
  std::string dorinfoName;  // line 7
  std::string screenRow1;
  platform::TextWindow window;
};

class ShellTest : public test::InputTest {
 protected:
  ShellTest() {
    DoorSession& s = Session();
    s.nodeNumber = 3;
    // Counted from 0, so *P expands to comPort + 1 = 2; with a baud rate of 0 it expands to 0
    // instead.
    s.comPort = 1;  // COM2
    s.lineSetting = "telnet:5";
    s.homePath = world.Dir() + "/";
    s.user.SetHandle("Zephyr");
    s.modemInfo.SetLockedRate(38400);
    world.process.env["COMSPEC"] = "/bin/sh";
    world.WriteFile("GAME.EXE", "");
    world.loader.program = [this](const platform::ChildProgram& program) {
      seen.program = program;
      seen.lineHandedOver = world.line.handedOver;
      seen.consoleHandedOver = world.presenter.handedOver;
      seen.keyboardHandedOver = world.keyboard.handedOver;
      seen.exitInfo = world.Exists("exitinfo.bbs");
      seen.dorinfo = world.Exists("DORINFO1.DEF");
      seen.doorSys = world.Exists("DOOR.SYS");
      seen.userDoes = world.Exists("sema/USERDOES.3");
      if (seen.dorinfo) seen.dorinfoName = DorinfoLine(7);
      seen.screenRow1 = world.ScreenRow(1);
      seen.window = world.console.Window();
      // Runs after the snapshot above, so what it changes or deletes shows only in what the door
      // does afterwards.
      if (during) during();
      world.clock.Advance(60000);
      return outcome;
    };
  }

  // Lines count from 1 and end in CR LF: for n = 7 six line ends are skipped and the text before
  // the seventh is returned. The file must hold at least n lines.
  std::string DorinfoLine(int n) const {
    std::string text = world.ReadFile("DORINFO1.DEF");
    size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
  }

  Seen seen;
  std::function<void()> during;
  // Left as constructed it stands for a normal end with code 0, which RunExternal hands back as 0.
  platform::ChildOutcome outcome;
};

// Pins the limits of the expansion: a macro is replaced once and only in upper case, *M goes
// without a trace, text after *B survives for 32 characters but after *M in full, and the result
// is cut to 79.
TEST_F(ShellTest, MacrosReplaceTheirFirstUpperCaseOccurrence) {
  struct Case {
    const char* name;
    uint16_t baud;
    std::string parameters, expanded;
  };
  const std::string forty(40, 'x');
  const Case cases[] = {
      {"node 3, COM2, 14400", 14400, "-B*B -N*N -P*P", "-B14400 -N3 -P2"},
      {"local session", 0, "-B*B -N*N -P*P", "-B0 -N3 -P0"},
      {"lower case stays", 14400, "*b *n *p *m", "*b *n *p *m"},
      {"only the first", 14400, "*B*B", "14400*B"},
      {"*M is removed", 14400, "x*My", "xy"},
      {"32 characters after *B", 14400, "*B" + forty, "14400" + forty.substr(0, 32)},
      {"all of it after *M", 14400, "*M" + forty, forty},
      {"cut to 79", 14400, "*M" + std::string(90, 'y'), std::string(79, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session().baudRate = c.baud;
    std::string parameters = c.parameters;
    ExpandMacros(parameters);
    EXPECT_EQ(parameters, c.expanded);
  }
}

// Leading and trailing blanks go, and so does the whole run of blanks between the two parts; a
// blank inside the parameters stays, as in "-a b". Without a blank the parameters come back empty.
TEST_F(ShellTest, SysopCommandsSplitAtTheFirstBlank) {
  struct Case {
    const char* command;
    const char* program;
    const char* parameters;
  };
  const Case cases[] = {
      {"  D:\\UTIL\\X.EXE   -a b ", "D:\\UTIL\\X.EXE", "-a b"},
      {"X.EXE", "X.EXE", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string program, parameters;
    SplitSysopCommand(c.command, &program, &parameters);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(parameters, c.parameters);
  }
}

TEST_F(ShellTest, AnExternalProgramRunsOnTheCallersLineWithFreshDropFiles) {
  // Node 3's file is there beforehand so that the test can see it vanish for the run and come back
  // afterwards as an empty line, without its old text.
  world.WriteFile("sema/USERDOES.3", "WATCHING\r\n");
  outcome.exitCode = 7;
  during = [this] {
    // The program gives the caller 42 minutes.
    std::string bytes = world.ReadFile("exitinfo.bbs");
    // The whole record is read, one field changed and the record written back, so the door finds
    // the rest of it as it left it.
    ExitInfo info = test::RecordFrom<ExitInfo>(bytes);
    info.SetTimeLimit(42);
    world.WriteFile("exitinfo.bbs", test::Bytes(info));
  };
  // The blank after the name is dropped, and *A leaves nothing behind on the command line: x*Ay
  // becomes xy.
  EXPECT_EQ(RunExternal("GAME.EXE ", "-B*B -N*N -P*P x*Ay"), 7);
  EXPECT_EQ(seen.program.path, world.PathOf("GAME.EXE"));
  EXPECT_EQ(seen.program.arguments, (std::vector<std::string>{"-B14400", "-N3", "-P2", "xy"}));
  EXPECT_EQ(seen.program.terminal, ChildTerminal::kCallersLine);
  EXPECT_EQ(seen.program.directory, world.Dir());
  EXPECT_TRUE(seen.lineHandedOver);
  EXPECT_FALSE(seen.consoleHandedOver);
  EXPECT_TRUE(seen.exitInfo);
  EXPECT_TRUE(seen.dorinfo);
  EXPECT_EQ(seen.dorinfoName, "Zephyr");  // *A: the handle, in the drop file only
  EXPECT_FALSE(seen.doorSys);
  EXPECT_FALSE(seen.userDoes);
  // Afterwards: the line set up again, the program's time taken over, the node files back.
  EXPECT_FALSE(world.line.handedOver);
  EXPECT_EQ(world.line.openedSettings, std::vector<std::string>{"telnet:5"});
  EXPECT_EQ(world.line.lineBytes.size(), 1u);
  EXPECT_EQ(Session().minutesLeft, 42);
  EXPECT_EQ(world.ReadFile("sema/USERDOES.3"), "\r\n");
  // Records lie in node order from node 1, so node 3's starts after two of them, at 2 * kSize.
  UserOnRecord record = test::RecordFrom<UserOnRecord>(world.ReadFile("bbs/USERON.BBS"), 2 * UserOnRecord::kSize);
  EXPECT_EQ(record.UserName(), "Jane Doe");
  EXPECT_EQ(record.StatusText(), "");
  EXPECT_EQ(world.presenter.takeBacks, 1);  // the local screen is drawn anew
}

TEST_F(ShellTest, InTheLocalSessionTheProgramGetsTheSysopsTerminalAndNoSerialCall) {
  DoorSession& s = Session();
  s.remoteLink = false;
  s.localSession = true;
  s.baudRate = 0;
  EXPECT_EQ(RunExternal("GAME.EXE", "-P*P"), 0);
  EXPECT_EQ(seen.program.arguments, std::vector<std::string>{"-P0"});
  EXPECT_EQ(seen.program.terminal, ChildTerminal::kSysopConsole);
  EXPECT_TRUE(seen.consoleHandedOver);
  EXPECT_TRUE(seen.keyboardHandedOver);
  EXPECT_FALSE(seen.dorinfo);  // no drop files in the local session
  EXPECT_TRUE(world.line.openedSettings.empty());
  EXPECT_TRUE(world.line.lineBytes.empty());
  EXPECT_FALSE(world.presenter.handedOver);
  EXPECT_FALSE(world.keyboard.handedOver);
}

TEST_F(ShellTest, StarCInEitherCaseIsTheCommandProcessor) {
  // The path comes from COMSPEC, and what follows *c goes ahead of the parameters. The macro is
  // expanded inside the quotes, which then keep "go 3" a single argument.
  EXPECT_EQ(RunExternal("*c -c ", "\"go *N\""), 0);
  EXPECT_EQ(seen.program.path, "/bin/sh");
  EXPECT_EQ(seen.program.arguments, (std::vector<std::string>{"-c", "go 3"}));
}

TEST_F(ShellTest, ADirectoryTheProgramRemovedLeavesTheDoorInItsHome) {
  std::filesystem::create_directories(world.PathOf("work"));
  world.WriteFile("work/GAME.EXE", "");
  int dosError = 0;
  // The door starts from work, so going back there must fail once the program has removed it. The
  // assertion stops the test if this change did not succeed, as the rest would then prove nothing.
  ASSERT_TRUE(world.files->ChangeDir(world.PathOf("work"), &dosError));
  during = [this] { std::filesystem::remove_all(world.PathOf("work")); };
  (void)RunExternal("GAME.EXE", "");
  EXPECT_EQ(seen.program.directory, world.PathOf("work"));
  EXPECT_EQ(world.files->CurrentDir(), world.Dir());
}

TEST_F(ShellTest, TheSysopShellTellsTheCallerAndRunsTheProcessorOnTheSysopsTerminal) {
  world.WriteFile("sema/USERDOES.3", "WATCHING\r\n");
  // Two rows short of the screen, as with the status line on: the shell gets all 25 and the bottom
  // edge must be back at 23 afterwards.
  world.console.SetWindow(1, 1, 80, 23);
  SysopShell();
  EXPECT_EQ(seen.program.path, "/bin/sh");
  EXPECT_TRUE(seen.program.arguments.empty());
  EXPECT_EQ(seen.program.terminal, ChildTerminal::kSysopConsole);
  EXPECT_TRUE(seen.consoleHandedOver);
  EXPECT_TRUE(seen.keyboardHandedOver);
  EXPECT_FALSE(seen.lineHandedOver);
  EXPECT_EQ(seen.screenRow1.substr(0, 21), " \xFE Shelling to DOS...");
  EXPECT_EQ(seen.window.bottom, 25);  // the whole screen while the shell runs
  EXPECT_TRUE(seen.exitInfo);
  EXPECT_TRUE(seen.dorinfo);
  EXPECT_EQ(seen.dorinfoName, "Jane ");  // the name, not the handle
  EXPECT_TRUE(seen.doorSys);
  EXPECT_TRUE(seen.userDoes);  // kept
  EXPECT_NE(world.line.Sent().find("Sysop shelled to DOS, please wait..."), std::string::npos);
  EXPECT_EQ(world.console.Window().bottom, 23);
  EXPECT_TRUE(world.line.openedSettings.empty());  // the line is not touched
  EXPECT_FALSE(world.presenter.handedOver);
}

TEST_F(ShellTest, ASysopProgramRunsAsItStands) {
  EXPECT_EQ(RunSysopProgram("GAME.EXE", "*N -x"), 0);
  EXPECT_EQ(seen.program.arguments, (std::vector<std::string>{"*N", "-x"}));
  EXPECT_EQ(seen.program.terminal, ChildTerminal::kSysopConsole);
  EXPECT_FALSE(seen.exitInfo);
  EXPECT_FALSE(seen.dorinfo);
  // A killed program gives 2 in the high byte and the 9 from here in the low one, so 0x0209. A
  // program that is not found gives the same high byte with a low byte of 0.
  outcome = {platform::ChildOutcome::Kind::kKilled, 0, 9, 0};
  EXPECT_EQ(RunSysopProgram("GAME.EXE", ""), 0x0209);
  EXPECT_EQ(RunSysopProgram("NONE.EXE", ""), 0x0200);
}

TEST_F(ShellTest, TheExternalChatProgramRunsForTheCallerOnAClearedScreen) {
  // No chat program is set yet; a setting of blanks counts as none too, and neither case may reach
  // the loader.
  EXPECT_FALSE(RunExternalChat());
  Session().config.SetExternalChat("   ");
  EXPECT_FALSE(RunExternalChat());
  EXPECT_TRUE(world.loader.runs.empty());
  Session().config.SetExternalChat(" GAME.EXE  chat *N ");
  world.console.Write("old text");
  EXPECT_TRUE(RunExternalChat());
  EXPECT_EQ(seen.program.arguments, (std::vector<std::string>{"chat", "3"}));
  EXPECT_EQ(seen.program.terminal, ChildTerminal::kCallersLine);
  // The old text was on the screen before the call, so a blank first row means the screen was
  // cleared before the program started.
  EXPECT_EQ(seen.screenRow1, std::string(80, ' '));
}

}  // namespace
}  // namespace zyp
