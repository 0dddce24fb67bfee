// Platform service registry, steady timers, waits, idling and the program end.
#include "platform/platform.h"

#include <link.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_guard.h"

#include "platform/dos_errors.h"

namespace zyp::platform {
namespace {

struct State {
  Services services;
  ExitProc exitProc = nullptr;
  ExitState exit;
  int64_t wakeAtMs = -1;  // steady time the next idle wait must end by; -1 = nobody asked
  bool minuteCountStarted = false;
  // Goes negative when the machine has been up for less time than the wall clock's day has run.
  int64_t minuteZeroMs = 0;  // steady time at which the counted day began
  LineWatch lineWatch = nullptr;
  StopHandler stopHandler = nullptr;
  // The pass's readings of the steady and the wall clock, whether each is
  // still good, and whether a pass has used them.
  int64_t passMs = 0;
  bool passMsRead = false;
  ClockReading passWall;
  bool passWallRead = false;
  bool passUsed = false;
  std::vector<int> abruptEndSlots;  // the guard's slots of this node's files
  bool lineLossServed = false;  // a wait has returned at once for the line found gone
};
State state;
// Written by signal handlers, so kept apart from the plain state.
volatile sig_atomic_t pendingStop = 0;

constexpr int64_t kIdleCapMs = 500;

int PhdrCallback(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  // A nonzero return stops dl_iterate_phdr, so later shared libraries cannot overwrite the
  // address.
  return 1;  // the first entry is the program itself
}

}  // namespace

// The removals must be forgotten first: their slots are held in the state that the next assignment
// wipes, and the guard would otherwise keep them with nobody able to release them.
void Install(const Services& services) {
  ForgetAbruptEndRemovals();
  state = State{};
  state.services = services;
  pendingStop = 0;
}

const Services& Installed() { return state.services; }

void UseConsole(ConsolePresenter* presenter, LocalKeyboard* keyboard) {
  state.services.presenter = presenter;
  state.services.keyboard = keyboard;
}

void ChooseConsole(SessionKind kind) {
  if (state.services.consoleChooser != nullptr) state.services.consoleChooser->Choose(kind);
}

bool ConsoleShown() { return state.services.presenter != nullptr && state.services.presenter->Shown(); }

// Having no presenter at all counts as headless, so diagnostics and attach offers still work then.
bool ConsoleHeadless() {
  return state.services.presenter == nullptr || state.services.presenter->Headless();
}

void DiagnosticLine(std::string_view text) {
  if (ConsoleHeadless() && state.services.diagnostics != nullptr) state.services.diagnostics->Line(text);
}

void OfferConsoleAttach(int node, std::string_view caller) {
  // A local screen shown on a terminal is the sysop's console already.
  if (state.services.attach != nullptr && ConsoleHeadless()) state.services.attach->Offer(node, caller);
}

void SetConsoleActivity(std::string_view activity) {
  if (state.services.attach != nullptr) state.services.attach->SetActivity(activity);
}


// The clock is read once and the same value is returned until ClockMoved, so all time checks in
// one pass agree. Code that waits must call ClockMoved afterwards or it keeps seeing the old time.
int64_t SteadyMs() {
  if (!state.passMsRead) {
    state.passMs = SystemClock().SteadyMilliseconds();
    state.passMsRead = true;
  }
  return state.passMs;
}

// The reference points into the shared state: the first call after ClockMoved overwrites what it
// refers to.
const ClockReading& PassTime() {
  if (!state.passWallRead) {
    state.passWall = SystemClock().Now();
    state.passWallRead = true;
  }
  return state.passWall;
}

// A pass that follows a wait keeps readings taken since that wait, because ClockMoved cleared
// passUsed. Two passes with no wait between them would share a stale time, so the second drops the
// readings.
void BeginPass() {
  if (state.passUsed) ClockMoved();
  state.passUsed = true;
}

void ClockMoved() {
  state.passMsRead = false;
  state.passWallRead = false;
  state.passUsed = false;
}

// Hundredths within an hour of steady time, 0 to 359999, wrapping to 0; not aligned to the wall
// clock's hour.
int32_t HundredthsNow() { return static_cast<int32_t>(SteadyMs() / 10 % 360000); }

void StartMinuteCount() {
  const ClockReading& wall = PassTime();
  // At 01:02:03.04 this gives 3723 * 1000 + 40 = 3723040 ms, which is taken off the steady time to
  // find midnight. Later minutes are counted on the steady clock, so setting the wall clock does
  // not shift them.
  int64_t intoDayMs = ((wall.hour * 60 + wall.minute) * 60 + wall.second) * 1000LL + wall.hundredth * 10LL;
  state.minuteZeroMs = SteadyMs() - intoDayMs;
  state.minuteCountStarted = true;
}

int64_t NextMinuteMs() {
  if (!state.minuteCountStarted) StartMinuteCount();
  const int64_t into = SteadyMs() - state.minuteZeroMs;
  // Division truncates toward zero, so negative values are adjusted to round down: -1 gives -60000
  // / 60000 = -1, and the next minute is then minuteZeroMs itself.
  const int64_t minute = into >= 0 ? into / 60000 : (into - 59999) / 60000;
  return state.minuteZeroMs + (minute + 1) * 60000;
}

uint16_t CountedMinuteOfDay() {
  if (!state.minuteCountStarted) StartMinuteCount();
  int64_t minutes = (SteadyMs() - state.minuteZeroMs) / 60000;
  return static_cast<uint16_t>(((minutes % 1440) + 1440) % 1440);
}

// Works across one wrap of the hour: with start 359900 and interval 200, a reading of 100 becomes
// 360100 and the interval has passed. Times an hour or more apart cannot be told from shorter
// ones.
bool IntervalPassed(int32_t start, int32_t interval) {
  int32_t now = HundredthsNow();
  if (now < start) now += 360000;
  return now >= start + interval;
}

int32_t HundredthsUntil(int32_t start, int32_t interval) {
  int32_t now = HundredthsNow();
  if (now < start) now += 360000;
  return std::max<int32_t>(0, start + interval - now);
}

void FlushOutput() {
  if (state.services.line != nullptr) state.services.line->Flush();
  if (state.services.presenter != nullptr && state.services.console != nullptr) {
    state.services.presenter->Present(*state.services.console);
  }
}

// Waits in slices of at most kLineWatchMs so that a stop request or a lost line is noticed midway;
// when the line watch returns false the delay ends early. A delay of zero or less still serves a
// stop and flushes output.
void Delay(int64_t milliseconds) {
  ServeStopRequest();
  FlushOutput();
  if (milliseconds <= 0) return;
  Clock& clock = SystemClock();
  // Measured on the clock directly, since the pass's cached reading may already be old and would
  // shorten the delay.
  const int64_t end = clock.SteadyMilliseconds() + milliseconds;
  for (;;) {
    ServeStopRequest();
    if (state.lineWatch != nullptr && !state.exit.ending && !state.lineWatch()) return;
    const int64_t left = std::min(end - clock.SteadyMilliseconds(), kLineWatchMs);
    if (left <= 0) return;
    if (state.services.idle != nullptr) {
      state.services.idle->WaitForLine(left);
    } else {
      clock.Sleep(left);
    }
    ClockMoved();
  }
}

void TickDelay(int ticks) { Delay(Ticks(ticks)); }
void RetraceDelay(int units) { Delay(Retraces(units)); }

// With a speaker nobody hears, the tone is still started and silenced, but both delays are
// skipped.
void Beep(int hertz, int64_t soundMs, int64_t pauseMs) {
  Speaker& speaker = PcSpeaker();
  const bool heard = speaker.Heard();
  speaker.Tone(hertz);
  if (heard && soundMs > 0) Delay(soundMs);
  speaker.Silence();
  if (heard && pauseMs > 0) Delay(pauseMs);
}

void WakeWithin(int32_t hundredths) { WakeAt(SteadyMs() + int64_t{std::max<int32_t>(0, hundredths)} * 10); }

void WakeAt(int64_t steadyMs) {
  // The earliest request wins, whatever the order of calls. Times are held at 0 or above because a
  // negative value means that nobody asked.
  if (state.wakeAtMs < 0 || steadyMs < state.wakeAtMs) state.wakeAtMs = std::max<int64_t>(0, steadyMs);
}

void ReleaseTimeSlice(WaitFor what) {
  FlushOutput();
  // The cap is for loops that announce nothing; an announced bound is kept
  // however far off it is.
  int64_t waitMs = kIdleCapMs;
  // With the steady time at 1000 and a wake time of 3000 this waits up to 2000 ms, past the idle
  // cap; a time already gone by gives 0.
  if (state.wakeAtMs >= 0) waitMs = std::max<int64_t>(state.wakeAtMs - SteadyMs(), 0);
  // A request covers one wait only, so loops must announce their next deadline again on each pass.
  state.wakeAtMs = -1;
  ServeStopRequest();
  const SerialPort* line = state.services.line;
  // The first wait after the loss returns at once so the loop can react to it. Later ones wait
  // normally, which keeps a loop that carries on from spinning.
  if (line != nullptr && line->KnownLost() && !state.lineLossServed) {
    state.lineLossServed = true;
    return;
  }
  if (state.services.idle != nullptr) state.services.idle->WaitForInput(waitMs, what);
  ClockMoved();
  ServeStopRequest();
}

// The first beat is due immediately, and a period below 1 ms is raised to 1.
Pacer::Pacer(int64_t periodMs) : periodMs_(std::max<int64_t>(1, periodMs)), nextMs_(SteadyMs()) {}

bool Pacer::Due() {
  const int64_t now = SteadyMs();
  const bool due = now >= nextMs_;
  if (due) {
    nextMs_ += periodMs_;
    // A small delay keeps the rhythm, a long one drops the missed beats. With period 100 and a
    // beat at 1000, a call at 1030 sets the next to 1100, but a call at 1250 sets it to 1350.
    if (nextMs_ <= now) nextMs_ = now + periodMs_;
  }
  // Announced even when nothing is due, so that the next idle wait ends in time for the beat.
  WakeAt(nextMs_);
  return due;
}

ChildOutcome RunChildProgram(const ChildProgram& program) {
  // Pending output must go out before the line or the screen is handed over, or it would mix with
  // the program's own.
  FlushOutput();
  const Services& s = state.services;
  const bool console = program.terminal == ChildTerminal::kSysopConsole;
  if (console) {
    if (s.presenter != nullptr && s.console != nullptr) s.presenter->HandOver(*s.console);
    if (s.keyboard != nullptr) s.keyboard->HandOver();
  } else if (s.line != nullptr) {
    s.line->HandOver();
  }
  ChildOutcome outcome;
  if (s.loader != nullptr) {
    outcome = s.loader->Run(program);
  } else {
    outcome.kind = ChildOutcome::Kind::kRefused;
    outcome.dosError = kDosNotEnoughMemory;  // DOS's answer when nothing can be loaded
  }
  // The sysop's terminal is taken back also after a program run for the
  // caller: one that writes to it may leave it in its own modes.
  if (!console && s.line != nullptr) s.line->TakeBack();
  if (s.keyboard != nullptr) s.keyboard->TakeBack();
  if (s.presenter != nullptr) s.presenter->TakeBack();
  ClockMoved();  // the door waited for the program
  return outcome;
}

void SetLineWatch(LineWatch watch) { state.lineWatch = watch; }
LineWatch CurrentLineWatch() { return state.lineWatch; }

void RequestStop(int signal) {
  // Only the first signal is kept, and nothing else happens here, as this may run inside a signal
  // handler. ServeStopRequest acts on it later from ordinary code.
  if (pendingStop == 0) pendingStop = signal;
}

int PendingStop() { return pendingStop; }

void SetStopHandler(StopHandler handler) { state.stopHandler = handler; }

void ServeStopRequest() {
  const int signal = pendingStop;
  // Once the program is ending, exit procedures may still delay or idle without starting the stop
  // again.
  if (signal == 0 || state.exit.ending) return;
  if (state.stopHandler != nullptr) state.stopHandler(signal);
  EndProgram(StopErrorlevel(signal));
}

// The shell's convention for a death by signal: SIGTERM, 15, gives 143.
int StopErrorlevel(int signal) { return 128 + signal; }

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(signal);
  }
}

