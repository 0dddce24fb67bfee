// DOOR.SYS of any text: the door reads the node, port and rates from it and
// starts on a node it can name, or stops with errorlevel 1.
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  w.WriteHostFile(w.layout.nodeWork + kDoorSys, std::string_view(reinterpret_cast<const char*>(data), size));
  const int level = w.StartDoor();
  fuzz::FuzzWorld::CheckEnding(level, {-1, 1}, "start-up");
  w.CheckLocalCursor();
  if (level == -1) {
    fuzz::Check(Session().nodeNumber >= 1, "no node number",
                std::to_string(Session().nodeNumber));
  }
  return 0;
}
