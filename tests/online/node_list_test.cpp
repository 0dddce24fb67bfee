// The node list screen, the node chooser and the not-busy notice.
#include "online/node_list.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/input/node_watch.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/door_session.h"
#include "door/session/node_files.h"
#include "tests/online/online_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

using fixture::BusyNode;
using fixture::MakeUser;

// Columns: number 2, handle 5-16, activity 18-27, location 29-42, speed 44-49,
// and the activity file on the second row at 5-34.
const std::vector<std::string> kLayout = {
    "LINES=4",         "STARTY=2",      "LIGHTBARY=23",    "NODEX=2",         "HANDLEX=5",
    "HANDLELEN=12",    "INFOX=18",      "INFOLEN=10",      "LOCATIONX=29",    "LOCATIONLEN=14",
    "SPEEDX=44",       "SPEEDLEN=6",    "USERDOESX=5",     "USERDOESLEN=30",  "IDLEHANDLE0=waiting",
    "IDLEHANDLE4=\"@X0Ecall now\"",     "IDLEHANDLECLR=0,8", "IDLEINFO0=IDLE", "IDLEINFOCLR=4,14",
    "COLORS=0,7,11,15,14,9",            "COSYSOPLVL=200", "NOTBUSY=NOT BUSY",
};

class NodeListTest : public test::OnlineTest {
 protected:
  NodeListTest() {
    bbs.ctlLines = kLayout;
    mike = MakeUser("Mike Miller", "Mad Max", "Shelbyville", 50);
    sue = MakeUser("Sue Storm", "", "Metro City", 100);
  }
  void Start(std::vector<std::string> extraLines = {}) {
    for (std::string& line : extraLines) bbs.ctlLines.push_back(std::move(line));
    StartDoor();
  }
  // Node 1 is this door's own caller, as the start-up wrote it.
  std::map<int, UserOnRecord> WithSelf(std::map<int, UserOnRecord> nodes) {
    nodes[1] = BusyNode(1, bbs.users[1], 38400, 255, "VaRgO!ZYP");
    return nodes;
  }
  void Draw(bool showNumbers = true) {
    Run([showNumbers] { DrawNodeList(showNumbers); });
  }
  uint8_t AttrAt(int column, int row) const { return world.console.AttrAt(column, row); }

  UserRecord mike, sue;
};

TEST_F(NodeListTest, CallerRowShowsEveryColumnCutAndFilledOverWhatWasThere) {
  Start();
  UserOnRecord node2 = BusyNode(2, mike, 28800, 2);
  node2.SetLocation("Shelby\rville and beyond");
  WriteUserOnFile(WithSelf({{2, node2}}));
  WriteSemaphoreFile("USERDOES.2", "Reading the echomail in the Programming area\r\nsecond line\r\n");
  // Whatever the background screen left on the rows is overwritten up to each width.
  for (int row = 2; row <= 9; ++row) {
    for (int column = 1; column <= 80; ++column) world.console.PutCell(column, row, 'x', 7);
  }
  Draw();

  EXPECT_EQ(Cells(4, 2, 3), "02");
  EXPECT_EQ(Cells(4, 5, 16), "Mad Max     ");
  EXPECT_EQ(Cells(4, 18, 27), "POST OFFIC");  // status 2, cut to 10
  EXPECT_EQ(Cells(4, 29, 42), "Shelby ville a");
  EXPECT_EQ(Cells(4, 44, 49), "28800 ");
  EXPECT_EQ(Cells(5, 5, 34), "Reading the echomail in the Pr");
  // Between the columns the old cells stay.
  EXPECT_EQ(Cells(4, 17, 17), "x");
  EXPECT_EQ(Cells(4, 50, 80), std::string(31, 'x'));
  // Number in white; class colours: upper case 15, lower case and blanks 14, digits 11.
  EXPECT_EQ(AttrAt(2, 4), 15);
  EXPECT_EQ(AttrAt(5, 4), 15);
  EXPECT_EQ(AttrAt(6, 4), 14);
  EXPECT_EQ(AttrAt(44, 4), 11);

  // This node's own record: its custom status text, no activity file.
  EXPECT_EQ(Cells(2, 5, 16), "Zephyr      ");
  EXPECT_EQ(Cells(2, 18, 27), "VaRgO!ZYP ");
  EXPECT_EQ(Cells(3, 5, 34), std::string(30, ' '));
  // Those blanks take the class colour of a blank, not the speed's digit colour.
  EXPECT_EQ(AttrAt(5, 3), 14);
  EXPECT_EQ(AttrAt(34, 3), 14);

  // Idle nodes: idle texts in their colours, embedded codes working, not cut.
  EXPECT_EQ(Cells(6, 2, 3), "03");
  EXPECT_EQ(AttrAt(2, 6), 15);
  EXPECT_EQ(Cells(6, 5, 16), "waiting     ");
  EXPECT_EQ(AttrAt(5, 6), 8);
  EXPECT_EQ(Cells(6, 18, 27), "IDLE      ");
  EXPECT_EQ(AttrAt(18, 6), 14 + 16 * 4);
  EXPECT_EQ(Cells(8, 5, 16), "call now    ");
  EXPECT_EQ(AttrAt(5, 8), 14);
  EXPECT_EQ(BusyState(1), NodeState::kShown);
  EXPECT_EQ(BusyState(2), NodeState::kShown);
  EXPECT_EQ(BusyState(3), NodeState::kIdle);
}

