// The idle wait: early return on input, a plain sleep with nothing to watch.
#include "platform/idle_linux.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock_linux.h"
#include "platform/fake_platform.h"
#include "platform/keyboard_terminal.h"
#include "platform/serial_linux.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

TEST(LinuxIdle, NothingToWatchSleepsOnTheClock) {
  FakeClock clock;
  int64_t start = clock.NowMs();
  LinuxIdle idle(nullptr, nullptr, clock);
  idle.WaitForInput(300, WaitFor::kBothEnds);
  EXPECT_EQ(clock.NowMs() - start, 300);
}

// The caller's line on a socket pair: the door's end as a line, the caller's end to write to or close.
class LinuxIdleOnALine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalGuard();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    ASSERT_TRUE(line.Open("socket:" + std::to_string(fds_[0])));
  }
  void TearDown() override {
    line.Close();
    ResetTerminalGuard();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void CallerTypes(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CallerHangsUp() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // Milliseconds a wait took.
  template <typename Wait>
  int64_t Took(Wait wait) {
    const int64_t start = clock.SteadyMilliseconds();
    wait();
    return clock.SteadyMilliseconds() - start;
  }

  LinuxClock clock;
  LinuxSerialPort line{[](std::string_view) { return std::string(); }, clock};
  LinuxIdle idle{nullptr, &line, clock};

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(LinuxIdleOnALine, ReturnsAsSoonAsTheLineHasInput) {
  CallerTypes("x");
  EXPECT_LT(Took([&] { idle.WaitForInput(30000, WaitFor::kBothEnds); }), 10000);  // would hold half a minute without the byte
  // A byte already read ahead into the line's buffer also counts.
  ASSERT_TRUE(line.DataReady());
  EXPECT_LT(Took([&] { idle.WaitForInput(30000, WaitFor::kBothEnds); }), 10000);
}

TEST_F(LinuxIdleOnALine, APauseOutlastsWaitingBytesButNotTheCaller) {
  // Keys the caller typed are left for later: the pause runs its length.
  CallerTypes("typed ahead");
  EXPECT_GE(Took([&] { idle.WaitForLine(200); }), 200);
  EXPECT_TRUE(line.DataReady());
  // The caller hanging up ends it at once.
  CallerHangsUp();
  EXPECT_LT(Took([&] { idle.WaitForLine(30000); }), 10000);
  EXPECT_FALSE(line.Carrier());
}

// A keyboard that is only a descriptor to wait on.
class PipeKeyboard : public NoKeyboard {
 public:
  explicit PipeKeyboard(int fd) : fd_(fd) {}
  int WaitHandle() const override { return fd_; }

 private:
  int fd_;
};

TEST(LinuxIdle, ReturnsAsSoonAsTheKeyboardHasInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PipeKeyboard keyboard(fds[0]);
  LinuxClock clock;
  LinuxIdle idle(&keyboard, nullptr, clock);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  int64_t start = clock.SteadyMilliseconds();
  idle.WaitForInput(30000, WaitFor::kBothEnds);
  EXPECT_LT(clock.SteadyMilliseconds() - start, 10000);
  close(fds[0]);
  close(fds[1]);
}

// A loop on the local keyboard alone does not read the caller's bytes: they
// must not end its wait, or it would wake again and again.
TEST(LinuxIdle, AWaitOnTheLocalKeyboardSleepsWhileCallerBytesWait) {
  ResetTerminalGuard();
  int line[2], keys[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(pipe(keys), 0);
  LinuxClock clock;
  LinuxSerialPort port([](std::string_view) { return std::string(); }, clock);
  ASSERT_TRUE(port.Open("socket:" + std::to_string(line[0])));
  PipeKeyboard keyboard(keys[0]);
  LinuxIdle idle(&keyboard, &port, clock);
  ASSERT_EQ(write(line[1], "x", 1), 1);
  ASSERT_TRUE(port.DataReady());  // read ahead as well as in the kernel

  int64_t start = clock.SteadyMilliseconds();
  idle.WaitForInput(100, WaitFor::kLocalKeyboard);
  EXPECT_GE(clock.SteadyMilliseconds() - start, 99);
  // A key ends it.
  ASSERT_EQ(write(keys[1], "k", 1), 1);
  start = clock.SteadyMilliseconds();
  idle.WaitForInput(30000, WaitFor::kLocalKeyboard);
  EXPECT_LT(clock.SteadyMilliseconds() - start, 10000);
  port.Close();
  ResetTerminalGuard();
  for (int fd : {line[0], line[1], keys[0], keys[1]}) close(fd);
}

}  // namespace
}  // namespace zyp::platform
