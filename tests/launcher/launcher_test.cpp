// The launcher: how programs are found, how COMSPEC and the redirections are
// read, what the child is started with and which result codes come back.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_world.h"

namespace zyp {
namespace {

using Kind = platform::ChildOutcome::Kind;
using Mode = platform::ChildRedirection::Mode;

// Runs the launcher against a scratch folder and a faked process environment and loader, so no
// real child starts. The constructor lays out the files and variables, a test may then change
// COMSPEC, SHELL or outcome, and Launch leaves what the child would have received in
// world.loader.runs. A test that changes COMSPEC after a launch calls ResetLauncher first.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    MakeFile("DIR.BAT", false);
    MakeFile("GAME.EXE", false);
    MakeFile("TOOL.COM", false);
    MakeFile("tool.exe", false);
    MakeFile("run", true);
    MakeFile("run.bat", false);
    MakeFile("notexec", false);
    // A directory called prog beside PROG.EXE: the search has to step over it and go on to the
    // extensions.
    std::filesystem::create_directories(world.PathOf("prog"));
    MakeFile("PROG.EXE", false);
    MakeFile("bin/pathprog", true);
    MakeFile("dos/COMMAND.COM", false);
    MakeFile("tools/X.EXE", false);
    // Drive D: is the test folder itself, so D:\TOOLS\X.EXE is tools/X.EXE on the host.
    world.process.env["ZYP_DRIVE_D"] = world.Dir();
    // PATH mixes a folder that does not exist, a Linux folder and a DOS folder, parted once by ":"
    // and once by ";".
    world.process.env["PATH"] = "/nonexistent:" + world.PathOf("bin") + ";D:\\TOOLS";
    world.process.env["COMSPEC"] = "/bin/sh";
    // The lambda reads outcome when a child is started, not here, so a test can set a new outcome
    // before each Launch.
    world.loader.program = [this](const platform::ChildProgram&) { return outcome; };
  }

  void MakeFile(const std::string& relative, bool executable) {
    world.WriteFile(relative, "#!/bin/sh\n");
    // The mode is set outright, because the execute bit is what tells run (a program) from notexec
    // (not one).
    std::filesystem::permissions(world.PathOf(relative),
                                 executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
  }

  // Returns the launcher's result word: the low byte is an exit code, signal or error number, and
  // the high byte tells which kind of ending it was.
  uint16_t Launch(std::string_view program, std::string_view arguments) {
    return LaunchProgram(program, arguments, 519, 65535, 1, platform::ChildTerminal::kCallersLine);
  }
  // Valid only once a child has been started. A launch that is refused beforehand adds no run, so
  // this would still give the one before it.
  const platform::ChildProgram& LastRun() const { return world.loader.runs.back(); }

  test::TestWorld world;
  platform::ChildOutcome outcome;
};

// One search and its expected answer. A negative kind is a DOS error number with its sign turned,
// so -3 is error 3. An empty name is not compared when kind is positive: pathprog is found under a
// folder whose name differs from run to run.
struct FindCase {
  const char* given;
  int kind;
  const char* name;  // the name afterwards
  const char* host;  // relative to the test folder; empty: not checked
};

// An extension that was added shows in capitals behind the name as typed, while the host path has
// the letter case on disk: "game" gives "game.EXE" and GAME.EXE.
TEST_F(LauncherTest, FindsProgramsAsDosDidWithTheLinuxNameFirst) {
  const FindCase cases[] = {
      {"DIR.BAT", kFoundBatch, "DIR.BAT", "DIR.BAT"},
      {"dir", kFoundBatch, "dir.BAT", "DIR.BAT"},            // any letter case
      {"GAME.EXE ", kFoundProgram, "GAME.EXE", "GAME.EXE"},  // the menu's blank is dropped
      {"game", kFoundProgram, "game.EXE", "GAME.EXE"},
      {"TOOL", kFoundProgram, "TOOL.COM", "TOOL.COM"},       // .COM before .EXE
      {"run", kFoundProgram, "run", "run"},                  // an executable of that exact name before .BAT
      {"notexec", kFoundNothing, "notexec", ""},             // a plain file is not a program
      {"prog", kFoundProgram, "prog.EXE", "PROG.EXE"},       // a directory is not a program
      {"pathprog", kFoundProgram, "", "bin/pathprog"},       // along PATH, ":" and ";" both apart
      {"x", kFoundProgram, "D:\\TOOLS\\x.EXE", "tools/X.EXE"},  // a PATH entry with a drive letter
      {"D:\\TOOLS\\X.EXE", kFoundProgram, "D:\\TOOLS\\X.EXE", "tools/X.EXE"},
      {"missing", kFoundNothing, "missing", ""},
      {"bin\\GAME.EXE", kFoundNothing, "bin\\GAME.EXE", ""},  // a directory given: no PATH search
      {"nodir\\GAME.EXE", -3, "nodir\\GAME.EXE", ""},        // path not found
      {"*.EXE", -3, "*.EXE", ""},
      {"GAM?", -3, "GAM?", ""},
      {"prog\\", -3, "prog\\", ""},                          // no file name
      {"", kFoundProcessor, "", ""},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.given);
    // FindProgram rewrites the name in place, so each case starts with its own copy.
    std::string name = c.given, host;
    EXPECT_EQ(FindProgram(&name, &host), c.kind);
    if (*c.name != '\0' || c.kind <= 0) {
      EXPECT_EQ(name, c.name);
    }
    if (*c.host != '\0') {
      EXPECT_EQ(host, world.PathOf(c.host));
    }
  }
}

