// ZYP!.CTL: the lines and their keys, the layout checks, and the reading at
// start-up with its failures.
#include "online/zyp_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/program.h"
#include "online/online_application.h"
#include "tests/door/session/session_env.h"
#include "tools/fixture/sample_files.h"

namespace zyp {
namespace {

// Feeds the lines in order to a configuration that starts from the defaults, so a later line can
// overwrite an earlier one and an IDLE entry is judged by the LINES value reached so far. The
// result of ApplyZypConfigLine is dropped, so ignored lines pass silently. No range check runs
// here, and a case may therefore hold values that FirstRangeError would refuse.
ZypConfig Apply(const std::vector<std::string>& lines) {
  ZypConfig config = DefaultZypConfig();
  for (const std::string& line : lines) ApplyZypConfigLine(config, line);
  return config;
}

TEST(ZypConfigDefaults, BeforeAnyLine) {
  ZypConfig c = DefaultZypConfig();
  // The default status names are padded with blanks to 14 characters: ONLINE carries eight,
  // QUESTIONNAIRE one. Names set from the file get no such padding.
  EXPECT_EQ(c.statusNames[0], "ONLINE        ");
  EXPECT_EQ(c.statusNames[5], "QUESTIONNAIRE ");
  EXPECT_EQ(c.statusNames[7], "NEW USER FORM ");
  EXPECT_EQ(c.userDoes, "WATCHiNG THiS FiNE SCREEN :-)");
  EXPECT_EQ(c.notBusy, "THIS LINE IS NOT BUSY DUDE !");
  EXPECT_EQ(c.viewNode, "[\x1E] [\x1F] - CHOOSE NODE TO VIEW");
  EXPECT_EQ(c.messageNode, "[\x1E] [\x1F] - CHOOSE NODE FOR ONLINE-MESSAGE");
  EXPECT_EQ(c.localSpeed, "LOCAL");
  EXPECT_EQ(c.lines, 3);
  EXPECT_EQ(c.startY, 1);
  EXPECT_EQ(c.lightbarY, 23);
  EXPECT_EQ(c.nodeX, 3);
  // Column 0 is a legal value, since the defaults as a whole must pass the range check at the end
  // of this test.
  EXPECT_EQ(c.handleX, 0);
  EXPECT_EQ(c.colors, (std::array<uint8_t, 6>{}));
  EXPECT_TRUE(c.ansiFile.empty());
  EXPECT_TRUE(c.externalCommand.empty());
  EXPECT_EQ(FirstRangeError(c), nullptr);
}

// One row of the table below: the title goes into the failure trace, the lines go through Apply,
// and the check receives the finished configuration.
struct LineCase {
  const char* what;
  std::vector<std::string> lines;
  std::function<void(const ZypConfig&)> check;
};

// Each row starts again from the defaults, so rows can't influence one another. The row with
// "aaaaa", 95 blanks and "b" fixes the order of two steps: the value is 101 characters long, the
// cut to 100 drops the "b", and only then do the trailing blanks go. Trimming first would keep the
// blanks, because the "b" would still stand behind them.
TEST(ZypConfigLines, EachFormOfValue) {
  // This is 120 characters despite its name, longer than the 100 a value may have and than each
  // field it is put into. What remains after a cut is therefore the limit of the field itself.
  const std::string long100 = std::string(120, 'v');
  const LineCase cases[] = {
      {"a quoted semicolon starts a comment", {"USERDOES=\"A;B\""},
       [](const ZypConfig& c) { EXPECT_EQ(c.userDoes, "A"); }},
      {"quotes keep the blanks inside", {"USERDOES =   \"  spaced out  \"   "},
       [](const ZypConfig& c) { EXPECT_EQ(c.userDoes, "  spaced out  "); }},
      {"without quotes the blanks go", {"NOTBUSY=   Nobody Here   "},
       [](const ZypConfig& c) { EXPECT_EQ(c.notBusy, "Nobody Here"); }},
      {"only an opening quote", {"NOTBUSY=\"open"}, [](const ZypConfig& c) { EXPECT_EQ(c.notBusy, "open"); }},
      {"keys in any case, values as written", {"lines=5", "  Notbusy  = MiXeD cAsE"},
       [](const ZypConfig& c) {
         EXPECT_EQ(c.lines, 5);
         // Only the key is matched without regard to case or surrounding blanks; the value keeps
         // its letters as typed.
         EXPECT_EQ(c.notBusy, "MiXeD cAsE");
       }},
      {"a comment line, a line without '=', an unknown key, an empty key",
       {"; LINES=9", "LINES 9", "LINEZ=9", "=9", "LINES=7 ; the count"},
       [](const ZypConfig& c) { EXPECT_EQ(c.lines, 7); }},
      {"a later line overwrites", {"NODEX=5", "NODEX=7"}, [](const ZypConfig& c) { EXPECT_EQ(c.nodeX, 7); }},
      {"numbers: wide, bad, above a byte", {"HANDLELEN=200", "INFOLEN=abc", "SPEEDLEN=300", "LOCATIONLEN=-4",
                                             "USERDOESLEN=99999999999", "COLORS=1,7,11,15,14,99999999999"},
       [](const ZypConfig& c) {
         EXPECT_EQ(c.handleLen, 200);
         // Text that is no number becomes 0 and replaces the default. Negative numbers end at 0 as
         // well, and numbers above a byte are held at 255 instead of wrapping: 300 gives 255, not
         // 44.
         EXPECT_EQ(c.infoLen, 0);
         EXPECT_EQ(c.speedLen, 255);
         EXPECT_EQ(c.locationLen, 0);
         EXPECT_EQ(c.userDoesLen, 255);  // too large even for the conversion: still held at the maximum
         // COLORS is stored rotated: the first number goes to slot 5, the second to fifth go to
         // slots 0 to 3, and whatever text is left goes to slot 4. Here the oversized sixth number
         // is that rest. With "1,7" the rest is 7, so slot 4 holds 7 and slots 0 to 3 are 0. With
         // seven numbers the rest is "6,7", which does not convert and gives 0.
         EXPECT_EQ(c.colors[4], 255);
       }},
      {"every layout key", {"STARTY=2", "LIGHTBARY=22", "HANDLEX=4", "INFOX=30", "LOCATIONX=45", "SPEEDX=70",
                            "USERDOESX=6", "USERDOESLEN=60", "LOCATIONLEN=20", "SPEEDLEN=10", "INFOLEN=14"},
       [](const ZypConfig& c) {
         EXPECT_EQ(c.startY, 2);
         EXPECT_EQ(c.lightbarY, 22);
         EXPECT_EQ(c.handleX, 4);
         EXPECT_EQ(c.infoX, 30);
         EXPECT_EQ(c.locationX, 45);
         EXPECT_EQ(c.speedX, 70);
         EXPECT_EQ(c.userDoesX, 6);
         EXPECT_EQ(c.userDoesLen, 60);
         EXPECT_EQ(c.locationLen, 20);
         EXPECT_EQ(c.speedLen, 10);
         EXPECT_EQ(c.infoLen, 14);
       }},
      {"status names, with the one-N questionnaire key",
       {"ONLINE=Here", "FILES=Files", "MESSAGES=Mail", "DOOR=Door", "SYSCHAT=Chat", "QUESTIONAIRE=Quiz",
        "QUESTIONNAIRE=wrong", "CONFERENCE=Conf", "NWUSERFORM=New", "DOOR=A status name of over twenty chars"},
       [](const ZypConfig& c) {
         // The second DOOR line wins and is cut to 20 characters. The key spelled QUESTIONNAIRE is
         // unknown, so "wrong" never reaches slot 5 and "Quiz" stays.
         EXPECT_EQ(c.statusNames,
                   (std::array<std::string, 8>{"Here", "Files", "Mail", "A status name of ove", "Chat", "Quiz",
                                               "Conf", "New"}));
       }},
      {"texts are cut to their fields",
       {"ANSI=" + long100, "COSYSOPLVL=123456", "COSYSOPFLAG=B4X", "USERDOES=" + long100, "VIEWNODE=" + long100,
        "MESSINODE=" + long100, "LOCALSPEED=LOCAL LOGIN!"},
       [](const ZypConfig& c) {
         // Each field has its own limit: 79 for the ANSI file, 5 and 2 for the co-sysop level and
         // flag, 70 for the activity text, 80 for the two prompts and 10 for the local speed.
         EXPECT_EQ(c.ansiFile, std::string(79, 'v'));
         EXPECT_EQ(c.coSysopLevel, "12345");
         EXPECT_EQ(c.coSysopFlag, "B4");
         EXPECT_EQ(c.userDoes, std::string(70, 'v'));
         EXPECT_EQ(c.viewNode, std::string(80, 'v'));
         EXPECT_EQ(c.messageNode, std::string(80, 'v'));
         EXPECT_EQ(c.localSpeed, "LOCAL LOGI");
       }},
      {"a value is cut to 100 before its blanks go", {"ANSI=aaaaa" + std::string(95, ' ') + "b"},
       [](const ZypConfig& c) { EXPECT_EQ(c.ansiFile, "aaaaa"); }},
      {"IDLEHANDLE5 before LINES=6 is ignored", {"IDLEHANDLE5=early", "LINES=6"},
       [](const ZypConfig& c) { EXPECT_EQ(c.idleHandle.texts[5], ""); }},
      {"IDLEHANDLE5 after LINES=6 is taken", {"LINES=6", "IDLEHANDLE5=late"},
       [](const ZypConfig& c) { EXPECT_EQ(c.idleHandle.texts[5], "late"); }},
      {"idle entries up to LINES, without leading zeros",
       {"IDLEINFO0=All", "IDLEINFO3=Three", "IDLEINFO4=Four", "IDLEINFO03=Zero three", "LINES=10",
        "IDLELOC10=Ten", "IDLESPEED1=A speed too long", "IDLEUDOES2=" + long100},
       [&](const ZypConfig& c) {
         EXPECT_EQ(c.idleInfo.texts[0], "All");
         EXPECT_EQ(c.idleInfo.texts[3], "Three");
         // IDLEINFO4 comes while LINES still has its default of 3, so it is dropped, and the later
         // LINES=10 does not bring it back. IDLELOC10 follows that line and is taken.
         EXPECT_EQ(c.idleInfo.texts[4], "");
         EXPECT_EQ(c.idleLoc.texts[10], "Ten");
         EXPECT_EQ(c.idleSpeed.texts[1], "A speed to");
         EXPECT_EQ(c.idleUDoes.texts[2], std::string(80, 'v'));
         // Node 3 has its own text. Node 2 has none and falls back to entry 0, which serves as the
         // text for all nodes.
         EXPECT_EQ(c.idleInfo.ForNode(3), "Three");
         EXPECT_EQ(c.idleInfo.ForNode(2), "All");
       }},
      {"an idle text is cut to 30", {"IDLEHANDLE1=" + long100},
       [](const ZypConfig& c) { EXPECT_EQ(c.idleHandle.texts[1], std::string(30, 'v')); }},
      {"an entry 11 is not taken even while LINES is 11", {"LINES=11", "IDLEHANDLE11=x"},
       [](const ZypConfig& c) {
         // LINES is stored even when out of range, which lets FirstRangeError name it afterwards.
         // The idle entries therefore need a bound of their own: the array ends at index
         // kMaxLines, and an entry 11 must not be written on the word of LINES alone.
         EXPECT_EQ(c.lines, 11);
         EXPECT_EQ(c.idleHandle.texts, (std::array<std::string, kMaxLines + 1>{}));
         EXPECT_EQ(c.idleHandle.color, ColorPair{});
       }},
      {"COLORS with six numbers", {"COLORS=1,7,11,15,14,9"},
       [](const ZypConfig& c) { EXPECT_EQ(c.colors, (std::array<uint8_t, 6>{7, 11, 15, 14, 9, 1})); }},
      {"COLORS with two numbers", {"COLORS=1,7"},
       [](const ZypConfig& c) { EXPECT_EQ(c.colors, (std::array<uint8_t, 6>{0, 0, 0, 0, 7, 1})); }},
      {"COLORS with seven numbers leaves the last field unreadable", {"COLORS=1,2,3,4,5,6,7"},
       [](const ZypConfig& c) { EXPECT_EQ(c.colors, (std::array<uint8_t, 6>{2, 3, 4, 5, 0, 1})); }},
      {"colour pairs, background first", {"IDLEINFOCLR=4,14", "IDLEHANDLECLR=0,8", "IDLELOCCLR=12", "IDLESPEEDCLR=1, 15",
                                          "IDLEUDOESCLR=x,y"},
       [](const ZypConfig& c) {
         // The file gives background before foreground, while ColorPair takes the foreground
         // first, so "4,14" becomes {14, 4}.
         EXPECT_EQ(c.idleInfo.color, (ColorPair{14, 4}));  // yellow on red
         EXPECT_EQ(c.idleHandle.color, (ColorPair{8, 0}));
         // A single number without a comma is the foreground, and the background becomes 0.
         EXPECT_EQ(c.idleLoc.color, (ColorPair{12, 0}));
         EXPECT_EQ(c.idleSpeed.color, (ColorPair{15, 1}));
         EXPECT_EQ(c.idleUDoes.color, (ColorPair{0, 0}));
       }},
      {"EXTERNAL with a drive letter ends the menu text at the colon", {"EXTERNAL=X:\\RUN.BAT"},
       [](const ZypConfig& c) {
         EXPECT_EQ(c.externalText, "X");
         EXPECT_EQ(c.externalCommand, "\\RUN.BAT");
       }},
      {"EXTERNAL menu text keeps its blanks, the command loses them", {"EXTERNAL= Games : C:\\DOORS\\GO.BAT *N "},
       [](const ZypConfig& c) {
         // The whole value is trimmed before it is split at the first colon. That removes the
         // blank in front of "Games" but not the one before the colon; the command part is trimmed
         // once more after the split.
         EXPECT_EQ(c.externalText, "Games ");
         EXPECT_EQ(c.externalCommand, "C:\\DOORS\\GO.BAT *N");
       }},
      {"EXTERNAL without a colon is only a command", {"EXTERNAL=RUN.BAT"},
       [](const ZypConfig& c) {
         EXPECT_EQ(c.externalText, "");
         EXPECT_EQ(c.externalCommand, "RUN.BAT");
       }},
      {"REPLACE entries in order", {"REPLACE=VaRgO!ZYP:NODE VIEWER", "REPLACE=NOCOLON", "REPLACE=A long from text here:x"},
       [](const ZypConfig& c) {
         ASSERT_EQ(c.replacements.size(), 3u);
         EXPECT_EQ(c.replacements[0].from, "VaRgO!ZYP");
         EXPECT_EQ(c.replacements[0].to, "NODE VIEWER");
         // An entry without a colon still takes a place in the list, with an empty search text and
         // the whole value as its replacement.
         EXPECT_EQ(c.replacements[1].from, "");
         EXPECT_EQ(c.replacements[1].to, "NOCOLON");
         // The search text is cut to 20 characters, which costs this one its last letter.
         EXPECT_EQ(c.replacements[2].from, "A long from text her");
       }},
      {"SEMA2UDOES entries", {"SEMA2UDOES=2:MAILER.2:Mail transfer", "SEMA2UDOES=3: FAX.3 : Fax in", "SEMA2UDOES=x"},
       [](const ZypConfig& c) {
         ASSERT_EQ(c.semaphoreTexts.size(), 3u);
         EXPECT_EQ(c.semaphoreTexts[0].node, 2);
         EXPECT_EQ(c.semaphoreTexts[0].file, "MAILER.2");
         EXPECT_EQ(c.semaphoreTexts[0].text, "Mail transfer");
         EXPECT_EQ(c.semaphoreTexts[1].file, "FAX.3");
         // The file name loses its blanks, but the text after the second colon keeps its leading
         // one.
         EXPECT_EQ(c.semaphoreTexts[1].text, " Fax in");
         // With no colon at all the value ends up as the text, the node is 0 and the file name is
         // empty. The entry is still added.
         EXPECT_EQ(c.semaphoreTexts[2].node, 0);
         EXPECT_EQ(c.semaphoreTexts[2].file, "");
         EXPECT_EQ(c.semaphoreTexts[2].text, "x");
       }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Apply(c.lines));
  }
}

// Both lists are filled in turn by the same 102 lines, and each must reach 50. A count shared
// between them would stop each at 25. The newest entry is the one dropped, so entry 50 stays last.
TEST(ZypConfigLines, TheFiftyFirstEntryOfAListIsIgnored) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 51; ++i) {
    lines.push_back("REPLACE=FROM" + std::to_string(i) + ":TO" + std::to_string(i));
    lines.push_back("SEMA2UDOES=1:FILE." + std::to_string(i) + ":Text " + std::to_string(i));
  }
  ZypConfig c = Apply(lines);
  ASSERT_EQ(c.replacements.size(), 50u);
  EXPECT_EQ(c.replacements.back().from, "FROM50");
  ASSERT_EQ(c.semaphoreTexts.size(), 50u);
  EXPECT_EQ(c.semaphoreTexts.back().file, "FILE.50");
}

