// EXITINFO.BBS: reading the caller's session, the LIMITS.RA record, the local
// session, and the write-back with the free minutes.
#include "door/session/drop_file.h"

#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "tests/door/session/session_env.h"

namespace zyp {
namespace {

using test::Bytes;
using test::RecordFrom;

// The tests place EXITINFO.BBS and LIMITS.RA, start the kit, and then call Read and Write as often
// as a case needs. Session() carries the state from one call to the next, and Written decodes what
// the last write left on disk.
class DropFileTest : public test::SessionTest {
 protected:
  // Reads the drop file again after the files of a test are in place.
  void Read() { ASSERT_EQ(world.RunUntilExit([] { ReadDropFile(); }), -1) << world.ScreenText(); }
  void Write() { ASSERT_EQ(world.RunUntilExit([] { WriteDropFile(); }), -1) << world.ScreenText(); }
  ExitInfo Written() { return RecordFrom<ExitInfo>(world.ReadFile("EXITINFO.BBS")); }
};

TEST_F(DropFileTest, ACallerSessionTakesItsFieldsFromTheDropFile) {
  ExitInfo info = test::PatternedExitInfo();
  UserRecord user = info.User();
  user.SetAttribute(0x00);
  // AVATAR without ANSI must leave ansiMode off and still not count as plain.
  user.SetAttribute2(0x02);  // AVATAR only
  user.SetScreenLength(40);
  user.SetLanguage(0);
  info.SetUser(user);
  info.SetTimeLimit(45);
  info.SetIemsiSession(1);
  info.SetRipActive(1);
  WriteExitInfo(info);
  StartKit();
  Read();
  const DoorSession& s = Session();
  EXPECT_FALSE(s.localSession);
  EXPECT_EQ(s.user.Name(), "Jane Doe");
  EXPECT_EQ(s.user.Language(), 1);  // 0 counts as the first language
  // This rate, like the status page and the error-free flag below, is not set in this test and
  // comes from the patterned record.
  EXPECT_EQ(s.baudRate, 14400);
  EXPECT_EQ(s.minutesLeft, 45);
  EXPECT_EQ(s.screenLength, 40);
  EXPECT_TRUE(s.avatarMode);
  EXPECT_FALSE(s.ansiMode);
  EXPECT_FALSE(s.plainMode);
  EXPECT_TRUE(s.iemsiLogin);
  EXPECT_TRUE(s.ripMode);
  EXPECT_TRUE(s.errorFree);
  EXPECT_TRUE(s.clockRunning);
  EXPECT_EQ(s.exitInfo.StatusPage(), 3);
}

TEST_F(DropFileTest, AScreenLengthOfZeroGivesTheUsualTwentyFourRows) {
  ExitInfo info = test::PatternedExitInfo();
  UserRecord user = info.User();
  user.SetScreenLength(0);
  info.SetUser(user);
  WriteExitInfo(info);
  StartKit();
  Read();
  EXPECT_EQ(Session().screenLength, 24);
  // The default of 24 goes into the session's own field. Putting it into the user record would
  // change the file at the next write.
  EXPECT_EQ(Session().user.ScreenLength(), 0);  // the record keeps what it holds
}

TEST_F(DropFileTest, WrittenBackUnchangedTheFileIsByteIdentical) {
  ExitInfo info = test::PatternedExitInfo();
  WriteExitInfo(info);
  StartKit();
  Read();
  Write();
  // The whole record is compared byte for byte, so a field lost or altered on the way through the
  // session would show up.
  EXPECT_EQ(world.ReadFile("EXITINFO.BBS"), Bytes(info));
}

TEST_F(DropFileTest, StoppedClockMinutesAreHandedBackOnce) {
  ExitInfo info = test::PatternedExitInfo();
  WriteExitInfo(info);
  StartKit();
  Read();
  Session().freeMinutes = 10;  // ten minutes of chat with the clock stopped
  Write();
  ExitInfo expected = info;
  UserRecord user = expected.User();
  // The patterned record holds 25 elapsed minutes and a limit of 60. Ten free minutes make that 15
  // and 70.
  user.SetElapsed(25 - 10);
  expected.SetUser(user);
  expected.SetTimeLimit(60 + 10);
  EXPECT_EQ(world.ReadFile("EXITINFO.BBS"), Bytes(expected));

  // A second write (after the sysop shell, which does not read the file
  // again) hands back only what has been added since.
  Write();
  // freeMinutes is still 10, but those ten are already in the file. Adding the total again would
  // give a limit of 80.
  EXPECT_EQ(world.ReadFile("EXITINFO.BBS"), Bytes(expected));
  Session().freeMinutes = 13;
  // Three of the 13 minutes are new: the limit goes from 70 to 73 and the elapsed time from 15 to
  // 12.
  Write();
  EXPECT_EQ(Written().TimeLimit(), 73);
  EXPECT_EQ(Written().User().Elapsed(), 12);
  // Ctrl-Down after that takes a minute back.
  Session().freeMinutes = 12;
  // The difference to the last write may be negative. Going from 13 to 12 takes one minute off the
  // limit and adds one to the elapsed time.
  Write();
  EXPECT_EQ(Written().TimeLimit(), 72);
  EXPECT_EQ(Written().User().Elapsed(), 13);
}

TEST_F(DropFileTest, ReadingAgainStartsTheFreeMinutesFromTheFile) {
  WriteExitInfo(test::PatternedExitInfo());
  StartKit();
  Read();
  Session().freeMinutes = 10;
  Write();
  // The limit of 70 now contains the ten minutes, so both the counter and the amount already
  // handed back start again at zero. If the old ten were kept, the five minutes below would count
  // as minus five and give 65 instead of 75.
  Read();  // after an external program
  EXPECT_EQ(Session().freeMinutes, 0);
  EXPECT_EQ(Session().minutesLeft, 70);
  Session().freeMinutes = 5;
  Write();
  EXPECT_EQ(Written().TimeLimit(), 75);
  EXPECT_EQ(Written().User().Elapsed(), 10);
}

TEST_F(DropFileTest, ACallerNamedSysopIsNeverWrittenBack) {
  ExitInfo info = test::PatternedExitInfo();
  UserRecord user = info.User();
  user.SetName("Sysop");
  info.SetUser(user);
  WriteExitInfo(info);
  StartKit();
  Read();
  // The name alone does not make the session local. The caller's session was read from a drop
  // file, and it is just the write-back that is skipped.
  EXPECT_FALSE(Session().localSession);
  // The content is replaced after the read, so that any write by the program would be noticed.
  world.WriteFile("EXITINFO.BBS", "left by the BBS");
  Session().freeMinutes = 3;
  Write();
  EXPECT_EQ(world.ReadFile("EXITINFO.BBS"), "left by the BBS");
}

TEST_F(DropFileTest, DownloadLimitFollowsTheConnectRate) {
  LimitsRecord limits;
  // Each word holds 1000 plus its own offset, so the result tells which entry was picked: 1044 can
  // come from offset 44 and nowhere else.
  for (size_t offset = 4; offset < 50; offset += 2) limits.SetWord(offset, static_cast<uint16_t>(1000 + offset));
  // The offsets do not rise with the rate: 38400 sits at 24 and 21600 at 38. The last three rates
  // have no entry of their own and fall back to the one for 14400 at offset 18.
  const struct {
    uint16_t rate;
    size_t offset;
  } cases[] = {{0, 26},      {300, 4},    {1200, 6},   {2400, 8},   {4800, 10},  {7200, 12},
               {9600, 14},   {12000, 16}, {14400, 18}, {16800, 20}, {19200, 22}, {21600, 38},
               {24000, 40},  {26400, 42}, {28800, 44}, {38400, 24}, {57600, 46}, {64000, 48},
               {33600, 18},  {31200, 18}, {115, 18}};
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadLimitFor(limits, c.rate), 1000 + c.offset) << c.rate << " bps";
  }
}

