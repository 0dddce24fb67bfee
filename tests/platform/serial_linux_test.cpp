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

#include <fstream>
#include <map>

#include "platform/fake_platform.h"
#include "platform/terminal_guard.h"
#include "tests/support/temp_folder.h"

namespace zyp::platform {
namespace {

// Waits (bounded) until fd has something to read.
bool Readable(int fd, int ms = 5000) {
  // poll also returns 1 for an end of file or a hang-up, so a closed peer counts as readable here.
  // With ms at 0 this is an immediate check, which the tests use to show that nothing has been
  // written yet.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// Does a single read, so on a SOCK_SEQPACKET pair it returns exactly one record. A timeout, an end
// of file and a read error all come back as an empty string.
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
  // Takes only what DataReady reports and does not wait for more. On a pseudo-terminal, call
  // Readable first, or bytes still on their way are missed.
  std::string got;
  while (port.DataReady()) got.push_back(static_cast<char>(port.Receive()));
  return got;
}

// A clock whose every reading is later than the last by a set step.
class StepClock : public Clock {
 public:
  // Time moves only when SteadyMilliseconds is called, and Sleep returns at once, so a timeout can
  // run out without any real waiting.
  explicit StepClock(int64_t step) : step_(step) {}
  ClockReading Now() override { return {}; }
  void Sleep(int64_t) override {}
  int64_t SteadyMilliseconds() override { return now_ += step_; }