TEST_F(NodeListTest, WithTwoSpellingsOfUseronTheListReadsTheRecordTheDoorWrote) {
  Start();
  WriteUserOnFile({});  // USERON.BBS
  WriteHostFile(layout.bbs + "useron.bbs", "");
  Run([] { WriteUserOn("VaRgO!ZYP"); });
  Draw();
  EXPECT_EQ(Cells(2, 5, 16), "Zephyr      ");
  EXPECT_EQ(BusyState(1), NodeState::kShown);
}

TEST_F(NodeListTest, BusyHiddenAndIdleRecordsByViewer) {
  struct Case {
    const char* what;
    bool nameEmpty;
    uint8_t node;
    bool hiddenBit;
    bool viewerHidden;
    uint16_t viewerSecurity;
    NodeState expected;
  };
  const Case cases[] = {
      {"a name with node 0", false, 0, false, false, 100, NodeState::kIdle},
      {"a node without a name", true, 2, false, false, 100, NodeState::kIdle},
      {"a hidden caller, ordinary viewer", false, 2, true, false, 100, NodeState::kHidden},
      {"a hidden caller, hidden viewer", false, 2, true, true, 100, NodeState::kShown},
      {"a hidden caller, co-sysop viewer", false, 2, true, false, 200, NodeState::kShown},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserOnRecord node2 = BusyNode(2, mike, 28800, 0);
    if (c.nameEmpty) node2.SetUserName("");
    node2.SetNode(c.node);
    node2.SetBit(UserOnRecord::kAttributes, 0, c.hiddenBit);
    // Node 3 has no record at all: the file ends after node 2.
    WriteUserOnFile(WithSelf({{2, node2}}));
    Session().user.SetBit(UserRecord::kAttribute2, 3, c.viewerHidden);
    Session().user.SetSecurity(c.viewerSecurity);
    Draw();
    EXPECT_EQ(BusyState(2), c.expected);
    EXPECT_EQ(BusyState(3), NodeState::kIdle);
    EXPECT_EQ(Cells(4, 5, 16), c.expected == NodeState::kShown ? "Mad Max     " : "waiting     ");
  }
}

TEST_F(NodeListTest, ActivityColumnByStatus) {
  Start({"REPLACE=nothing:NEVER", "REPLACE=QWK mail:MAIL PACK", "REPLACE=qwk MAIL:SECOND"});
  UserOnRecord node2 = BusyNode(2, mike, 28800, 255, "qwk MAIL");
  UserOnRecord node3 = BusyNode(3, sue, 2400, 255, "Other");
  UserOnRecord node4 = BusyNode(4, sue, 2400, 9);
  node4.SetBit(UserOnRecord::kAttributes, 0, false);
  WriteUserOnFile(WithSelf({{2, node2}, {3, node3}, {4, node4}}));
  Draw();
  EXPECT_EQ(Cells(4, 18, 27), "MAIL PACK ");  // the first entry that matches in any letter case
  EXPECT_EQ(Cells(6, 18, 27), "Other     ");  // no entry: the text itself
  EXPECT_EQ(Cells(8, 18, 27), std::string(10, ' '));  // an unknown status shows nothing
  // A caller without a handle is named by the user name.
  EXPECT_EQ(Cells(6, 5, 16), "Sue Storm   ");
}

TEST_F(NodeListTest, SpeedRunsPastItsWidthButTheLocalTextIsCut) {
  Start({"SPEEDLEN=3", "LOCALSPEED=LOCAL"});
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 14400, 0)}, {3, BusyNode(3, sue, 0, 0)}}));
  Draw();
  EXPECT_EQ(Cells(4, 44, 48), "14400");
  EXPECT_EQ(Cells(6, 44, 48), "LOC  ");
}

