// The caller's clock and the session's periodic checks, run at the start of
// every key poll: minutes charged or kept free, the five-minute warnings, time
// up, and about once a second the carrier, the status line, incoming online
// messages and this node's exit semaphore.
#pragma once

namespace zyp {

// Accounts the minutes passed since the last call and runs the periodic
// checks when they are due. May end the program.
void TimeCheck();
// Ends the program (EXITINFO.BBS written, errorlevel 0) when this node's exit
// semaphore exists; nothing in the sysop's local session.
void CheckExitSemaphore();

}  // namespace zyp
