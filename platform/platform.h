// The platform services the door runs on, installed once at start-up (real ones
// by the program entry, doubles by tests), and the small helpers built on them:
// hundredth timers, waits, flushing output, idling, and ending the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/program_loader.h"
#include "platform/serial_port.h"
#include "platform/speaker.h"

namespace zyp::platform {

// Whether a caller is connected, as the door decides it when the session opens.
enum class SessionKind : uint8_t { kLocal, kRemote };

// Chooses the local screen for the session once its kind is known: a remote
// caller's session shows it only where the sysop has named a terminal; a local
// session uses the terminal it was started from.
class ConsoleChooser {
 public:
  virtual ~ConsoleChooser() = default;
  virtual void Choose(SessionKind kind) = 0;
};

struct Services {
  LocalConsole* console = nullptr;
  ConsolePresenter* presenter = nullptr;
  LocalKeyboard* keyboard = nullptr;
  SerialPort* line = nullptr;
  Clock* clock = nullptr;
  Idle* idle = nullptr;
  FileSystem* files = nullptr;
  Speaker* speaker = nullptr;
  Process* process = nullptr;
  Diagnostics* diagnostics = nullptr;
  ProgramLoader* loader = nullptr;
  ConsoleChooser* consoleChooser = nullptr;  // none: the console installed is the one used
  ConsoleAttach* attach = nullptr;  // a headless door's attach point, or none
  FolderWatch* watch = nullptr;  // none: the door looks at shared files on its own
};

// Installs the services and resets this module's state (exit chain, deadlines).
void Install(const Services& services);
const Services& Installed();
// Puts a console in place of the one installed (a chooser attaching a terminal).
void UseConsole(ConsolePresenter* presenter, LocalKeyboard* keyboard);
// Lets the chooser attach the local screen for a session of this kind.
void ChooseConsole(SessionKind kind);

inline LocalConsole& Console() { return *Installed().console; }
inline LocalKeyboard& Keyboard() { return *Installed().keyboard; }
inline SerialPort& Line() { return *Installed().line; }
inline Clock& SystemClock() { return *Installed().clock; }
inline FileSystem& Files() { return *Installed().files; }
inline Speaker& PcSpeaker() { return *Installed().speaker; }
inline Process& ThisProcess() { return *Installed().process; }
inline ProgramLoader& Loader() { return *Installed().loader; }
// The folder watch, or null when there is none.
inline FolderWatch* Watcher() { return Installed().watch; }

// True when the local screen is not displayed anywhere.
bool ConsoleHeadless();
// True while someone sees the local screen: a console of its own, or one attached.
bool ConsoleShown();
// Writes a local-only message line to the diagnostics stream when headless.
void DiagnosticLine(std::string_view text);
// Offers the sysop's console a way in for this node, when the door has one
// (a headless door's attach point); and tells it what the node does now.
void OfferConsoleAttach(int node, std::string_view caller);
void SetConsoleActivity(std::string_view activity);

// The clock is read once for a pass of the key loop (and again after every
// wait), and that one reading serves every check of the pass: the timers, the
// minute count, the deadlines, the time shown.
//
// Milliseconds on the steady clock at the pass's time: elapsed time is measured
// on it, since the wall clock can step (a time correction, the change to and
// from summer time).
int64_t SteadyMs();
// The wall clock's local date and time at the pass's time, for what is shown and logged.
const ClockReading& PassTime();
// A pass of the key loop begins. A reading no pass has used yet (one taken
// after the last wait) serves it; otherwise the clock is read again.
void BeginPass();
// The clock has moved while the door waited (or a test stepped it): the next
// reading reads it again. Every wait ends with this.
void ClockMoved();

// The hundredth timer for short intervals: hundredths of a second on the steady
// clock, counted within an hour (0 to 359999), so a wrap is told by now < start.
int32_t HundredthsNow();
// True when `interval` hundredths have passed since `start`, allowing one wrap of the hour.
bool IntervalPassed(int32_t start, int32_t interval);
// Hundredths left until `interval` has passed since `start` (0 when it has).
int32_t HundredthsUntil(int32_t start, int32_t interval);

// The PC's short waits: a clock tick and a retrace unit, in milliseconds.
inline constexpr int64_t kTickMs = 55;
inline constexpr int64_t kRetraceMs = 13;
constexpr int64_t Ticks(int ticks) { return ticks * kTickMs; }
constexpr int64_t Retraces(int units) { return units * kRetraceMs; }

// Waits, after flushing output: milliseconds, clock ticks, and retrace units.
// A wait watches the caller's line (below) and ends early when the watch says
// the caller is gone.
void Delay(int64_t milliseconds);
void TickDelay(int ticks);
void RetraceDelay(int units);

// The check every wait makes of the caller's line: when the line changes and
// at least every kLineWatchMs. False when the caller is gone; the door's watch
// ends the session then. None is installed at first; the end of the program
// does not watch.
using LineWatch = bool (*)();
inline constexpr int64_t kLineWatchMs = 100;
void SetLineWatch(LineWatch watch);
LineWatch CurrentLineWatch();

// The speaker's pitch for the door's beeps.
inline constexpr int kBeepHertz = 1000;
// Sounds the speaker at `hertz` for `soundMs`, then keeps it silent for
// `pauseMs`; a length of 0 does not wait (nor flush output). Where nobody
// hears the speaker it does not wait at all.
void Beep(int hertz, int64_t soundMs, int64_t pauseMs = 0);

// Sends what is queued for the caller and shows the local screen.
void FlushOutput();

// The minute of the day (0 to 1439) on which the caller's time is charged: the
// wall clock's when the count starts, moved on from then by the steady clock
// alone, so a step of the wall clock neither gives the caller time nor takes it.
// The count starts with StartMinuteCount (at start-up) or at the first reading.
void StartMinuteCount();
uint16_t CountedMinuteOfDay();
// The steady time (SteadyMs) at which the counted minute next changes.
int64_t NextMinuteMs();

// A module that must run again within `hundredths` says so before the poll loop
// idles; the next ReleaseTimeSlice sleeps no longer than the nearest such bound.
void WakeWithin(int32_t hundredths);
// The same for a moment on the steady clock (SteadyMs).
void WakeAt(int64_t steadyMs);
// Flushes output and sleeps until what the loop reads has input or the nearest
// bound passes; half a second when no bound was announced. A loop on both
// ends also wakes for a change the folder watch reports. A loop that reads the
// local keyboard alone says so: caller bytes pending must not wake it. The
// first wait after the caller's line was found gone returns at once, so the
// loop's next check sees it.
void ReleaseTimeSlice(WaitFor what = WaitFor::kBothEnds);

// Something a loop does every `periodMs` on the steady clock (an animation
// frame, a spinner step). Due() is true when its time has come, and otherwise
// tells the idle wait when it next comes; steps a busy loop missed are not made up.
class Pacer {
 public:
  // The first step is due at once.
  explicit Pacer(int64_t periodMs);
  [[nodiscard]] bool Due();

