// The sysop's user editor: a full-screen form on the local screen over the
// caller's working user record (labels, values, a highlighted label as the
// cursor), with a field editor for every slot. Changes go into the working
// record at once and reach the BBS with EXITINFO.BBS; the caller sees one prompt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/screen_image.h"

namespace zyp {

// Runs the editor until the sysop presses Esc (or the local keyboard goes
// away). Not meant for the sysop's local session; the hotkey checks that.
void EditUser();

// The form's picture: labels, markers and flag marks in their colours, 80 x 25.
ScreenImage UserEditorForm();
// True for the slots the form has: 1-23, 34-48, 61-66 and 68-83.
bool SlotExists(int slot);
// The slot the cursor moves to from `slot` with a cursor key (scan 48h Up,
// 50h Down, 4Bh Left, 4Dh Right); other scans leave it where it is.
int MoveSlot(int slot, uint8_t scan);

// One choice of the protocol slot: a name and the key stored in the record.
struct ProtocolChoice {
  std::string name;
  uint8_t key = 0;
};
// The language names of LANGUAGE.RA (records with a name, at most 15); a
// placeholder name when the file cannot be opened.
std::vector<std::string> LoadLanguageNames();
// The offered built-in protocols, the active PROTOCOL.RA records, then "none".
std::vector<ProtocolChoice> LoadProtocolChoices();

}  // namespace zyp