// The order of the checks is fixed and does not follow the order of the lines: NODEX=80 before
// LINES=11 still reports LINES. A number held at 255 is caught too, as NODEX=300 shows. Each limit
// stands alone, so ten lines starting at row 20 pass, and a length such as HANDLELEN=200 is not
// checked. A null key means that nothing is out of range.
TEST(ZypConfigRange, EachLimitNamesItsKeyInOrder) {
  const struct {
    std::vector<std::string> lines;
    const char* key;
  } cases[] = {
      {{"LINES=0"}, "LINES"},          {{"LINES=11"}, "LINES"},        {{"STARTY=0"}, "STARTY"},
      {{"STARTY=21"}, "STARTY"},       {{"LIGHTBARY=0"}, "LIGHTBARY"}, {{"LIGHTBARY=24"}, "LIGHTBARY"},
      {{"NODEX=80"}, "NODEX"},         {{"HANDLEX=80"}, "HANDLEX"},    {{"LOCATIONX=80"}, "LOCATIONX"},
      {{"INFOX=80"}, "INFOX"},         {{"SPEEDX=80"}, "SPEEDX"},      {{"USERDOESX=80"}, "USERDOESX"},
      {{"NODEX=300"}, "NODEX"},        {{"USERDOESX=80", "INFOX=80", "LOCATIONX=80"}, "LOCATIONX"},
      {{"NODEX=80", "LINES=11"}, "LINES"},
      {{"LINES=10", "STARTY=20", "LIGHTBARY=23", "NODEX=79", "HANDLEX=79", "HANDLELEN=200"}, nullptr},
      {{"LINES=1", "NODEX=0"}, nullptr},
  };
  for (const auto& c : cases) {
    // The configuration is a temporary that is gone after this statement, so the returned name
    // must not point into it. The comparison below accepts two null pointers as equal.
    const char* got = FirstRangeError(Apply(c.lines));
    EXPECT_STREQ(got, c.key) << c.lines.front();
  }
}

