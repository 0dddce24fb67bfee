// The kit's start-up: the RA variable, the BBS files, the options, the session's
// node and line.
#include "door/session/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "door/session/door_session.h"
#include "tests/door/session/session_env.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

// Runs the door's start-up in a simulated world of files, environment, arguments, screen and line,
// and checks what it leaves behind. A test lays out its inputs first, then calls InitDoorKit or
// OpenSession inside RunUntilExit, which gives the errorlevel if the call ended the program and -1
// if it came back. Results are read from the shared Session() and from the screen, diagnostics and
// line records of the world. StartupTest covers the kit's own start; OpenSessionTest builds on it
// and runs InitDoorKit in SetUp, because OpenSession continues from the session that call filled.
// State carries over between calls within a test, so the table-driven tests put files, arguments
// and session fields back for each case.
class StartupTest : public ::testing::Test {
 protected:
  // A minimal BBS: CONFIG.RA and SYSINFO.BBS in bbs/.
  void WriteBbs(const ConfigRa& config = ConfigRa{}) {
    // The length is passed explicitly because the record is binary: a string built from the
    // pointer alone would end at the first zero byte.
    world.WriteFile("bbs/config.ra", std::string(reinterpret_cast<const char*>(config.data()), ConfigRa::kSize));
    SysInfo info;
    // Tests look for 1234 again in the session to show that SYSINFO.BBS was really read.
    info.SetTotalCalls(1234);
    info.SetLastCaller("Jane Doe");
    world.WriteFile("bbs/sysinfo.bbs", std::string(reinterpret_cast<const char*>(info.data()), SysInfo::kSize));
  }
  void SetRa(const std::string& value) { world.process.env["RA"] = value; }

  test::TestWorld world;
};

TEST_F(StartupTest, WithoutRaItStopsWithErrorlevelOne) {
  // Without a shown screen the messages go to diagnostics as well; the next test has the same
  // failure with the screen shown and expects none there.
  world.presenter.headless = true;
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  std::string screen = world.ScreenText();
  EXPECT_NE(screen.find("! Please set RA-Environment-Variable\nErrorlevel 1"), std::string::npos) << screen;
  ASSERT_EQ(world.diagnostics.lines.size(), 2u);
  EXPECT_EQ(world.diagnostics.lines[0], "! Please set RA-Environment-Variable");
  EXPECT_EQ(world.diagnostics.lines[1], "Errorlevel 1");
  EXPECT_EQ(world.speaker.events.front().hertz, 1000);
  // Only the span from first to last sound is checked, 4 * 55 = 220 ms, so the result doesn't
  // depend on when the clock started.
  EXPECT_EQ(world.speaker.events.back().atMs - world.speaker.events.front().atMs, 4 * 55);
}

TEST_F(StartupTest, NothingGoesToDiagnosticsWhenTheScreenIsShown) {
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  EXPECT_TRUE(world.diagnostics.lines.empty());
}

// A variable that is set but blank differs from a missing one: it trims to an empty path and
// start-up goes on instead of stopping with errorlevel 1.
TEST_F(StartupTest, ARaOfBlanksIsTheCurrentDirectory) {
  SetRa("   ");
  WriteBbs();
  // An empty RA path makes the names relative, so both files are needed in the world's top folder;
  // the copies in bbs/ are not where RA points.
  world.WriteFile("config.ra", world.ReadFile("bbs/config.ra"));
  world.WriteFile("sysinfo.bbs", world.ReadFile("bbs/sysinfo.bbs"));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1) << world.ScreenText();
  EXPECT_EQ(Session().raPath, "");
  EXPECT_EQ(Session().sysInfo.TotalCalls(), 1234);
}

