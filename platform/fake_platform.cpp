// In-process doubles of the platform services.
#include "platform/fake_platform.h"

#include "platform/program_loader_linux.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zyp::platform {

namespace {

// Milliseconds since 1970-01-01 00:00 of a local date and time.
int64_t LocalMs(int year, int month, int day, int hour, int minute, int second, int hundredth) {
  using namespace std::chrono;
  sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                 std::chrono::day{static_cast<unsigned>(day)}};
  int64_t days = date.time_since_epoch().count();
  return days * 86400000 + ((hour * 60 + minute) * 60 + second) * 1000LL + hundredth * 10LL;
}

}  // namespace

FakeClock::FakeClock() : steadyMs_(LocalMs(1996, 5, 9, 14, 5, 9, 0)) {}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second, int hundredth) {
  wallOffsetMs_ = LocalMs(year, month, day, hour, minute, second, hundredth) - steadyMs_;
  ClockMoved();
}

void FakeClock::Advance(int64_t milliseconds) {
  steadyMs_ += milliseconds;
  ClockMoved();
}

void FakeClock::StepWall(int64_t milliseconds) {
  wallOffsetMs_ += milliseconds;
  ClockMoved();
}

int64_t FakeClock::SteadyMilliseconds() {
  ++steadyReads;
  return steadyMs_;
}

ClockReading FakeClock::Now() {
  ++wallReads;
  using namespace std::chrono;
  const int64_t wallMs = steadyMs_ + wallOffsetMs_;
  int64_t days = wallMs / 86400000;
  int64_t msOfDay = wallMs % 86400000;
  sys_days date{std::chrono::days{days}};
  year_month_day ymd{date};
  ClockReading r;
  r.year = static_cast<int>(ymd.year());
  r.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  r.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  r.weekday = static_cast<int>(weekday{date}.c_encoding());
  r.hour = static_cast<int>(msOfDay / 3600000);
  r.minute = static_cast<int>(msOfDay / 60000 % 60);
  r.second = static_cast<int>(msOfDay / 1000 % 60);
  r.hundredth = static_cast<int>(msOfDay / 10 % 100);
  return r;
}

void FakeKeyboard::Type(std::string_view text) {
  for (char c : text) Push(BiosKey{static_cast<uint8_t>(c), 0});
}

bool FakeKeyboard::KeyWaiting() {
  if (keys_.empty() || keys_.front().atMs > clock_.NowMs()) return false;
  if (goneMs_ >= 0 && keys_.front().atMs >= goneMs_) return false;  // typed after it went away
  return true;
}

int64_t FakeKeyboard::NextEventMs() const {
  int64_t next = keys_.empty() ? -1 : keys_.front().atMs;
  if (goneMs_ >= 0 && (next < 0 || goneMs_ < next)) next = goneMs_;
  return next;
}

BiosKey FakeKeyboard::ReadKey() {
  if (!KeyWaiting()) return {};
  BiosKey key = keys_.front().value;
  keys_.pop_front();
  return key;
}

void FakeSerialPort::InjectAt(int64_t atMs, std::string_view bytes) {
  // Keep arrival order: a later injection never overtakes an earlier one.
  if (!input_.empty()) atMs = std::max(atMs, input_.back().atMs);
  for (char c : bytes) input_.push_back({atMs, static_cast<uint8_t>(c)});
}

std::string FakeSerialPort::TakeSent() {
  std::string out;
  out.swap(sent_);
  return out;
}

int64_t FakeSerialPort::NextEventMs() const {
  int64_t next = input_.empty() ? -1 : input_.front().atMs;
  if (carrierDropMs_ >= 0 && !carrierLost_ && (next < 0 || carrierDropMs_ < next)) next = carrierDropMs_;
  return next;
}

bool FakeSerialPort::Open(std::string_view setting) {
  openedSettings.emplace_back(setting);
  return openSucceeds;
}

std::string FakeSerialPort::PortSetting(int port) {
  auto it = portSettings.find(port);
  return it == portSettings.end() ? std::string() : it->second;
}

bool FakeSerialPort::DataReady() { return !input_.empty() && input_.front().atMs <= clock_.NowMs(); }

uint8_t FakeSerialPort::Receive() {
  if (!DataReady()) return 0;
  uint8_t b = input_.front().value;
  input_.pop_front();
  return b;
}

bool FakeSerialPort::Carrier() {
  if (carrierDropMs_ >= 0 && clock_.NowMs() >= carrierDropMs_) carrierLost_ = true;
  return !carrierLost_;
}

void FakeSerialPort::SetDtr(bool raised) {
  dtrChanges.push_back(raised);
  if (!raised && dtrDropsCarrier) carrierLost_ = true;
}

void FakeSerialPort::PurgeInput() {
  ++purgedInput;
  while (DataReady()) input_.pop_front();
}

