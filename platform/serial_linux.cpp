// The Linux caller's line: line settings, descriptor modes, read-ahead, batched
// writes, carrier watch and hang-up.
#include "platform/serial_linux.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/posix_io.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_lock.h"

namespace zyp::platform {
namespace {

struct Inherited {
  int fd;
  DescriptorIdentity id;
};

struct State {
  volatile sig_atomic_t hangup = 0;
  bool inheritedNoted = false;
  std::vector<Inherited> inherited;
};
State state;

// Longest single wait for a full output descriptor, so a SIGHUP is seen soon.
constexpr int kPollSliceMs = 250;
// Descriptors looked at when /proc cannot list them.
constexpr int kScanFds = 1024;

bool ParseFd(std::string_view digits, int* fd) {
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *fd);
  return ec == std::errc() && end == digits.data() + digits.size() && *fd >= 0;
}

// Line byte rate bits 7-5 to a termios speed.
speed_t SpeedOfLineByte(uint8_t lineByte) {
  constexpr speed_t kSpeeds[8] = {B19200, B38400, B300, B600, B1200, B2400, B4800, B9600};
  return kSpeeds[lineByte >> 5];
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Sets O_NONBLOCK and returns the flags that were there, or -1. Sockets are
// left alone (the BBS shares their flags; they are read and written with
// MSG_DONTWAIT instead).
int MakeNonBlocking(int fd) {
  if (IsSocket(fd)) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return -1;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// Why an inherited descriptor cannot be the caller's line ("" when it can):
// it must be open, have been open when the process started (not a file the
// door opened itself), and be a socket or a terminal device as asked.
enum class Need : uint8_t { kAny, kSocket, kTerminal };
std::string DescriptorProblem(int fd, Need need) {
  const std::string name = "descriptor " + std::to_string(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return name + " is not open";
  if (state.inheritedNoted) {
    const DescriptorIdentity now = IdentifyDescriptor(fd);
    bool inherited = false;
    for (const Inherited& entry : state.inherited) inherited |= entry.fd == fd && SameIdentity(entry.id, now);
    if (!inherited) return name + " was not open when the door started";
  }
  if (need == Need::kSocket && !S_ISSOCK(st.st_mode)) return name + " is not a socket";
  if (need == Need::kTerminal && (!S_ISCHR(st.st_mode) || !isatty(fd))) return name + " is not a terminal device";
  return {};
}

// A line on a serial device: its rate, modem lines and buffers are the device's.
bool IsDevice(const LineSetting& choice) {
  return choice.kind == LineSetting::Kind::kDevice || choice.kind == LineSetting::Kind::kSerial;
}

// A line setting that names a descriptor: the prefix, then the number.
bool TakeFdSetting(std::string_view text, std::string_view prefix, LineSetting::Kind kind, LineSetting* choice) {
  if (!text.starts_with(prefix)) return false;
  choice->kind = kind;
  return ParseFd(text.substr(prefix.size()), &choice->fd);
}

}  // namespace

bool ParseLineSetting(std::string_view text, LineSetting* choice) {
  *choice = LineSetting{};
  if (text == "stdio") {
    choice->kind = LineSetting::Kind::kStdio;
    return true;
  }
  if (text.starts_with("socket:")) return TakeFdSetting(text, "socket:", LineSetting::Kind::kSocket, choice);
  if (text.starts_with("telnet:")) return TakeFdSetting(text, "telnet:", LineSetting::Kind::kTelnet, choice);
  if (text.starts_with("telnet-server:")) {
    choice->negotiate = true;
    return TakeFdSetting(text, "telnet-server:", LineSetting::Kind::kTelnet, choice);
  }
  if (text.starts_with("serial:")) return TakeFdSetting(text, "serial:", LineSetting::Kind::kSerial, choice);
  // With "tty:" any path will do (it must be a terminal device when opened);
  // a bare path only under /dev.
  std::string_view device = text;
  if (text.starts_with("tty:")) {
    device = text.substr(4);
    if (device.empty()) return false;
  } else if (!device.starts_with("/dev/") || device.size() <= 5) {
    return false;
  }
  choice->kind = LineSetting::Kind::kDevice;
  choice->device = std::string(device);
  return true;
}

std::string PortSettingFromEnv(int port, const EnvLookup& getEnv) {
  if (port >= 0 && port < 8) {
    std::string own = getEnv("ZYP_COM" + std::to_string(port + 1));
    if (!own.empty()) return own;
  }
  return getEnv("ZYP_LINE");
}

std::string LineSettingText(int port, const EnvLookup& getEnv) {
  std::string line = PortSettingFromEnv(port, getEnv);
  return line.empty() ? "stdio" : line;
}

void NoteInheritedDescriptors() {
  state.inherited.clear();
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      int fd = -1;
      if (!ParseFd(entry->d_name, &fd) || fd == own) continue;
      state.inherited.push_back({fd, IdentifyDescriptor(fd)});
    }
    closedir(dir);
  } else {
    for (int fd = 0; fd < kScanFds; ++fd) {
      if (DescriptorOpen(fd)) state.inherited.push_back({fd, IdentifyDescriptor(fd)});
    }
  }
  state.inheritedNoted = true;
}

void ResetInheritedDescriptors() {
  state.inheritedNoted = false;
  state.inherited.clear();
}

void NoteHangupSignal() { state.hangup = 1; }
void ResetHangupSignal() { state.hangup = 0; }

bool LinuxSerialPort::Open(std::string_view setting) {
  if (open_ && setting == setting_) return true;  // opening again (after an external program) keeps the line
  Close();
  failure_.clear();
  terminal_ = false;
  LineSetting choice;
  if (!ParseLineSetting(setting, &choice)) {
    failure_ = "not a line setting";
    return false;
  }
  if (choice.kind == LineSetting::Kind::kTelnet && getEnv_("ZYP_TELNET") == "negotiate") choice.negotiate = true;
  if (!OpenDescriptors(choice)) return false;
  setting_ = std::string(setting);
  choice_ = choice;
  inIsSocket_ = IsSocket(inFd_);
  outIsSocket_ = IsSocket(outFd_);
  open_ = true;
  lost_ = false;
  telnet_.Reset(choice.negotiate ? TelnetFilter::Mode::kDoor : TelnetFilter::Mode::kBbs);
  in_.clear();
  inPos_ = 0;
  out_.clear();
  if (choice.kind == LineSetting::Kind::kTelnet) {
    telnet_.Offer(&out_);
    Flush();
  }
  return true;
}

bool LinuxSerialPort::TerminalFree(int fd) {
  if (claim_) claim_(fd);
  std::string device;
  if (LockTerminal(fd, &device) != TerminalLock::kInUse) return true;
  failure_ = "the terminal " + device + " is in use by another door";
  return false;
}

bool LinuxSerialPort::OpenDescriptors(const LineSetting& choice) {
  switch (choice.kind) {
    case LineSetting::Kind::kStdio: {
      for (int fd : {0, 1}) {
        failure_ = DescriptorProblem(fd, Need::kAny);
        if (!failure_.empty()) return false;
      }
      // Claimed before the modes are read: a local screen there had made it raw.
      if (claim_) {
        for (int fd : {0, 1}) {
          if (isatty(fd)) claim_(fd);
        }
      }
      termios saved{};
      bool tty = tcgetattr(0, &saved) == 0;
      if (tty && !TerminalFree(0)) return false;
      guardIn_ = GuardDescriptor(0, tty ? &saved : nullptr, MakeNonBlocking(0), {});
      guardOut_ = GuardDescriptor(1, nullptr, MakeNonBlocking(1), {});
      if (tty) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
        terminal_ = true;
        foundModes_ = saved;
        doorModes_ = raw;
      }
      inFd_ = 0;
      outFd_ = 1;
      break;
    }
    case LineSetting::Kind::kSocket:
    case LineSetting::Kind::kTelnet:
      failure_ = DescriptorProblem(choice.fd, Need::kSocket);
      if (!failure_.empty()) return false;
      guardIn_ = GuardDescriptor(choice.fd, nullptr, MakeNonBlocking(choice.fd), {});
      inFd_ = outFd_ = choice.fd;
      break;
    case LineSetting::Kind::kSerial:
    case LineSetting::Kind::kDevice: {
      const bool inherited = choice.kind == LineSetting::Kind::kSerial;
      int fd = choice.fd;
      if (inherited) {
        failure_ = DescriptorProblem(fd, Need::kTerminal);
        if (!failure_.empty()) return false;
      } else {
        fd = open(choice.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) {
          failure_ = choice.device + ": " + std::strerror(errno);
          return false;
        }
        if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) failure_ = choice.device + " is not a character device";
        else if (!isatty(fd)) failure_ = choice.device + " is not a terminal device";
        if (!failure_.empty()) {
          close(fd);
          return false;
        }
      }
      if (!TerminalFree(fd)) {
        if (!inherited) close(fd);
        return false;
      }
      termios saved{};
      if (tcgetattr(fd, &saved) != 0) {
        failure_ = "the modes of " + (inherited ? "descriptor " + std::to_string(fd) : choice.device) +
                   " cannot be read";
        if (!inherited) close(fd);
        return false;
      }
      termios raw = saved;
      cfmakeraw(&raw);
      // Carrier is read from the modem lines, not left to the terminal layer;
      // DTR stays up when the door lets go, so the caller is not dropped at its end.
      raw.c_cflag |= CLOCAL | CREAD;
      raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      tcsetattr(fd, TCSANOW, &raw);
      // An inherited descriptor's file flags are the BBS's too: put back at the end.
      guardIn_ = GuardDescriptor(fd, &saved, inherited ? MakeNonBlocking(fd) : -1, {});
      terminal_ = true;
      foundModes_ = saved;
      doorModes_ = raw;
      inFd_ = outFd_ = fd;
      break;
    }
  }
  return true;
}