TEST_F(StartupTest, AMissingConfigRaIsReportedWithItsPath) {
  SetRa(world.Dir() + "/bbs");
  // Present so that CONFIG.RA is the only file missing.
  world.WriteFile("bbs/sysinfo.bbs", std::string(168, '\0'));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  std::string upper;
  // The message shows the path in capitals, with the backslash that start-up added after the RA
  // folder, so the expected text is built alike: /tmp/x/bbs becomes /TMP/X/BBS\CONFIG.RA.
  for (char c : world.Dir() + "/BBS\\CONFIG.RA") upper.push_back(static_cast<char>(std::toupper(c)));
  EXPECT_NE(world.ScreenText().find("! ERROR 002 : " + upper + " NOT FOUND"), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, AShortSysInfoStopsTheDoor) {
  SetRa(world.Dir() + "/bbs");
  WriteBbs();
  // Replaces the full record from WriteBbs with one cut short. CONFIG.RA stays whole, so start-up
  // gets as far as this read.
  world.WriteFile("bbs/sysinfo.bbs", std::string(100, '\0'));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, ReadsTheBbsFilesThroughAMappedDrive) {
  // Maps drive D: to the world's folder, so D:\BBS reaches bbs/ there. The names differ in case,
  // so the test also relies on a lookup that ignores case.
  world.process.env["ZYP_DRIVE_D"] = world.Dir();
  SetRa("D:\\BBS ");
  ConfigRa config;
  // One path lacks its closing backslash and the other has it; both must end with exactly one in
  // the session. The blank after D:\BBS in RA must go as well.
  config.SetTextPath("D:\\BBS\\TXT");
  config.SetMsgBasePath("D:\\BBS\\MSGBASE\\");
  WriteBbs(config);
  // Only the first character counts: the line end must not reach pageStatus, which is expected to
  // be just "3".
  world.WriteFile("bbs/pagestat.ra", "3\r\n");
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1) << world.ScreenText();
  const DoorSession& s = Session();
  EXPECT_EQ(s.raPath, "D:\\BBS\\");
  EXPECT_EQ(s.textPath, "D:\\BBS\\TXT\\");
  EXPECT_EQ(s.msgBasePath, "D:\\BBS\\MSGBASE\\");
  EXPECT_EQ(s.semaphorePath, s.raPath);  // empty semaphore directory in CONFIG.RA
  EXPECT_EQ(s.sysInfo.TotalCalls(), 1234);
  EXPECT_EQ(s.pageStatus, "3");
  EXPECT_EQ(s.eventInfo.EventStatus(), 2);
  EXPECT_EQ(s.user.Language(), 1);
  EXPECT_TRUE(s.plainMode);
  EXPECT_EQ(s.screenLength, 24);
  // Minutes since midnight: 14:05 is 14 * 60 + 5 = 845.
  EXPECT_EQ(s.lastMinute, 14 * 60 + 5);
}

TEST_F(StartupTest, WithoutPageStatTheModeIsOne) {
  SetRa(world.Dir() + "/bbs");
  ConfigRa config;
  // A path written with slashes still gets a backslash at its end, hence the mixed "/sema\"
  // expected below.
  config.SetSemaphorePath(world.Dir() + "/sema");
  WriteBbs(config);
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1);
  EXPECT_EQ(Session().pageStatus, "1");
  EXPECT_EQ(Session().semaphorePath, world.Dir() + "/sema\\");
}

TEST_F(StartupTest, APageStatThatCannotBeReadGivesModeZero) {
  SetRa(world.Dir() + "/bbs");
  WriteBbs();
  world.WriteFile("bbs/pagestat.ra", "");  // there, but without its byte
  // Unlike a short SYSINFO.BBS, which gives the same ERROR 100, this failure is only reported and
  // start-up carries on.
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1);
  // A string of one zero character, which is neither empty nor the digit "0". The literal "\0"
  // would compare as an empty string.
  EXPECT_EQ(Session().pageStatus, std::string(1, '\0'));
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, AddBackslashEndsAPathOnce) {
  EXPECT_EQ(AddBackslash("D:\\BBS"), "D:\\BBS\\");
  EXPECT_EQ(AddBackslash("D:\\BBS\\ "), "D:\\BBS\\");
  EXPECT_EQ(AddBackslash("  "), "");
  EXPECT_EQ(AddBackslash("/srv/bbs/"), "/srv/bbs/");
}

