// The terminal keyboard: raw mode, non-blocking reads and key decoding.
#include "platform/keyboard_terminal.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

// Keys decoded but not yet taken; beyond this the bytes wait in the terminal.
constexpr size_t kMaxQueuedKeys = 256;

}  // namespace

bool TerminalKeyboard::Start() {
  termios saved{};
  if (tcgetattr(fd_, &saved) != 0) return false;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Reads return at once with what is there.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (guardSlot_ < 0) guardSlot_ = GuardDescriptor(fd_, &saved, -1, {});
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
  started_ = true;
  saved_ = saved;
  raw_ = raw;
  return true;
}

void TerminalKeyboard::HandOver() {
  if (started_ && !gone_) tcsetattr(fd_, TCSADRAIN, &saved_);
}

void TerminalKeyboard::TakeBack() {
  if (!started_ || gone_) return;
  tcsetattr(fd_, TCSANOW, &raw_);
  decoder_.Reset();  // half a key sequence from before the program means nothing now
}

void TerminalKeyboard::Restore() {
  RestoreGuarded(guardSlot_);
  guardSlot_ = -1;
  started_ = false;
}

void TerminalKeyboard::ReadAvailable() {
  if (gone_) return;
  uint8_t buf[256];
  for (int reads = 0; reads < 16 && decoder_.QueuedKeys() < kMaxQueuedKeys; ++reads) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
      return;
    }
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // end of file or a hung-up terminal
      gone_ = true;
      return;
    }
    int64_t now = clock_.SteadyMilliseconds();
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now);
  }
}

bool TerminalKeyboard::KeyWaiting() {
  if (decoder_.HasKey()) return true;
  ReadAvailable();
  int64_t now = clock_.SteadyMilliseconds();
  decoder_.Timeout(now);
  if (decoder_.HasKey()) return true;
  int64_t deadline = decoder_.DeadlineMs();
  // A held ESC becomes a key when its wait runs out: the idle wait must end by then.
  if (deadline >= 0) WakeWithin(static_cast<int32_t>((deadline - now + 9) / 10));
  return false;
}

BiosKey TerminalKeyboard::ReadKey() {
  if (!decoder_.HasKey() && !KeyWaiting()) return {};
  return decoder_.TakeKey();
}

void TerminalKeyboard::Flush() {
  tcflush(fd_, TCIFLUSH);
  ReadAvailable();
  decoder_.Reset();
}

}  // namespace zyp::platform