// Tests call StartCaller and WriteCtl before Read. Anything that changes the program's arguments
// goes ahead of StartCaller, because the kit is started there.
class ReadZypConfigTest : public test::SessionTest {
 protected:
  void WriteCtl(const std::string& text) { world.WriteFile("door/ZYP!.CTL", text); }
  // The caller's drop file and the kit, ready for the application.
  void StartCaller() {
    WriteExitInfo(test::PatternedExitInfo());
    world.WriteFile("DOOR.SYS", "COM1:\r\n14400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\n");  // node 1
    LimitsRecord limits;
    limits.SetLevel(50);
    WriteLimits({limits});
    StartKit();
  }
  // Gives -1 when ReadZypConfig returns normally, otherwise the errorlevel with which it ended the
  // program. A range error ends with 0, so 0 is not the sign of success here.
  int Read() {
    return world.RunUntilExit([] { ReadZypConfig(); });
  }
};

TEST_F(ReadZypConfigTest, ReadsTheFileAndStartsTheSession) {
  StartCaller();
  // Bare line feeds must work as line ends. LINES=6 has to stand above IDLEHANDLE5, since entry 5
  // lies beyond the default of 3 lines.
  WriteCtl("; a file from a Linux editor\nLINES=6\nIDLEHANDLE5=Free line\nCOLORS=1,7,11,15,14,9\n");
  ASSERT_EQ(Read(), -1) << world.ScreenText();
  const DoorSession& s = Session();
  EXPECT_TRUE(s.sessionOpen);
  EXPECT_EQ(s.user.Name(), "Jane Doe");
  EXPECT_TRUE(s.logEnabled);
  EXPECT_TRUE(s.releaseIdleTime);
  EXPECT_EQ(ZypSettings().lines, 6);
  EXPECT_EQ(ZypSettings().idleHandle.texts[5], "Free line");
  // The session receives the colours already in the rotated slot order, with the file's first
  // number last.
  EXPECT_EQ(s.classColors, (std::array<uint8_t, 6>{7, 11, 15, 14, 9, 1}));
  // The status line is on and the door keeps the rows above it.
  EXPECT_TRUE(s.statusLineOn);
  EXPECT_EQ(s.lastStatusRefresh, 0);
  EXPECT_EQ(world.console.Window().top, 1);
  // Rows 24 and 25 are left out of the door's window; with the status line hidden the window
  // reaches row 25.
  EXPECT_EQ(world.console.Window().bottom, 23);
  // This node's USERON.BBS record says the door is running.
  UserOnRecord mine = test::RecordFrom<UserOnRecord>(world.ReadFile("bbs/USERON.BBS"));
  // USERON.BBS holds its records by node number, so the record at the start of the file is the one
  // for node 1.
  EXPECT_EQ(mine.UserName(), "Jane Doe");
  EXPECT_EQ(mine.StatusText(), "VaRgO!ZYP");
  EXPECT_EQ(mine.Status(), 255);
}