// FindOption answers "-" for an option not given, "+" for one without a value, and otherwise the
// value itself.
TEST_F(StartupTest, FindOptionTellsAbsentPlainAndValued) {
  struct Case {
    std::vector<std::string> args;
    const char* letters;
    const char* want;
  };
  // Option letters match in either case, while the value keeps its own. A value ends at the next
  // slash or dash: "-dHello/x" gives "Hello" and "-Ab-c" gives "b".
  const Case cases[] = {
      {{}, "L", "-"},
      {{"/l"}, "L", "+"},
      {{"-L"}, "L", "+"},
      {{"-D"}, "D", "+"},
      {{"-Dx"}, "D", "x"},
      {{"-N5", "-dHello/x"}, "D", "Hello"},
      {{"-Ab-c"}, "A", "b"},
      {{"-X"}, "L", "-"},
  };
  for (const Case& c : cases) {
    world.process.args = c.args;
    // back() on an empty vector is undefined, so the case without arguments is printed as an empty
    // string.
    EXPECT_EQ(FindOption(c.letters), c.want) << c.letters << " in " << (c.args.empty() ? "" : c.args.back());
  }
}

class OpenSessionTest : public StartupTest {
 protected:
  // A door32.sys of that comm type naming descriptor 6 (nullptr: none), and
  // the environment's line setting for COM1 (nullptr: none).
  void NameLine(const char* door32Type, const char* env) {
    // A file left by the previous case would still name a line; removing one that isn't there is
    // no error.
    std::filesystem::remove(world.PathOf("door32.sys"));
    if (door32Type != nullptr) {
      world.WriteFile("door32.sys", std::string(door32Type) + "\n6\n38400\nBBS\n1\nA B\nab\n10\n60\n1\n2\n");
    }
    // Settings are indexed from 0, so COM1 is entry 0 and COM2 entry 1.
    world.line.portSettings.clear();
    if (env != nullptr) world.line.portSettings[0] = env;
  }
  void SetUp() override {
    SetRa(world.Dir() + "/bbs");
    WriteBbs();
    // A fatal failure here keeps the test body from running on a session that was never set up.
    ASSERT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1);
  }
};

TEST_F(OpenSessionTest, DoorSysGivesPortNodeAndRate) {
  world.WriteFile("DOOR.SYS", "COM2:\r\n19200\r\n8\r\n7\r\n38400\r\nY\r\nN\r\n");
  world.line.portSettings[1] = "socket:4";  // ZYP_COM2
  // The rate decides whether a line is opened at all; at 0, as in the next test, the session stays
  // local.
  Session().baudRate = 19200;  // a caller is connected
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  const DoorSession& s = Session();
  // The session counts ports from 0 and the modem record from 1, so COM2 is 1 here and 2 there.
  EXPECT_EQ(s.comPort, 1);
  EXPECT_EQ(s.modemInfo.ComPort(), 2);
  EXPECT_EQ(s.nodeNumber, 7);
  EXPECT_EQ(s.modemInfo.LockedRate(), 38400);
  EXPECT_TRUE(s.localScreenOn);
  EXPECT_FALSE(s.printerOn);
  EXPECT_TRUE(s.remoteLink);
  EXPECT_TRUE(s.sessionOpen);
  EXPECT_EQ(world.line.openedSettings, std::vector<std::string>{"socket:4"});
  ASSERT_EQ(world.line.lineBytes.size(), 1u);
  EXPECT_EQ(world.line.lineBytes[0], 0x23);  // 38400, N, 1 stop bit, 8 data bits
  EXPECT_EQ(s.homePath, "/opt/zyp/");
  EXPECT_EQ(world.consoleChooser.kinds, std::vector<platform::SessionKind>{platform::SessionKind::kRemote});
}

TEST_F(OpenSessionTest, ComZeroGivesComOneAndNoCallerNoLine) {
  world.WriteFile("DOOR.SYS", "COM0:\n0\n8\n2\n0\nN\nY\n");  // LF line ends from a Linux tool
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  const DoorSession& s = Session();
  // COM0 is taken as COM1: index 0, not -1.
  EXPECT_EQ(s.comPort, 0);
  EXPECT_EQ(s.modemInfo.ComPort(), 1);
  EXPECT_EQ(s.nodeNumber, 2);
  EXPECT_TRUE(s.printerOn);
  EXPECT_FALSE(s.remoteLink);  // no caller: the line is not opened
  EXPECT_TRUE(world.line.openedSettings.empty());
  EXPECT_EQ(world.consoleChooser.kinds, std::vector<platform::SessionKind>{platform::SessionKind::kLocal});
}

