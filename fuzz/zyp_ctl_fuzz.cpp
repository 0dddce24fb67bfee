// ZYP!.CTL of any text: the door takes its settings (or stops with its range
// error), and draws its node list and menu inside the screen, the caller's
// screen showing what the sysop's does.
#include "door/session/bbs_records.h"
#include "fuzz/fuzz_support.h"
#include "online/main_menu.h"
#include "online/node_list.h"
#include "online/zyp_config.h"
#include "tests/support/vterm_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fixture::BbsFixture bbs = fuzz::FuzzBbs();
  bbs.writeCtl = false;
  fuzz::FuzzWorld w(bbs);
  w.WriteHostFile(w.layout.door + kZypCtl, std::string_view(reinterpret_cast<const char*>(data), size));
  int level = w.StartDoor();
  // 0: a layout number out of range; 1: the file cannot be read.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0, 1}, "reading ZYP!.CTL");
  w.CheckLocalCursor();
  if (level != -1) return 0;
  // The sysop's own texts may wait for Enter (^A) or hang up (^K X) as written.
  w.ScriptCaller(std::string(16, '\r'), 700, 5000);
  level = w.Run([] {
    DrawNodeList(true);
    DrawMenuBar(true);
  });
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0, 6}, "drawing the node list and menu");
  w.CheckLocalCursor();
  return 0;
}
