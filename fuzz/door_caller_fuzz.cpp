// The whole door driven by any bytes from the caller: it ends only as a session
// may end (the menu's EXiT, a hang-up, the carrier), removes this node's files
// when it does, and never writes outside the BBS's folders.
#include "door/session/bbs_records.h"
#include "door/session/drop_file.h"
#include "fuzz/fuzz_support.h"
#include "online/main_menu.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fixture::BbsFixture bbs = fuzz::FuzzBbs();
  bbs.ctlLines.push_back("COSYSOPLVL=1");  // every menu entry, the kick too
  fuzz::FuzzWorld w(bbs);
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.ScriptCaller(std::string_view(reinterpret_cast<const char*>(data), size), 120, 3000);
  const int level = w.Run([] {
    MainMenu();
    WriteDropFile();
  });
  // 0: hang-up (inactivity), time up, or a kick of this own node; 6: the carrier.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0, 6}, "the session");
  w.CheckLocalCursor();
  if (level != -1) {
    fuzz::Check(test::FileSizeOf(w.layout.semaphore + "USERDOES.1") < 0, "the node's USERDOES file outlived the door");
  }
  return 0;
}