int FakeSpeaker::Tones() const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.hertz != 0; }));
}

std::string FakeProcess::GetEnv(std::string_view name) {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

std::vector<std::string> FakeProcess::Environment() {
  std::vector<std::string> variables;
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
  return variables;
}

void FakeProcess::Exit(int errorlevel) {
  exits.push_back(errorlevel);
  throw ProgramExit{errorlevel};
}

void FakeIdle::WaitForInput(int64_t milliseconds, WaitFor what) {
  ++waits;
  const bool bothEnds = what == WaitFor::kBothEnds;
  if (!bothEnds) ++keyboardOnlyWaits;
  const int64_t now = clock_.NowMs();
  if (now > endMs_) throw std::logic_error("idle wait: still waiting after 12 hours of test time (a loop never ends)");
  int64_t until = now + std::max<int64_t>(milliseconds, 0);
  if (keyboard_.KeyWaiting() || (bothEnds && line_.DataReady())) until = now;
  // Only events still to come end the wait early: a carrier drop that has
  // already happened wakes a real wait once, not again and again. A change
  // the watch has collected does not end a wait either: only a new one does.
  const int64_t watchNext = bothEnds && watch_ != nullptr ? watch_->NextEventMs() : -1;
  for (int64_t next : {keyboard_.NextEventMs(), bothEnds ? line_.NextEventMs() : -1, watchNext}) {
    if (next > now && next < until) until = next;
  }
  if (watchNext >= 0 && watchNext <= now) until = now;  // a change made but not collected yet
  if (until == now) {
    immediateInARow_ = lastImmediateMs_ == now ? immediateInARow_ + 1 : 1;
    lastImmediateMs_ = now;
    if (immediateInARow_ > kSpinLimit) {
      throw std::logic_error("idle wait: a loop waits again and again without the clock moving (it spins)");
    }
  } else {
    immediateInARow_ = 0;
    waitedMs += until - now;
    clock_.Sleep(until - now);
  }
  if (watch_ != nullptr) {
    watch_->Arrive();
    if (bothEnds) watch_->Collect();
  }
}

ChildOutcome FakeProgramLoader::Run(const ChildProgram& request) {
  runs.push_back(request);
  return program ? program(request) : ChildOutcome{};
}

ProgramFileKind FakeProgramLoader::Examine(const std::string& hostPath) {
  auto it = kinds.find(hostPath);
  return it != kinds.end() ? it->second : ExamineProgramFile(hostPath);
}

void FakeIdle::WaitForLine(int64_t milliseconds) {
  int64_t until = clock_.NowMs() + std::max<int64_t>(milliseconds, 0);
  int64_t next = line_.NextEventMs();
  if (next > clock_.NowMs() && next < until) until = next;
  clock_.Sleep(until - clock_.NowMs());
  if (watch_ != nullptr) watch_->Arrive();  // files change meanwhile; the watch keeps the news queued
}

bool FakeFolderWatch::Watch(const std::string& hostFolder) {
  folder = hostFolder;
  watching_ = !refuse;
  kept_.clear();
  return watching_;
}

void FakeFolderWatch::ReportAt(int64_t atMs, FolderEvent change, std::function<void()> happen) {
  Scripted entry{atMs, std::move(change), std::move(happen)};
  auto at = std::upper_bound(script_.begin(), script_.end(), atMs,
                             [](int64_t t, const Scripted& s) { return t < s.atMs; });
  script_.insert(at, std::move(entry));
}

void FakeFolderWatch::Arrive() {
  for (Scripted& entry : script_) {
    if (entry.atMs > clock_.NowMs()) break;
    if (!entry.happened && entry.happen) entry.happen();
    entry.happened = true;
  }
}

int64_t FakeFolderWatch::NextEventMs() const {
  // A watch that never started or has died wakes nobody; the files still change.
  int64_t next = -1;
  if (Live() && !script_.empty()) next = script_.front().atMs;
  if (watching_ && dieMs_ >= 0 && !deathReported_ && (next < 0 || dieMs_ < next)) next = dieMs_;
  return next;
}

void FakeFolderWatch::Collect() {
  Arrive();
  const int64_t now = clock_.NowMs();
  while (!script_.empty() && script_.front().atMs <= now) {
    // The files change whether or not anyone watches; the news only reaches a live watch.
    if (Live() || (dieMs_ >= 0 && script_.front().atMs < dieMs_)) kept_.push_back(script_.front().change);
    script_.pop_front();
  }
  if (watching_ && dieMs_ >= 0 && now >= dieMs_ && !deathReported_) {
    deathReported_ = true;
    kept_.push_back({"", FolderChange::kLost});
  }
}

void FakeFolderWatch::Take(std::vector<FolderEvent>* events, bool collectFirst) {
  if (collectFirst) Collect();
  events->swap(kept_);
  kept_.clear();
}

}  // namespace zyp::platform