void RemoveOnAbruptEnd(std::string_view name) {
  std::string host;
  int error = 0;
  if (state.services.files != nullptr && state.services.files->Resolve(name, true, &host, &error)) {
    const int slot = GuardFileRemoval(host);
    if (slot >= 0) state.abruptEndSlots.push_back(slot);
  }
}

void ForgetAbruptEndRemovals() {
  for (int slot : state.abruptEndSlots) ForgetFileRemoval(slot);
  state.abruptEndSlots.clear();
}

ExitProc CurrentExitProc() { return state.exitProc; }
void SetExitProc(ExitProc proc) { state.exitProc = proc; }
const ExitState& Ending() { return state.exit; }

void EndProgram(int errorlevel) {
  if (!state.exit.ending) {
    // Set before the exit procedures run: if one of them calls EndProgram again, the chain is
    // skipped and the program exits with the first exit code.
    state.exit.ending = true;
    state.exit.exitCode = errorlevel;
    // Each procedure takes itself out of the chain and puts back the one before.
    for (int guard = 0; guard < 16 && state.exitProc != nullptr; ++guard) {
      ExitProc proc = state.exitProc;
      // Cleared before the call, so the chain goes on only if the procedure installs another one.
      state.exitProc = nullptr;
      proc();
    }
  }
  FlushOutput();
  if (state.services.presenter != nullptr) state.services.presenter->Shutdown();
  ThisProcess().Exit(state.exit.exitCode);
  std::abort();  // Exit does not return
}

void RunError(int code, uintptr_t programCounter) {
  if (!state.exit.ending) {
    state.exit.runtimeError = true;
    uintptr_t base = ProgramBase();
    // Stored relative to the load address, so the same fault reports the same number wherever the
    // program is loaded: base 0x555555554000 and counter 0x555555555234 give 0x1234.
    state.exit.errorAddress = static_cast<uint32_t>(programCounter >= base ? programCounter - base : programCounter);
  }
  EndProgram(code);
}

void RunErrorHere(int code) {
  RunError(code, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

int DetectMultitasker() { return 0; }

uintptr_t ProgramBase() {
  static uintptr_t base = [] {
    uintptr_t b = 0;
    dl_iterate_phdr(PhdrCallback, &b);
    return b;
  }();
  return base;
}

}  // namespace zyp::platform
