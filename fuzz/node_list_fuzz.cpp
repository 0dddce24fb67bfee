// USERON.BBS and the USERDOES files of other nodes, any bytes: the node list is
// drawn inside its rows, and the caller's screen shows what the sysop's does.
#include <string>

#include "door/session/bbs_records.h"
#include "door/session/node_exchange.h"
#include "fuzz/fuzz_support.h"
#include "online/main_menu.h"
#include "online/node_list.h"
#include "tests/support/vterm_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  // Parts: USERON.BBS, then USERDOES.2, USERDOES.3 ... (node 1 is this door's own).
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 10);
  fixture::BbsFixture bbs = fuzz::FuzzBbs();
  bbs.ctlLines.push_back("LINES=10");
  bbs.ctlLines.push_back("COSYSOPLVL=1");  // a viewer who sees hidden callers too
  fuzz::FuzzWorld w(bbs);
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.WriteHostFile(w.layout.bbs + kUserOnBbs, parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    w.WriteHostFile(w.layout.semaphore + NodeFileName(NodeFile::kUserDoes, static_cast<int>(i + 1)), parts[i]);
  }
  const int level = w.Run([] {
    DrawNodeList(true);
    DrawMenuBar(true);
    DrawNodeList(false);
  });
  fuzz::FuzzWorld::CheckEnding(level, {-1}, "drawing the node list");
  w.CheckLocalCursor();
  w.CheckCallerConnected("the node list");
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(w.world.line.Sent());
  test::CompareOptions options;
  options.rows = 23;  // the status line is the sysop's alone
  const std::string differences = test::CompareWithImage(caller, w.world.console.Cells(), options);
  fuzz::Check(differences.empty(), "the caller's screen differs from the sysop's", differences);
  return 0;
}
