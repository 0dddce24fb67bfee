// The local ANSI and AVATAR interpreter: executes on the local console the escape
// and AVATAR sequences that texts carry for the caller's terminal, swallows the
// ones it does not know, writes everything else, and keeps the tracked colour
// equal to the local one after colour sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp {

// Feeds each character to LocalAnsiChar, in order.
void LocalAnsiWrite(std::string_view text);
// One step of the interpreter.
void LocalAnsiChar(uint8_t c);
// True while an escape or AVATAR sequence is open.
bool LocalAnsiBusy();
// The attribute after an ESC [ ... m sequence with these parameters (digits
// and ";") acts on `attr`.
uint8_t AttrAfterSgr(uint8_t attr, std::string params);
// Back to the start state: no sequence open, saved cursor cleared.
void ResetLocalAnsi();

}  // namespace zyp
