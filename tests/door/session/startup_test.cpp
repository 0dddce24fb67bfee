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

class StartupTest : public ::testing::Test {
 protected:
  // A minimal BBS: CONFIG.RA and SYSINFO.BBS in bbs/.
  void WriteBbs(const ConfigRa& config = ConfigRa{}) {
    world.WriteFile("bbs/config.ra", std::string(reinterpret_cast<const char*>(config.data()), ConfigRa::kSize));
    SysInfo info;
    info.SetTotalCalls(1234);
    info.SetLastCaller("Jane Doe");
    world.WriteFile("bbs/sysinfo.bbs", std::string(reinterpret_cast<const char*>(info.data()), SysInfo::kSize));
  }
  void SetRa(const std::string& value) { world.process.env["RA"] = value; }

  test::TestWorld world;
};

TEST_F(StartupTest, WithoutRaItStopsWithErrorlevelOne) {
  world.presenter.headless = true;
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  std::string screen = world.ScreenText();
  EXPECT_NE(screen.find("! Please set RA-Environment-Variable\nErrorlevel 1"), std::string::npos) << screen;
  ASSERT_EQ(world.diagnostics.lines.size(), 2u);
  EXPECT_EQ(world.diagnostics.lines[0], "! Please set RA-Environment-Variable");
  EXPECT_EQ(world.diagnostics.lines[1], "Errorlevel 1");
  EXPECT_EQ(world.speaker.events.front().hertz, 1000);
  EXPECT_EQ(world.speaker.events.back().atMs - world.speaker.events.front().atMs, 4 * 55);
}

TEST_F(StartupTest, NothingGoesToDiagnosticsWhenTheScreenIsShown) {
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  EXPECT_TRUE(world.diagnostics.lines.empty());
}

TEST_F(StartupTest, ARaOfBlanksIsTheCurrentDirectory) {
  SetRa("   ");
  WriteBbs();
  world.WriteFile("config.ra", world.ReadFile("bbs/config.ra"));
  world.WriteFile("sysinfo.bbs", world.ReadFile("bbs/sysinfo.bbs"));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1) << world.ScreenText();
  EXPECT_EQ(Session().raPath, "");
  EXPECT_EQ(Session().sysInfo.TotalCalls(), 1234);
}

TEST_F(StartupTest, AMissingConfigRaIsReportedWithItsPath) {
  SetRa(world.Dir() + "/bbs");
  world.WriteFile("bbs/sysinfo.bbs", std::string(168, '\0'));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  std::string upper;
  for (char c : world.Dir() + "/BBS\\CONFIG.RA") upper.push_back(static_cast<char>(std::toupper(c)));
  EXPECT_NE(world.ScreenText().find("! ERROR 002 : " + upper + " NOT FOUND"), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, AShortSysInfoStopsTheDoor) {
  SetRa(world.Dir() + "/bbs");
  WriteBbs();
  world.WriteFile("bbs/sysinfo.bbs", std::string(100, '\0'));
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), 1);
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, ReadsTheBbsFilesThroughAMappedDrive) {
  world.process.env["ZYP_DRIVE_D"] = world.Dir();
  SetRa("D:\\BBS ");
  ConfigRa config;
  config.SetTextPath("D:\\BBS\\TXT");
  config.SetMsgBasePath("D:\\BBS\\MSGBASE\\");
  WriteBbs(config);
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
  EXPECT_EQ(s.lastMinute, 14 * 60 + 5);
}

TEST_F(StartupTest, WithoutPageStatTheModeIsOne) {
  SetRa(world.Dir() + "/bbs");
  ConfigRa config;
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
  EXPECT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1);
  EXPECT_EQ(Session().pageStatus, std::string(1, '\0'));
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(StartupTest, AddBackslashEndsAPathOnce) {
  EXPECT_EQ(AddBackslash("D:\\BBS"), "D:\\BBS\\");
  EXPECT_EQ(AddBackslash("D:\\BBS\\ "), "D:\\BBS\\");
  EXPECT_EQ(AddBackslash("  "), "");
  EXPECT_EQ(AddBackslash("/srv/bbs/"), "/srv/bbs/");
}

TEST_F(StartupTest, FindOptionTellsAbsentPlainAndValued) {
  struct Case {
    std::vector<std::string> args;
    const char* letters;
    const char* want;
  };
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
    EXPECT_EQ(FindOption(c.letters), c.want) << c.letters << " in " << (c.args.empty() ? "" : c.args.back());
  }
}

class OpenSessionTest : public StartupTest {
 protected:
  void SetUp() override {
    SetRa(world.Dir() + "/bbs");
    WriteBbs();
    ASSERT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1);
  }
};

