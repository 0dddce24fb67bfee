// The Linux caller's line on socket pairs and pseudo-terminals: bytes both
// ways, batched writes, carrier loss, hang-up, telnet, devices and stdio.
#include "platform/serial_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/fake_platform.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

// Waits (bounded) until fd has something to read.
bool Readable(int fd, int ms = 5000) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

std::string ReadSome(int fd) {
  char buf[65536];
  if (!Readable(fd)) return {};
  ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// True when fd is open (and not closed by the line).
bool DescriptorStillTaken(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Everything the door has received so far.
std::string Received(LinuxSerialPort& port) {
  std::string got;
  while (port.DataReady()) got.push_back(static_cast<char>(port.Receive()));
  return got;
}

// A clock whose every reading is later than the last by a set step.
class StepClock : public Clock {
 public:
  explicit StepClock(int64_t step) : step_(step) {}
  ClockReading Now() override { return {}; }
  void Sleep(int64_t) override {}
  int64_t SteadyMilliseconds() override { return now_ += step_; }

 private:
  int64_t step_;
  int64_t now_ = 0;
};

TEST(LineSpec, Parses) {
  LineSpec s;
  ASSERT_TRUE(ParseLineSpec("stdio", &s));
  EXPECT_EQ(s.kind, LineSpec::Kind::kStdio);
  ASSERT_TRUE(ParseLineSpec("socket:5", &s));
  EXPECT_EQ(s.kind, LineSpec::Kind::kSocket);
  EXPECT_EQ(s.fd, 5);
  ASSERT_TRUE(ParseLineSpec("telnet:12", &s));
  EXPECT_EQ(s.kind, LineSpec::Kind::kTelnet);
  EXPECT_EQ(s.fd, 12);
  ASSERT_TRUE(ParseLineSpec("tty:/dev/ttyS0", &s));
  EXPECT_EQ(s.kind, LineSpec::Kind::kDevice);
  EXPECT_EQ(s.device, "/dev/ttyS0");
  ASSERT_TRUE(ParseLineSpec("/dev/ttyUSB1", &s));
  EXPECT_EQ(s.device, "/dev/ttyUSB1");
  for (const char* bad : {"", "socket:", "socket:x", "socket:-1", "socket:3x", "tty:ttyS0", "tty:/dev/", "tcp:23",
                          "STDIO", "/tmp/ttyS0"}) {
    EXPECT_FALSE(ParseLineSpec(bad, &s)) << bad;
  }
}

TEST(LineSpec, PortChoosesItsVariableThenTheCommonOne) {
  std::map<std::string, std::string, std::less<>> env;
  EnvLookup getEnv = [&env](std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  EXPECT_EQ(LineSpecText(0, getEnv), "stdio");
  env["ZYP_LINE"] = "socket:4";
  EXPECT_EQ(LineSpecText(1, getEnv), "socket:4");
  env["ZYP_COM2"] = "tty:/dev/ttyS1";
  EXPECT_EQ(LineSpecText(1, getEnv), "tty:/dev/ttyS1");
  EXPECT_EQ(LineSpecText(0, getEnv), "socket:4");
  env["ZYP_COM9"] = "socket:9";
  EXPECT_EQ(LineSpecText(8, getEnv), "socket:4");  // COM1 to COM8 only
}

class SocketLine : public testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalGuard();
    ResetHangupSignal();
  }
  void TearDown() override {
    port_.Close();
    ResetTerminalGuard();
    ResetHangupSignal();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  // A socket pair; the door takes the first end.
  void Pair(int type) {
    ASSERT_EQ(socketpair(AF_UNIX, type, 0, fds_), 0);
    door_ = fds_[0];
    peer_ = fds_[1];
  }
  int door_ = -1, peer_ = -1;
  int fds_[2] = {-1, -1};
  FakeClock clock_;
  LinuxSerialPort port_{[](std::string_view) { return std::string(); }, clock_};
};

TEST_F(SocketLine, BytesBothWaysInOneWritePerFlush) {
  Pair(SOCK_SEQPACKET);  // each write is one record, so records count the writes
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  EXPECT_EQ(port_.WaitHandle(), door_);
  ASSERT_EQ(write(peer_, "hello", 5), 5);
  EXPECT_EQ(Received(port_), "hello");
  EXPECT_FALSE(port_.DataReady());

  for (char c : std::string("one byte at a time")) port_.Send(std::string_view(&c, 1));
  EXPECT_FALSE(Readable(peer_, 0));  // nothing leaves before the flush
  port_.Flush();
  EXPECT_EQ(ReadSome(peer_), "one byte at a time");
  EXPECT_FALSE(Readable(peer_, 0));  // and it left in one write
  EXPECT_TRUE(port_.Carrier());
}

TEST_F(SocketLine, LargeOutputGoesOutWithoutWaitingForTheFlush) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  std::string chunk(1000, 'x');
  for (int i = 0; i < 16; ++i) port_.Send(chunk);
  EXPECT_FALSE(Readable(peer_, 0));
  port_.Send(chunk);  // past 16 KB
  EXPECT_TRUE(Readable(peer_, 0));
}

TEST_F(SocketLine, PeerClosingDropsTheCarrierButKeepsWhatItSent) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  ASSERT_EQ(write(peer_, "bye", 3), 3);
  close(peer_);
  fds_[1] = -1;
  EXPECT_FALSE(port_.Carrier());
  EXPECT_EQ(port_.WaitHandle(), -1);
  EXPECT_EQ(Received(port_), "bye");
}

