// Dropping the caller's line: the sysop's hang-up and the end after a lost carrier.
#pragma once

namespace zyp {

// Drops the line; true when the carrier is gone afterwards.
bool HangUp();
// Ends the session after the carrier was lost (errorlevel 6); does not return.
[[noreturn]] void CarrierLost();

}  // namespace zyp
