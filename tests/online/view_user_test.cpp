// View user: the look-up by name checksum, the box on both screens, and the
// screen put back without a trace.
#include "online/view_user.h"

#include <gtest/gtest.h>

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "online/node_list.h"
#include "tests/online/online_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

using fixture::BusyNode;
using fixture::MakeUser;

// One field row of the box from column 10 to the right border at 71.
std::string FieldRow(std::string_view label, std::string_view value) {
  std::string row = "\xB3" + std::string(label) + std::string(value);
  row.resize(61, ' ');
  return row + "\xB3";
}

class ViewUserTest : public test::OnlineTest {
 protected:
  ViewUserTest() {
    bbs.ctlLines = {"LINES=4",     "STARTY=2",     "LIGHTBARY=23", "NODEX=2",
                    "HANDLEX=5",   "HANDLELEN=20", "USERDOESX=5",  "USERDOESLEN=40",
                    "IDLEHANDLE0=\"waiting for a caller\"", "IDLEHANDLECLR=0,8"};
  }
  // Node 3 holds the given user; the list is drawn so the chooser knows it.
  void StartWithNode3(const UserOnRecord& node3) {
    StartDoor();
    std::map<int, UserOnRecord> nodes = {{1, BusyNode(1, bbs.users[1], 38400, 255, "VaRgO!ZYP")}, {3, node3}};
    WriteUserOnFile(nodes);
    Run([] {
      DrawNodeList(true);
      GotoXY(1, 14);
      OutText("@X1E background under the box, sent to the caller too ");
    });
  }
  // Chooses node 3 and closes the box five seconds later.
  void ViewNode3() {
    int64_t now = world.clock.NowMs();
    world.line.InjectAt(now + 100, "\x1b[B\x1b[B\r");
    world.line.InjectAt(now + 5000, "x\r");
    Run([] { ViewUser(); });
  }
};

TEST_F(ViewUserTest, TheBoxShowsTheRecordFoundByTheNameChecksum) {
  UserRecord& mike = bbs.users[2];
  mike.SetHandle("Mad Max the Road Warrior of Sector");
  mike.SetLocation("@X0C\x07Shelbyville");
  ASSERT_EQ(mike.Handle().size(), 34u);
  StartWithNode3(BusyNode(3, mike, 28800, 0));
  const size_t before = world.line.Sent().size();
  ViewNode3();

  // The caller's screen just before Enter: everything sent up to the bottom right corner.
  const std::string sent = world.line.Sent();
  const size_t corner = sent.find('\xD9', before);
  ASSERT_NE(corner, std::string::npos);
  test::VtermScreen shown(test::VtermMode::kCallerCp437);
  shown.Feed(sent.substr(0, corner + 1));
  auto box = [&shown](int row) { return shown.RowText(row).substr(9, 62); };
  EXPECT_EQ(box(6), "\xDA" + std::string(23, '\xC4') + "[ViEWiNG USER]" + std::string(23, '\xC4') + "\xBF");
  EXPECT_EQ(box(7), FieldRow(" Name       : ", "Mike Miller"));
  EXPECT_EQ(box(8), FieldRow(" Handle     : ", "Mad Max the Road Warrior of Sector"));
  // User data is another node's text: its colour colours, its bell does not ring.
  EXPECT_EQ(box(9), FieldRow(" Location   : ", "Shelbyville"));
  EXPECT_EQ(box(10), FieldRow(" Security   : ", "50"));
  EXPECT_EQ(box(11), FieldRow(" First Call : ", "01-15-94"));
  EXPECT_EQ(box(12), FieldRow(" Last Call  : ", "05-08-95 - 21:30"));
  EXPECT_EQ(box(13), FieldRow(" Calls      : ", "1017"));
  EXPECT_EQ(box(14), FieldRow(" Uploads    : ", "12"));
  EXPECT_EQ(box(15), FieldRow(" Uploads K  : ", "2048"));
  EXPECT_EQ(box(16), FieldRow(" Leeches    : ", "70000"));
  EXPECT_EQ(box(17), FieldRow(" Leeches K  : ", "123456"));
  EXPECT_EQ(box(18), FieldRow(" Birthdate  : ", "03-21-70"));
  EXPECT_EQ(box(19), "\xC0" + std::string(24, '\xC4') + "[HiT ENTER]" + std::string(25, '\xC4') + "\xD9");
  // Frame dark grey, title and prompt light grey, labels and values white.
  EXPECT_EQ(shown.Cell(10, 6).Attr(), 8);
  EXPECT_EQ(shown.Cell(35, 6).Attr(), 7);
  EXPECT_EQ(shown.Cell(10, 9).Attr(), 8);
  EXPECT_EQ(shown.Cell(12, 9).Attr(), 15);
  EXPECT_EQ(shown.Cell(25, 9).Attr(), 0x0C);
  EXPECT_EQ(shown.Cell(71, 9).Attr(), 8);
  EXPECT_EQ(shown.Bells(), 0);

  // This node's activity text names the user on the node.
  EXPECT_EQ(ReadHostFile(layout.semaphore + "USERDOES.1"),
            "Is viewing user Mad Max the Road Warrior of Sector on line 3\r\n");
}