TEST_F(NodeListTest, IdleActivityRowFromFileIdleTextOrSemaphores) {
  Start({"IDLEUDOES2=nobody here", "SEMA2UDOES=\"4:MAILER.4:Mail \"", "SEMA2UDOES=4:GONE.4:never",
         "SEMA2UDOES=3:MAILER.4:not for node 4", "SEMA2UDOES=4: :blank name", "SEMA2UDOES=4:fax.4:and fax"});
  UserOnRecord hidden = BusyNode(2, mike, 28800, 0);
  hidden.SetBit(UserOnRecord::kAttributes, 0, true);
  WriteUserOnFile(WithSelf({{2, hidden}}));
  WriteSemaphoreFile("USERDOES.2", "what the hidden caller does\r\n");
  WriteSemaphoreFile("USERDOES.3", "Mailer session with a very long description of it\r\n");
  WriteSemaphoreFile("MAILER.4", "");
  WriteSemaphoreFile("FAX.4", "");
  Draw();
  EXPECT_EQ(Cells(5, 5, 34), "nobody here                   ");  // a hidden caller's file never shows
  EXPECT_EQ(Cells(7, 5, 34), "Mailer session with a very lon");  // no caller, but a file: cut to width
  EXPECT_EQ(Cells(9, 5, 34), "Mail and fax                  ");  // every entry whose file exists
}

TEST_F(NodeListTest, OtherNodesTextsColourAndShowTheirGlyphsButNothingElseActs) {
  Start();
  UserOnRecord node2 = BusyNode(2, mike, 28800, 255, "@X4F\x07stat");
  node2.SetHandle("@X0CEvil\x07\x1b[2J");
  node2.SetLocation("\x06" "A@CLS@\x0B" "X");
  UserOnRecord node3 = BusyNode(3, sue, 28800, 0);
  node3.SetHandle("\x03Sue\x08\x0C");
  WriteUserOnFile(WithSelf({{2, node2}, {3, node3}}));
  WriteSemaphoreFile("USERDOES.2", "@X1FBlue \x1b[5mblink\x0B" "BBSNAME\x16\x01\x4E" "AV\r\n");
  // The colour codes take no columns: the cut counts what is shown.
  WriteSemaphoreFile("USERDOES.3", "@X0CWATCHING the echomail @X0Areader at work\r\n");
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  Draw();
  caller.Feed(world.line.Sent());

  EXPECT_EQ(Cells(4, 5, 16), "Evil        ");
  EXPECT_EQ(Cells(4, 18, 27), "stat      ");
  EXPECT_EQ(Cells(4, 29, 42), "\x06" "A@CLS@\x0B" "X     ");  // ^F and ^K show as their glyphs
  EXPECT_EQ(Cells(5, 5, 34), "Blue blink\x0B" "BBSNAMEAV          ");
  EXPECT_EQ(Cells(6, 5, 16), "\x03Sue        ");  // a BS and an FF show as blanks
  EXPECT_EQ(Cells(7, 5, 34), "WATCHING the echomail reader a");
  // Colours set by the texts hold; until then each character takes its class colour.
  EXPECT_EQ(AttrAt(5, 4), 0x0C);
  EXPECT_EQ(AttrAt(18, 4), 0x4F);
  EXPECT_EQ(AttrAt(29, 4), 7);  // the glyph of ^F is an "other" character
  EXPECT_EQ(AttrAt(5, 5), 0x1F);
  EXPECT_EQ(AttrAt(10, 5), 0x9F);  // ESC [5m: blink
  EXPECT_EQ(AttrAt(23, 5), 0x4E);  // ^V ^A 4Eh
  EXPECT_EQ(AttrAt(5, 7), 0x0C);
  EXPECT_EQ(AttrAt(27, 7), 0x0A);
  // The caller sees the same glyphs in the same colours, and nothing was cleared or rung.
  EXPECT_EQ(caller.RowText(4).substr(4, 12), "Evil        ");
  EXPECT_EQ(caller.RowText(5).substr(4, 30), "Blue blink\x0B" "BBSNAMEAV          ");
  EXPECT_EQ(caller.Cell(5, 6).codePoint, U'\u2665');
  EXPECT_EQ(caller.RowText(7).substr(4, 30), "WATCHING the echomail reader a");
  EXPECT_EQ(caller.Cell(5, 7).Attr(), 0x0C);
  EXPECT_EQ(caller.Cell(5, 4).Attr(), 0x0C);
  EXPECT_EQ(caller.Cell(23, 5).Attr(), 0x4E);
  EXPECT_EQ(caller.Bells(), 0);
  EXPECT_EQ(world.speaker.Tones(), 0);
  EXPECT_TRUE(caller.Contains("Zephyr"));
  EXPECT_EQ(world.line.Sent().find('\x0C'), std::string::npos);
}

