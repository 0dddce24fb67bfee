// The terminal keyboard on a pseudo-terminal: raw mode and its restoring, keys
// decoded as they arrive, the lone ESC after its wait, and a terminal that goes away.
#include "platform/keyboard_terminal.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

class KeyboardOnPty : public testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalGuard();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    Services s;
    s.clock = &clock_;
    s.keyboard = &keyboard_;
    s.line = &line_;
    s.idle = &idle_;
    Install(s);
  }
  void TearDown() override {
    Install(Services{});
    ResetTerminalGuard();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  // Types bytes at the terminal and waits (bounded) until they reach the door's side.
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
  }
  std::vector<uint16_t> Keys(TerminalKeyboard& kb) {
    std::vector<uint16_t> keys;
    while (kb.KeyWaiting()) keys.push_back(kb.ReadKey().Code());
    return keys;
  }

  int master_ = -1, slave_ = -1;
  termios original_{};
  FakeClock clock_;
  FakeKeyboard keyboard_{clock_};
  FakeSerialPort line_{clock_};
  FakeIdle idle_{clock_, keyboard_, line_};
};

TEST_F(KeyboardOnPty, RawModeWhileRunningAndRestoredAfter) {
  {
    TerminalKeyboard kb(slave_, clock_);
    ASSERT_TRUE(kb.Start());
    termios raw{};
    tcgetattr(slave_, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    // Keys come one at a time, without a line end.
    Type("a");
    EXPECT_EQ(Keys(kb), (std::vector<uint16_t>{0x1E61}));
    Type("\x03\r");  // Ctrl-C is a key, not a signal; Enter stays CR
    EXPECT_EQ(Keys(kb), (std::vector<uint16_t>{0x2E03, 0x1C0D}));
    EXPECT_EQ(kb.WaitHandle(), slave_);
  }
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(after.c_iflag, original_.c_iflag);
}

TEST_F(KeyboardOnPty, GuardRestoresModesOnAnyExit) {
  TerminalKeyboard kb(slave_, clock_);
  ASSERT_TRUE(kb.Start());
  RestoreAllGuarded();  // what exit and the fatal signals do
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
}

TEST_F(KeyboardOnPty, SequencesAndTheLoneEscape) {
  TerminalKeyboard kb(slave_, clock_);
  ASSERT_TRUE(kb.Start());
  Type("\x1b[A\x1bh");
  EXPECT_EQ(Keys(kb), (std::vector<uint16_t>{0x48E0, 0x2300}));

  Type("\x1b");
  EXPECT_FALSE(kb.KeyWaiting());  // could still be the start of a sequence
  // The idle wait is cut short to the end of the ESC wait, and then it is a key.
  ReleaseTimeSlice();
  EXPECT_EQ(idle_.waitedMs, KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(Keys(kb), (std::vector<uint16_t>{0x011B}));
}

TEST_F(KeyboardOnPty, FlushDropsWaitingKeys) {
  TerminalKeyboard kb(slave_, clock_);
  ASSERT_TRUE(kb.Start());
  Type("abc");
  ASSERT_TRUE(kb.KeyWaiting());
  kb.Flush();
  EXPECT_FALSE(kb.KeyWaiting());
}

TEST_F(KeyboardOnPty, TerminalThatGoesAwayHasNoKeysAndNoHandle) {
  TerminalKeyboard kb(slave_, clock_);
  ASSERT_TRUE(kb.Start());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.WaitHandle(), -1);
}

TEST(TerminalKeyboard, NotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FakeClock clock;
  TerminalKeyboard kb(fds[0], clock);
  EXPECT_FALSE(kb.Start());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zyp::platform
