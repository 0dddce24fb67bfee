// door32.sys of any text beside the caller's drop file: the door takes the
// node, line and character set from it and starts on a node it can name, or
// stops with errorlevel 1; a line it names is only ever the one it names.
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  fuzz::FuzzWorld w(fuzz::FuzzBbs());
  w.WriteHostFile(w.layout.nodeWork + "door32.sys", std::string_view(reinterpret_cast<const char*>(data), size));
  const int level = w.StartDoor();
  fuzz::FuzzWorld::CheckEnding(level, {-1, 1}, "start-up");
  w.CheckLocalCursor();
  if (level == -1) {
    fuzz::Check(Session().nodeNumber >= 1, "no node number", std::to_string(Session().nodeNumber));
    const std::string& setting = Session().lineSetting;
    fuzz::Check(setting.empty() || setting == "stdio" || setting.starts_with("socket:") || setting.starts_with("telnet:") ||
                    setting.starts_with("serial:") || setting.starts_with("tty:"),
                "a line setting the door never names", setting);
  }
  return 0;
}
