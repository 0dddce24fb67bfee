// DORINFO1.DEF and DOOR.SYS for external programs, line by line.
#include "door/session/door_drop_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/session/door_session.h"
#include "tests/door/session/session_env.h"

namespace zyp {
namespace {

// Each test fills in a caller, opens the session with OpenCaller, calls the writers through Run
// and then checks the text that Lines reads back. Tests that need a different caller change the
// record from Caller() first and pass it in.
class DoorDropFilesTest : public test::SessionTest {
 protected:
  // A caller on node 2 of a BBS with a sysop named John Smith.
  void OpenCaller(ExitInfo info = Caller()) {
    config.SetBbsName("The Test BBS");
    config.SetSysopName("John Smith");
    config.SetMsgBasePath("D:\\BBS\\MSG");
    config.SetDoorSysByte(3);
    WriteExitInfo(info);
    // The DOOR.SYS expected later begins with these same seven lines. The locked rate 57600 is set
    // nowhere else in this fixture, so it has to survive the rewrite of the file.
    world.WriteFile("DOOR.SYS", "COM2:\r\n28800\r\n8\r\n2\r\n57600\r\nY\r\nY\r\n");
    OpenCallerSession();
  }
  static ExitInfo Caller() {
    ExitInfo info = test::PatternedExitInfo();
    UserRecord u = info.User();
    u.SetName("Jane Q Doe");
    u.SetHandle("Jd");
    u.SetLocation("Springfield");
    u.SetVoicePhone("555-1234");
    u.SetDataPhone("555-9876");
    u.SetSecurity(50);
    // The count is above 65535, so a value cut to 16 bits would show up as 57920 instead of
    // 123456.
    u.SetCalls(123456);
    u.SetLastDate("05-08-96");
    u.SetLastTime("21:30");
    u.SetScreenLength(24);
    u.SetSubDate("01-01-97");
    u.SetDefaultProtocol('Z');
    u.SetUploads(11);
    u.SetDownloads(22);
    u.SetTodayK(33);
    u.SetBirthDate("06-15-60");
    u.SetUploadsK(4400);
    u.SetDownloadsK(5500);
    u.SetComment("Nice caller");
    u.SetMsgsPosted(17);
    u.SetAttribute(0x08);
    u.SetAttribute2(0x00);
    info.SetUser(u);
    info.SetConnectRate(28800);
    info.SetTimeLimit(12);
    info.SetUserRecordNumber(-1);
    info.SetDownloadLimit(900);
    info.SetLoginTime("14:02");
    info.SetErrorFreeConnect(1);
    return info;
  }
  std::vector<std::string> Lines(const char* name) {
    std::string text = world.ReadFile(name);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
      lines.push_back(text.substr(start, at - start));
      start = at + 2;
    }
    // After the loop, start stands behind the last CR LF. Text without a line end would otherwise
    // be left out of the result unnoticed.
    EXPECT_EQ(start, text.size()) << name << " does not end in CR LF";
    return lines;
  }
  // RunUntilExit gives -1 when the body returns without ending the program. A failed ASSERT leaves
  // just this helper, so the test itself goes on.
  void Run(const std::function<void()>& body) { ASSERT_EQ(world.RunUntilExit(body), -1) << world.ScreenText(); }
};

TEST_F(DoorDropFilesTest, DorinfoHoldsTheTwelveLines) {
  OpenCaller();
  Run([] { WriteDorinfo(false); });
  EXPECT_EQ(Lines("DORINFO1.DEF"), (std::vector<std::string>{
                                       "The Test BBS", "John ", " Smith", "COM2", "28800 BAUD-R,N,8,1", "0",
                                       "Jane ", " Q Doe", "Springfield", "1", "50", "12"}));
  Run([] { WriteDorinfo(true); });
  std::vector<std::string> lines = Lines("DORINFO1.DEF");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[6], "Jd");
  EXPECT_EQ(lines[7], "");
}