TEST_F(DropFileTest, TheCallersLevelPicksItsLimitsRecord) {
  LimitsRecord other;
  other.SetLevel(10);
  other.SetDownload14400(111);
  LimitsRecord mine;
  mine.SetLevel(50);
  mine.SetDailyTime(90);
  mine.SetDownload14400(222);
  mine.SetDownload28800(333);
  // The record for the other level comes first, so taking the first record without comparing
  // levels would give 111.
  WriteLimits({other, mine});
  ExitInfo info = test::PatternedExitInfo();
  info.SetConnectRate(33600);
  WriteExitInfo(info);
  StartKit();
  Read();
  EXPECT_EQ(Session().limitsInfo, mine);
  EXPECT_EQ(Session().downloadLimitK, 222);  // 33600 bps takes the 14400 entry
}

TEST_F(DropFileTest, ALevelWithoutRecordGetsNoDownloads) {
  LimitsRecord other;
  other.SetLevel(10);
  other.SetDownload14400(111);
  LimitsRecord torn;  // the matching record is cut short by a write in progress
  torn.SetLevel(50);
  torn.SetDownload14400(222);
  WriteLimits({other});
  // The 14400 entry at offset 18 lies within the 40 bytes that are kept. Using the partial record
  // would therefore give 222 instead of no downloads.
  world.WriteFile("bbs/LIMITS.RA", world.ReadFile("bbs/LIMITS.RA") + Bytes(torn).substr(0, 40));
  WriteExitInfo(test::PatternedExitInfo());
  StartKit();
  Read();
  EXPECT_EQ(Session().limitsInfo, LimitsRecord{});
  EXPECT_EQ(Session().downloadLimitK, 0);
}