void LinuxSerialPort::Close() {
  if (!open_) return;
  Flush();
  RestoreGuarded(guardOut_);
  RestoreGuarded(guardIn_);
  guardOut_ = guardIn_ = -1;
  if (choice_.kind == LineSetting::Kind::kDevice && inFd_ >= 0) close(inFd_);
  inFd_ = outFd_ = -1;
  open_ = false;
  setting_.clear();
}

void LinuxSerialPort::SetLine(uint8_t lineByte) {
  if (!open_ || !IsDevice(choice_) || inFd_ < 0) return;
  termios t{};
  if (tcgetattr(inFd_, &t) != 0) return;
  constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= kSizes[lineByte & 3];
  if (lineByte & 4) t.c_cflag |= CSTOPB;
  int parity = (lineByte >> 3) & 3;
  if (parity == 1) t.c_cflag |= PARENB | PARODD;
  if (parity == 3) t.c_cflag |= PARENB;
  cfsetispeed(&t, SpeedOfLineByte(lineByte));
  cfsetospeed(&t, SpeedOfLineByte(lineByte));
  if (tcsetattr(inFd_, TCSANOW, &t) == 0) doorModes_ = t;
}

void LinuxSerialPort::Send(std::string_view bytes) {
  if (!open_ || lost_) return;
  if (choice_.kind == LineSetting::Kind::kTelnet) TelnetFilter::EscapeOutput(bytes, &out_);
  else out_.append(bytes);
  if (out_.size() >= kFlushAtBytes) Flush();
}

