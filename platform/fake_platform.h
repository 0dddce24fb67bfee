// In-process doubles of the platform services for tests: a clock that moves only
// when told (its waits advance it) and whose wall clock can step on its own,
// scripted keys and caller bytes that arrive at set times, a recording speaker,
// a process whose end is observable, a folder watch with scripted changes, and
// an idle wait that sleeps as the real one does: to the nearest bound or
// scripted input of what the loop reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/platform.h"

namespace zyp::platform {

// Thrown by the fake process's Exit, so a test sees the errorlevel.
struct ProgramExit {
  int errorlevel;
};

// Two clocks, as on the real system: a steady one that only goes on, and the
// wall clock (local date and time), which goes on with it and can also step.
class FakeClock : public Clock {
 public:
  // The wall clock starts at 1996-05-09 14:05:09, the steady clock at the same count.
  FakeClock();
  // Sets the wall clock's local date and time; the weekday follows from the
  // date. The steady clock does not move.
  void Set(int year, int month, int day, int hour, int minute, int second = 0, int hundredth = 0);
  // Time passes: both clocks move on.
  void Advance(int64_t milliseconds);
  // The wall clock alone jumps (back when negative), as a time correction or
  // the change to and from summer time does.
  void StepWall(int64_t milliseconds);
  // Set, Advance and StepWall step the clocks as a test does: the door's next
  // reading sees the new time. Sleep moves them as a wait does, unannounced.
  // The steady count, the time line scripted keys, bytes and drops are set on.
  int64_t NowMs() const { return steadyMs_; }
  ClockReading Now() override;
  void Sleep(int64_t milliseconds) override { steadyMs_ += std::max<int64_t>(0, milliseconds); }
  int64_t SteadyMilliseconds() override;
  // How often the wall clock and the steady clock were read.
  int wallReads = 0;
  int steadyReads = 0;

 private:
  int64_t steadyMs_ = 0;
  int64_t wallOffsetMs_ = 0;  // wall clock = steady + this, in ms since 1970-01-01 00:00 local
};

// Events scheduled on the fake clock.
template <typename T>
struct Timed {
  int64_t atMs;
  T value;
};

class FakeKeyboard : public LocalKeyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  void Push(BiosKey key) { keys_.push_back({clock_.NowMs(), key}); }
  void PushAt(int64_t atMs, BiosKey key) { keys_.push_back({atMs, key}); }
  // Queues each character as a key (scan 0).
  void Type(std::string_view text);
  // The sysop's terminal goes away at a set time: keys due later never come.
  void GoneAt(int64_t atMs) { goneMs_ = atMs; }
  bool KeyWaiting() override;
  BiosKey ReadKey() override;
  void Flush() override { keys_.clear(); }
  bool ScrollLock() override { return scrollLock; }
  bool Gone() const override { return goneMs_ >= 0 && clock_.NowMs() >= goneMs_; }
  // Time of the next scripted key or of the keyboard going away, or -1.
  int64_t NextEventMs() const;
  size_t Pending() const { return keys_.size(); }
  void HandOver() override { handedOver = true; }
  void TakeBack() override { handedOver = false; }
  bool scrollLock = false;
  bool handedOver = false;

 private:
  FakeClock& clock_;
  std::deque<Timed<BiosKey>> keys_;
  int64_t goneMs_ = -1;
};