// In a DOS path the first slash starts the options, in a Linux path the first blank does. Options
// that are present come back with one blank at the end. An empty COMSPEC, or one naming a file
// that does not exist, falls back to SHELL.
TEST_F(LauncherTest, CommandProcessorFromComspecWithItsOptions) {
  struct Case {
    const char* comspec;
    std::string shell;
    std::string processor;
    const char* options;
  };
  const Case cases[] = {
      {"D:\\DOS\\COMMAND.COM /E:1024", "", world.PathOf("dos/COMMAND.COM"), "/E:1024 "},
      {"  D:\\DOS\\COMMAND.COM/E:1024", "", world.PathOf("dos/COMMAND.COM"), "/E:1024 "},  // the slash ends the name
      {"/bin/sh -e", "", "/bin/sh", "-e "},  // a Linux path keeps its slashes
      {"", "/bin/sh", "/bin/sh", ""},         // no COMSPEC: the user's shell
      {"D:\\DOS\\NONE.COM", world.PathOf("run"), world.PathOf("run"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec);
    // Without the reset, a processor found for the case before could answer for this one.
    ResetLauncher();
    world.process.env["COMSPEC"] = c.comspec;
    world.process.env["SHELL"] = c.shell;
    EXPECT_EQ(CommandProcessor(), c.processor);
    EXPECT_EQ(CommandOptions(), c.options);
  }
}

// What stays in the arguments is the text before the first redirection, its blank included. Words
// behind the redirections are dropped: "a >OUT b" leaves "a ".
TEST_F(LauncherTest, RedirectionsAreTakenOutOfTheArguments) {
  struct Case {
    const char* arguments;
    bool valid;
    const char* rest;
    // The order of the slots in Redirections: 0 is input, 1 output, 2 error output. ">&" creates
    // the error file and ">&>" appends to it.
    Mode in, out, err;
    const char* inName;
    const char* outName;
    const char* errName;
  };
  // The letter c stands for kCreate in this table, so the loop below names its case k.
  const Mode n = Mode::kNone, r = Mode::kRead, c = Mode::kCreate, a = Mode::kAppend;
  const Case cases[] = {
      {"a b <IN.TXT >OUT.TXT", true, "a b ", r, c, n, "IN.TXT", "OUT.TXT", ""},
      {"a >>LOG", true, "a ", n, a, n, "", "LOG", ""},
      {"x >&ERR", true, "x ", n, n, c, "", "", "ERR"},
      {"x >&>ERR <  IN", true, "x ", r, n, a, "IN", "", "ERR"},
      {"a >OUT b", true, "a ", n, c, n, "", "OUT", ""},  // the list ends at a word
      {"a >OUT,b", true, "a ", n, c, n, "", "OUT", ""},  // a separator ends a name
      {"a >logs/out.txt", true, "a ", n, c, n, "", "logs/out.txt", ""},
      {"plain words", true, "plain words", n, n, n, "", "", ""},
      {"<A <B", false, "", n, n, n, "", "", ""},  // one target twice
      {"a > ", false, "", n, n, n, "", "", ""},   // no name
      {">&", false, "", n, n, n, "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments);
    std::string arguments = k.arguments;
    Redirections got;
    ASSERT_EQ(ParseRedirections(&arguments, &got), k.valid);
    // After a refusal neither the arguments nor the slots are checked, so callers should not count
    // on their contents.
    if (!k.valid) continue;
    EXPECT_EQ(arguments, k.rest);
    EXPECT_EQ(got[0].mode, k.in);
    EXPECT_EQ(got[1].mode, k.out);
    EXPECT_EQ(got[2].mode, k.err);
    EXPECT_EQ(got[0].name, k.inName);
    EXPECT_EQ(got[1].name, k.outName);
    EXPECT_EQ(got[2].name, k.errName);
  }
}

TEST_F(LauncherTest, ArgumentsReachTheChildAsAVector) {
  // Blanks and tabs part the arguments, quotes hold one together and are removed, and an empty
  // pair of quotes still counts as an argument.
  EXPECT_EQ(SplitArguments("  -a \"b c\"  d\t\"\" "), (std::vector<std::string>{"-a", "b c", "d", ""}));
  ASSERT_EQ(Launch("GAME.EXE ", "-B14400 -N3 -P2 xy <IN.TXT >>LOG"), 0x0600 | 2);  // IN.TXT is missing
  EXPECT_TRUE(world.loader.runs.empty());
  world.WriteFile("IN.TXT", "keys");
  // The lower-case name must find IN.TXT, and the host path checked below has the spelling on
  // disk. LOG need not exist, since it is opened for appending.
  ASSERT_EQ(Launch("GAME.EXE ", "-B14400 -N3 -P2 xy <in.txt >>LOG"), 0);
  const platform::ChildProgram& run = LastRun();
  EXPECT_EQ(run.path, world.PathOf("GAME.EXE"));
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"-B14400", "-N3", "-P2", "xy"}));
  EXPECT_EQ(run.directory, world.Dir());
  EXPECT_EQ(run.terminal, platform::ChildTerminal::kCallersLine);
  EXPECT_EQ(run.redirections[0].mode, Mode::kRead);
  EXPECT_EQ(run.redirections[0].hostPath, world.PathOf("IN.TXT"));
  EXPECT_EQ(run.redirections[1].mode, Mode::kAppend);
  EXPECT_EQ(run.redirections[1].hostPath, world.PathOf("LOG"));
  EXPECT_EQ(run.redirections[2].mode, Mode::kNone);
}