 private:
  int64_t step_;
  int64_t now_ = 0;
};

TEST(LineSetting, Parses) {
  LineSetting s;
  ASSERT_TRUE(ParseLineSetting("stdio", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kStdio);
  ASSERT_TRUE(ParseLineSetting("socket:5", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kSocket);
  EXPECT_EQ(s.fd, 5);
  ASSERT_TRUE(ParseLineSetting("telnet:12", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kTelnet);
  EXPECT_EQ(s.fd, 12);
  ASSERT_TRUE(ParseLineSetting("tty:/dev/ttyS0", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kDevice);
  EXPECT_EQ(s.device, "/dev/ttyS0");
  ASSERT_TRUE(ParseLineSetting("/dev/ttyUSB1", &s));
  EXPECT_EQ(s.device, "/dev/ttyUSB1");
  ASSERT_TRUE(ParseLineSetting("tty:/srv/bbs/modem1", &s));  // outside /dev: checked when opened
  EXPECT_EQ(s.device, "/srv/bbs/modem1");
  ASSERT_TRUE(ParseLineSetting("telnet-server:0", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kTelnet);
  EXPECT_TRUE(s.negotiate);
  EXPECT_EQ(s.fd, 0);
  // The same s still holds negotiate = true from the telnet-server setting above, so this also
  // shows that each parse sets the field afresh.
  ASSERT_TRUE(ParseLineSetting("telnet:0", &s));
  EXPECT_FALSE(s.negotiate);
  ASSERT_TRUE(ParseLineSetting("serial:7", &s));
  EXPECT_EQ(s.kind, LineSetting::Kind::kSerial);
  EXPECT_EQ(s.fd, 7);
  // Keywords are case-sensitive, a number must be the whole rest of the text, and a bare path is
  // accepted only with a name below /dev/. Any other path needs the tty: prefix.
  for (const char* bad : {"", "socket:", "socket:x", "socket:-1", "socket:3x", "tty:", "tcp:23", "STDIO",
                          "/tmp/ttyS0", "/dev/", "serial:", "telnet-server:x"}) {
    EXPECT_FALSE(ParseLineSetting(bad, &s)) << bad;
  }
}

TEST(LineSetting, PortChoosesItsVariableThenTheCommonOne) {
  std::map<std::string, std::string, std::less<>> env;
  EnvLookup getEnv = [&env](std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  // The two lookups differ when nothing is set: LineSettingText falls back to stdio, while
  // PortSettingFromEnv returns nothing, so its caller can tell that no line was named.
  EXPECT_EQ(LineSettingText(0, getEnv), "stdio");
  EXPECT_EQ(PortSettingFromEnv(0, getEnv), "") << "nothing set names no line";
  env["ZYP_LINE"] = "socket:4";
  // Ports count from 0, so port 1 is ZYP_COM2. That variable is not set yet and the common
  // ZYP_LINE answers; once it is set, it wins for port 1 alone.
  EXPECT_EQ(LineSettingText(1, getEnv), "socket:4");
  env["ZYP_COM2"] = "tty:/dev/ttyS1";
  EXPECT_EQ(LineSettingText(1, getEnv), "tty:/dev/ttyS1");
  EXPECT_EQ(LineSettingText(0, getEnv), "socket:4");
  env["ZYP_COM9"] = "socket:9";
  EXPECT_EQ(LineSettingText(8, getEnv), "socket:4");  // COM1 to COM8 only
}

// The test owns both ends of the pair, and TearDown closes them. A test in which an end gets
// closed earlier must set its slot in fds_ to -1, because the number may by then belong to another
// descriptor.
class SocketLine : public testing::Test {
 protected:
  // The terminal guard and the noted hang-up live outside the port object, so they are reset
  // before and after each test; otherwise a hang-up noted in one test could reach the next.
  void SetUp() override {
    ResetTerminalGuard();
    ResetHangupSignal();
  }
  void TearDown() override {
    // The port goes first, while its descriptor is still open, so closing it cannot act on a
    // number that is already free.
    port_.Close();
    ResetTerminalGuard();
    ResetHangupSignal();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  // A socket pair; the door takes the first end.
  void Pair(int type) {
    // A failed ASSERT in a helper leaves only the helper, not the test. door_ then stays -1, and
    // the test stops at its own ASSERT on Open.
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
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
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
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  std::string chunk(1000, 'x');
  // Sixteen chunks make 16,000 bytes, still under 16,384, so all of it stays buffered. The
  // seventeenth brings the total to 17,000 and forces a write without a Flush.
  for (int i = 0; i < 16; ++i) port_.Send(chunk);
  EXPECT_FALSE(Readable(peer_, 0));
  port_.Send(chunk);  // past 16 KB
  EXPECT_TRUE(Readable(peer_, 0));
}

TEST_F(SocketLine, PeerClosingDropsTheCarrierButKeepsWhatItSent) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  ASSERT_EQ(write(peer_, "bye", 3), 3);
  close(peer_);
  fds_[1] = -1;
  // Carrier is asked before the bytes are taken, so noticing the end of the connection must not
  // discard "bye". The wait handle becomes -1, which poll ignores; a closed socket would stay
  // readable and wake a waiting loop again and again.
  EXPECT_FALSE(port_.Carrier());
  EXPECT_EQ(port_.WaitHandle(), -1);
  EXPECT_EQ(Received(port_), "bye");
}

TEST_F(SocketLine, WritingToAClosedPeerDropsTheCarrier) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  shutdown(peer_, SHUT_RD);
  close(peer_);
  fds_[1] = -1;
  // Send only buffers these few bytes, so the broken connection shows up in Flush. An unhandled
  // SIGPIPE would end the whole test process there.
  port_.Send("anyone there?");
  port_.Flush();  // EPIPE, and no SIGPIPE
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(SocketLine, LoweringDtrEndsTheConnectionEvenWhenTheSocketIsShared) {
  Pair(SOCK_STREAM);
  // With a second descriptor on the same socket, closing the door's one would not end the
  // connection. The end the peer sees below therefore needs a shutdown, which acts on the socket
  // itself.
  int bbsCopy = dup(door_);  // the BBS still holds the caller's socket
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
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
  // A small send buffer fills quickly, since the peer reads nothing in this test.
  setsockopt(door_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // Every reading of this clock is almost a minute after the last.
  StepClock clock(LinuxSerialPort::kDefaultStallMs - 10);
  // One clock step is 10 ms short of the stall limit, and two steps are well past it. A local port
  // is used because the fixture's port_ is bound to the FakeClock.
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  ASSERT_TRUE(port.Open("socket:" + std::to_string(door_)));
  std::string chunk(4096, 'y');
  // The bound of 200 chunks, about 800 KB, keeps the test finite if the stall is not noticed.
  for (int i = 0; i < 200 && port.Carrier(); ++i) port.Send(chunk);
  EXPECT_FALSE(port.Carrier());
  port.Close();
}

TEST_F(SocketLine, PurgeInputDropsWhatWasReceived) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  ASSERT_EQ(write(peer_, "junk", 4), 4);
  ASSERT_TRUE(port_.DataReady());
  port_.PurgeInput();
  EXPECT_FALSE(port_.DataReady());
  // The bytes are still buffered when PurgeOutput runs, so the Flush after it has nothing to
  // write.
  port_.Send("lost");
  port_.PurgeOutput();
  port_.Flush();
  EXPECT_FALSE(Readable(peer_, 0));
}

TEST_F(SocketLine, TelnetCommandsAreFilteredAndIacEscaped) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("telnet:" + std::to_string(door_)));
  // IAC DO ECHO, then "hi", an escaped 0xFF and a carriage return. The NUL that follows CR in
  // telnet is added separately, because a string built from a literal ends at its first NUL. Of
  // the nine bytes sent, four remain as data: h, i, 0xFF and CR.
  std::string in = "\xff\xfd\x01hi\xff\xff\r";
  in.push_back('\0');
  ASSERT_EQ(write(peer_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(Received(port_), "hi\xff\r");
  port_.Send("\xff!");
  port_.Flush();
  // The answer to DO ECHO went out first, as soon as the request was read.
  EXPECT_EQ(ReadSome(peer_), "\xff\xfb\x01\xff\xff!");
}

TEST_F(SocketLine, TelnetRequestsAreAnsweredWhileTheDoorWaits) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("telnet:" + std::to_string(door_)));
  EXPECT_FALSE(Readable(peer_, 0)) << "after the BBS's negotiation the door offers nothing";
  ASSERT_EQ(write(peer_, "\xff\xfd\x18\xff\xfb\x22", 6), 6);  // DO TERMINAL-TYPE, WILL LINEMODE
  ASSERT_TRUE(port_.Carrier());                                      // the carrier watch reads them
  EXPECT_EQ(ReadSome(peer_), "\xff\xfc\x18\xff\xfe\x22");         // WONT, DONT
  EXPECT_FALSE(port_.DataReady());
}

TEST_F(SocketLine, ADoorBehindAListenerOffersEchoGoAheadAndBinary) {
  // Five commands of three bytes: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO
  // SUPPRESS-GO-AHEAD, DO BINARY. BINARY is option 0, so the length must be given or the string
  // would end at the first NUL.
  const std::string offers("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00", 15);
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("telnet-server:" + std::to_string(door_)));
  // No Send or Flush comes before this: Open itself writes the offers.
  EXPECT_EQ(ReadSome(peer_), offers);
  port_.Close();
  // ZYP_TELNET=negotiate makes a telnet line do the same.
  LinuxSerialPort negotiating([](std::string_view name) { return std::string(name == "ZYP_TELNET" ? "negotiate" : ""); },
                              clock_);
  ASSERT_TRUE(negotiating.Open("telnet:" + std::to_string(door_)));
  EXPECT_EQ(ReadSome(peer_), offers);
  negotiating.Close();
}

TEST_F(SocketLine, HangupSignalDropsTheCarrier) {
  Pair(SOCK_STREAM);
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  ASSERT_TRUE(port_.Carrier());
  // The socket is still connected at both ends, so the noted signal alone makes the carrier drop.
  NoteHangupSignal();
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(SocketLine, LeavesTheSharedSocketsFlagsAlone) {
  Pair(SOCK_STREAM);
  // Status flags belong to the open file description, which every duplicate shares. Setting
  // O_NONBLOCK here would change how the BBS's own copy of the socket behaves.
  int before = fcntl(door_, F_GETFL);
  ASSERT_TRUE(port_.Open("socket:" + std::to_string(door_)));
  EXPECT_EQ(fcntl(door_, F_GETFL), before);
  EXPECT_FALSE(port_.DataReady());  // and still never blocks
  port_.Close();
}

// Each descriptor or device that is not what its setting says is refused, with the reason.
TEST(LinuxSerialPort, OpenRefusesWhatIsNotTheLineItsSettingNames) {
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  test::TempFolder folder;
  const std::string file = folder.Path() + "/plain";
  std::ofstream(file) << "log";
  int fileFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fileFd, 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  struct Case {
    std::string setting, failure;
  };
  // The checks go from general to specific: is the descriptor open, then is it the right type.
  // /dev/null is a character device but no terminal, while the plain file is not even a character
  // device, so the two give different reasons.
  const Case cases[] = {
      {"socket:987", "descriptor 987 is not open"},
      {"socket:" + std::to_string(fileFd), "descriptor " + std::to_string(fileFd) + " is not a socket"},
      {"telnet:" + std::to_string(pipeFds[0]), "descriptor " + std::to_string(pipeFds[0]) + " is not a socket"},
      {"serial:" + std::to_string(fileFd), "descriptor " + std::to_string(fileFd) + " is not a terminal device"},
      {"tty:/dev/no-such-device", "/dev/no-such-device: No such file or directory"},
      {"/dev/null", "/dev/null is not a terminal device"},
      {"tty:" + file, file + " is not a character device"},
      {"modem", "not a line setting"},
  };
  // One port serves all the cases, so each refusal must replace the reason left by the one before
  // and leave the port closed.
  for (const Case& c : cases) {
    EXPECT_FALSE(port.Open(c.setting)) << c.setting;
    EXPECT_EQ(port.OpenFailure(), c.failure) << c.setting;
    EXPECT_FALSE(port.IsOpen());
  }
  close(fileFd);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A descriptor that was not open when the door started is never the caller's,
// even when it is a socket now (the door's own files get the free numbers).
TEST(LinuxSerialPort, OnlyDescriptorsOpenAtTheStartAreTrusted) {
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  int before[2], after[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, before), 0);
  // Takes the record of what is open at this moment. The pair before is in it and the pair after
  // is not, though both are equally valid sockets.
  NoteInheritedDescriptors();
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, after), 0);
  EXPECT_FALSE(port.Open("socket:" + std::to_string(after[0])));
  EXPECT_EQ(port.OpenFailure(), "descriptor " + std::to_string(after[0]) + " was not open when the door started");
  EXPECT_TRUE(port.Open("socket:" + std::to_string(before[0])));
  port.Close();
  // A number closed and taken again by something else since the start is not trusted either.
  close(before[1]);
  close(before[0]);
  // The number is in the record but now leads to another socket, so comparing numbers alone would
  // accept it.
  ASSERT_EQ(dup2(after[0], before[0]), before[0]);
  EXPECT_FALSE(port.Open("socket:" + std::to_string(before[0])));
  // The record outlives this test. If it stayed, sockets that later tests open would be refused as
  // not open at the start.
  ResetInheritedDescriptors();
  ResetTerminalGuard();
  for (int fd : {before[0], after[0], after[1]}) close(fd);
}

TEST(LinuxSerialPort, OpenTakesTheSettingAndKeepsTheLineOpenUnderIt) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  FakeClock clock;
  std::string choice = "socket:" + std::to_string(fds[0]);
  // The lookup holds choice by reference, so choice must outlive the port. Port 2 reads ZYP_COM3.
  LinuxSerialPort port([&choice](std::string_view name) { return name == "ZYP_COM3" ? choice : std::string(); }, clock);
  EXPECT_EQ(port.PortSetting(2), choice);
  EXPECT_EQ(port.PortSetting(0), "");
  ASSERT_TRUE(port.Open(choice));
  EXPECT_EQ(port.Choice().kind, LineSetting::Kind::kSocket);
  port.Send("kept");
  // "kept" is still unsent here. Opening again under the same setting must leave the output buffer
  // alone, or the Flush below would send nothing.
  EXPECT_TRUE(port.Open(choice));  // again, after an external program: the same line, nothing lost
  port.Flush();
  EXPECT_EQ(ReadSome(fds[1]), "kept");
  port.Close();
  ResetTerminalGuard();
  close(fds[0]);
  close(fds[1]);
}

// Terminal modes belong to the terminal, not to a descriptor. slave_ therefore shows what the port
// sets through its own descriptor, and original_, taken before any Open, is what Close must bring
// back.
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
  ASSERT_TRUE(port_.Open("tty:" + path_));
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  // The top three bits of the byte choose the rate and the low five the format. 0xE3 is 111 00011,
  // 0x03 is 000 00011 and 0x23 is 001 00011, so only the rate changes over the three calls.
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

  // A cooked terminal would turn CR into a newline and take 0x7F as an erase key, so these bytes
  // arrive unchanged only in raw mode.
  ASSERT_EQ(write(master_, "a\r\x7f", 3), 3);
  ASSERT_TRUE(Readable(port_.WaitHandle()));
  EXPECT_EQ(Received(port_), "a\r\x7f");
  port_.Send("\r\nout\n");
  port_.Flush();
  // With output translation on, each newline would gain a CR and this would read "\r\r\nout\r\n".
  EXPECT_EQ(ReadSome(master_), "\r\nout\n");  // no newline translation
  EXPECT_TRUE(port_.Carrier());
}

TEST_F(DeviceLine, ModesComeBackAndABarePathWorks) {
  ASSERT_TRUE(port_.Open(path_));
  port_.Close();
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag, original_.c_lflag);
  EXPECT_EQ(t.c_cflag, original_.c_cflag);
}

TEST_F(DeviceLine, ATerminalDeviceOutsideDevAndAnInheritedOneWork) {
  test::TempFolder folder;
  const std::string link = folder.Path() + "/modem1";
  // The link lies outside /dev, so it needs the tty: prefix; what counts is that the opened file
  // is a terminal device.
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  ASSERT_TRUE(port_.Open("tty:" + link)) << port_.OpenFailure();
  port_.Send("via link");
  port_.Flush();
  EXPECT_EQ(ReadSome(master_), "via link");
  port_.Close();
  // A serial device the BBS hands over as a descriptor: raw while open, its
  // modes and flags put back afterwards, and the descriptor left open for the BBS.
  const int flags = fcntl(slave_, F_GETFL);
  ASSERT_TRUE(port_.Open("serial:" + std::to_string(slave_))) << port_.OpenFailure();
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(master_, "k", 1), 1);
  ASSERT_TRUE(Readable(port_.WaitHandle()));
  EXPECT_EQ(Received(port_), "k");
  port_.Close();
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag, original_.c_lflag);
  EXPECT_EQ(fcntl(slave_, F_GETFL), flags);
  EXPECT_TRUE(DescriptorStillTaken(slave_));
}

