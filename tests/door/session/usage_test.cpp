// The sysop's console requests on the command line: --attach with its node,
// --nodes, and what is not a node number.
#include "door/session/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyp {
namespace {

using Kind = ConsoleRequest::Kind;

TEST(ConsoleRequest, AttachTakesANodeFromOneTo255AndNodesStandsAlone) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    int node;
  };
  const Case cases[] = {
      {{}, Kind::kNone, 0},
      {{"-L", "/D"}, Kind::kNone, 0},
      {{"--attach", "3"}, Kind::kAttach, 3},
      {{"-D", "--attach=255"}, Kind::kAttach, 255},
      {{"--nodes"}, Kind::kNodes, 0},
      {{"--nodes", "--attach", "2"}, Kind::kNodes, 0},  // the first request found wins
      {{"--attach"}, Kind::kBadNode, 0},
      {{"--attach", "0"}, Kind::kBadNode, 0},
      {{"--attach", "256"}, Kind::kBadNode, 0},
      {{"--attach", "0012"}, Kind::kBadNode, 0},
      {{"--attach", "1x"}, Kind::kBadNode, 0},
      {{"--attach", "-1"}, Kind::kBadNode, 0},
      {{"--attach="}, Kind::kBadNode, 0},
  };
  for (const Case& c : cases) {
    const ConsoleRequest got = FindConsoleRequest(c.args);
    EXPECT_EQ(got.kind, c.kind) << testing::PrintToString(c.args);
    EXPECT_EQ(got.node, c.node) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace zyp