// A Linux shell gets "-c" and one string, with the script's host path in single quotes and the
// arguments untouched, both blanks of "x  y" included. A DOS processor gets its options, "/c", the
// DOS name and the arguments split up. With an empty program name the arguments follow the options
// and nothing is put between them.
TEST_F(LauncherTest, BatchFilesAndTheEmptyNameGoToTheCommandProcessor) {
  ASSERT_EQ(Launch("DIR.BAT", "x  y"), 0);
  EXPECT_EQ(LastRun().path, "/bin/sh");
  EXPECT_EQ(LastRun().arguments, (std::vector<std::string>{"-c", "'" + world.PathOf("DIR.BAT") + "' x  y"}));

  ResetLauncher();
  world.process.env["COMSPEC"] = "D:\\DOS\\COMMAND.COM /E:1024";
  ASSERT_EQ(Launch("dir", "x y"), 0);
  EXPECT_EQ(LastRun().path, world.PathOf("dos/COMMAND.COM"));
  EXPECT_EQ(LastRun().arguments, (std::vector<std::string>{"/E:1024", "/c", "dir.BAT", "x", "y"}));

  ResetLauncher();
  world.process.env["COMSPEC"] = "/bin/sh -e";
  ASSERT_EQ(Launch("", "-c \"echo hi\""), 0);  // the sysop shell and *C
  EXPECT_EQ(LastRun().path, "/bin/sh");
  EXPECT_EQ(LastRun().arguments, (std::vector<std::string>{"-e", "-c", "echo hi"}));
}

