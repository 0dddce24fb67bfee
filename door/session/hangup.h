// Dropping the caller's line: the sysop's hang-up, the end after a lost
// carrier, and the end when the system stops the door.
#pragma once

namespace zyp {

// Drops the line; true when the carrier is gone afterwards.
bool HangUp();
// Ends the session after the carrier was lost (errorlevel 6); does not return.
[[noreturn]] void CarrierLost();
// Ends the session when the system asks the door to stop (SIGTERM, SIGINT):
// a local notice, a log line, errorlevel 128 + the signal's number; nothing
// is written back. Does not return.
[[noreturn]] void StopOnSignal(int signal);

// The carrier watch every pause of the door makes: a caller who is gone ends
// the session at once (CarrierLost), unless the door is ending the session
// itself (below); then the pause simply runs on.
bool WatchCarrier();
// While one lives, the door drops the line on purpose: pauses do not end the
// session on a lost carrier.
class EndingOnPurpose {
 public:
  EndingOnPurpose();
  ~EndingOnPurpose();
  EndingOnPurpose(const EndingOnPurpose&) = delete;
  EndingOnPurpose& operator=(const EndingOnPurpose&) = delete;
};
// Start state: nothing being ended on purpose, the carrier watch installed.
void ResetHangUp();

}  // namespace zyp
