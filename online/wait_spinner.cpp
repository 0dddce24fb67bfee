// The spinning wait on a file in the semaphore directory. The spinner keeps its
// place and colour: whatever the session's checks show meanwhile (a message box
// put back by difference, a sysop's chat) may leave the cursor and colour
// elsewhere, and the next step of the spinner puts them back first.
#include "online/wait_spinner.h"

#include <algorithm>
#include <string>

#include "common/pc_keys.h"
#include "door/input/key_input.h"
#include "door/input/node_watch.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr char kSpinner[] = {'|', '/', '-', '\\'};

// Where the spinner stands: the cursor behind the brackets, and the colour;
// for a plain caller also the text of its line up to the opening bracket.
struct SpinnerSpot {
  int column = 1, row = 1;
  uint8_t attr = 7;
  std::string plainText;
};

uint8_t ColorInForce() { return static_cast<uint8_t>(Session().currentFg + 16 * Session().currentBg); }

SpinnerSpot SpotHere() {
  const platform::LocalConsole& console = platform::Console();
  SpinnerSpot spot{console.WhereX(), console.WhereY(), ColorInForce(), {}};
  if (PlainCaller()) spot.plainText = CurrentPlainLine().text.substr(0, static_cast<size_t>(std::max(spot.column - 3, 0)));
  return spot;
}

// Back to the spinner's place and colour, when something moved them. A plain
// caller's cursor cannot go back: false while it stands on another line (an
// inactivity countdown's), until the spinner's line is written again under it.
bool BackToSpot(const SpinnerSpot& spot) {
  const platform::LocalConsole& console = platform::Console();
  if (PlainCaller()) return console.WhereX() == spot.column && CurrentPlainLine().text.starts_with(spot.plainText);
  if (console.WhereX() != spot.column || console.WhereY() != spot.row) GotoXY(spot.column, spot.row);
  SetColor(spot.attr);
  return true;
}

}  // namespace

bool WaitUntilGone(std::string_view file, std::string_view goneNotice) {
  const std::string name(file);
  const SpinnerSpot spot = SpotHere();
  // Keys are read all the while; the spinner's next step is the idle wait's
  // deadline, and the file is looked for once a step, before the step is
  // shown, and at once when the folder watch sees it go.
  platform::Pacer stepDue(kSpinnerTicks * platform::kTickMs);
  WatchForGone(name);
  bool firstStep = true;
  size_t i = 0;
  for (KeyEvent key;; IdleUntilNextPoll(key)) {
    if (TakeGoneNews() && !FileExists(name)) break;
    if (stepDue.Due()) {
      if (!firstStep && !FileExists(name)) break;
      firstStep = false;
      if (BackToSpot(spot)) {
        OutText(std::string("\b\b") + kSpinner[i] + "]");
        i = (i + 1) % sizeof kSpinner;
      }
    }
    GetKey(key);
    if (key.ch == kEscape) {
      StopWatchingForGone();
      return false;
    }
  }
  StopWatchingForGone();
  // The notice covers the bracketed spinner, or for a plain caller whose
  // cursor is elsewhere takes a line of its own.
  if (BackToSpot(spot)) {
    OutText("\b\b\b" + std::string(goneNotice));
  } else {
    StartPlainLine();
    OutText(goneNotice);
  }
  return true;
}

}  // namespace zyp