void LinuxSerialPort::Flush() {
  if (!open_ || lost_ || outFd_ < 0) {
    out_.clear();
    return;
  }
  size_t done = 0;
  int64_t lastProgress = clock_.SteadyMilliseconds();
  while (done < out_.size()) {
    if (state.hangup) {
      Lose();
      return;
    }
    const char* data = out_.data() + done;
    size_t size = out_.size() - done;
    ssize_t n = outIsSocket_ ? send(outFd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : write(outFd_, data, size);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = clock_.SteadyMilliseconds();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      Lose();  // EPIPE, ECONNRESET, EIO: the peer is gone
      return;
    }
    int64_t left = stallMs_ - (clock_.SteadyMilliseconds() - lastProgress);
    if (left <= 0) {
      Lose();  // the peer has stopped reading
      return;
    }
    pollfd p{outFd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kPollSliceMs))) > 0 &&
        (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      Lose();
      return;
    }
  }
  out_.clear();
}

void LinuxSerialPort::ReadAvailable() {
  if (!open_ || lost_ || inFd_ < 0) return;
  if (inPos_ > 0 && inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  char buf[4096];
  while (in_.size() - inPos_ < kInputLimit) {
    ssize_t n = inIsSocket_ ? recv(inFd_, buf, sizeof buf, MSG_DONTWAIT) : read(inFd_, buf, sizeof buf);
    if (n > 0) {
      if (choice_.kind == LineSetting::Kind::kTelnet) {
        std::string replies;
        telnet_.Input(std::string_view(buf, static_cast<size_t>(n)), &in_, &replies);
        if (!replies.empty()) {
          // Answers go out at once: a client waits for them before it goes on.
          out_ += replies;
          Flush();
          if (lost_) return;
        }
      } else {
        in_.append(buf, static_cast<size_t>(n));
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Lose();  // end of file, EIO of a hung-up terminal, ECONNRESET
    return;
  }
}

bool LinuxSerialPort::DataReady() {
  if (inPos_ < in_.size()) return true;
  ReadAvailable();
  return inPos_ < in_.size();
}

uint8_t LinuxSerialPort::Receive() {
  if (!DataReady()) return 0;
  return static_cast<uint8_t>(in_[inPos_++]);
}

bool LinuxSerialPort::KnownLost() const { return open_ && (lost_ || state.hangup); }

bool LinuxSerialPort::Carrier() {
  if (!open_ || lost_) return false;
  if (state.hangup) {
    Lose();
    return false;
  }
  ReadAvailable();  // a closed peer shows as end of file
  if (lost_) return false;
  if (IsDevice(choice_)) {
    int bits = 0;
    // Devices without modem lines (a pseudo-terminal) answer with an error.
    if (ioctl(inFd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) return false;
  }
  return true;
}

void LinuxSerialPort::SetDtr(bool raised) {
  if (!open_) return;
  if (IsDevice(choice_)) {
    int bits = TIOCM_DTR;
    if (ioctl(inFd_, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0 && !raised) Lose();
    return;
  }
  if (!raised) Disconnect();
}

void LinuxSerialPort::Disconnect() {
  out_.clear();
  bool stdio = choice_.kind == LineSetting::Kind::kStdio;
  if (stdio && isatty(inFd_)) {
    termios t{};
    if (tcgetattr(inFd_, &t) == 0) {
      cfsetispeed(&t, B0);  // speed 0 hangs up a terminal line
      cfsetospeed(&t, B0);
      tcsetattr(inFd_, TCSANOW, &t);
    }
    lost_ = true;
    return;
  }
  RestoreGuarded(guardOut_);
  RestoreGuarded(guardIn_);
  guardOut_ = guardIn_ = -1;
  // shutdown ends the connection even where the BBS still holds the socket.
  for (int fd : {inFd_, outFd_}) {
    if (IsSocket(fd)) shutdown(fd, SHUT_RDWR);
  }
  if (stdio) {
    // Standard input and output stay taken (by /dev/null), so no later file gets them.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (null > 1) close(null);
    }
  } else {
    close(inFd_);
  }
  inFd_ = outFd_ = -1;
  lost_ = true;
}

void LinuxSerialPort::HandOver() {
  Flush();
  // A program run on a stdio terminal gets it as the door found it; a serial
  // device stays raw, as a program on a modem line expects it.
  if (open_ && !lost_ && terminal_ && choice_.kind == LineSetting::Kind::kStdio) {
    tcsetattr(inFd_, TCSADRAIN, &foundModes_);
  }
}

void LinuxSerialPort::TakeBack() {
  // The program may have left the terminal in any mode: the door's come back.
  if (open_ && !lost_ && terminal_ && inFd_ >= 0) tcsetattr(inFd_, TCSANOW, &doorModes_);
}

void LinuxSerialPort::PurgeOutput() {
  out_.clear();
  if (open_ && IsDevice(choice_)) tcflush(outFd_, TCOFLUSH);
}

void LinuxSerialPort::PurgeInput() {
  if (open_ && inFd_ >= 0 && isatty(inFd_)) tcflush(inFd_, TCIFLUSH);
  ReadAvailable();
  in_.clear();
  inPos_ = 0;
}

void LinuxSerialPort::Lose() {
  lost_ = true;
  out_.clear();
}

}  // namespace zyp::platform