TEST_F(NodeListTest, AnActivityFileThatIsALinkShowsNothingOfWhatItPointsTo) {
  Start();
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 0)}}));
  WriteHostFile(world.PathOf("secret"), "the sysop's password\r\n");
  ASSERT_EQ(symlink(world.PathOf("secret").c_str(), (layout.semaphore + "USERDOES.2").c_str()), 0);
  Draw();
  EXPECT_EQ(Cells(5, 5, 34), std::string(30, ' '));
  EXPECT_EQ(world.line.Sent().find("password"), std::string::npos);
}

TEST_F(NodeListTest, WithoutNumbersTheNumberColumnIsLeftAlone) {
  Start();
  WriteUserOnFile(WithSelf({}));
  for (int row : {2, 4}) world.console.PutCell(2, row, 'Z', 79);
  Draw(false);
  EXPECT_EQ(Cells(2, 2, 3), "Z ");
  EXPECT_EQ(Cells(4, 2, 3), "Z ");
  EXPECT_EQ(AttrAt(2, 2), 79);
  EXPECT_EQ(Cells(4, 5, 16), "waiting     ");
}

TEST_F(NodeListTest, UnchangedRedrawSendsOnlyTheCursorHome) {
  // One caller on node 1 and one idle node, handle column only.
  bbs.ctlLines = {"LINES=2", "STARTY=2", "NODEX=3", "HANDLEX=7", "HANDLELEN=10", "IDLEHANDLE0=waiting",
                  "IDLEHANDLECLR=0,8", "COLORS=0,7,11,15,14,9"};
  Start();
  Draw();
  world.line.TakeSent();
  Draw();
  // The colours change while the table is drawn (white number, class-coloured
  // handle, grey idle text), but only locally: the repaint finds no changed
  // cell and sends its cursor home alone.
  EXPECT_EQ(world.line.Sent(), "\x1b[1;1H");
  EXPECT_EQ(world.line.Sent().size(), 6u);
}

TEST_F(NodeListTest, APlainCallerGetsTheTableAsLinesOfTextWhenItChanges) {
  // A plain caller's terminal cannot place cells: the table comes as whole
  // lines, once, and again only when it has changed or is asked for again.
  Start();
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 2)}}));
  WriteSemaphoreFile("USERDOES.2", "Reading mail\r\n");
  DoorSession& s = Session();
  s.ansiMode = false;
  s.plainMode = true;
  // What the teletype showed so far, on the local screen that shows it too.
  world.console.GotoXY(1, 1);
  Run([] { OutRaw("earlier line"); });
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(world.line.TakeSent());

  Draw();
  const std::string table = world.line.TakeSent();
  EXPECT_EQ(table,
            "\r\n"
            " 01 Zephyr       VaRgO!ZYP  Springfield    38400\r\n"
            " 02 Mad Max      POST OFFIC Shelbyville    28800\r\n"
            "    Reading mail\r\n"
            " 03 waiting      IDLE\r\n"
            " 04 call now     IDLE\r\n"
            "\r\n");
  caller.Feed(table);
  // The local screen shows the lines as the caller's does, the earlier one above them.
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
  EXPECT_EQ(Cells(1, 1, 12), "earlier line");

  world.clock.Advance(2000);
  Draw();  // unchanged
  EXPECT_EQ(world.line.TakeSent(), "");
  WriteSemaphoreFile("USERDOES.2", "Writing a reply\r\n");
  world.clock.Advance(2000);
  Draw();
  const std::string changed = world.line.TakeSent();
  EXPECT_NE(changed.find(" 01 Zephyr"), std::string::npos);
  EXPECT_NE(changed.find("    Writing a reply\r\n"), std::string::npos);
  Run([] { ResendNodeList(); });
  world.clock.Advance(2000);
  Draw();
  EXPECT_EQ(world.line.TakeSent(), changed);

  // At 300 bps the table takes seconds on the line (ten bits a character): a
  // change waits, redraw after redraw, until twice that has passed.
  s.baudRate = 300;
  Run([] { ResendNodeList(); });
  Draw();
  const int64_t sentAt = world.clock.NowMs();
  const int64_t onTheLineMs = static_cast<int64_t>(world.line.TakeSent().size()) * 10 * 1000 / 300;
  ASSERT_GT(onTheLineMs, 4000);
  WriteSemaphoreFile("USERDOES.2", "Logging off\r\n");
  std::string later;
  while (later.empty() && world.clock.NowMs() - sentAt < 60000) {
    world.clock.Advance(2000);
    Draw();
    later = world.line.TakeSent();
  }
  EXPECT_NE(later.find("    Logging off\r\n"), std::string::npos);
  EXPECT_GE(world.clock.NowMs() - sentAt, 2 * onTheLineMs);
  EXPECT_LT(world.clock.NowMs() - sentAt, 2 * onTheLineMs + 2000);
}

