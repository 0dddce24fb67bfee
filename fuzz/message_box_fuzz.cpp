// Another node's message file of any bytes, taken by this node's message check:
// the box comes and goes, the caller stays connected, no display file is
// opened, nothing is written outside the BBS's folders, and the caller's screen
// is the sysop's again afterwards.
#include <filesystem>
#include <string>

#include "door/input/online_messages.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/vterm_screen.h"

namespace {

// Display files are what a code in another node's text must never open.
bool IsDisplayFile(const std::string& upperName) {
  for (const char* ext : {".ASC", ".ANS", ".AVT", ".PCB", ".RIP"}) {
    if (upperName.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  if (w.StartDoor() != -1) fuzz::Fail("the fixture door does not start");
  w.files.mayOpen = [](const std::string& name) { return !IsDisplayFile(name); };
  w.WriteHostFile(w.layout.semaphore + "NODE1.RA", std::string_view(reinterpret_cast<const char*>(data), size));
  // Enter for the box (and any wait inside it); the carrier stays for long after.
  w.ScriptCaller(std::string(40, '\r'), 500, 3600 * 1000);
  const int level = w.Run([] { CheckOnlineMessage(); });
  fuzz::FuzzWorld::CheckEnding(level, {-1}, "the message box");
  // A file its writer has closed is taken at the first check.
  fuzz::Check(!std::filesystem::exists(w.layout.semaphore + "NODE1.RA"), "a complete message file was not taken");
  w.CheckCallerConnected("the message box");
  w.CheckLocalCursor();
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  caller.Feed(w.world.line.Sent());
  test::CompareOptions options;
  options.rows = 23;
  const std::string differences = test::CompareWithImage(caller, w.world.console.Cells(), options);
  fuzz::Check(differences.empty(), "after the box the caller's screen differs from the sysop's", differences);
  return 0;
}