TEST_F(OpenSessionTest, DoorSysGivesPortNodeAndRate) {
  world.WriteFile("DOOR.SYS", "COM2:\r\n19200\r\n8\r\n7\r\n38400\r\nY\r\nN\r\n");
  Session().baudRate = 19200;  // a caller is connected
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  const DoorSession& s = Session();
  EXPECT_EQ(s.comPort, 1);
  EXPECT_EQ(s.modemInfo.ComPort(), 2);
  EXPECT_EQ(s.nodeNumber, 7);
  EXPECT_EQ(s.modemInfo.LockedRate(), 38400);
  EXPECT_TRUE(s.localScreenOn);
  EXPECT_FALSE(s.printerOn);
  EXPECT_TRUE(s.remoteLink);
  EXPECT_TRUE(s.sessionOpen);
  ASSERT_EQ(world.line.openedPorts.size(), 1u);
  EXPECT_EQ(world.line.openedPorts[0], 1);
  ASSERT_EQ(world.line.lineBytes.size(), 1u);
  EXPECT_EQ(world.line.lineBytes[0], 0x23);  // 38400, N, 1 stop bit, 8 data bits
  EXPECT_EQ(s.homePath, "/opt/zyp/");
}

TEST_F(OpenSessionTest, ComZeroAndABadNodeLineGiveComOneAndNodeOne) {
  world.WriteFile("DOOR.SYS", "COM0:\n0\n8\nx\n0\nN\nY\n");  // LF line ends from a Linux tool
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  const DoorSession& s = Session();
  EXPECT_EQ(s.comPort, 0);
  EXPECT_EQ(s.modemInfo.ComPort(), 1);
  EXPECT_EQ(s.nodeNumber, 1);
  EXPECT_TRUE(s.printerOn);
  EXPECT_FALSE(s.remoteLink);  // no caller: the line is not opened
  EXPECT_TRUE(world.line.openedPorts.empty());
}

TEST_F(OpenSessionTest, ANodeNumberTheNodeByteCannotHoldGivesNodeOne) {
  for (const char* node : {"255", "256", "300", "65535", "65537", "99999999999"}) {
    world.WriteFile("DOOR.SYS", std::string("COM1:\n0\n8\n") + node + "\n0\nN\nN\n");
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
    EXPECT_EQ(Session().nodeNumber, std::string(node) == "255" ? 255 : 1) << node;
    Session().nodeNumber = 0;
  }
}

TEST_F(OpenSessionTest, ModemRaGivesThePortWithoutDoorSys) {
  ModemInfo modem;
  modem.SetComPort(3);
  world.WriteFile("MODEM.RA", std::string(reinterpret_cast<const char*>(modem.data()), ModemInfo::kSize));
  world.process.env["ZYP_HOME"] = "/srv/zyp";
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), -1);
  EXPECT_EQ(Session().comPort, 2);
  EXPECT_EQ(Session().homePath, "/srv/zyp\\");
}

TEST_F(OpenSessionTest, WithoutADropFileTheSessionIsLocalWhateverDoorSysSays) {
  world.WriteFile("DOOR.SYS", "COM2:\r\n19200\r\n8\r\n3\r\n38400\r\nY\r\nN\r\n");
  world.line.openSucceeds = false;  // no FOSSIL is needed for the sysop
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << world.ScreenText();
  const DoorSession& s = Session();
  EXPECT_TRUE(s.localSession);
  EXPECT_EQ(s.baudRate, 0);
  EXPECT_FALSE(s.remoteLink);
  EXPECT_EQ(s.comPort, 1);
  EXPECT_EQ(s.nodeNumber, 3);
  EXPECT_TRUE(world.line.openedPorts.empty());
  EXPECT_TRUE(s.sessionOpen);
}

TEST_F(OpenSessionTest, TheUsersLanguagePicksItsLanguageRecord) {
  std::string records;
  for (const char* name : {"English", "Deutsch", "Francais"}) {
    LanguageRecord language;
    language.SetName(name);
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
    info.SetUser(user);
    world.WriteFile("EXITINFO.BBS", test::Bytes(info));
    EXPECT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << world.ScreenText();
    EXPECT_EQ(Session().languageInfo.Name(), c.name) << "language " << int{c.language};
    EXPECT_EQ(Session().user.Language(), c.language == 0 ? 1 : c.language);
  }
}

TEST_F(OpenSessionTest, ADoorSysThatCannotBeReadStopsTheDoor) {
  std::filesystem::create_directories(world.PathOf("DOOR.SYS"));  // exists, but is no file
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), 1);
  std::string screen = world.ScreenText();
  EXPECT_NE(screen.find("! ERROR "), std::string::npos) << screen;
  EXPECT_NE(screen.find("DOOR.SYS"), std::string::npos) << screen;
  EXPECT_FALSE(Session().sessionOpen);
}

TEST_F(OpenSessionTest, AMissingLineStopsTheDoorWithItsPort) {
  world.line.openSucceeds = false;
  Session().baudRate = 2400;
  EXPECT_EQ(world.RunUntilExit([] { OpenSession(false); }), 1);
  std::string screen = world.ScreenText();
  size_t at = screen.find("! FOSSIL NOT FOUND FOR COM PORT 1");
  ASSERT_NE(at, std::string::npos) << screen;
  int row = 1 + static_cast<int>(std::count(screen.begin(), screen.begin() + at, '\n'));
  EXPECT_EQ(world.console.AttrAt(1, row), 12);
}

}  // namespace
}  // namespace zyp