TEST_F(NodeListTest, ARedrawReadsOneRecordBlockAndOneFilePerNode) {
  Start({"SEMA2UDOES=4:MAILER.4:Mail"});
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 0)}}));
  WriteSemaphoreFile("USERDOES.2", "Reading mail\r\n");
  Draw();
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 1);
  EXPECT_EQ(files.ReadsAtOf("USERON.BBS"), 1);
  // Nodes 1 and 2 have callers, 3 and 4 none: one USERDOES look each, and
  // the files that are there read.
  auto looks = [&] {
    int n = 0;
    for (const char* name : {"USERDOES.1", "USERDOES.2", "USERDOES.3", "USERDOES.4"}) n += files.StampsOf(name);
    return n;
  };
  EXPECT_EQ(looks(), 4);
  EXPECT_EQ(files.OpensOf("USERDOES.2"), 1);
  EXPECT_EQ(files.OpensOf("USERDOES.3") + files.OpensOf("USERDOES.4"), 0);
  EXPECT_EQ(files.exists, 1);  // the one semaphore of node 4

  // Files changed a while ago are not read again while they stay as they were;
  // USERON.BBS stays open.
  files.settled = true;
  Draw();
  files.Clear();
  Draw();
  EXPECT_EQ(looks(), 4);
  EXPECT_EQ(files.TotalOpens(), 0);
  EXPECT_EQ(files.ReadsAtOf("USERON.BBS"), 1);
  EXPECT_EQ(Cells(5, 5, 16), "Reading mail");
  // A file that changed is read again.
  WriteSemaphoreFile("USERDOES.2", "Writing a reply\r\n");
  Draw();
  EXPECT_EQ(files.OpensOf("USERDOES.2"), 1);
  EXPECT_EQ(Cells(5, 5, 19), "Writing a reply");
}

TEST_F(NodeListTest, WhileTheWatchReportsNothingTheActivityFilesAreNotLookedAt) {
  world.UseFolderWatch();
  Start();
  ASSERT_TRUE(NodeWatchLive());
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 0)}}));
  WriteSemaphoreFile("USERDOES.2", "Reading mail\r\n");
  Draw();
  files.Clear();
  Draw();
  EXPECT_EQ(files.StampsOf("USERDOES.2") + files.OpensOf("USERDOES.2"), 0);
  EXPECT_EQ(Cells(5, 5, 16), "Reading mail");
  // Another node writes its file: what the watch reports has it read again.
  world.watch.ReportAt(world.clock.NowMs(), {"USERDOES.2", platform::FolderChange::kClosedWritten},
                       [this] { WriteSemaphoreFile("USERDOES.2", "Writing a reply\r\n"); });
  world.watch.Collect();
  TakeNodeWatchNews(false);
  Draw();
  EXPECT_EQ(files.OpensOf("USERDOES.2"), 1);
  EXPECT_EQ(Cells(5, 5, 19), "Writing a reply");
  // A writer that keeps its file open is not reported until it closes it: the
  // files are looked at anyway every ten seconds.
  files.Clear();
  world.clock.Advance(9000);
  Draw();
  EXPECT_EQ(files.StampsOf("USERDOES.2"), 0);
  world.clock.Advance(1000);
  Draw();
  EXPECT_EQ(files.StampsOf("USERDOES.2"), 1);
}

// With the watch live: a caller on node 2 with an activity text, a hidden
// caller on node 3, a semaphore text on node 4, drawn until a redraw changes
// nothing, so the next one may find the table as it left it.
class NodeListKeptTest : public NodeListTest {
 public:
  // For the cases' changes.
  using NodeListTest::sue;
  using NodeListTest::WithSelf;
  using test::OnlineTest::world;
  using test::OnlineTest::WriteSemaphoreFile;
  using test::OnlineTest::WriteUserOnFile;

  void StartSteady(bool watch = true, std::vector<std::string> extraLines = {}) {
    if (watch) world.UseFolderWatch();
    extraLines.push_back("SEMA2UDOES=4:MAILER.4:Mail");
    Start(std::move(extraLines));
    WriteNodes(mike);
    WriteSemaphoreFile("USERDOES.2", "Reading mail\r\n");
    Draw();
    // The second redraw changes nothing: what it sends and leaves is what a
    // redraw that finds the table as it left it must send and leave.
    caller.Feed(world.line.TakeSent());
    Draw();
    unchangedBytes = world.line.TakeSent();
    caller.Feed(unchangedBytes);
    unchangedScreen = world.ScreenText();
    cursor = {platform::Console().WhereX(), platform::Console().WhereY()};
    attr = platform::Console().Attr();
    ASSERT_EQ(NodeListDrawings(), 2);
  }
  // A caller on node 2 and a hidden one on node 3, written in place.
  void WriteNodes(const UserRecord& onNode2) {
    UserOnRecord hidden = BusyNode(3, sue, 9600, 0);
    hidden.SetBit(UserOnRecord::kAttributes, 0, true);
    WriteUserOnFile(WithSelf({{2, BusyNode(2, onNode2, 28800, 0)}, {3, hidden}}));
  }
  // Another node changes a file of the semaphore folder, and the watch reports it.
  void Reported(const std::string& name, const std::string& bytes) {
    world.watch.ReportAt(world.clock.NowMs(), {name, platform::FolderChange::kClosedWritten},
                         [this, name, bytes] { WriteSemaphoreFile(name, bytes); });
    world.watch.Collect();
    TakeNodeWatchNews(false);
  }