TEST_F(ViewUserTest, TheBoxLeavesNoTraceOnEitherScreen) {
  StartWithNode3(BusyNode(3, bbs.users[2], 28800, 0));
  const ScreenImage before = world.console.Cells();
  ViewNode3();
  const ScreenImage& after = world.console.Cells();
  for (int row = 6; row <= 19; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (column == 2 || column == 3) continue;  // the chooser's highlight on the numbers
      ASSERT_EQ(after.Char(column, row), before.Char(column, row)) << column << "," << row;
      ASSERT_EQ(after.Attr(column, row), before.Attr(column, row)) << column << "," << row;
    }
  }
  EXPECT_NE(world.ScreenRow(14).find("background under the box"), std::string::npos);
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(world.line.Sent());
  test::CompareOptions options;
  options.rows = 23;
  EXPECT_EQ(test::CompareWithImage(caller, after, options), "");
}

TEST_F(ViewUserTest, TheFirstMatchingChecksumWinsWhateverTheLetterCase) {
  UserRecord twin = MakeUser("MIKE MILLER", "Twin", "Elsewhere", 10);
  bbs.users.push_back(twin);
  UserOnRecord node3 = BusyNode(3, bbs.users[2], 28800, 0);
  node3.SetUserName("mike miller");
  StartWithNode3(node3);
  ViewNode3();
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("Shelbyville"), std::string::npos);  // as stored in USERS.BBS
  EXPECT_EQ(sent.find("Elsewhere"), std::string::npos);
}

TEST_F(ViewUserTest, AUserNotInTheIndexShowsNothingAndIsNamedByUserName) {
  StartWithNode3(BusyNode(3, MakeUser("Sue Storm", "", "Metro City", 100), 2400, 0));
  ViewNode3();
  EXPECT_EQ(world.line.Sent().find("ViEWiNG USER"), std::string::npos);
  EXPECT_EQ(ReadHostFile(layout.semaphore + "USERDOES.1"), "Is viewing user Sue Storm on line 3\r\n");
  EXPECT_EQ(files.OpensOf("USERS.BBS"), 0);
}

TEST_F(ViewUserTest, EscapeInTheNodeChoiceReadsNoFile) {
  StartWithNode3(BusyNode(3, bbs.users[2], 28800, 0));
  files.Clear();
  world.line.InjectAt(world.clock.NowMs() + 100, "\x1b[B\x1b");
  Run([] { ViewUser(); });
  EXPECT_EQ(files.OpensOf("USERON.BBS"), 0);
  EXPECT_EQ(files.OpensOf("USERSIDX.BBS"), 0);
  EXPECT_EQ(files.OpensOf("USERS.BBS"), 0);
  EXPECT_EQ(files.OpensOf("USERDOES.1"), 0);
}

TEST_F(ViewUserTest, AMissingUserIndexEndsWithErrorlevelOne) {
  StartWithNode3(BusyNode(3, bbs.users[2], 28800, 0));
  std::remove((layout.msgBase + "USERSIDX.BBS").c_str());
  int64_t now = world.clock.NowMs();
  world.line.InjectAt(now + 100, "\x1b[B\x1b[B\r");
  EXPECT_EQ(world.RunUntilExit([] { ViewUser(); }), 1);
  EXPECT_NE(world.ScreenText().find("USERSIDX.BBS NOT FOUND"), std::string::npos);
}

}  // namespace
}  // namespace zyp
