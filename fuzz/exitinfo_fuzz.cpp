// EXITINFO.BBS of any bytes: the door starts (or stops as the BBS expects),
// writes the drop file back whole, and keeps to its folders and its screen.
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  w.WriteHostFile(w.layout.nodeWork + kExitInfoBbs, std::string_view(reinterpret_cast<const char*>(data), size));
  int level = w.StartDoor();
  // A drop file too short for its record is a read error, as a file cut by a crash is.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 100}, "start-up");
  w.CheckLocalCursor();
  if (level != -1) return 0;
  fuzz::FuzzWorld::CheckEnding(w.Run([] { WriteDropFile(); }), {-1}, "writing the drop file back");
  // One that could not be read whole made this the sysop's local session,
  // which writes nothing back; a caller's session writes the whole record.
  const std::string after = test::ReadWholeFile(w.layout.nodeWork + kExitInfoBbs);
  if (Session().localSession) {
    fuzz::Check(after == std::string_view(reinterpret_cast<const char*>(data), size),
                "a drop file the door could not read was changed");
  } else {
    fuzz::Check(after.size() == ExitInfo::kSize, "the drop file written back is not a whole record");
  }
  return 0;
}
