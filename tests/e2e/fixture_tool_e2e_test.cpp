// The fixture tool as a sysop uses it: write the demo BBS, start the door with
// the environment the tool prints, and see the busy nodes in the node list.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;

// The "export KEY='value'" and "cd 'dir'" lines the tool prints.
void ParseToolOutput(const std::string& out, std::vector<std::pair<std::string, std::string>>* env,
                     std::string* workDir) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("export ", 0) == 0) {
      size_t eq = line.find('=');
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
      env->emplace_back(line.substr(7, eq - 7), value);
    } else if (line.rfind("cd ", 0) == 0) {
      *workDir = line.substr(4, line.size() - 5);
    }
  }
}

TEST(FixtureToolE2eTest, TheDemoBbsShowsItsCallersInTheNodeList) {
  test::TempFolder folder;
  test::DoorProcessOptions tool;
  tool.program = ZYP_FIXTURE_BINARY;
  tool.args = {folder.Path() + "/demo", "--demo"};
  tool.line = test::CallerLine::kNone;
  tool.console = test::LocalConsoleMode::kNone;
  test::DoorProcess writer(tool);
  std::string error;
  ASSERT_TRUE(writer.Start(&error)) << error;
  ASSERT_EQ(writer.WaitExit(20s), 0) << writer.Stderr();

  test::DoorProcessOptions options;
  options.program = ZYP_BINARY;
  ParseToolOutput(writer.Stdout(), &options.env, &options.workDir);
  ASSERT_EQ(options.env.size(), 2u) << writer.Stdout();
  ASSERT_EQ(options.workDir, folder.Path() + "/demo/node1/") << writer.Stdout();
  test::DoorProcess door(options);
  ASSERT_TRUE(door.Start(&error)) << error;
  const test::VtermScreen& caller = door.CallerScreen();
  // Node 2's handle, node 4's custom status through REPLACE, node 3's semaphore text.
  bool shown = door.WaitUntil(
      [&] {
        return caller.Contains("Mad Max") && caller.Contains("NODE VIEWER") &&
               caller.Contains("Mail transfer with the hub") && caller.Contains(" EXiT ");
      },
      20s);
  EXPECT_TRUE(shown) << caller.Text() << "\nstderr:\n" << door.Stderr();
  door.SendCaller("\r");
  EXPECT_EQ(door.WaitExit(20s), 0) << door.Stderr();
}

}  // namespace
}  // namespace zyp
