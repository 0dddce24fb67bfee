// A display file of any bytes, shown to an ANSI caller: the door shows it inside
// the screen and its waits end, whatever codes it holds.
#include "door/output/text_display.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.WriteHostFile(w.layout.text + "FUZZ.ANS", std::string_view(reinterpret_cast<const char*>(data), size));
  w.WriteHostFile(w.layout.text + "FUZZ.ASC", std::string_view(reinterpret_cast<const char*>(data), size));
  // Enter for every pause the file asks for; the carrier drops in the end.
  w.ScriptCaller(std::string(16, '\r'), 700, 5000);
  const int level = w.Run([&] { ShowTextFile(w.layout.text + "FUZZ"); });
  // A display file may hang up (^K X) as the sysop wrote it, or wait until the carrier goes.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0, 6}, "showing the file");
  w.CheckLocalCursor();
  return 0;
}
