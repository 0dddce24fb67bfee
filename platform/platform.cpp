// Platform service registry, hundredth timers, waits, idling and the program end.
#include "platform/platform.h"

#include <link.h>

#include <algorithm>
#include <cstdlib>

namespace zyp::platform {
namespace {

struct State {
  Services services;
  ExitProc exitProc = nullptr;
  ExitState exit;
  int32_t wakeWithin = -1;  // hundredths; -1 = nobody asked
};
State state;

constexpr int64_t kIdleCapMs = 500;

int PhdrCallback(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the program itself
}

}  // namespace

void Install(const Services& services) {
  state = State{};
  state.services = services;
}

const Services& Installed() { return state.services; }

bool ConsoleHeadless() {
  return state.services.presenter == nullptr || state.services.presenter->Headless();
}

void DiagnosticLine(std::string_view text) {
  if (ConsoleHeadless() && state.services.diagnostics != nullptr) state.services.diagnostics->Line(text);
}

int32_t HundredthsNow() {
  ClockReading now = SystemClock().Now();
  return now.minute * 6000 + now.second * 100 + now.hundredth;
}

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

void Delay(int64_t milliseconds) {
  FlushOutput();
  if (milliseconds > 0) SystemClock().Sleep(milliseconds);
}

void TickDelay(int ticks) { Delay(static_cast<int64_t>(ticks) * 55); }
void RetraceDelay(int units) { Delay(static_cast<int64_t>(units) * 13); }

void WakeWithin(int32_t hundredths) {
  hundredths = std::max<int32_t>(0, hundredths);
  if (state.wakeWithin < 0 || hundredths < state.wakeWithin) state.wakeWithin = hundredths;
}

void ReleaseTimeSlice() {
  FlushOutput();
  int64_t waitMs = kIdleCapMs;
  if (state.wakeWithin >= 0) waitMs = std::min<int64_t>(waitMs, int64_t{state.wakeWithin} * 10);
  state.wakeWithin = -1;
  if (state.services.idle != nullptr) state.services.idle->WaitForInput(waitMs);
}

ExitProc CurrentExitProc() { return state.exitProc; }
void SetExitProc(ExitProc proc) { state.exitProc = proc; }
const ExitState& Ending() { return state.exit; }

void EndProgram(int errorlevel) {
  if (!state.exit.ending) {
    state.exit.ending = true;
    state.exit.exitCode = errorlevel;
    // Each procedure takes itself out of the chain and puts back the one before.
    for (int guard = 0; guard < 16 && state.exitProc != nullptr; ++guard) {
      ExitProc proc = state.exitProc;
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
