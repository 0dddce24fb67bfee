// The sysop's hotkeys on the local keyboard, carried out inside the key input's
// layers GetKeyNoChat and GetKey: status pages, the sysop's Alt-F programs,
// time given or taken, hang-up, lock-out, next-on, paging, password view,
// security level, the immediate exit; GetKey adds the chat, the shell and the
// user editor. Keys from the caller never act as hotkeys.
#pragma once

#include "door/input/key_input.h"

namespace zyp {

// Carries out the hotkey of a local key event, if it is one (GetKeyNoChat's table).
void RunSessionHotkey(const KeyEvent& event);
// The chat, shell and user-editor keys of a local key event (GetKey\'s table).
void RunConsoleHotkey(const KeyEvent& event);

}  // namespace zyp
