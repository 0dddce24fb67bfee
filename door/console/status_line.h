// The sysop's two-row status line at the bottom of the local screen: nine
// pages about the caller and the session, hiding it, and the two small sysop
// editors that borrow its rows (security level, paging mode). Local only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp {

// Turns the status line on: the next periodic check redraws it, and the door's
// text window becomes the rows above it (the whole screen while it is hidden).
void EnableStatusLine();
// Paints the current page; leaves the door's cursor, colour and window as found.
// Not painted while no console shows the local screen.
void DrawStatusLine();
// True while the status line is on and a console shows it.
bool StatusLineSeen();
// Shows page 1 to 9.
void ShowStatusPage(int page);
// Hides the line and gives its rows to the door.
void HideStatusLine();
// Lets the sysop type a new security level for the caller.
void EditSecurityLevel();
// Lets the sysop choose the paging mode; Enter stores it in PAGESTAT.RA.
void OverridePaging();

// A stored mm-dd-yy date as dd-Mmm-yy.
std::string StatusDate(std::string_view date);
// Eight characters for the bits of a flag byte, bit 0 first: X set, - clear.
std::string FlagText(uint8_t flags);

}  // namespace zyp