// The node: the command line, then DOOR.SYS line 4, then DOOR32.SYS line 11;
// the first that names one decides, and a number out of range stops the door.
TEST_F(OpenSessionTest, TheNodeComesFromTheFirstSourceThatNamesOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* doorSysNode;  // nullptr: no DOOR.SYS
    const char* door32Node;   // nullptr: no DOOR32.SYS
    // -1 marks the case where nothing names a node: the session opens and nodeNumber stays 0, to
    // be settled by ResolveUnnamedNode.
    int node;                 // 0: stopped with errorlevel 1
    const char* message;
  };
  // An empty line or a bare -N names nothing and passes the choice on, but a bad value stops the
  // door even when a later source has a good one, as "0" and "x" do before DOOR32.SYS's 2. The
  // large numbers guard against truncation: 300 - 256 would be node 44, and 65537 - 65536 node 1.
  const Case cases[] = {
      {"-N with a blank", {"-N", "4"}, "7", "9", 4, nullptr},
      {"/N as a BBS writes /N%#", {"/n12"}, nullptr, "9", 12, nullptr},
      {"DOOR.SYS before DOOR32.SYS", {}, "7", "9", 7, nullptr},
      {"DOOR32.SYS alone", {}, nullptr, "3", 3, nullptr},
      {"an empty DOOR.SYS line names none", {}, "", "5", 5, nullptr},
      {"255 is the last node", {}, "255", nullptr, 255, nullptr},
      {"256 is not node 1", {}, "256", nullptr, 0, "! NODE NUMBER 256 OUT OF RANGE 1-255 (DOOR.SYS LINE 4)"},
      {"300 is not node 44", {}, nullptr, "300", 0, "! NODE NUMBER 300 OUT OF RANGE 1-255 (DOOR32.SYS LINE 11)"},
      {"65537 does not wrap", {"-N", "65537"}, "1", nullptr, 0, "! NODE NUMBER 65537 OUT OF RANGE 1-255 (-N)"},
      {"node 0", {}, "0", "2", 0, "! NODE NUMBER 0 OUT OF RANGE 1-255 (DOOR.SYS LINE 4)"},
      {"not a number", {}, "x", "2", 0, "! NODE NUMBER x OUT OF RANGE 1-255 (DOOR.SYS LINE 4)"},
      {"-N without its number", {"-N"}, "2", nullptr, 2, nullptr},
      {"nothing names the node", {"-Nothing"}, nullptr, nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(world.PathOf("DOOR.SYS"));
    std::filesystem::remove(world.PathOf("door32.sys"));
    if (c.doorSysNode != nullptr) world.WriteFile("DOOR.SYS", std::string("COM1:\n0\n8\n") + c.doorSysNode + "\n0\nN\nN\n");
    if (c.door32Node != nullptr) {
      world.WriteFile("door32.sys", std::string("0\r\n0\r\n0\r\nBBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n") +
                                        c.door32Node + "\r\n");
    }
    world.process.args = c.args;
    // The node of the previous case would otherwise remain and hide that a case named none.
    Session().nodeNumber = 0;
    const int errorlevel = world.RunUntilExit([] { OpenSession(false); });
    if (c.node == 0) {
      EXPECT_EQ(errorlevel, 1);
      EXPECT_NE(world.ScreenText().find(std::string(c.message) + "\nErrorlevel 1"), std::string::npos)
          << world.ScreenText();
    } else {
      EXPECT_EQ(errorlevel, -1) << world.ScreenText();
      EXPECT_EQ(Session().nodeNumber, c.node < 0 ? 0 : c.node);
    }
  }
}

