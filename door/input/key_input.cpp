// Keys from both ends as one stream, the caller's cursor-key sequences, the
// inactivity time-out with its countdown line, and the keypad digits of menus.
#include "door/input/key_input.h"

#include <string>
#include <string_view>

#include "common/pc_keys.h"
#include "common/text.h"
#include "door/input/hotkeys.h"
#include "door/input/time_check.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/serial/caller_charset.h"
#include "door/serial/fossil.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// How long the rest of a NUL or ESC sequence may take to arrive.
constexpr int32_t kSequenceWait = 50;
// Parameter bytes an ESC sequence of a key may hold ("1;5" of Ctrl-Up, "24" of F12).
constexpr size_t kMaxSequenceParams = 4;
// The countdown is shown once fewer than this many seconds are left.
constexpr uint16_t kWarningSeconds = 30;
// Hundredths between two steps of the countdown.
constexpr int32_t kSecondTick = 100;

// A caller's byte read while a UTF-8 character was expected to go on, kept for
// the next poll.
struct KeyInputState {
  int pendingByte = -1;
  // The line a plain caller's countdown took the place of.
  PlainLine beforeWarning;
};
KeyInputState state;

bool CallerByteWaiting() { return state.pendingByte >= 0 || FossilDataReady(); }

uint8_t TakeCallerByte() {
  if (state.pendingByte < 0) return FossilReceive();
  const auto byte = static_cast<uint8_t>(state.pendingByte);
  state.pendingByte = -1;
  return byte;
}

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

// Parameter bytes of an ESC [ sequence: digits, ";" and the like.
bool IsSequenceParameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }

// Drops the rest of a sequence too long to be a key, as far as it has come:
// its parameter bytes and the final byte after them.
void DropRestOfSequence() {
  while (FossilDataReady()) {
    if (!IsSequenceParameter(FossilReceive())) return;
  }
}

// Reads what follows ESC from the caller and gives the key it stands for. The
// whole sequence is taken, so none of it comes after the key as characters;
// a sequence that is no key of the caller's gives ESC alone.
void ReadEscapeSequence(KeyEvent& event) {
  event.ch = kEscape;
  uint8_t lead = 0;
  if (!NextCallerByte(lead) || (lead != '[' && lead != 'O')) return;
  std::string params;
  uint8_t final = 0;
  for (;;) {
    if (!NextCallerByte(final)) return;
    if (!IsSequenceParameter(final)) break;
    if (params.size() == kMaxSequenceParams) {
      DropRestOfSequence();
      return;
    }
    params.push_back(static_cast<char>(final));
  }
  if (lead == '[' && params.empty() && final == '[') {  // ESC [ [ A..E: a console's F1-F5
    uint8_t letter = 0;
    (void)NextCallerByte(letter);
    return;
  }
  uint8_t scan = CallerSequenceScan(lead, params, final);
  if (scan != 0) {
    event.ch = 0;
    event.scan = scan;
  }
}

// The code page 437 character a UTF-8 caller typed, from its first byte on; the
// rest of it may take as long as a sequence's rest.
uint8_t ReadUtf8Char(uint8_t first) {
  Utf8Decoder decoder;
  uint8_t ch = 0;
  for (uint8_t byte = first;;) {
    switch (decoder.Feed(byte, &ch)) {
      case Utf8Decoder::Result::kChar: return ch;
      case Utf8Decoder::Result::kAgain:
        state.pendingByte = byte;
        return ch;
      case Utf8Decoder::Result::kMore:
        if (!NextCallerByte(byte)) return '?';
        break;
    }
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
    if (event.ch == kGreyKeyPrefix && event.scan != 0) event.ch = 0;
    event.fromLocal = true;
    return;
  }
  if (!Session().remoteLink || !CallerByteWaiting()) return;
  event.ch = TakeCallerByte();
  if (event.ch >= 0x80 && Session().callerCharset == CallerCharset::kUtf8) {
    event.ch = ReadUtf8Char(event.ch);
  } else if (event.ch == 0) {
    uint8_t scan = 0;
    if (NextCallerByte(scan)) event.scan = scan;
  } else if (event.ch == kEscape) {
    ReadEscapeSequence(event);
  }
}

constexpr std::string_view kInactivityWarning = "INACTIVITY TIMEOUT IN ";