TEST_F(SocketLine, WritingToAClosedPeerDropsTheCarrier) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  shutdown(peer_, SHUT_RD);
  close(peer_);
  fds_[1] = -1;
  port_.Send("anyone there?");
  port_.Flush();  // EPIPE, and no SIGPIPE
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(SocketLine, LoweringDtrEndsTheConnectionEvenWhenTheSocketIsShared) {
  Pair(SOCK_STREAM);
  int bbsCopy = dup(door_);  // the BBS still holds the caller's socket
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  port_.SetDtr(false);
  fds_[0] = -1;  // the line closed it
  EXPECT_FALSE(port_.Carrier());
  EXPECT_TRUE(Readable(peer_));
  char c;
  EXPECT_EQ(read(peer_, &c, 1), 0);  // the caller sees the end
  close(bbsCopy);
}

TEST_F(SocketLine, PeerThatStopsReadingCountsAsGone) {
  Pair(SOCK_STREAM);
  int small = 4096;
  setsockopt(door_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // Every reading of this clock is almost a minute after the last.
  StepClock clock(LinuxSerialPort::kDefaultStallMs - 10);
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  ASSERT_TRUE(port.OpenSpec("socket:" + std::to_string(door_)));
  std::string chunk(4096, 'y');
  for (int i = 0; i < 200 && port.Carrier(); ++i) port.Send(chunk);
  EXPECT_FALSE(port.Carrier());
  port.Close();
}

TEST_F(SocketLine, PurgeInputDropsWhatWasReceived) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  ASSERT_EQ(write(peer_, "junk", 4), 4);
  ASSERT_TRUE(port_.DataReady());
  port_.PurgeInput();
  EXPECT_FALSE(port_.DataReady());
  port_.Send("lost");
  port_.PurgeOutput();
  port_.Flush();
  EXPECT_FALSE(Readable(peer_, 0));
}

TEST_F(SocketLine, TelnetCommandsAreFilteredAndIacEscaped) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("telnet:" + std::to_string(door_)));
  std::string in = "\xff\xfd\x01hi\xff\xff\r";
  in.push_back('\0');
  ASSERT_EQ(write(peer_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(Received(port_), "hi\xff\r");
  port_.Send("\xff!");
  port_.Flush();
  EXPECT_EQ(ReadSome(peer_), "\xff\xff!");
}

TEST_F(SocketLine, HangupSignalDropsTheCarrier) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  ASSERT_TRUE(port_.Carrier());
  NoteHangupSignal();
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(SocketLine, LeavesTheSharedSocketsFlagsAlone) {
  Pair(SOCK_STREAM);
  int before = fcntl(door_, F_GETFL);
  ASSERT_TRUE(port_.OpenSpec("socket:" + std::to_string(door_)));
  EXPECT_EQ(fcntl(door_, F_GETFL), before);
  EXPECT_FALSE(port_.DataReady());  // and still never blocks
  port_.Close();
}

TEST(LinuxSerialPort, OpenFailsForLinesThatAreNotThere) {
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  EXPECT_FALSE(port.OpenSpec("socket:987"));
  EXPECT_FALSE(port.OpenSpec("tty:/dev/no-such-device"));
  EXPECT_FALSE(port.OpenSpec("/dev/null"));  // not a terminal
  EXPECT_FALSE(port.OpenSpec("modem"));
  EXPECT_FALSE(port.IsOpen());
}

TEST(LinuxSerialPort, OpenTakesTheSpecOfThePort) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  FakeClock clock;
  std::string choice = "socket:" + std::to_string(fds[0]);
  LinuxSerialPort port([&choice](std::string_view name) { return name == "ZYP_COM3" ? choice : std::string(); }, clock);
  ASSERT_TRUE(port.Open(2));
  EXPECT_EQ(port.Choice().kind, LineSpec::Kind::kSocket);
  EXPECT_TRUE(port.Open(2));  // again, after an external program: the same line
  port.Close();
  ResetTerminalGuard();
  close(fds[0]);
  close(fds[1]);
}