TEST_F(ReadZypConfigTest, AHiddenStatusLineLeavesTheDoorTheWholeScreen) {
  world.process.args = {"-D"};
  StartCaller();
  WriteCtl("LINES=3\r\n");
  ASSERT_EQ(Read(), -1) << world.ScreenText();
  // The flag stays on even with -D; the hiding is visible only in the window, which now ends at
  // row 25 instead of 23.
  EXPECT_TRUE(Session().statusLineOn);
  EXPECT_EQ(world.console.Window().bottom, 25);
}

// Nothing names the node: node 1 on a BBS of one line; on a BBS of several the
// door stops before it touches any node's files.
TEST_F(ReadZypConfigTest, AnUnnamedNodeIsRefusedOnABbsOfSeveralLines) {
  StartCaller();
  // The fourth line, the node number, is now blank. The kit has already started at this point, so
  // the refusal below depends on the node being taken from the file as it stands during Read.
  world.WriteFile("DOOR.SYS", "COM1:\r\n14400\r\n8\r\n\r\n38400\r\nY\r\nN\r\n");
  world.WriteFile("bbs/USERDOES.1", "another door's\r\n");
  WriteCtl("LINES=4\n");
  EXPECT_EQ(Read(), 1);
  EXPECT_NE(world.ScreenText().find("! NO NODE NUMBER FOR 4 LINES: START THE DOOR WITH -N <NODE>"), std::string::npos)
      << world.ScreenText();
  EXPECT_FALSE(world.Exists("bbs/USERON.BBS"));
  EXPECT_EQ(world.ReadFile("bbs/USERDOES.1"), "another door's\r\n");
  // The second start runs in the same process, so the state of both module groups has to be
  // cleared before the kit starts again. DOOR.SYS still names no node; only LINES changes, and
  // with one line the node can only be 1.
  ResetDoorKitModules();
  ResetOnlineModules();
  StartKit();
  WriteCtl("LINES=1\n");
  EXPECT_EQ(Read(), -1) << world.ScreenText();
  EXPECT_EQ(Session().nodeNumber, 1);
}

