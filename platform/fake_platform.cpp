// In-process doubles of the platform services.
#include "platform/fake_platform.h"

#include <algorithm>
#include <chrono>

namespace zyp::platform {

FakeClock::FakeClock() { Set(1996, 5, 9, 14, 5, 9); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second, int hundredth) {
  using namespace std::chrono;
  sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                 std::chrono::day{static_cast<unsigned>(day)}};
  int64_t days = date.time_since_epoch().count();
  nowMs_ = days * 86400000 + ((hour * 60 + minute) * 60 + second) * 1000LL + hundredth * 10LL;
}

ClockReading FakeClock::Now() {
  using namespace std::chrono;
  int64_t days = nowMs_ / 86400000;
  int64_t msOfDay = nowMs_ % 86400000;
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

bool FakeSerialPort::Open(int port) {
  openedPorts.push_back(port);
  return openSucceeds;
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

void FakeProcess::Exit(int errorlevel) {
  exits.push_back(errorlevel);
  throw ProgramExit{errorlevel};
}

void FakeIdle::WaitForInput(int64_t milliseconds) {
  ++waits;
  if (keyboard_.KeyWaiting() || line_.DataReady()) return;
  int64_t until = clock_.NowMs() + std::max<int64_t>(milliseconds, 0);
  // Only events still to come end the wait early: a carrier drop that has
  // already happened wakes a real wait once, not again and again.
  for (int64_t next : {keyboard_.NextEventMs(), line_.NextEventMs()}) {
    if (next > clock_.NowMs() && next < until) until = next;
  }
  waitedMs += until - clock_.NowMs();
  clock_.Advance(until - clock_.NowMs());
}

}  // namespace zyp::platform
