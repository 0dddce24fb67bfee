// The spinning wait on a file in the semaphore directory.
#include "online/wait_spinner.h"

#include <string>

#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr char kSpinner[] = {'|', '/', '-', '\\'};
constexpr uint8_t kEsc = 27;

}  // namespace

bool WaitUntilGone(std::string_view file) {
  const std::string name(file);
  KeyEvent key;
  for (size_t i = 0;; i = (i + 1) % sizeof kSpinner) {
    OutText(std::string("\b\b") + kSpinner[i] + "]");
    platform::TickDelay(kSpinnerTicks);
    GetKey(key);
    if (key.ch == kEsc) return false;
    if (!FileExists(name)) return true;
  }
}

void ShowWaitNotice(std::string_view notice) {
  OutText("\b\b\b" + std::string(notice));
}

}  // namespace zyp
