// The files nodes exchange: their names as every node spells them, and each
// file written by one node's side found and acted on by the other node's side.
#include "door/session/node_exchange.h"

#include <gtest/gtest.h>

#include "common/dos_names.h"
#include "door/input/online_messages.h"
#include "door/input/time_check.h"
#include "door/session/door_session.h"
#include "door/session/node_files.h"
#include "online/kick.h"
#include "online/node_list.h"
#include "online/online_message.h"
#include "tests/online/online_env.h"

namespace zyp {
namespace {

TEST(NodeExchangeNames, AsEveryNodeSpellsThem) {
  struct Case {
    NodeFile file;
    int node;
    const char* name;
  };
  const Case cases[] = {
      {NodeFile::kMessages, 5, "NODE5.RA"},       {NodeFile::kTakenMessages, 5, "NODE5.$RA"},
      {NodeFile::kKick, 12, "RAXIT12.0"},         {NodeFile::kExitPattern, 12, "RAXIT12.*"},
      {NodeFile::kReady, 3, "RAREADY.3"},         {NodeFile::kUserDoes, 10, "USERDOES.10"},
  };
  for (const Case& c : cases) EXPECT_EQ(NodeFileName(c.file, c.node), c.name);
  EXPECT_EQ(UserOnRecordIndex(1), 0);
  EXPECT_EQ(UserOnRecordIndex(10), 9);
}

TEST(NodeExchangeNames, AKickIsSeenByItsTargetAndNoOtherNode) {
  for (int target = 1; target <= 12; ++target) {
    for (int node = 1; node <= 12; ++node) {
      EXPECT_EQ(DosWildMatch(NodeFileName(NodeFile::kKick, target), NodeFileName(NodeFile::kExitPattern, node)),
                target == node)
          << "kick for " << target << ", node " << node;
    }
  }
}

// One door plays two nodes in turn: it writes as one node, then reads as the other.
class NodeExchangeTest : public test::OnlineTest {
 protected:
  void BecomeNode(int node) { Session().nodeNumber = static_cast<uint8_t>(node); }
};

TEST_F(NodeExchangeTest, TheRecordAndActivityTextANodeWritesShowInTheOtherNodesList) {
  StartDoor();
  BecomeNode(3);
  Run([] {
    WriteUserOn("VaRgO!ZYP");
    WriteUserDoes("Is writing to the sysop");
  });
  BecomeNode(1);
  Run([] { DrawNodeList(true); });
  EXPECT_EQ(BusyState(3), NodeState::kShown);
  // Node 3's two rows: the caller's handle, then the activity text.
  EXPECT_NE(world.ScreenRow(6).find("Zephyr"), std::string::npos) << world.ScreenText();
  EXPECT_NE(world.ScreenRow(7).find("Is writing to the sysop"), std::string::npos) << world.ScreenText();
}

TEST_F(NodeExchangeTest, AMessageSentToANodeIsTakenByThatNode) {
  StartDoor();
  Run([] { AppendOnlineMessage(3, "see you in chat"); });
  BecomeNode(3);
  world.keyboard.PushAt(world.clock.NowMs() + 500, {13, 0x1C});
  bool shown = false;
  Run([&] {
    CheckOnlineMessage();
    shown = true;
  });
  EXPECT_TRUE(shown);
  EXPECT_NE(world.line.Sent().find("see you in chat"), std::string::npos);
  EXPECT_FALSE(world.Exists(layout.semaphore.substr(world.Dir().size() + 1) + "NODE3.RA"));
  EXPECT_FALSE(world.Exists(layout.semaphore.substr(world.Dir().size() + 1) + "NODE3.$RA"));
}

TEST_F(NodeExchangeTest, AKickedNodeEndsAndItsDoorRemovesTheBbsReadySemaphore) {
  StartDoor();
  Run([] { CreateKickSemaphore(3); });
  BecomeNode(3);
  // The BBS's own spelling of its semaphore.
  WriteSemaphoreFile("RAREADY.3", "");
  EXPECT_EQ(world.RunUntilExit([] { CheckExitSemaphore(); }), 0);
  EXPECT_FALSE(world.Exists(layout.semaphore.substr(world.Dir().size() + 1) + "RAREADY.3"));
}

}  // namespace
}  // namespace zyp