TEST_F(LauncherTest, ResultCodes) {
  struct Case {
    const char* name;
    platform::ChildOutcome outcome;
    uint16_t result;
  };
  // The outcome's fields are the kind, exit code, signal and DOS error. High byte 0 is a normal
  // exit, 1 an interrupt, 2 a kill, 3 a refused start and 6 a failed redirection. Exit code 300
  // comes back as 44.
  const Case cases[] = {
      {"exit code 3", {Kind::kExited, 3, 0, 0}, 3},
      {"exit code 300 keeps its low byte", {Kind::kExited, 300, 0, 0}, 300 & 0xFF},
      {"interrupted", {Kind::kInterrupted, 0, 2, 0}, 0x0102},
      {"killed", {Kind::kKilled, 0, 9, 0}, 0x0209},
      {"permission", {Kind::kRefused, 0, 0, 5}, 0x0305},
      {"bad format", {Kind::kRefused, 0, 0, 11}, 0x030B},
      {"redirection file", {Kind::kRedirectFailed, 0, 0, 3}, 0x0603},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome = c.outcome;
    EXPECT_EQ(Launch("game", ""), c.result);
  }
  // Counted after the table's launches, so that the check at the end sees only the failures below.
  const size_t runs = world.loader.runs.size();
  // High byte 2 also covers a failed search: low byte 0 when nothing was found, 3 when the search
  // gave -3.
  EXPECT_EQ(Launch("missing", ""), 0x0200);
  EXPECT_EQ(Launch("*.EXE", ""), 0x0203);
  // A malformed redirection has low byte 0, while a file that cannot be opened brings its DOS
  // error, here 3 for the missing folder.
  EXPECT_EQ(Launch("game", "<A <B"), 0x0600);
  EXPECT_EQ(Launch("game", "a >nodir\\OUT"), 0x0603);
  EXPECT_EQ(world.loader.runs.size(), runs);  // none of them started anything
}

TEST_F(LauncherTest, NoCommandProcessorAtAll) {
  world.process.env.erase("COMSPEC");
  world.process.env.erase("SHELL");
  // The shell has to be marked missing as well, as it can still be found with both variables gone.
  world.loader.kinds["/bin/sh"] = platform::ProgramFileKind::kMissing;
  EXPECT_EQ(Launch("", ""), 0x0207);
  EXPECT_EQ(Launch("DIR.BAT", ""), 0x0207);
  // A program file is started directly and needs no command processor, so this is the one run
  // counted below.
  EXPECT_EQ(Launch("GAME.EXE", ""), 0);
  EXPECT_EQ(world.loader.runs.size(), 1u);
}

TEST_F(LauncherTest, EnvironmentNamesMatchInAnyCase) {
  world.process.env["ComSpec"] = "C:\\COMMAND.COM";
  // The entry in capitals from the constructor has to go, or it would be an exact match and hide
  // the mixed-case one.
  world.process.env.erase("COMSPEC");
  EXPECT_EQ(GetEnvValue("COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(GetEnvValue("comspec"), "C:\\COMMAND.COM");
  EXPECT_EQ(GetEnvValue("NOSUCHNAME"), "");
  const std::string longName(31, 'V');
  world.process.env[longName] = "long";
  // The name asked for has 34 characters; cut to 31 it equals the stored one.
  EXPECT_EQ(GetEnvValue(longName + "XYZ"), "long");  // only 31 characters of the name count
}

}  // namespace
}  // namespace zyp
