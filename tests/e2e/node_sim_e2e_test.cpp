// The node simulator on the demo BBS, sped up: it takes the messages sent to a
// simulated node, sends its caller away on an exit semaphore, sends messages to
// the door's node in the three-line form, and never writes the door's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/session/bbs_records.h"
#include "online/online_message.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The simulator is built beside the door.
std::string SimulatorPath() { return (fs::path(ZYP_BINARY).parent_path() / "node-sim").string(); }

UserOnRecord RecordOf(const std::string& userOn, int node) {
  UserOnRecord record;
  const size_t at = static_cast<size_t>(node - 1) * UserOnRecord::kSize;
  if (userOn.size() >= at + UserOnRecord::kSize) {
    std::copy_n(userOn.begin() + static_cast<std::ptrdiff_t>(at), UserOnRecord::kSize, record.bytes.begin());
  }
  return record;
}

TEST(NodeSimE2eTest, KeepsTheOtherNodesAliveAndLeavesTheDoorsNodeAlone) {
  ASSERT_TRUE(fs::exists(SimulatorPath())) << "build the node-sim target: " << SimulatorPath();
  test::TempFolder folder;
  fixture::BbsFixture bbs = fixture::DemoBbs();
  std::string error;
  ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
  const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());
  const std::string userOnPath = layout.bbs + kUserOnBbs;
  const UserOnRecord doorRecord = RecordOf(test::ReadWholeFile(userOnPath), 1);
  ASSERT_FALSE(doorRecord.UserName().empty());

  // Node 2 (Mad Max) has a message waiting; node 4 (Sue Storm) is kicked.
  const std::string toNode2 = FormatOnlineMessage("Zephyr", 1, "hello node 2");
  { std::ofstream(layout.semaphore + "NODE2.RA", std::ios::binary) << toNode2; }
  { std::ofstream(layout.semaphore + "RAXIT4.0", std::ios::binary); }

  test::DoorProcessOptions options;
  options.program = SimulatorPath();
  options.args = {folder.Path(), "--door-node", "1", "--speed", "20", "--seed", "7"};
  options.line = test::CallerLine::kNone;
  options.console = test::LocalConsoleMode::kNone;
  test::DoorProcess sim(options);
  ASSERT_TRUE(sim.Start(&error)) << error;

  ASSERT_TRUE(sim.WaitUntil([&] { return !fs::exists(layout.semaphore + "NODE2.RA"); }, 5s)) << sim.Stdout();
  ASSERT_TRUE(sim.WaitUntil([&] { return !fs::exists(layout.semaphore + "RAXIT4.0"); }, 5s)) << sim.Stdout();
  EXPECT_NE(sim.Stdout().find("node 4: Sue Storm was kicked off the system"), std::string::npos) << sim.Stdout();

  // A message for the door's node, in the form the door's own sender writes.
  const std::string toDoor = layout.semaphore + "NODE1.RA";
  ASSERT_TRUE(sim.WaitUntil([&] { return fs::exists(toDoor) && fs::file_size(toDoor) > 0; }, 5s)) << sim.Stdout();
  const std::string message = test::ReadWholeFile(toDoor);
  const size_t end = message.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << message;
  EXPECT_EQ(message.rfind("\x0B]497 ", 0), 0u) << message;
  EXPECT_NE(message.find(" \x0B]496 "), std::string::npos) << message;
  EXPECT_EQ(message.substr(message.size() - 2), "\r\n");

  // A while of callers coming and going never touches node 1's record.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Stdout().find("logs ") != std::string::npos; }, 10s)) << sim.Stdout();
  const std::string userOn = test::ReadWholeFile(userOnPath);
  EXPECT_EQ(userOn.size() % UserOnRecord::kSize, 0u);
  EXPECT_EQ(RecordOf(userOn, 1), doorRecord);
  EXPECT_TRUE(fs::exists(layout.semaphore + "USERDOES.2") || RecordOf(userOn, 2).UserName().empty());
}

}  // namespace
}  // namespace zyp