 private:
  int64_t periodMs_;
  int64_t nextMs_;
};


// Runs another program and waits for it. Output is flushed first; the child's
// terminal is handed over (the caller's line, or the sysop's terminal with the
// keyboard) and taken back afterwards, and the local screen is drawn anew.
// While it runs the door does nothing: no key is read, no check is made.
ChildOutcome RunChildProgram(const ChildProgram& program);

// The exit procedure chain: one slot; each procedure puts back the one it replaced.
using ExitProc = void (*)();
ExitProc CurrentExitProc();
void SetExitProc(ExitProc proc);

struct ExitState {
  int exitCode = 0;
  bool runtimeError = false;
  uint32_t errorAddress = 0;  // code address relative to where the program is loaded
  bool ending = false;
};
const ExitState& Ending();

// Ends the program with an errorlevel: runs the exit procedures, flushes the
// line, restores the terminal, and leaves the process.
[[noreturn]] void EndProgram(int errorlevel);
// Ends the program with a run-time error at a code address.
[[noreturn]] void RunError(int code, uintptr_t programCounter);
// A run-time error at the place this is called from.
[[noreturn]] __attribute__((noinline)) void RunErrorHere(int code);

// Signals that ask the door to end (SIGTERM, SIGINT from a watchdog or a
// shutdown) are only noted where they arrive and served at the next poll of
// the main loop or the next wait, so the door ends through its exit procedures.
// Notes a stop request; safe in a signal handler. The first signal noted stays.
void RequestStop(int signal);
// The signal of a pending stop request, or 0.
int PendingStop();
// What serves a stop request (the door kit installs one that logs and ends).
using StopHandler = void (*)(int signal);
void SetStopHandler(StopHandler handler);
// Serves a pending stop request unless the program is already ending: the
// handler runs, and should it return the program ends with StopErrorlevel.
void ServeStopRequest();
// The name a sysop knows a stop signal by ("SIGTERM", "SIGINT", else "signal n").
std::string StopSignalName(int signal);
// The errorlevel of a stop by a signal: 128 + its number (143 for SIGTERM, 130 for SIGINT).
int StopErrorlevel(int signal);

// This node's files (DOS names) to remove on the ways out that skip the exit
// procedures: a signal that ends the process at once, or the short way out
// after a fault. Forgotten again once the exit procedures have removed them;
// other files guarded against an abrupt end (the attach point's) stay guarded.
void RemoveOnAbruptEnd(std::string_view name);
void ForgetAbruptEndRemovals();

// The kind of multitasker the door runs under: always plain (0) here, where the
// kernel's scheduler needs no time-slice calls.
int DetectMultitasker();

// Load address of the program, for relative failure addresses.
uintptr_t ProgramBase();

}  // namespace zyp::platform