  test::VtermScreen caller{test::VtermMode::kCallerCp437};
  std::string unchangedBytes, unchangedScreen;
  std::pair<int, int> cursor;
  uint8_t attr = 0;
};

TEST_F(NodeListKeptTest, ATableLeftAsItWasIsNotDrawnAndTheCallerGetsTheSameBytes) {
  StartSteady();
  ASSERT_TRUE(NodeWatchLive());
  Draw();
  EXPECT_EQ(NodeListDrawings(), 2);
  EXPECT_EQ(world.line.Sent(), unchangedBytes);
  EXPECT_EQ(unchangedBytes, "\x1b[1;1H");
  EXPECT_EQ(world.ScreenText(), unchangedScreen);
  EXPECT_EQ(std::make_pair(platform::Console().WhereX(), platform::Console().WhereY()), cursor);
  EXPECT_EQ(platform::Console().Attr(), attr);
  EXPECT_EQ(BusyState(2), NodeState::kShown);
  EXPECT_EQ(BusyState(3), NodeState::kHidden);
  // It stays so while nothing changes, a message box drawn and taken away included.
  const ScreenImage under = LiveScreen();
  const uint8_t color = static_cast<uint8_t>(Session().currentFg + 16 * Session().currentBg);
  world.console.PutCell(5, 4, 'x', 7);
  RepaintChanges(LiveScreen(), under);
  SetColor(color);
  world.line.TakeSent();
  world.clock.Advance(2000);
  Draw();
  EXPECT_EQ(NodeListDrawings(), 2);
  EXPECT_EQ(world.line.Sent(), unchangedBytes);
}

struct KeptChange {
  const char* name;
  std::function<void(NodeListKeptTest&)> change;
  int row, from;
  std::string shown;
};

class NodeListChangeTest : public NodeListKeptTest, public ::testing::WithParamInterface<KeptChange> {};

