// The test bed of the actions that wait for another node (online message,
// kick): node 2 has a caller, and a stand-in for that node takes files away on
// the test clock.
#pragma once

#include <string>
#include <string_view>

#include "online/node_list.h"
#include "platform/platform.h"
#include "tests/online/online_env.h"
#include "tests/online/semaphore_taker.h"
#include "tests/support/vterm_screen.h"

namespace zyp::test {

class WaitingActionTest : public OnlineTest {
 protected:
  WaitingActionTest() : taker(files, world.clock) {
    platform::Services services = platform::Installed();
    services.files = &taker;
    platform::Install(services);
  }

  // Node 2 has a caller; the list is drawn so the chooser knows it.
  void Start() {
    bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);
    StartDoor();
    Run([] { DrawNodeList(true); });
    start = world.clock.NowMs();
  }

  std::string Sema(std::string_view name) const { return layout.semaphore + std::string(name); }

  // A row of the caller's screen after everything sent so far.
  std::string CallerRow(int row) const {
    VtermScreen screen(VtermMode::kCallerCp437);
    screen.Feed(world.line.Sent());
    return screen.RowText(row);
  }

  SemaphoreTaker taker;
  int64_t start = 0;
};

}  // namespace zyp::test