TEST_F(OpenSessionTest, AnUnnamedNodeIsNodeOneOnlyOnABbsOfOneLine) {
  Session().nodeNumber = 0;
  EXPECT_EQ(world.RunUntilExit([] { ResolveUnnamedNode(1); }), -1);
  EXPECT_EQ(Session().nodeNumber, 1);
  // The call above set node 1, which would now count as named.
  Session().nodeNumber = 0;
  EXPECT_EQ(world.RunUntilExit([] { ResolveUnnamedNode(3); }), 1);
  EXPECT_NE(world.ScreenText().find("! NO NODE NUMBER FOR 3 LINES: START THE DOOR WITH -N <NODE>\nErrorlevel 1"),
            std::string::npos)
      << world.ScreenText();
  Session().nodeNumber = 4;  // named: left alone
  EXPECT_EQ(world.RunUntilExit([] { ResolveUnnamedNode(3); }), -1);
  EXPECT_EQ(Session().nodeNumber, 4);
}

// The line: the command line, then the environment, then DOOR32.SYS, else stdio.
TEST_F(OpenSessionTest, TheLineComesFromTheCommandLineTheEnvironmentOrDoor32Sys) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* env;         // the environment's setting for COM1
    const char* door32Type;  // DOOR32.SYS line 1, nullptr: no file
    const char* setting;        // nullptr: local, no line opened
  };
  // -H beats the environment, which beats DOOR32.SYS. -T turns the -H descriptor from a socket
  // into telnet, in whichever order they are given. In DOOR32.SYS type 0 is local, 1 serial and 2
  // telnet; a local type yields to a line named in the environment.
  const Case cases[] = {
      {"-H", {"-H", "5"}, "socket:3", "2", "socket:5"},
      {"-H -T", {"/T", "/h5"}, nullptr, nullptr, "telnet:5"},
      {"the environment over DOOR32.SYS", {}, "tty:/dev/ttyS0", "2", "tty:/dev/ttyS0"},
      {"DOOR32.SYS telnet", {}, nullptr, "2", "telnet:6"},
      {"DOOR32.SYS serial", {}, nullptr, "1", "serial:6"},
      {"DOOR32.SYS local", {}, nullptr, "0", nullptr},
      {"the environment over DOOR32.SYS local", {}, "socket:3", "0", "socket:3"},
      {"nothing: standard input and output", {}, nullptr, nullptr, "stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameLine(c.door32Type, c.env);
    world.line.openedSettings.clear();
    world.process.args = c.args;
    // Set for each case because the local one clears the rate to 0, and without a rate the later
    // cases would open no line.
    Session().baudRate = 2400;
    Session().remoteLink = false;
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1) << world.ScreenText();
    if (c.setting == nullptr) {
      EXPECT_TRUE(world.line.openedSettings.empty());
      EXPECT_EQ(Session().baudRate, 0);
      EXPECT_FALSE(Session().remoteLink);
    } else {
      EXPECT_EQ(world.line.openedSettings, std::vector<std::string>{c.setting});
      EXPECT_TRUE(Session().remoteLink);
    }
  }
}

// A line named by -H, the environment or DOOR32.SYS means a caller is there, so a missing
// EXITINFO.BBS ends the door before the line is opened. Where no line is named, the session
// becomes the sysop's instead.
TEST_F(OpenSessionTest, ANamedLineWithoutExitInfoStopsTheDoor) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    const char* door32Type;
    const char* message;
  };
  const Case cases[] = {
      {{"-H", "3"}, nullptr, nullptr, "! EXITINFO.BBS MISSING FOR THE CALLER ON socket:3 (FROM -H)"},
      {{}, "stdio", nullptr, "! EXITINFO.BBS MISSING FOR THE CALLER ON stdio (FROM the environment)"},
      {{}, nullptr, "2", "! EXITINFO.BBS MISSING FOR THE CALLER ON telnet:6 (FROM DOOR32.SYS)"},
  };
  // COM1 matches the port that NameLine sets in the environment. Written once, since NameLine
  // replaces only door32.sys.
  world.WriteFile("DOOR.SYS", "COM1:\n0\n8\n2\n0\nN\nN\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    NameLine(c.door32Type, c.env);
    world.process.args = c.args;
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), 1);
    EXPECT_NE(world.ScreenText().find(std::string(c.message) + "\nErrorlevel 1"), std::string::npos)
        << world.ScreenText();
    EXPECT_TRUE(world.line.openedSettings.empty());
    EXPECT_FALSE(Session().sessionOpen);
  }
}