TEST_F(ReadZypConfigTest, WithoutTheFileTheDoorStopsWithErrorlevelOne) {
  StartCaller();
  EXPECT_EQ(Read(), 1);
  EXPECT_NE(world.ScreenText().find("! ZYP!.CTL MISSING\nErrorlevel 1"), std::string::npos) << world.ScreenText();
  EXPECT_FALSE(world.Exists("bbs/USERON.BBS"));
}

TEST_F(ReadZypConfigTest, AFileThatCannotBeOpenedStopsWithErrorlevelOne) {
  StartCaller();
  // A directory of that name passes the test for existence and fails at the opening, which leads
  // to the error message instead of the one for a missing file.
  std::filesystem::create_directories(world.PathOf("door/ZYP!.CTL"));  // exists, but is no file
  EXPECT_EQ(Read(), 1);
  EXPECT_NE(world.ScreenText().find("! ERROR "), std::string::npos) << world.ScreenText();
  EXPECT_NE(world.ScreenText().find("ZYP!.CTL"), std::string::npos) << world.ScreenText();
  EXPECT_FALSE(world.Exists("bbs/USERON.BBS"));
}

TEST_F(ReadZypConfigTest, ARangeErrorTellsTheSysopAndEndsNormally) {
  StartCaller();
  WriteCtl("NODEX=80\r\nLINES=11\r\n");
  // This text must disappear: the comparison of the whole screen below holds only if the screen is
  // cleared before the message is written.
  world.console.Write("text from before");
  EXPECT_EQ(Read(), 0);
  std::string screen = world.ScreenText();
  EXPECT_EQ(screen, "RANGE ERROR! WITH LINES! CHECK THE CTL-FILE FOR INVALID COORDINATES !!");
  EXPECT_EQ(world.console.AttrAt(1, 1), 12);
  EXPECT_EQ(world.console.AttrAt(80, 25), 12);  // cleared in light red
  EXPECT_EQ(world.ReadFile("bbs/ra.log"), "> 09-May 14:05:09 RA01 VRG!-ZYP: RANGE ERROR IN CTL-FILE !!\r\n");
  // The tone is one event that starts it and one with 0 hertz that ends it, 550 milliseconds later
  // on the test clock. The size is asserted first because both entries are indexed afterwards.
  ASSERT_EQ(world.speaker.events.size(), 2u);
  EXPECT_EQ(world.speaker.events[0].hertz, 1000);
  EXPECT_EQ(world.speaker.events[1].hertz, 0);
  EXPECT_EQ(world.speaker.events[1].atMs - world.speaker.events[0].atMs, 550);
  // Only the sysop's side learns of the error, by screen, log and speaker; the caller gets no
  // byte.
  EXPECT_EQ(world.line.Sent(), "");
  EXPECT_FALSE(world.Exists("bbs/USERON.BBS"));
}

