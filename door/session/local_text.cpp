// Local-only text, mirrored to diagnostics when the local screen is not shown.
#include "door/session/local_text.h"

#include <string>

#include "platform/platform.h"

namespace zyp {
namespace {
struct LocalTextState {
  // What has been written on the current line so far, for the diagnostics line.
  std::string pendingLine;
};
LocalTextState state;
}  // namespace

void ResetLocalText() { state = LocalTextState{}; }

void LocalColor(uint8_t attr) { platform::Console().SetAttr(attr); }

void LocalWrite(std::string_view text) {
  platform::Console().Write(text);
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!state.pendingLine.empty()) platform::DiagnosticLine(state.pendingLine);
      state.pendingLine.clear();
    } else {
      state.pendingLine.push_back(c);
    }
  }
}

void LocalWriteLine(std::string_view text) {
  LocalWrite(text);
  LocalWrite("\r\n");
}

}  // namespace zyp