TEST_F(DropFileTest, AMissingLimitsFileIsReportedAndGivesNoDownloads) {
  WriteExitInfo(test::PatternedExitInfo());
  StartKit();
  Read();
  EXPECT_NE(world.ScreenText().find("LIMITS.RA NOT FOUND"), std::string::npos) << world.ScreenText();
  EXPECT_EQ(Session().downloadLimitK, 0);
  // A missing limits file costs the caller the downloads but does not turn the session into a
  // local one.
  EXPECT_FALSE(Session().localSession);
}

TEST_F(DropFileTest, OptionLMakesTheCallerLocalAndWritesRateZero) {
  LimitsRecord mine;
  mine.SetLevel(50);
  mine.SetDownloadLocal(500);
  mine.SetDownload14400(222);
  WriteLimits({mine});
  ExitInfo info = test::PatternedExitInfo();
  WriteExitInfo(info);
  // The option is accepted with a slash and in lower case, just as "-L" is elsewhere. It makes the
  // rate 0, which selects the local entry of 500 instead of the 222 for 14400.
  world.process.args = {"/l"};
  StartKit();
  Read();
  EXPECT_EQ(Session().baudRate, 0);
  EXPECT_EQ(Session().downloadLimitK, 500);
  EXPECT_FALSE(Session().localSession);
  Write();
  ExitInfo expected = info;
  // The forced rate is the one difference that the write-back makes to the file.
  expected.SetConnectRate(0);
  EXPECT_EQ(world.ReadFile("EXITINFO.BBS"), Bytes(expected));
}

TEST_F(DropFileTest, OptionDHidesTheStatusLineOnlyWithoutAValue) {
  WriteExitInfo(test::PatternedExitInfo());
  world.process.args = {"-D"};
  StartKit();
  Read();
  EXPECT_EQ(Session().exitInfo.StatusPage(), 10);
  world.process.args = {"-Dx"};
  // The options are looked at again on each read, so no new start of the kit is needed. "-Dx" is
  // not taken as the option, and the page of the drop file returns.
  Read();
  EXPECT_EQ(Session().exitInfo.StatusPage(), 3);
}

TEST_F(DropFileTest, WithoutDropFileTheSysopGetsALocalSession) {
  StartKit();
  Read();
  const DoorSession& s = Session();
  EXPECT_TRUE(s.localSession);
  // The comparison covers the complete record, so fields not set here must keep the values of a
  // fresh UserRecord.
  UserRecord expected;
  expected.SetName("Sysop");
  expected.SetHandle("Sysop");
  expected.SetLocation("This BBS");
  expected.SetBirthDate("01.01.80");
  expected.SetSecurity(100);
  EXPECT_EQ(s.user, expected);
  EXPECT_EQ(s.exitInfo.StatusPage(), 1);
  EXPECT_EQ(s.limitsInfo.DailyTime(), 60);
  // There is no drop file to give a time limit. The value equals the daily time of the limits
  // record that the local session makes up for itself.
  EXPECT_EQ(s.minutesLeft, 60);
  EXPECT_FALSE(s.clockRunning);
  EXPECT_TRUE(s.ansiMode);
  EXPECT_FALSE(s.plainMode);
  EXPECT_EQ(s.baudRate, 0);
  EXPECT_EQ(s.downloadLimitK, 0);
  EXPECT_EQ(s.screenLength, 24);  // 25 rows of the display, less one
  Write();
  // Both spellings are checked, so a file created under either name would be noticed.
  EXPECT_FALSE(world.Exists("EXITINFO.BBS"));
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));

  world.process.args = {"-d"};
  Read();
  EXPECT_EQ(Session().exitInfo.StatusPage(), 10);
}

TEST_F(DropFileTest, AShortDropFileIsReportedAndGivesTheLocalSession) {
  // A hundred bytes are less than one record. The partial data must be dropped completely, or the
  // user's name would consist of x characters.
  world.WriteFile("EXITINFO.BBS", std::string(100, 'x'));
  StartKit();
  Read();
  EXPECT_TRUE(Session().localSession);
  EXPECT_EQ(Session().user.Name(), "Sysop");
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(DropFileTest, OpenSessionReadsTheDropFileAndOpensTheLine) {
  WriteExitInfo(test::PatternedExitInfo());
  OpenCallerSession();
  EXPECT_TRUE(Session().remoteLink);
  EXPECT_EQ(Session().user.Name(), "Jane Doe");
  // Comparing the whole list also proves that the line was opened exactly once.
  EXPECT_EQ(world.line.openedSettings, std::vector<std::string>{"stdio"});
}

}  // namespace
}  // namespace zyp