class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(FakeClock& clock) : clock_(clock) {}
  // Bytes from the caller, arriving now or at a set time.
  void Inject(std::string_view bytes) { InjectAt(clock_.NowMs(), bytes); }
  void InjectAt(int64_t atMs, std::string_view bytes);
  // The carrier drops at a set time.
  void DropCarrierAt(int64_t atMs) { carrierDropMs_ = atMs; }
  // Everything sent so far (flushed or not), and a way to start over.
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  size_t FlushCount() const { return flushes_; }
  int64_t NextEventMs() const;

  bool Open(std::string_view setting) override;
  std::string OpenFailure() const override { return openSucceeds ? std::string() : failure; }
  // What the environment would say for a port: portSettings, else empty.
  std::string PortSetting(int port) override;
  void SetLine(uint8_t lineByte) override { lineBytes.push_back(lineByte); }
  void Send(std::string_view bytes) override { sent_.append(bytes); }
  bool DataReady() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void SetDtr(bool raised) override;
  void PurgeOutput() override { ++purgedOutput; }
  void PurgeInput() override;
  void Flush() override { ++flushes_; }
  void HandOver() override {
    handedOver = true;
    sentAtHandOver = sent_.size();
  }
  void TakeBack() override { handedOver = false; }
  bool KnownLost() const override { return carrierLost_ || (carrierDropMs_ >= 0 && clock_.NowMs() >= carrierDropMs_); }
  bool TellsLoss() const override { return tellsLoss; }

  bool openSucceeds = true;
  std::string failure = "descriptor 3 is not open";
  std::vector<std::string> openedSettings;
  std::map<int, std::string> portSettings;
  // A loss of the line wakes the idle wait by itself (a socket); false for a
  // modem's carrier, which is only seen when asked for.
  bool tellsLoss = true;
  std::vector<uint8_t> lineBytes;
  std::vector<bool> dtrChanges;
  // When set, lowering DTR drops the carrier (as a modem or socket does).
  bool dtrDropsCarrier = true;
  int purgedOutput = 0, purgedInput = 0;
  bool handedOver = false;
  size_t sentAtHandOver = 0;  // bytes sent before the last hand-over

 private:
  FakeClock& clock_;
  std::deque<Timed<uint8_t>> input_;
  std::string sent_;
  size_t flushes_ = 0;
  int64_t carrierDropMs_ = -1;
  bool carrierLost_ = false;
};

class FakeSpeaker : public Speaker {
 public:
  explicit FakeSpeaker(FakeClock& clock) : clock_(clock) {}
  struct Event {
    int64_t atMs;
    int hertz;  // 0 = silence
  };
  void Tone(int hertz) override { events.push_back({clock_.NowMs(), hertz}); }
  void Silence() override { events.push_back({clock_.NowMs(), 0}); }
  bool Heard() const override { return heard; }
  bool heard = true;
  // Number of tones started.
  int Tones() const;
  std::vector<Event> events;

 private:
  FakeClock& clock_;
};

class FakeProcess : public Process {
 public:
  std::string GetEnv(std::string_view name) override;
  std::vector<std::string> Environment() override;
  std::vector<std::string> Args() override { return args; }
  std::string ProgramPath() override { return programPath; }
  [[noreturn]] void Exit(int errorlevel) override;

  std::map<std::string, std::string, std::less<>> env;
  std::vector<std::string> args;
  std::string programPath = "/opt/zyp/ZYP.EXE";
  std::vector<int> exits;
};

