// Keys from both ends as one stream: the local keyboard and the caller's line
// (with their cursor-key sequences), the inactivity time-out, and the key layers
// every input loop of the door reads through.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyp {

struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool fromLocal = false;
  // The key as one 16-bit code: ch + 256 x scan (0x4D00 Right, 0x2300 Alt-H).
  uint16_t Code() const { return static_cast<uint16_t>(ch | (scan << 8)); }
  bool Empty() const { return ch == 0 && scan == 0; }
};

// The caller's Delete: the key, or the DEL byte that the Backspace key of
// most terminals sends (xterm, PuTTY, telnet). Where nothing is under the
// cursor to delete, the editors take the character before it, as Backspace.
bool IsCallersDelete(const KeyEvent& event);

// One poll of both ends; never blocks. An empty event when nothing waits.
void PollKey(KeyEvent& event);
// The time check, one poll, then the sysop's hotkeys from the local keyboard.
void GetKeyNoChat(KeyEvent& event);
// GetKeyNoChat plus the chat, shell and user-editor keys.
void GetKey(KeyEvent& event);
// GetKey with the keypad digits 8, 2, 4, 6 as cursor keys.
void GetMenuKey(KeyEvent& event);

// The scan code of the key a caller's ESC [ or ESC O sequence stands for: the
// arrows, Home and End by their final letter (A B C D H F K), and with ESC [
// n ~ Home, Insert, Delete, End, PgUp, PgDn for n 1 to 6 (7 and 8 Home and
// End). 0 for any other sequence.
uint8_t CallerSequenceScan(uint8_t introducer, std::string_view params, uint8_t final);
// Hundredths until the inactivity countdown's next second, or -1 when no
// countdown runs (time-out off, or the sysop's local session).
int32_t HundredthsToInactivityTick();
// A duty due in `due` hundredths, moved to the inactivity countdown's next
// second when that comes at most `window` hundredths later, so one wake-up
// serves both. `due` as it is when no countdown runs.
int32_t ShareInactivityTick(int32_t due, int32_t window);
// For wait loops of their own: sleeps until input or the next deadline when
// the poll did not already (no key and releaseIdleTime off), so no loop spins.
void IdleUntilNextPoll(const KeyEvent& event);
// Reads keys with GetKey (hotkeys still act) until one with the character CR.
void WaitForEnter();

// Start state: no caller's byte held back.
void ResetKeyInput();

}  // namespace zyp
