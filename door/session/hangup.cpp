// Dropping the caller's line: DTR first, then the modem's escape and hang-up
// command while the carrier stays; and the ends of the session after a lost
// carrier or a stop signal.
#include "door/session/hangup.h"

#include <string>

#include "door/serial/fossil.h"
#include "door/session/door_session.h"
#include "door/session/local_text.h"
#include "door/session/node_files.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr int kDtrDropTicks = 18;
constexpr int kCommandRounds = 3;
constexpr int64_t kModemGuardMs = 3000;

struct State {
  int endingOnPurpose = 0;  // nesting depth
};
State state;

}  // namespace

EndingOnPurpose::EndingOnPurpose() { ++state.endingOnPurpose; }
EndingOnPurpose::~EndingOnPurpose() { --state.endingOnPurpose; }

bool WatchCarrier() {
  if (!Session().remoteLink || state.endingOnPurpose > 0 || FossilCarrier()) return true;
  CarrierLost();
}

void ResetHangUp() {
  state = State{};
  platform::SetLineWatch(WatchCarrier);
}

bool HangUp() {
  EndingOnPurpose dropping;
  WriteLogLine("User off-line  (BBS hang-up)");
  FossilSetDtr(false);
  platform::TickDelay(kDtrDropTicks);
  FossilSetDtr(true);
  // A modem that ignores DTR is told in words, a few times at most.
  for (int round = 0; round < kCommandRounds && FossilCarrier(); ++round) {
    FossilSendString("+++");
    platform::Delay(kModemGuardMs);
    FossilSendString("ATH0\r\n");
    platform::Delay(kModemGuardMs);
  }
  return !FossilCarrier();
}

void CarrierLost() {
  FossilPurgeOutput();
  FossilPurgeInput();
  platform::Keyboard().Flush();
  LocalColor(15);
  platform::Console().ClearWindow();
  LocalWriteLine("\xFE Carrier lost!");
  WriteLogLine("Lost carrier");
  platform::EndProgram(6);
}

void StopOnSignal(int signal) {
  LocalColor(15);
  platform::Console().ClearWindow();
  LocalWriteLine("\xFE Stopped by " + platform::StopSignalName(signal) + "!");
  WriteLogLine("Door stopped by " + platform::StopSignalName(signal));
  platform::EndProgram(platform::StopErrorlevel(signal));
}

}  // namespace zyp