TEST_F(DeviceLine, OtherEndClosingDropsTheCarrier) {
  ASSERT_TRUE(port_.Open("tty:" + path_));
  // Closing the master hangs up the slave side, which is how a pseudo-terminal shows a lost line.
  close(master_);
  master_ = -1;
  EXPECT_FALSE(port_.Carrier());
}

TEST_F(DeviceLine, LoweringDtrWithoutModemLinesDropsTheCarrier) {
  ASSERT_TRUE(port_.Open("tty:" + path_));
  // A pseudo-terminal has no DTR wire to lower, so the port itself has to count the line as
  // dropped.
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
  // Descriptors 0 and 1 are now the only ones left on the door's end of the pair.
  close(fds[1]);
  FakeClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  if (!port.Open("stdio")) _exit(11);
  if (write(fds[0], "ping", 4) != 4) _exit(12);
  if (!Readable(0) || Received(port) != "ping") _exit(13);
  port.Send("pong");
  port.Flush();
  if (ReadSome(fds[0]) != "pong") _exit(14);
  // Descriptors 0 and 1 must stay open, as checked below, so the end of file the caller reads can
  // only come from shutting the socket down.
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
  if (!port.Open("stdio")) _exit(11);
  termios t{};
  tcgetattr(slave, &t);
  if (t.c_lflag & ICANON) _exit(12);
  // A single key without a newline becomes readable only because canonical mode is off.
  if (write(master, "k", 1) != 1 || !Readable(0) || Received(port) != "k") _exit(13);
  port.Close();
  tcgetattr(slave, &t);
  if (!(t.c_lflag & ICANON)) _exit(14);
  // O_NONBLOCK left on standard input would outlast the port and make reads by whoever uses the
  // terminal next fail with EAGAIN.
  if (fcntl(0, F_GETFL) & O_NONBLOCK) _exit(15);
  _exit(0);
}

// EXPECT_EXIT runs the function in a process of its own, so replacing descriptors 0 and 1 leaves
// the test runner's untouched. Each step has its own exit code, so a failure tells which step went
// wrong.
TEST(StdioLine, BytesBothWaysAndHangup) { EXPECT_EXIT(StdioSocketChild(), testing::ExitedWithCode(0), ""); }

TEST(StdioLine, TerminalOnStdinIsRawUntilClosed) {
  EXPECT_EXIT(StdioTerminalChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zyp::platform
