// Keys from both ends as one stream, the caller's cursor-key sequences, the
// inactivity time-out with its countdown line, and the keypad digits of menus.
#include "door/input/key_input.h"

#include "common/text.h"
#include "door/output/output.h"
#include "door/serial/fossil.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// How long the rest of a NUL or ESC sequence may take to arrive.
constexpr int32_t kSequenceWait = 50;
// The countdown is shown once fewer than this many seconds are left.
constexpr uint16_t kWarningSeconds = 30;

constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanAltH = 0x23;

// Waits up to kSequenceWait hundredths for the caller's next byte that is not
// NUL. Sleeps in the kernel between bytes; false when none came in time.
bool NextCallerByte(uint8_t& byte) {
  int32_t start = platform::HundredthsNow();
  for (;;) {
    while (FossilDataReady()) {
      byte = FossilReceive();
      if (byte != 0) return true;
    }
    if (platform::IntervalPassed(start, kSequenceWait)) return false;
    platform::WakeWithin(platform::HundredthsUntil(start, kSequenceWait));
    platform::ReleaseTimeSlice();
  }
}

// Reads what follows ESC from the caller and gives the key it stands for.
void ReadEscapeSequence(KeyEvent& event) {
  event.ch = kEsc;
  uint8_t lead = 0;
  if (!NextCallerByte(lead) || (lead != '[' && lead != 'O')) return;
  uint8_t final = 0;
  if (!NextCallerByte(final)) return;
  uint8_t scan = CursorScanForFinal(final);
  if (scan != 0) {
    event.ch = 0;
    event.scan = scan;
  }
}

// Takes one key from the local keyboard or the caller's line, if one waits.
void TakeKey(KeyEvent& event) {
  platform::LocalKeyboard& keyboard = platform::Keyboard();
  if (keyboard.KeyWaiting()) {
    platform::BiosKey key = keyboard.ReadKey();
    event.ch = key.ch;
    event.scan = key.scan;
    // The separate cursor and editing keys look like their keypad twins. A
    // character 0xE0 typed on its own (scan 0) stays a character.
    if (event.ch == 0xE0 && event.scan != 0) event.ch = 0;
    event.fromLocal = true;
    return;
  }
  if (!Session().remoteLink || !FossilDataReady()) return;
  event.ch = FossilReceive();
  if (event.ch == 0) {
    uint8_t scan = 0;
    if (NextCallerByte(scan)) event.scan = scan;
  } else if (event.ch == kEsc) {
    ReadEscapeSequence(event);
  }
}

// Puts both cursors on the line the inactivity and time warnings use.
void GoToWarningLine() {
  GotoXY(1, Session().screenLength);
  platform::Console().GotoXY(1, platform::Console().Rows() - 2);
}

}  // namespace

uint8_t CursorScanForFinal(uint8_t final) {
  switch (final) {
    case 'A': return 0x48;  // Up
    case 'B': return 0x50;  // Down
    case 'C': return 0x4D;  // Right
    case 'D': return 0x4B;  // Left
    case 'H': return 0x47;  // Home
    case 'K': return 0x4F;  // End
    default: return 0;
  }
}

void PollKey(KeyEvent& event) {
  DoorSession& s = Session();
  event = KeyEvent{};
  TakeKey(event);
  if (!event.fromLocal && event.ch == kDel) {
    event.ch = 0;
    event.scan = kScanDelete;
  }

  const uint16_t timeout = s.config.InactivityTimeout();
  if (timeout != 0 && !event.Empty()) {
    if (s.inactivityLeft < kWarningSeconds) {
      GoToWarningLine();
      SetColor(0);
      ClearToEol();
    }
    s.inactivityLeft = timeout;
  }

  if (!s.localSession && timeout != 0) {
    if (platform::IntervalPassed(s.lastSecondTick, 100)) {
      s.lastSecondTick = platform::HundredthsNow();
      if (s.inactivityLeft > 0) --s.inactivityLeft;
      if (s.inactivityLeft < kWarningSeconds) {
        GoToWarningLine();
        OutText("\r@X0CINACTIVITY TIMEOUT IN " + TwoDigits(s.inactivityLeft) + " sec.!");
        ClearToEol();
        OutText("\a");
      }
      if (s.inactivityLeft == 0) {
        event.ch = 0;
        event.scan = kScanAltH;
        event.fromLocal = true;
      }
    }
    platform::WakeWithin(HundredthsToInactivityTick());
  }

  if (event.Empty() && s.releaseIdleTime) platform::ReleaseTimeSlice();
}

int32_t HundredthsToInactivityTick() {
  const DoorSession& s = Session();
  if (s.localSession || s.config.InactivityTimeout() == 0) return -1;
  return platform::HundredthsUntil(s.lastSecondTick, 100);
}

void WaitForEnter() {
  for (KeyEvent key; key.ch != 13;) {
    GetKey(key);
    IdleUntilNextPoll(key);
  }
}

void IdleUntilNextPoll(const KeyEvent& event) {
  if (event.Empty() && !Session().releaseIdleTime) platform::ReleaseTimeSlice();
}

void GetMenuKey(KeyEvent& event) {
  GetKey(event);
  uint8_t scan = 0;
  switch (event.ch) {
    case '8': scan = 0x48; break;
    case '2': scan = 0x50; break;
    case '4': scan = 0x4B; break;
    case '6': scan = 0x4D; break;
    default: return;
  }
  event.ch = 0;
  event.scan = scan;
}

}  // namespace zyp
