// The caller's clock and the periodic checks of the key poll.
#include "door/input/time_check.h"

#include <string>

#include "common/text.h"
#include "door/console/status_line.h"
#include "door/input/key_input.h"
#include "door/input/node_watch.h"
#include "door/input/online_messages.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/serial/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/file_access.h"
#include "door/session/hangup.h"
#include "door/session/local_text.h"
#include "door/session/node_exchange.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr int32_t kCheckInterval = 90;  // hundredths between the periodic checks
// With a live watch of the semaphore folder the checks are only the fallback:
// made on any pass once the first has passed, and woken for by the second.
constexpr int32_t kWatchedCheckAfter = 400;
constexpr int32_t kWatchedCheckBy = 500;
constexpr uint16_t kMinutesPerDay = 1440;
constexpr uint16_t kWarnBelow = 6;  // minutes left from which the warning shows
// Checks due this little before the inactivity second wait for it, so that
// an idle door wakes once a second rather than twice.
constexpr int32_t kShareWakeWindow = 10;

// Charges (or, with the clock stopped, frees) the minutes since the last call.
void AccountMinutes(uint16_t now) {
  DoorSession& s = Session();
  uint16_t elapsed = now > s.lastMinute ? now - s.lastMinute : now + kMinutesPerDay - s.lastMinute;
  if (elapsed > s.minutesLeft) {
    s.minutesLeft = 0;
  } else if (s.clockRunning) {
    s.minutesLeft = static_cast<uint16_t>(s.minutesLeft - elapsed);
  } else {
    s.freeMinutes = static_cast<int16_t>(s.freeMinutes + elapsed);
  }
  if (!s.clockRunning) return;

  if (s.minutesLeft < kWarnBelow) {
    const std::string warning = "\rTIME REMAINING: " + IntToText(s.minutesLeft) + " min.!\a\a";
    SetColor(12);
    if (PlainCaller()) {
      // A line of its own, and then the line it came under once more.
      const PlainLine line = CurrentPlainLine();
      StartPlainLine();
      OutText(warning);
      StartPlainLine();
      ResumePlainLine(line);
    } else {
      GotoXY(1, s.screenLength);
      platform::Console().GotoXY(1, platform::Console().Rows() - 2);
      OutText(warning);
    }
  }
  if (s.minutesLeft == 0) {
    WriteDropFile();
    platform::EndProgram(0);
  }
  DrawStatusLine();
}

// A session without a caller is the sysop's: once the terminal showing it has
// gone, nobody can see or end it, so it ends as a normal end does.
void LocalScreenGone() {
  LocalWriteLine("! THE LOCAL SCREEN HAS GONE: THE SESSION WITHOUT A CALLER ENDS");
  WriteDropFile();
  platform::EndProgram(0);
}

// Carrier (or, without a caller, the local screen), status line, online
// messages and exit semaphore.
void PeriodicChecks() {
  DoorSession& s = Session();
  if (s.remoteLink && !FossilCarrier()) CarrierLost();
  if (!s.remoteLink && s.sessionOpen && platform::Keyboard().Gone()) LocalScreenGone();
  DrawStatusLine();
  TakeNodeWatchNews(true);  // news the waits did not collect (a busy door)
  if (s.sessionOpen) CheckOnlineMessage();
  CheckExitSemaphore();
  s.lastStatusRefresh = platform::HundredthsNow();
}

// The checks keep their period of just under a second while something they
// look at does not report itself: files without a live watch, a status line a
// sysop watches, a modem's carrier.
bool ChecksKeepTheirPeriod() {
  const DoorSession& s = Session();
  return !NodeWatchLive() || StatusLineSeen() || (s.remoteLink && !FossilTellsLoss());
}

// What the watch reported, acted on at once.
void ActOnNodeNews() {
  DoorSession& s = Session();
  TakeNodeWatchNews(false);
  if (TakeExitNews()) CheckExitSemaphore();
  // A message that came while a box was shown, and what waits behind a box,
  // is looked at before the next wait; a file not complete yet when it may be.
  auto lookDue = [] {
    const int64_t again = NextMessageLookMs();
    return again >= 0 && platform::SteadyMs() >= again;
  };
  while ((MessageNews() || lookDue()) && s.sessionOpen && CheckOnlineMessage()) {
  }
  if (s.sessionOpen && NextMessageLookMs() >= 0) platform::WakeAt(NextMessageLookMs());
}

}  // namespace

void TimeCheck() {
  // A stop signal is served here too, where a caller typing without a pause
  // keeps the door from idling.
  platform::ServeStopRequest();
  DoorSession& s = Session();
  // Minutes counted on the steady clock: a step of the wall clock changes nothing.
  uint16_t now = platform::CountedMinuteOfDay();
  if (now != s.lastMinute) AccountMinutes(now);
  s.lastMinute = now;

  // A line that tells its loss was found gone by the last read: at once.
  if (s.remoteLink && FossilKnownLost()) CarrierLost();
  ActOnNodeNews();

  const bool keepPeriod = ChecksKeepTheirPeriod();
  if (platform::IntervalPassed(s.lastStatusRefresh, keepPeriod ? kCheckInterval : kWatchedCheckAfter)) {
    PeriodicChecks();
  }
  int32_t due = platform::HundredthsUntil(s.lastStatusRefresh, keepPeriod ? kCheckInterval : kWatchedCheckBy);
  platform::WakeWithin(ShareInactivityTick(due, kShareWakeWindow));
  // The minute's turn: the caller's time is charged, warned about and ended on it.
  platform::WakeAt(platform::NextMinuteMs());
}

void CheckExitSemaphore() {
  if (Session().localSession) return;
  if (!FileExists(NodeFilePath(NodeFile::kExitPattern, Session().nodeNumber))) return;
  WriteDropFile();
  platform::EndProgram(0);
}

}  // namespace zyp