// Puts both cursors on the line the inactivity and time warnings use. A plain
// caller's countdown gets a line of its own, under the one its cursor is on,
// which comes back at the next key.
void GoToWarningLine() {
  if (!PlainCaller()) {
    GotoXY(1, Session().screenLength);
    platform::Console().GotoXY(1, platform::Console().Rows() - 2);
    return;
  }
  PlainLine line = CurrentPlainLine();
  if (line.text.starts_with(kInactivityWarning)) return;
  state.beforeWarning = std::move(line);
  StartPlainLine();
}

// The countdown goes at a key: a plain caller gets the line it took the place of.
void ClearWarning() {
  if (PlainCaller()) {
    ResumePlainLine(state.beforeWarning);
    return;
  }
  GoToWarningLine();
  SetColor(0);
  ClearToEol();
}

}  // namespace

void ResetKeyInput() { state = KeyInputState{}; }

bool IsCallersDelete(const KeyEvent& event) { return !event.fromLocal && event.ch == 0 && event.scan == kScanDelete; }

uint8_t CallerSequenceScan(uint8_t introducer, std::string_view params, uint8_t final) {
  if (final == '~') {  // ESC [ n ~, a modifier after a ";" left aside
    if (introducer != '[') return 0;
    std::string_view number = params.substr(0, params.find(';'));
    if (number.size() != 1) return 0;
    switch (number[0]) {
      case '1': case '7': return kScanHome;
      case '2': return kScanInsert;
      case '3': return kScanDelete;
      case '4': case '8': return kScanEnd;
      case '5': return kScanPageUp;
      case '6': return kScanPageDown;
      default: return 0;
    }
  }
  switch (final) {  // a modifier in the parameters leaves the key as it is
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': case 'K': return kScanEnd;
    default: return 0;
  }
}

void PollKey(KeyEvent& event) {
  DoorSession& s = Session();
  event = KeyEvent{};
  TakeKey(event);
  if (state.pendingByte >= 0) platform::WakeWithin(0);  // the byte held back is the next key
  // DEL from the caller is the Delete key of a terminal whose Backspace sends
  // BS. A UTF-8 caller's terminal (xterm and the like) sends DEL for Backspace
  // and ESC [ 3 ~ for Delete: there it is Backspace.
  if (!event.fromLocal && event.ch == kDel) {
    if (s.callerCharset == CallerCharset::kUtf8) {
      event.ch = kBackspace;
    } else {
      event.ch = 0;
      event.scan = kScanDelete;
    }
  }

  const uint16_t timeout = s.config.InactivityTimeout();
  if (timeout != 0 && !event.Empty()) {
    if (s.inactivityLeft < kWarningSeconds) ClearWarning();
    s.inactivityLeft = timeout;
  }

  if (!s.localSession && timeout != 0) {
    if (platform::IntervalPassed(s.lastSecondTick, kSecondTick)) {
      s.lastSecondTick = platform::HundredthsNow();
      if (s.inactivityLeft > 0) --s.inactivityLeft;
      if (s.inactivityLeft < kWarningSeconds) {
        GoToWarningLine();
        OutText("\r@X0C" + std::string(kInactivityWarning) + TwoDigits(s.inactivityLeft) + " sec.!");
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
  return platform::HundredthsUntil(s.lastSecondTick, kSecondTick);
}

int32_t ShareInactivityTick(int32_t due, int32_t window) {
  int32_t tick = HundredthsToInactivityTick();
  if (tick < 0) return due;
  if (tick == 0) tick = kSecondTick;  // this pass counts it; the next comes a second on
  return tick >= due && tick - due <= window ? tick : due;
}

void WaitForEnter() {
  for (KeyEvent key; key.ch != kEnter;) {
    GetKey(key);
    IdleUntilNextPoll(key);
  }
}

void IdleUntilNextPoll(const KeyEvent& event) {
  if (event.Empty() && !Session().releaseIdleTime) platform::ReleaseTimeSlice();
}

void GetKeyNoChat(KeyEvent& event) {
  platform::BeginPass();
  TimeCheck();
  PollKey(event);
  RunSessionHotkey(event);
}

void GetKey(KeyEvent& event) {
  GetKeyNoChat(event);
  RunConsoleHotkey(event);
}

void GetMenuKey(KeyEvent& event) {
  GetKey(event);
  uint8_t scan = 0;
  switch (event.ch) {
    case '8': scan = kScanUp; break;
    case '2': scan = kScanDown; break;
    case '4': scan = kScanLeft; break;
    case '6': scan = kScanRight; break;
    default: return;
  }
  event.ch = 0;
  event.scan = scan;
}

}  // namespace zyp
