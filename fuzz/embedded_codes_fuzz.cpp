// Any text through the embedded-code interpreter on its way to an ANSI caller:
// its codes complete or are dropped, its waits end, the cursor stays on the
// screen, and no code writes a file outside the BBS's folders.
#include "door/output/output.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.ScriptCaller(std::string(16, '\r'), 700, 5000);
  const int level = w.Run([&] { OutText(std::string_view(reinterpret_cast<const char*>(data), size)); });
  // The sysop's own texts may hang up (^K X); a wait may last until the carrier goes.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 0, 6}, "the text");
  w.CheckLocalCursor();
  return 0;
}