class FakeDiagnostics : public Diagnostics {
 public:
  void Line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// A presenter that shows nothing; Headless() is set by the test.
class FakePresenter : public ConsolePresenter {
 public:
  void Present(const LocalConsole&) override { ++presents; }
  void Bell() override { ++bells; }
  bool Headless() const override { return headless; }
  void HandOver(const LocalConsole&) override {
    handedOver = true;
    ++handOvers;
  }
  void TakeBack() override {
    handedOver = false;
    ++takeBacks;
  }
  bool headless = false;
  bool handedOver = false;
  int presents = 0, bells = 0, handOvers = 0, takeBacks = 0;
};

// Records every program it is asked to run; `program` stands in for the
// running program (moving the clock, changing files) and says how it ended.
// What a path names is answered from the real file system, as tests use one.
class FakeProgramLoader : public ProgramLoader {
 public:
  ChildOutcome Run(const ChildProgram& program) override;
  ProgramFileKind Examine(const std::string& hostPath) override;
  std::vector<ChildProgram> runs;
  std::function<ChildOutcome(const ChildProgram&)> program;
  // Answers for paths that stand in for files the test cannot make or remove.
  std::map<std::string, ProgramFileKind> kinds;
};

// Records the kinds of session the door asked a local screen for.
class FakeConsoleChooser : public ConsoleChooser {
 public:
  void Choose(SessionKind kind) override { kinds.push_back(kind); }
  std::vector<SessionKind> kinds;
};

// A folder watch whose changes are scripted on the test clock. Each change
// may come with what makes it (a file written or taken away on the real file
// system of the test), done when the clock reaches its time; the change is
// then collected by the idle wait, as the real watch's queue is.
class FakeFolderWatch : public FolderWatch {
 public:
  explicit FakeFolderWatch(FakeClock& clock) : clock_(clock) {}
  [[nodiscard]] bool Watch(const std::string& hostFolder) override;
  bool Live() const override { return watching_ && (dieMs_ < 0 || clock_.NowMs() < dieMs_); }
  void Collect() override;
  void Take(std::vector<FolderEvent>* events, bool collectFirst) override;

  // A change at a set time, and what makes it.
  void ReportAt(int64_t atMs, FolderEvent change, std::function<void()> happen = nullptr);
  // The watch dies at a set time (its folder removed): a last kLost, then nothing.
  void DieAt(int64_t atMs) { dieMs_ = atMs; }
  // Does what is due by now: the scripted changes happen (their files change).
  void Arrive();
  // Time of the next scripted change, or -1.
  int64_t NextEventMs() const;

  bool refuse = false;  // Watch fails, as when the user's inotify instances are used up
  std::string folder;   // the folder asked for

 private:
  struct Scripted {
    int64_t atMs;
    FolderEvent change;
    std::function<void()> happen;
    bool happened = false;
  };
  FakeClock& clock_;
  bool watching_ = false;
  int64_t dieMs_ = -1;
  bool deathReported_ = false;
  std::deque<Scripted> script_;
  std::vector<FolderEvent> kept_;
};

// A wait sleeps (moves the clock on) to its bound or to the next scripted
// event of what the loop reads: a key or the keyboard going away, and for a
// wait on both ends a caller's byte, the carrier drop or a change the folder
// watch reports (collected by the wait, as the real one moves it out of the
// kernel's queue). It returns at once only when such input is already
// waiting, as poll does. A loop that waits
// at once again and again without the clock moving spins on the real system,
// and one still waiting after hours of test time never ends: the double then
// throws, so the test fails instead of hanging.
class FakeIdle : public Idle {
 public:
  FakeIdle(FakeClock& clock, FakeKeyboard& keyboard, FakeSerialPort& line)
      : clock_(clock), keyboard_(keyboard), line_(line), endMs_(clock.NowMs() + kLongestWaitingMs) {}
  void WaitForInput(int64_t milliseconds, WaitFor what) override;
  // Jumps to the bound or to the next scripted byte or carrier drop.
  void WaitForLine(int64_t milliseconds) override;
  // A folder watch whose changes end waits on both ends, as the real one's descriptor does.
  void SetWatch(FakeFolderWatch* watch) { watch_ = watch; }
  int waits = 0;
  int64_t waitedMs = 0;
  // Waits on the local keyboard alone.
  int keyboardOnlyWaits = 0;
  // Waits in a row that ended at once at the same moment, beyond which the double throws.
  static constexpr int kSpinLimit = 10000;
  // Test time after which a wait throws: no test waits this long.
  static constexpr int64_t kLongestWaitingMs = 12 * 3600 * 1000LL;

 private:
  FakeClock& clock_;
  FakeKeyboard& keyboard_;
  FakeSerialPort& line_;
  FakeFolderWatch* watch_ = nullptr;
  int64_t endMs_;
  int64_t lastImmediateMs_ = -1;
  int immediateInARow_ = 0;
};

}  // namespace zyp::platform
