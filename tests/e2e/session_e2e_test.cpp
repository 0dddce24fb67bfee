// The door's session from start to end through the real program on a fixture
// BBS: the drop file read and written back, this node's USERON.BBS record, and
// the stops for a missing ZYP!.CTL and a layout out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;

class SessionE2eTest : public ::testing::Test {
 protected:
  SessionE2eTest() : bbs(fixture::DefaultBbs()) {}

  // Writes the fixture and runs the door in the node's work directory until it ends.
  int Run(test::LocalConsoleMode console = test::LocalConsoleMode::kPty) {
    std::string error;
    EXPECT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    exitInfoBefore = test::ReadWholeFile(layout.nodeWork + kExitInfoBbs);
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    options.line = test::CallerLine::kSocket;
    options.console = console;
    door = std::make_unique<test::DoorProcess>(options);
    EXPECT_TRUE(door->Start(&error)) << error;
    // Once this node's record says the door runs, the session is open and the
    // configuration read; a menu waiting for the caller is left with Enter on
    // its first entry, " EXiT ".
    door->WaitUntil([&] { return door->Exited() || DoorRecordWritten(); }, 20s);
    if (!door->Exited()) door->SendCaller("\r");
    return door->WaitExit(20s);
  }
  bool DoorRecordWritten() const {
    std::string userOn = test::ReadWholeFile(layout.bbs + kUserOnBbs);
    size_t at = static_cast<size_t>(bbs.node - 1) * UserOnRecord::kSize;
    if (userOn.size() < at + UserOnRecord::kSize) return false;
    UserOnRecord record;
    std::copy_n(userOn.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, record.bytes.begin());
    return record.StatusText() == "VaRgO!ZYP";
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::string exitInfoBefore;
  std::unique_ptr<test::DoorProcess> door;
};

TEST_F(SessionE2eTest, ACallerOnNodeThreeGetsItsRecordAndTheDropFileBack) {
  const UserRecord& caller = bbs.users[1];
  bbs.node = 3;
  bbs.doorSys = fixture::StandardDoorSys(1, 38400, 3, 38400, caller);
  // Language 0 in the drop file: the door works with language 1 and writes that back.
  UserRecord sent = bbs.exitInfo->User();
  sent.SetLanguage(0);
  bbs.exitInfo->SetUser(sent);

  ASSERT_EQ(Run(), 0) << door->Stderr();

  std::string userOn = test::ReadWholeFile(layout.bbs + kUserOnBbs);
  ASSERT_EQ(userOn.size(), 3 * UserOnRecord::kSize);
  UserOnRecord node1, node2, node3;
  std::copy_n(userOn.begin(), UserOnRecord::kSize, node1.bytes.begin());
  std::copy_n(userOn.begin() + UserOnRecord::kSize, UserOnRecord::kSize, node2.bytes.begin());
  std::copy_n(userOn.begin() + 2 * UserOnRecord::kSize, UserOnRecord::kSize, node3.bytes.begin());
  EXPECT_EQ(node1, bbs.userOn[1]);    // another node's record is left alone
  EXPECT_EQ(node2, UserOnRecord{});  // a missing lower node is an empty record
  EXPECT_EQ(node3.UserName(), "Jane Doe");
  EXPECT_EQ(node3.Handle(), "Zephyr");
  EXPECT_EQ(node3.Node(), 3);
  EXPECT_EQ(node3.Speed(), 38400);
  EXPECT_EQ(node3.Location(), "Springfield");
  EXPECT_EQ(node3.Status(), 255);
  EXPECT_EQ(node3.StatusText(), "VaRgO!ZYP");

  std::string exitInfoAfter = test::ReadWholeFile(layout.nodeWork + kExitInfoBbs);
  ASSERT_EQ(exitInfoAfter.size(), ExitInfo::kSize);
  std::string expected = exitInfoBefore;
  expected[ExitInfo::kUserInfo + UserRecord::kLanguage] = 1;
  EXPECT_EQ(exitInfoAfter, expected);
}

TEST_F(SessionE2eTest, WithoutZypCtlTheDoorStopsWithErrorlevelOne) {
  bbs.writeCtl = false;
  ASSERT_EQ(Run(test::LocalConsoleMode::kNone), 1) << door->Stderr();
  EXPECT_NE(door->Stderr().find("! ZYP!.CTL MISSING"), std::string::npos) << door->Stderr();
  EXPECT_NE(door->Stderr().find("Errorlevel 1"), std::string::npos) << door->Stderr();
  // The drop file is not written back on this stop.
  EXPECT_EQ(test::ReadWholeFile(layout.nodeWork + kExitInfoBbs), exitInfoBefore);
}

TEST_F(SessionE2eTest, TooManyLinesIsARangeErrorThatEndsNormally) {
  bbs.ctlLines.push_back("LINES=11");
  ASSERT_EQ(Run(test::LocalConsoleMode::kNone), 0) << door->Stderr();
  EXPECT_NE(door->Stderr().find("RANGE ERROR! WITH LINES! CHECK THE CTL-FILE FOR INVALID COORDINATES !!"),
            std::string::npos)
      << door->Stderr();
  std::string log = test::ReadWholeFile(layout.bbs + "RA1.LOG");
  EXPECT_NE(log.find(" RA01 VRG!-ZYP: RANGE ERROR IN CTL-FILE !!\r\n"), std::string::npos) << log;
  EXPECT_EQ(door->CallerBytes().find("RANGE"), std::string::npos);  // the caller sees nothing of it
}

}  // namespace
}  // namespace zyp