TEST_P(NodeListChangeTest, WhatTheTableShowsChangingHasItDrawn) {
  const KeptChange& c = GetParam();
  StartSteady();
  const int drawings = NodeListDrawings();
  c.change(*this);
  Draw();
  EXPECT_EQ(NodeListDrawings(), drawings + 1);
  EXPECT_EQ(Cells(c.row, c.from, c.from + static_cast<int>(c.shown.size()) - 1), c.shown);
  caller.Feed(world.line.Sent());
  EXPECT_EQ(caller.RowText(c.row).substr(static_cast<size_t>(c.from - 1), c.shown.size()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NodeListChangeTest,
    ::testing::Values(
        KeptChange{"ActivityTextWritten", [](NodeListKeptTest& t) { t.Reported("USERDOES.2", "Writing a reply\r\n"); },
                   5, 5, "Writing a reply"},
        KeptChange{"SemaphoreAppearing", [](NodeListKeptTest& t) { t.Reported("MAILER.4", ""); }, 9, 5, "Mail"},
        KeptChange{"UserOnWrittenInPlace",
                   [](NodeListKeptTest& t) { t.WriteNodes(t.sue); },
                   4, 5, "Sue Storm"},
        KeptChange{"TableCellsDrawnOver", [](NodeListKeptTest& t) { t.world.console.PutCell(5, 4, 'x', 7); }, 4, 5,
                   "Mad Max"},
        KeptChange{"ViewerNowHidden",
                   [](NodeListKeptTest&) { Session().user.SetBit(UserRecord::kAttribute2, 3, true); }, 6, 5,
                   "Sue Storm"},
        // Its writer keeps the file open: the watch reports nothing until it is closed.
        KeptChange{"TextKeptOpenTenSecondsOn",
                   [](NodeListKeptTest& t) {
                     t.WriteSemaphoreFile("USERDOES.2", "Writing a reply\r\n");
                     t.world.clock.Advance(10000);
                   },
                   5, 5, "Writing a reply"}),
    [](const ::testing::TestParamInfo<KeptChange>& info) { return std::string(info.param.name); });

struct AlwaysDrawn {
  const char* name;
  std::function<void(NodeListKeptTest&)> setUp;
  bool watch;
  std::vector<std::string> lines;
};

class NodeListAlwaysDrawnTest : public NodeListKeptTest, public ::testing::WithParamInterface<AlwaysDrawn> {};

TEST_P(NodeListAlwaysDrawnTest, EveryRedrawDraws) {
  const AlwaysDrawn& c = GetParam();
  if (c.setUp) c.setUp(*this);
  StartSteady(c.watch, c.lines);
  const int drawings = NodeListDrawings();
  Draw();
  Draw();
  EXPECT_EQ(NodeListDrawings(), drawings + 2);
  EXPECT_EQ(Cells(4, 5, 11), "Mad Max");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeListAlwaysDrawnTest,
    ::testing::Values(
        AlwaysDrawn{"NoWatch", nullptr, false, {}},
        AlwaysDrawn{"WatchDead", [](NodeListKeptTest& t) { t.world.watch.DieAt(t.world.clock.NowMs()); }, true, {}},
        AlwaysDrawn{"SharedFolders", [](NodeListKeptTest& t) { t.world.process.env["ZYP_SHARED"] = "1"; }, true, {}},
        // A system code or user field stands for a value (the time, the minutes
        // left) that may differ on every redraw.
        AlwaysDrawn{"IdleTextWithASystemCode", nullptr, true, {"IDLEINFO0=\x0bT"}},
        AlwaysDrawn{"IdleTextWithAUserField", nullptr, true, {"IDLEINFO0=\x06T"}}),
    [](const ::testing::TestParamInfo<AlwaysDrawn>& info) { return std::string(info.param.name); });

TEST_F(NodeListTest, UserOnStaysOpenUntilAnotherFileTakesItsName) {
  Start();
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 0)}}));
  Draw();
  EXPECT_EQ(Cells(4, 5, 11), "Mad Max");
  // Written in place, as the BBS writes its records: the open file shows it.
  WriteUserOnFile(WithSelf({{2, BusyNode(2, sue, 28800, 0)}}));
  Draw();
  EXPECT_EQ(Cells(4, 5, 13), "Sue Storm");
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 1);
  // A new file renamed over it (a BBS tool rebuilding the file) is opened.
  WriteHostFile(layout.bbs + "USERON.NEW",
                test::RecordBytes(WithSelf({})[1]) + test::RecordBytes(BusyNode(2, mike, 28800, 0)));
  std::filesystem::rename(layout.bbs + "USERON.NEW", layout.bbs + "USERON.BBS");
  Draw();
  EXPECT_EQ(Cells(4, 5, 11), "Mad Max");
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 2);
  // Gone: the program ends as when it is missing at the first redraw.
  std::filesystem::remove(layout.bbs + "USERON.BBS");
  EXPECT_EQ(world.RunUntilExit([] { DrawNodeList(true); }), 1);
  EXPECT_NE(world.ScreenText().find("NOT FOUND"), std::string::npos);
}

TEST_F(NodeListTest, OnSharedNodeFoldersEveryRedrawOpensUserOnAndReadsTheActivityFiles) {
  world.process.env["ZYP_SHARED"] = "1";
  Start();
  WriteUserOnFile(WithSelf({{2, BusyNode(2, mike, 28800, 0)}}));
  WriteSemaphoreFile("USERDOES.2", "Reading mail\r\n");
  // Stamps that say nothing changed: another machine's write may not move them here.
  files.settled = true;
  Draw();
  files.Clear();
  Draw();
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 1);
  EXPECT_EQ(files.OpensOf("USERDOES.2"), 1);
  EXPECT_EQ(Cells(5, 5, 16), "Reading mail");
}

TEST_F(NodeListTest, MissingUserOnFileEndsWithErrorlevelOne) {
  Start();
  std::remove((layout.bbs + "USERON.BBS").c_str());
  EXPECT_EQ(world.RunUntilExit([] { DrawNodeList(true); }), 1);
  EXPECT_NE(world.ScreenText().find("NOT FOUND"), std::string::npos);
}

class ChooseNodeTest : public NodeListTest {
 protected:
  void SetUp() override {
    Start();
    WriteUserOnFile(WithSelf({{3, BusyNode(3, mike, 28800, 0)}}));
    Draw();
    world.line.TakeSent();
    files.Clear();
    start = world.clock.NowMs();
  }
  int Choose() {
    int chosen = -1;
    Run([&chosen] { chosen = ChooseNode("PICK A NODE"); });
    return chosen;
  }
  int64_t start = 0;
};