TEST_F(DoorDropFilesTest, DoorSysHoldsTheFiftyTwoLines) {
  OpenCaller();
  world.keyboard.scrollLock = true;
  Run([] { WriteDoorSys(); });
  const std::vector<std::string> expected = {
      "COM2:", "28800", "8", "2", "57600", "Y", "Y", "Y", "N", "Jane Q Doe",                       // 1-10
      "Springfield", "555-1234", "555-9876", "", "50", "123456", "05-08-96", "720", "12", "GR",   // 11-20
      "24", "N", "", "", "01-01-97", "-1", "Z", "11", "22", "33",                                 // 21-30
      "900", "06-15-60", "D:\\BBS\\MSG\\", "D:\\BBS\\MSG\\", "John Smith", "Jd", "", "Y", "N", "Y",  // 31-40
      "3", "0", "", "14:02", "21:30", "32768", "0", "4400", "5500", "Nice caller",              // 41-50
      "0", "17"};
  std::vector<std::string> lines = Lines("DOOR.SYS");
  // The count has to be asserted before the loop indexes lines by the size of expected.
  ASSERT_EQ(lines.size(), 52u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "DOOR.SYS line " << i + 1;
}

TEST_F(DoorDropFilesTest, TheNextEventsTimeGoesOnLineThirtySeven) {
  OpenCaller();
  Session().eventInfo.SetStartTime("03:30");
  Run([] { WriteDoorSys(); });
  EXPECT_EQ(Lines("DOOR.SYS")[36], "03:30");
}

TEST_F(DoorDropFilesTest, ALocalLoginAtZeroBps) {
  ExitInfo info = Caller();
  UserRecord u = info.User();
  u.SetAttribute(0x08);
  u.SetAttribute2(0x02);  // ANSI and AVATAR
  info.SetUser(u);
  info.SetErrorFreeConnect(0);
  // The option must be in place before OpenCaller opens the session. It overrides both the 28800
  // of the exit information and the COM2 of the existing DOOR.SYS.
  world.process.args = {"-L"};
  OpenCaller(info);
  Run([] {
    WriteDorinfo(false);
    WriteDoorSys();
  });
  std::vector<std::string> dorinfo = Lines("DORINFO1.DEF");
  ASSERT_EQ(dorinfo.size(), 12u);
  EXPECT_EQ(dorinfo[3], "COM0");
  EXPECT_EQ(dorinfo[4], "0 BAUD,N,8,1");
  // ANSI with AVATAR gives 2, where ANSI alone gives 1 and neither gives 0.
  EXPECT_EQ(dorinfo[9], "2");
  std::vector<std::string> doorSys = Lines("DOOR.SYS");
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[0], "COM0:");
  EXPECT_EQ(doorSys[1], "0");
  EXPECT_EQ(doorSys[19], "GR");
  EXPECT_EQ(doorSys[37], "N");
}

TEST_F(DoorDropFilesTest, APlainCallerAndAOneWordSysop) {
  ExitInfo info = Caller();
  UserRecord u = info.User();
  u.SetAttribute(0x00);
  u.SetName("Cher");
  info.SetUser(u);
  OpenCaller(info);
  // The name is changed after the session was opened, so the writers have to take it from the
  // session's configuration and not from the value OpenCaller set.
  Session().config.SetSysopName("Admin");
  Run([] {
    WriteDorinfo(false);
    WriteDoorSys();
  });
  std::vector<std::string> dorinfo = Lines("DORINFO1.DEF");
  ASSERT_EQ(dorinfo.size(), 12u);
  EXPECT_EQ(dorinfo[1], "Admin");
  EXPECT_EQ(dorinfo[2], "");
  EXPECT_EQ(dorinfo[6], "Cher");
  EXPECT_EQ(dorinfo[7], "");
  EXPECT_EQ(dorinfo[9], "0");
  EXPECT_EQ(Lines("DOOR.SYS")[19], "NG");
}

TEST_F(DoorDropFilesTest, TheLocalSessionWritesNeither) {
  OpenCallerSession();  // no drop file
  ASSERT_TRUE(Session().localSession);
  // Both writers must return normally here as well: Run fails if either one ends the program.
  Run([] {
    WriteDorinfo(false);
    WriteDoorSys();
  });
  EXPECT_FALSE(world.Exists("DORINFO1.DEF"));
  EXPECT_FALSE(world.Exists("DOOR.SYS"));
}

// The split is at the first space, which appears in both halves: "Mary Ann Lee" gives "Mary " and
// " Ann Lee". Joining the halves would therefore double it.
TEST(NameWords, FirstWordKeepsTheSpaceAndTheRestStartsWithIt) {
  EXPECT_EQ(FirstWord("John Smith"), "John ");
  EXPECT_EQ(RestOfName("John Smith"), " Smith");
  EXPECT_EQ(FirstWord("Cher"), "Cher");
  EXPECT_EQ(RestOfName("Cher"), "");
  EXPECT_EQ(FirstWord("Mary Ann Lee"), "Mary ");
  EXPECT_EQ(RestOfName("Mary Ann Lee"), " Ann Lee");
}

}  // namespace
}  // namespace zyp