class DeviceLine : public testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalGuard();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(slave_);
    tcgetattr(slave_, &original_);
  }
  void TearDown() override {
    port_.Close();
    ResetTerminalGuard();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios original_{};
  FakeClock clock_;
  LinuxSerialPort port_{[](std::string_view) { return std::string(); }, clock_};
};

TEST_F(DeviceLine, RawBytesBothWaysAtTheLineRate) {
  ASSERT_TRUE(port_.OpenSpec("tty:" + path_));
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  port_.SetLine(0xE3);  // 9600 8N1
  tcgetattr(slave_, &t);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  port_.SetLine(0x03);  // rate bits 000: 19200
  tcgetattr(slave_, &t);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  port_.SetLine(0x23);  // rate bits 001: 38400
  tcgetattr(slave_, &t);
  EXPECT_EQ(cfgetospeed(&t), B38400);

  ASSERT_EQ(write(master_, "a\r\x7f", 3), 3);
  ASSERT_TRUE(Readable(port_.WaitHandle()));
  EXPECT_EQ(Received(port_), "a\r\x7f");
  port_.Send("\r\nout\n");
  port_.Flush();
  EXPECT_EQ(ReadSome(master_), "\r\nout\n");  // no newline translation
  EXPECT_TRUE(port_.Carrier());
}

TEST_F(DeviceLine, ModesComeBackAndABarePathWorks) {
  ASSERT_TRUE(port_.OpenSpec(path_));
  port_.Close();
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag, original_.c_lflag);
  EXPECT_EQ(t.c_cflag, original_.c_cflag);
}

TEST_F(DeviceLine, OtherEndClosingDropsTheCarrier) {
  ASSERT_TRUE(port_.OpenSpec("tty:" + path_));
  close(master_);
  master_ = -1;
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(DeviceLine, LoweringDtrWithoutModemLinesDropsTheCarrier) {
  ASSERT_TRUE(port_.OpenSpec("tty:" + path_));
  port_.SetDtr(false);
  EXPECT_FALSE(port_.Carrier());
}

// Standard input and output are the process's own, so these run in a child
// that exits with 0 when every step went as expected.
void StdioSocketChild() {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(10);
  dup2(fds[1], 0);
  dup2(fds[1], 1);
  close(fds[1]);
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  if (!port.Open(0)) _exit(11);
  if (write(fds[0], "ping", 4) != 4) _exit(12);
  if (!Readable(0) || Received(port) != "ping") _exit(13);
  port.Send("pong");
  port.Flush();
  if (ReadSome(fds[0]) != "pong") _exit(14);
  port.SetDtr(false);
  char c;
  if (read(fds[0], &c, 1) != 0) _exit(15);  // the caller is gone
  if (port.Carrier()) _exit(16);
  if (!DescriptorStillTaken(0) || !DescriptorStillTaken(1)) _exit(17);
  _exit(0);
}

void StdioTerminalChild() {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(10);
  dup2(slave, 0);
  dup2(slave, 1);
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string("stdio"); }, clock);
  if (!port.Open(0)) _exit(11);
  termios t{};
  tcgetattr(slave, &t);
  if (t.c_lflag & ICANON) _exit(12);
  if (write(master, "k", 1) != 1 || !Readable(0) || Received(port) != "k") _exit(13);
  port.Close();
  tcgetattr(slave, &t);
  if (!(t.c_lflag & ICANON)) _exit(14);
  if (fcntl(0, F_GETFL) & O_NONBLOCK) _exit(15);
  _exit(0);
}

TEST(StdioLine, BytesBothWaysAndHangup) { EXPECT_EXIT(StdioSocketChild(), testing::ExitedWithCode(0), ""); }

TEST(StdioLine, TerminalOnStdinIsRawUntilClosed) {
  EXPECT_EXIT(StdioTerminalChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zyp::platform