TEST_F(OpenSessionTest, ModemRaGivesThePortWithoutDoorSys) {
  ModemInfo modem;
  modem.SetComPort(3);
  world.WriteFile("MODEM.RA", std::string(reinterpret_cast<const char*>(modem.data()), ModemInfo::kSize));
  // Without a closing separator the home path gets a backslash; the default /opt/zyp/ already ends
  // in a slash and is left alone.
  world.process.env["ZYP_HOME"] = "/srv/zyp";
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  EXPECT_EQ(Session().comPort, 2);
  EXPECT_EQ(Session().homePath, "/srv/zyp\\");
}

TEST_F(OpenSessionTest, WithoutADropFileTheSessionIsLocalWhateverDoorSysSays) {
  world.WriteFile("DOOR.SYS", "COM2:\r\n19200\r\n8\r\n3\r\n38400\r\nY\r\nN\r\n");
  // Any attempt to open a line would now end the door with errorlevel 1, so the -1 below shows
  // that none was made.
  world.line.openSucceeds = false;  // no FOSSIL is needed for the sysop
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << world.ScreenText();
  const DoorSession& s = Session();
  EXPECT_TRUE(s.localSession);
  EXPECT_EQ(s.baudRate, 0);
  EXPECT_FALSE(s.remoteLink);
  // Port and node are still taken from DOOR.SYS; only the caller's rate is dropped.
  EXPECT_EQ(s.comPort, 1);
  EXPECT_EQ(s.nodeNumber, 3);
  EXPECT_TRUE(world.line.openedSettings.empty());
  EXPECT_TRUE(s.sessionOpen);
  EXPECT_EQ(world.consoleChooser.kinds, std::vector<platform::SessionKind>{platform::SessionKind::kLocal});
}

// A session without a caller is the sysop's: it is not run where nobody sees it.
TEST_F(OpenSessionTest, ASessionWithoutACallerNeedsALocalScreen) {
  world.WriteFile("DOOR.SYS", "COM0:\r\n0\r\n8\r\n3\r\n0\r\nY\r\nN\r\n");
  world.presenter.headless = true;
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), 1);
  // Guards the index below: with fewer than two lines, size() - 2 would wrap round. The reason is
  // the last line but one, just before "Errorlevel 1".
  ASSERT_GE(world.diagnostics.lines.size(), 2u);
  EXPECT_EQ(world.diagnostics.lines[world.diagnostics.lines.size() - 2],
            "! NO LOCAL SCREEN FOR A SESSION WITHOUT A CALLER: NOBODY WOULD SEE IT");
  // -L with a caller's drop file is the sysop at the keyboard too.
  world.WriteFile("EXITINFO.BBS", test::Bytes(test::PatternedExitInfo()));
  world.process.args = {"-L"};
  // Cleared so that the check after the next run sees only that run's messages.
  world.diagnostics.lines.clear();
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), 1);
  EXPECT_FALSE(world.diagnostics.lines.empty());
  // The same drop file without -L is a caller's session. Nothing names a line, so it runs on
  // standard input and output even with no screen.
  world.process.args = {};
  world.line.openedSettings.clear();
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << "a caller's session needs no local screen";
  EXPECT_EQ(world.line.openedSettings, std::vector<std::string>{"stdio"});
}