// The installed sample ZYP!.CTL is the demo's configuration: every line that
// is not a comment sets a key the reader knows (a misspelled key would be
// ignored without a word), every key appears in it, set or commented out,
// and the door reads it without a range error.
TEST(ZypConfigSample, EveryLineSetsAKnownKeyAndEveryKeyIsShown) {
  const std::string sample(fixture::SampleFile(kZypCtl));
  ASSERT_FALSE(sample.empty());
  ZypConfig config = DefaultZypConfig();
  std::string mentioned;  // every line, comment mark removed, for the key check
  size_t start = 0;
  while (start < sample.size()) {
    // A last line without a line feed ends at the end of the text, and the next start then lies
    // beyond it, which stops the loop.
    size_t end = std::min(sample.find('\n', start), sample.size());
    std::string line = sample.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string code = line.substr(0, line.find(';'));
    if (code.find_first_not_of(' ') != std::string::npos) {
      // The whole line goes in, comment included, as the reader would get it. One configuration
      // collects all lines, so an idle entry is accepted only if a high enough LINES stands above
      // it.
      EXPECT_TRUE(ApplyZypConfigLine(config, line)) << line;
    }
    // Just one leading comment mark is removed, and the line feed in front lets the search below
    // match a key only at the start of a line.
    mentioned += "\n" + line.substr(line.starts_with(";") ? 1 : 0);
  }
  EXPECT_EQ(FirstRangeError(config), nullptr);
  for (const CtlKeyInfo& key : ZypConfigKeys()) {
    // An idle-text key is shown for one of its node numbers.
    const std::string wanted = "\n" + key.name;
    bool shown = false;
    for (size_t at = mentioned.find(wanted); at != std::string::npos; at = mentioned.find(wanted, at + 1)) {
      const size_t end = at + wanted.size();
      size_t next = end;
      if (key.form == CtlKeyForm::kIdleText) {
        // An idle-text key needs at least one digit: "IDLEINFO3=" counts, while for "IDLEINFOCLR="
        // no digit follows and the search goes on.
        next = mentioned.find_first_not_of("0123456789", end);
        if (next == end) continue;
      }
      // The equals sign must follow at once, which keeps a key apart from a longer one that begins
      // the same way. A key at the very end of the text meets the string's terminating null and
      // does not count.
      shown = shown || (next != std::string::npos && mentioned[next] == '=');
    }
    EXPECT_TRUE(shown) << key.name;
  }
}

