// The sysop's hotkeys on the local keyboard, carried out inside the key layers
// GetKeyNoChat and GetKey (declared with the key input): status pages, the
// sysop's Alt-F programs, time given or taken, hang-up, lock-out, next-on,
// paging, password view, security level, the immediate exit; GetKey adds the
// chat, the shell and the user editor.
// Keys from the caller never act as hotkeys.
#pragma once

#include <cstdint>

#include "door/input/key_input.h"

namespace zyp {

// Key codes of the hotkeys (ch 0, scan in the high byte).
inline constexpr uint16_t kKeyCtrlUp = 0x8D00;
inline constexpr uint16_t kKeyCtrlDown = 0x9100;
inline constexpr uint16_t kKeyAltH = 0x2300;
inline constexpr uint16_t kKeyAltL = 0x2600;
inline constexpr uint16_t kKeyAltN = 0x3100;
inline constexpr uint16_t kKeyAltO = 0x1800;
inline constexpr uint16_t kKeyAltP = 0x1900;
inline constexpr uint16_t kKeyAltS = 0x1F00;
inline constexpr uint16_t kKeyAltX = 0x2D00;
inline constexpr uint16_t kKeyAltJ = 0x2400;
inline constexpr uint16_t kKeyAltC = 0x2E00;
inline constexpr uint16_t kKeyAltE = 0x1200;

// Carries out the hotkey of a local key event, if it is one (GetKeyNoChat's table).
void RunSessionHotkey(const KeyEvent& event);
// The chat, shell and user-editor keys of a local key event (GetKey\'s table).
void RunConsoleHotkey(const KeyEvent& event);

}  // namespace zyp