TEST_F(OpenSessionTest, TheCallersCharacterSet) {
  struct Case {
    const char* env;        // ZYP_CHARSET, nullptr: not set
    const char* emulation;  // DOOR32.SYS line 10, nullptr: no file
    CallerCharset charset;
    bool warned;
  };
  const Case cases[] = {
      {nullptr, nullptr, CallerCharset::kCp437, false}, {"utf8", nullptr, CallerCharset::kUtf8, false},
      {"UTF-8", "1", CallerCharset::kUtf8, false},      {"cp437", "UTF8", CallerCharset::kCp437, false},
      {nullptr, "UTF8", CallerCharset::kUtf8, false},   {nullptr, "1", CallerCharset::kCp437, false},
      {"latin1", nullptr, CallerCharset::kCp437, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "-") + " / " + (c.emulation ? c.emulation : "-"));
    world.process.env.erase("ZYP_CHARSET");
    if (c.env != nullptr) world.process.env["ZYP_CHARSET"] = c.env;
    std::filesystem::remove(world.PathOf("door32.sys"));
    if (c.emulation != nullptr) {
      world.WriteFile("door32.sys", std::string("2\n6\n38400\nBBS\n1\nA B\nab\n10\n60\n") + c.emulation + "\n2\n");
    }
    // Empties the screen so that the search for the warning sees this case's output alone.
    platform::Console().ClearWindow();
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1) << world.ScreenText();
    EXPECT_EQ(Session().callerCharset, c.charset);
    EXPECT_EQ(world.ScreenText().find("ZYP_CHARSET=latin1 IS NEITHER cp437 NOR utf8") != std::string::npos, c.warned)
        << world.ScreenText();
  }
}

TEST_F(OpenSessionTest, TheUsersLanguagePicksItsLanguageRecord) {
  std::string records;
  for (const char* name : {"English", "Deutsch", "Francais"}) {
    LanguageRecord language;
    language.SetName(name);
    // Records follow each other without a header, and languages count from 1: language 2 is the
    // second record, Deutsch. Language 0 is treated as 1.
    records += test::Bytes(language);
  }
  world.WriteFile("bbs/LANGUAGE.RA", records);
  const struct {
    uint8_t language;
    const char* name;
  } cases[] = {{2, "Deutsch"}, {3, "Francais"}, {0, "English"}};
  for (const auto& c : cases) {
    ExitInfo info = test::PatternedExitInfo();
    UserRecord user = info.User();
    user.SetLanguage(c.language);
    // The user was changed in a local copy, so it must be put back into the record before that is
    // written.
    info.SetUser(user);
    world.WriteFile("EXITINFO.BBS", test::Bytes(info));
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << world.ScreenText();
    // Widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(Session().languageInfo.Name(), c.name) << "language " << int{c.language};
    EXPECT_EQ(Session().user.Language(), c.language == 0 ? 1 : c.language);
  }
}

TEST_F(OpenSessionTest, ADoorSysThatCannotBeReadStopsTheDoor) {
  // A folder of that name passes a test for existence and then fails to read, which is a different
  // case from having no DOOR.SYS.
  std::filesystem::create_directories(world.PathOf("DOOR.SYS"));  // exists, but is no file
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), 1);
  std::string screen = world.ScreenText();
  EXPECT_NE(screen.find("! ERROR "), std::string::npos) << screen;
  EXPECT_NE(screen.find("DOOR.SYS"), std::string::npos) << screen;
  EXPECT_FALSE(Session().sessionOpen);
}

TEST_F(OpenSessionTest, ALineThatCannotBeOpenedStopsTheDoorAndSaysWhy) {
  world.line.openSucceeds = false;
  world.line.portSettings[0] = "socket:3";
  // Without a rate no line would be tried, and the failure would never come up.
  Session().baudRate = 2400;
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), 1);
  std::string screen = world.ScreenText();
  size_t at = screen.find("! socket:3: line cannot be opened (descriptor 3 is not open)\nErrorlevel 1");
  // Must stop the test here if the text is missing: begin() + npos below would run past the
  // string.
  ASSERT_NE(at, std::string::npos) << screen;
  // Screen rows count from 1 and end in a newline, so three newlines before the message put it on
  // row 4.
  int row = 1 + static_cast<int>(std::count(screen.begin(), screen.begin() + at, '\n'));
  EXPECT_EQ(world.console.AttrAt(1, row), 12);
  EXPECT_FALSE(Session().remoteLink);
}

}  // namespace
}  // namespace zyp
