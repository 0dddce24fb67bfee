// USERS.BBS, USERSIDX.BBS and USERON.BBS of any bytes, then " ViEW USER " on
// each busy node: the account is found or not, shown inside the screen, and
// the caller stays connected.
#include "door/session/bbs_records.h"
#include "fuzz/fuzz_support.h"
#include "online/view_user.h"
#include "tests/support/vterm_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 4);
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.WriteHostFile(w.layout.msgBase + kUsersBbs, parts[0]);
  if (parts.size() > 1) w.WriteHostFile(w.layout.msgBase + kUsersIdxBbs, parts[1]);
  if (parts.size() > 2) w.WriteHostFile(w.layout.bbs + kUserOnBbs, parts[2]);
  // The caller picks the node under the bar, reads the account and leaves it;
  // then the next node down, twice. The carrier drops long after.
  w.ScriptCaller("\r\r\x1b[B\r\r\x1b[B\x1b[B\r\r", 300, 5000);
  const int level = w.Run([] {
    ViewUser();
    ViewUser();
    ViewUser();
  });
  // Errorlevel 1: USERON.BBS, USERSIDX.BBS or USERS.BBS cannot be opened.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 1}, "viewing users");
  w.CheckLocalCursor();
  w.CheckCallerConnected("view user");
  return 0;
}