TEST_F(ReadZypConfigTest, TheSampleFileIsTheDemosNodeList) {
  StartCaller();
  WriteCtl(std::string(fixture::SampleFile(kZypCtl)));
  ASSERT_EQ(Read(), -1) << world.ScreenText();
  const ZypConfig& c = ZypSettings();
  EXPECT_EQ(c.lines, 7);
  EXPECT_EQ(c.startY, 3);
  EXPECT_EQ(c.lightbarY, 22);
  EXPECT_EQ(c.userDoesLen, 70);
  EXPECT_EQ(c.ansiFile, "..\\door\\ZYPBACK");
  // The colour code stays in the text as written. Entry 7 also depends on LINES=7 standing above
  // it in the sample.
  EXPECT_EQ(c.idleHandle.texts[7], "@X0A>> call 555-0199 <<");
  EXPECT_EQ(c.userDoes, "WATCHiNG THiS FiNE SCREEN :-)");
  ASSERT_EQ(c.replacements.size(), 2u);
  EXPECT_EQ(c.replacements[1].to, "MAIL PACKING");
  ASSERT_EQ(c.semaphoreTexts.size(), 1u);
  EXPECT_EQ(c.semaphoreTexts[0].file, "MAILER.3");
  EXPECT_EQ(c.coSysopLevel, "100");
  EXPECT_TRUE(c.externalCommand.empty());
  // Undoing the rotation gives the order in the file: 0,7,11,15,3,9.
  EXPECT_EQ(Session().classColors, (std::array<uint8_t, 6>{7, 11, 15, 3, 9, 0}));
}

}  // namespace
}  // namespace zyp
