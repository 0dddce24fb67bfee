// CONFIG.RA, LANGUAGE.RA and the language's prompt file of any bytes: the door
// starts or stops as the BBS expects, and every prompt reads within bounds.
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/bbs_records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  w.WriteHostFile(w.layout.bbs + kConfigRa, parts[0]);
  if (parts.size() > 1) w.WriteHostFile(w.layout.bbs + kLanguageRa, parts[1]);
  if (parts.size() > 2) w.WriteHostFile(w.layout.bbs + w.bbs.languages[0].promptFileName, parts[2]);
  int level = w.StartDoor();
  // 1: CONFIG.RA unreadable; 100: a record cut short.
  fuzz::FuzzWorld::CheckEnding(level, {-1, 1, 100}, "start-up");
  w.CheckLocalCursor();
  if (level != -1) return 0;
  w.ScriptCaller(std::string(8, '\r'), 500, 5000);
  level = w.Run([] {
    for (uint16_t n : {1, 2, 100, 496, 497, 663, 664, 665, 0xFFFF}) {
      const std::string text = GetPrompt(n);
      fuzz::Check(text.size() <= 255, "a prompt longer than a text");
      OutText(text);
    }
  });
  fuzz::FuzzWorld::CheckEnding(level, {-1, 6}, "showing prompts");
  w.CheckLocalCursor();
  return 0;
}