TEST_F(ChooseNodeTest, UpAndDownWrapAndEnterTakesABusyNode) {
  // Down four times (1, 2, 3, 4, back to 1), Up twice (4, 3), Enter.
  world.line.InjectAt(start + 100, "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[A\x1b[A\r");
  EXPECT_EQ(Choose(), 3);
  EXPECT_NE(world.ScreenRow(23).find("PICK A NODE"), std::string::npos);
  // The chosen number is highlighted, the others dark grey.
  EXPECT_EQ(AttrAt(2, 6), 79);
  EXPECT_EQ(AttrAt(2, 2), 8);
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 0);
}

TEST_F(ChooseNodeTest, EnterOnAFreeNodeFlashesTheNoticeWithABell) {
  world.line.InjectAt(start + 100, "\x1b[B\r");  // node 2: no caller
  EXPECT_EQ(Choose(), 0);
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("NOT BUSY"), std::string::npos);
  EXPECT_NE(sent.find('\x07'), std::string::npos);
  // White, light grey, dark grey, then gone: 8 + 3 + 3 + 3 ticks.
  EXPECT_GE(world.clock.NowMs() - start, 100 + 17 * 55);
  EXPECT_EQ(world.ScreenRow(23), std::string(80, ' '));
}

TEST_F(ChooseNodeTest, EscapeGivesUpAndTheListIsRedrawnEveryTwoSeconds) {
  world.line.InjectAt(start + 4500, "\x1b");
  EXPECT_EQ(Choose(), 0);
  // Redraws at 2 and 4 seconds, without the numbers: the highlight stays.
  EXPECT_EQ(files.ReadsAtOf("USERON.BBS"), 2);
  EXPECT_EQ(AttrAt(2, 2), 79);
  // The chooser slept until each deadline instead of polling without end.
  EXPECT_LT(world.idle.waits, 40);
}

TEST_F(ChooseNodeTest, APlainCallerSeesTheChosenNumberBehindThePromptAndTheNoticeInPlace) {
  DoorSession& s = Session();
  s.ansiMode = false;
  s.plainMode = true;
  world.console.ClearWindow();  // a teletype starting afresh, and the local screen showing it
  world.line.InjectAt(start + 100, "\x1b[B\x1b[B\r");
  EXPECT_EQ(Choose(), 3);
  const std::string prompt = "\r" + std::string(35, ' ') + "PICK A NODE ";
  EXPECT_EQ(world.line.Sent(), prompt + "01" + prompt + "02" + prompt + "03");

  // A free node: the notice is written over the line, which is blank after it.
  world.line.InjectAt(world.clock.NowMs() + 100, "\x1b[B\r");
  EXPECT_EQ(Choose(), 0);
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  const std::string notice = "\r" + std::string(36, ' ') + "NOT BUSY" + std::string(35, ' ') + "\r";
  EXPECT_NE(sent.find(notice + "\x07" + notice + notice + "\r" + std::string(79, ' ') + "\r"), std::string::npos);
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(sent);
  // The first choice's line stays; the second chooser began a line of its own.
  EXPECT_EQ(caller.RowText(1), std::string(35, ' ') + "PICK A NODE 03" + std::string(31, ' '));
  EXPECT_EQ(caller.RowText(2), std::string(80, ' '));
  EXPECT_EQ(caller.CursorPos(), std::make_pair(1, 2));
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
}

TEST_F(NodeListTest, WithoutANumberColumnTheChoosersNumbersGoWhenItEnds) {
  Start({"NODEX=0"});
  WriteUserOnFile(WithSelf({{3, BusyNode(3, mike, 28800, 0)}}));
  // The background screen's art in columns 1 and 2, where no column of the table lies.
  for (int row : {2, 4, 6, 8}) {
    world.console.PutCell(1, row, 'b', 0x1F);
    world.console.PutCell(2, row, 'g', 0x1F);
  }
  Draw();
  world.line.TakeSent();
  world.line.InjectAt(world.clock.NowMs() + 100, "\x1b[B\x1b[B");
  world.line.InjectAt(world.clock.NowMs() + 2500, "\x1b");  // after one refresh of the list
  int chosen = -1;
  Run([&chosen] { chosen = ChooseNode("PICK A NODE"); });
  EXPECT_EQ(chosen, 0);
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(world.line.Sent());
  for (int row : {2, 4, 6, 8}) {
    EXPECT_EQ(Cells(row, 1, 2), "bg") << row;
    EXPECT_EQ(AttrAt(1, row), 0x1F) << row;
    EXPECT_EQ(caller.RowText(row).substr(0, 2), "bg") << row;
    EXPECT_EQ(caller.Cell(2, row).Attr(), 0x1F) << row;
  }
  EXPECT_EQ(world.console.WhereX(), 1);
  EXPECT_EQ(world.console.WhereY(), 23);
}

}  // namespace
}  // namespace zyp
