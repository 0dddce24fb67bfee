// EVENTS.RA of any bytes: the door finds its next event (or none) and runs its
// time checks past midnight without faults.
#include "door/input/time_check.h"
#include "door/session/bbs_records.h"
#include "door/session/events.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  w.WriteHostFile(w.layout.nodeWork + kEventsRa, std::string_view(reinterpret_cast<const char*>(data), size));
  int level = w.StartDoor();
  fuzz::FuzzWorld::CheckEnding(level, {-1}, "start-up");
  // A day of time checks, an hour apart: an event's time may cut the caller's time.
  level = w.Run([&] {
    for (int hour = 0; hour < 24; ++hour) {
      FindNextEvent();
      w.world.clock.Advance(3600 * 1000);
      TimeCheck();
    }
  });
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0}, "a day of time checks");
  w.CheckLocalCursor();
  return 0;
}
