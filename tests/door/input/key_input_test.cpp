// Keys from both ends, the caller's sequences, and the inactivity time-out.
#include "door/input/key_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

class KeyInputTest : public test::InputTest {
 protected:
  // Key codes of the events the caller's bytes give, up to the "!" sent after them.
  std::vector<uint16_t> CallerKeys(std::string_view bytes) {
    world.line.Inject(bytes);
    world.line.Inject("!");
    std::vector<uint16_t> codes;
    for (int polls = 0; polls < 50; ++polls) {
      KeyEvent event = Poll();
      if (event.Empty()) continue;
      EXPECT_FALSE(event.fromLocal);
      if (event.ch == '!') return codes;
      codes.push_back(event.Code());
    }
    ADD_FAILURE() << "the closing ! never came";
    return codes;
  }

  size_t Count(std::string_view text) const {
    size_t n = 0;
    for (size_t at = world.line.Sent().find(text); at != std::string::npos; at = world.line.Sent().find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(KeyInputTest, CallerSequencesBecomeKeys) {
  struct Case {
    std::string bytes;
    std::vector<uint16_t> codes;
  };
  const std::vector<Case> cases = {
      {"\x1b[A", {0x4800}},
      {"\x1b[B", {0x5000}},
      {"\x1b[C", {0x4D00}},
      {"\x1bOD", {0x4B00}},
      {"\x1bOH", {0x4700}},
      {"\x1b[K", {0x4F00}},
      {"\x1b[Z", {0x001B}},  // not in the table: ESC alone, "[" and "Z" dropped
      {"\x1bxy", {0x001B, 'y'}},  // the byte after ESC is dropped
      {std::string("\0\x3b", 2), {0x3B00}},  // F1 from the caller
      {std::string("\0\0\x48", 3), {0x4800}},  // NUL bytes do not end the wait
      {std::string("\x1b\0[A", 4), {0x4800}},
      {"\x7f", {0x5300}},  // DEL is Delete
      {"\x08", {0x0008}},  // BS stays the character
      {"a8", {'a', '8'}},
      // The editing keys of VT terminals, whole: no stray characters after them.
      {"\x1b[1~", {0x4700}},
      {"\x1b[2~", {0x5200}},
      {"\x1b[3~", {0x5300}},
      {"\x1b[4~", {0x4F00}},
      {"\x1b[5~", {0x4900}},
      {"\x1b[6~", {0x5100}},
      {"\x1b[7~", {0x4700}},
      {"\x1b[8~", {0x4F00}},
      {"\x1b[H", {0x4700}},
      {"\x1b[F", {0x4F00}},
      {"\x1bOA", {0x4800}},
      {"\x1bOB", {0x5000}},
      {"\x1bOC", {0x4D00}},
      {"\x1bOF", {0x4F00}},
      {"\x1b[1;5A", {0x4800}},  // with a modifier: still the arrow
      {"\x1b[15~x", {0x001B, 'x'}},  // a key the caller has no use for: ESC alone
      {"\x1bO3~", {0x001B}},
      {"\x1b[[Ax", {0x001B, 'x'}},  // a Linux console's F1
      {"\x1b[1234567~x", {0x001B, 'x'}},  // too long to be a key: dropped whole
      {"\x1b[3\x0d", {0x001B}},  // broken off by another byte, which goes with it
  };
  for (const Case& c : cases) EXPECT_EQ(CallerKeys(c.bytes), c.codes) << testing::PrintToString(c.bytes);
}

// A UTF-8 caller's characters arrive as the code page 437 characters they show;
// sequences and keys stay as they are, but DEL is Backspace.
TEST_F(KeyInputTest, AUtf8CallersTypingIsCodePage437) {
  Session().callerCharset = CallerCharset::kUtf8;
  struct Case {
    std::string bytes;
    std::vector<uint16_t> codes;
  };
  const std::vector<Case> cases = {
      {"caf\xc3\xa9", {'c', 'a', 'f', 0x82}},
      {"\xc3\x9f\xce\xb2\xe2\x96\x91", {0xE1, 0xE1, 0xB0}},  // sharp s, beta as sharp s, light shade
      {"\xe2\x82\xac", {'?'}},                                   // the euro sign has no glyph
      {"\xe2\x96\xb2\xe2\x8c\x82", {'?', '?'}},               // glyphs of controls never act as them
      {"\xc3\x1b[A", {'?', 0x4800}},                             // a character cut short, then a key
      {"\x80\xc0\xaf", {'?', '?', '?'}},                         // a stray continuation, an overlong "/"
      // Such a terminal's Backspace sends DEL, its Delete a sequence.
      {"\x1b[C\x7f", {0x4D00, 0x0008}},
      {"\x1b[3~", {0x5300}},
  };
  for (const Case& c : cases) EXPECT_EQ(CallerKeys(c.bytes), c.codes) << c.bytes;
  // The rest of a character comes within the time a sequence's rest may take.
  world.line.Inject("\xc3");
  world.line.InjectAt(world.clock.NowMs() + 300, "\xa9");
  EXPECT_EQ(Poll().Code(), 0x82);
  // A code page 437 caller's bytes are characters as they come.
  Session().callerCharset = CallerCharset::kCp437;
  EXPECT_EQ(CallerKeys("\xc3\xa9"), (std::vector<uint16_t>{0xC3, 0xA9}));
}

TEST_F(KeyInputTest, LoneEscapeComesAfterHalfASecond) {
  world.line.Inject("\x1b");
  const int64_t start = world.clock.NowMs();
  KeyEvent event = Poll();
  EXPECT_EQ(event.Code(), 0x001B);
  EXPECT_GE(world.clock.NowMs() - start, 500);
  EXPECT_LT(world.clock.NowMs() - start, 600);
}

TEST_F(KeyInputTest, SequenceBytesTooLateAreKeysOfTheirOwn) {
  world.line.Inject("\x1b");
  world.line.InjectAt(world.clock.NowMs() + 700, "[A");
  EXPECT_EQ(Poll().Code(), 0x001B);
  std::vector<uint16_t> rest;
  for (int polls = 0; rest.size() < 2 && polls < 50; ++polls) {
    KeyEvent event = Poll();
    if (!event.Empty()) rest.push_back(event.Code());
  }
  EXPECT_EQ(rest, (std::vector<uint16_t>{'[', 'A'}));
}

TEST_F(KeyInputTest, LocalKeysComeFirstAndGreyKeysLookLikeTheKeypad) {
  world.line.Inject("x");
  world.keyboard.Push({0xE0, 0x48});  // grey Up
  world.keyboard.Push({0x00, 0x48});  // keypad Up
  world.keyboard.Push({0xE0, 0x00});  // the character 0xE0 typed on its own
  for (uint16_t expected : {0x4800, 0x4800, 0x00E0}) {
    KeyEvent event = Poll();
    EXPECT_EQ(event.Code(), expected);
    EXPECT_TRUE(event.fromLocal);
  }
  KeyEvent event = Poll();
  EXPECT_EQ(event.Code(), 'x');
  EXPECT_FALSE(event.fromLocal);
  // A local DEL stays a character.
  world.keyboard.Push({0x7F, 0x0E});
  EXPECT_EQ(Poll().ch, 0x7F);
}

TEST_F(KeyInputTest, NothingFromTheLineWithoutACaller) {
  Session().remoteLink = false;
  world.line.Inject("x");
  EXPECT_TRUE(Poll().Empty());
}

TEST_F(KeyInputTest, InactivityWarningCountsDownAndHangsUp) {
  SetTimeout(120);
  Session().logEnabled = true;
  Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  const int64_t start = world.clock.NowMs();
  int64_t firstWarning = -1;
  int level = PollUntil(
      [&](const KeyEvent&) {
        if (firstWarning < 0 && Row(23).find("INACTIVITY TIMEOUT IN 29 sec.!") != std::string::npos) {
          firstWarning = world.clock.NowMs();
        }
        return false;
      },
      200000);
  EXPECT_EQ(level, 0);
  ASSERT_GE(firstWarning, 0);
  EXPECT_NEAR(static_cast<double>(firstWarning - start), 91000, 1100);
  // Ends when "00" was shown, about 120 s after the last key, without the drop file.
  EXPECT_NEAR(static_cast<double>(world.clock.NowMs() - start), 121000, 1500);
  EXPECT_EQ(Count("INACTIVITY TIMEOUT IN "), 30u);
  EXPECT_EQ(Count(" 29 sec.!"), 1u);
  EXPECT_EQ(Count(" 00 sec.!"), 1u);
  // Light red, on the caller's last row.
  EXPECT_NE(world.line.Sent().find("\x1b[24;1H\r\x1b[1;31mINACTIVITY TIMEOUT IN 29 sec.!\x1b[K\x07"), std::string::npos);
  EXPECT_FALSE(world.line.dtrChanges.empty());
  EXPECT_FALSE(world.line.dtrChanges.front());
  EXPECT_FALSE(world.Exists("exitinfo.bbs"));
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("User off-line  (BBS hang-up)"), std::string::npos);
}

TEST_F(KeyInputTest, AKeyClearsTheWarningAndRestoresTheTimeOut) {
  SetTimeout(120);
  ASSERT_EQ(PollUntil([&](const KeyEvent&) { return Row(23).find("TIMEOUT IN 25") != std::string::npos; }, 200000), -1);
  // Between two seconds of the countdown (a key at a second's turn is followed
  // by that second's step in the same poll).
  world.line.InjectAt(world.clock.NowMs() + 300, "k");
  ASSERT_EQ(PollUntil([](const KeyEvent& e) { return e.ch == 'k'; }, 1000), -1);
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Session().inactivityLeft, 120);
  // The next warning is again 91 seconds away.
  world.line.TakeSent();
  EXPECT_EQ(PollFor(89000), -1);
  EXPECT_EQ(world.line.Sent().find("INACTIVITY"), std::string::npos);
}

TEST_F(KeyInputTest, APlainCallersCountdownHasALineOfItsOwnAndAKeyBringsBackTheLineBefore) {
  // A teletype: the countdown goes under the line being typed, is written over
  // in place each second, starts a new line after other text came between, and
  // at a key gives way to that line again, the cursor behind its text.
  SetTimeout(120);
  ASSERT_NO_FATAL_FAILURE(StartPlainCaller("Message:hi there"));
  ASSERT_EQ(PollUntil([&](const KeyEvent&) { return Count("TIMEOUT IN 25") > 0; }, 200000), -1);
  ASSERT_EQ(world.RunUntilExit([] { OutRaw("\r\nthe menu"); }), -1);
  ASSERT_EQ(PollUntil([&](const KeyEvent&) { return Count("TIMEOUT IN 20") > 0; }, 10000), -1);
  world.line.InjectAt(world.clock.NowMs() + 300, "k");  // between two seconds of the countdown
  ASSERT_EQ(PollUntil([](const KeyEvent& e) { return e.ch == 'k'; }, 1000), -1);
  EXPECT_EQ(world.line.Sent().find('\x1b'), std::string::npos);
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(world.line.Sent());
  EXPECT_EQ(caller.RowText(1).substr(0, 17), "Message:hi there ");
  EXPECT_EQ(caller.RowText(2).substr(0, 31), "INACTIVITY TIMEOUT IN 25 sec.! ");
  EXPECT_EQ(caller.RowText(3).substr(0, 9), "the menu ");
  EXPECT_EQ(caller.RowText(4), "the menu" + std::string(72, ' '));
  EXPECT_EQ(caller.CursorPos(), std::make_pair(9, 4));
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
  EXPECT_EQ(world.console.WhereX(), 9);
  EXPECT_EQ(Session().inactivityLeft, 120);
}

TEST_F(KeyInputTest, NoCountdownWithoutATimeOutOrInTheLocalSession) {
  SetTimeout(0);
  EXPECT_EQ(PollFor(300000), -1);
  SetTimeout(60);
  Session().localSession = true;
  Session().remoteLink = false;
  world.keyboard.PushAt(world.clock.NowMs() + 1000, {'a', 0x1E});
  EXPECT_EQ(PollFor(300000), -1);
  EXPECT_EQ(world.line.Sent().find("INACTIVITY"), std::string::npos);
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Session().inactivityLeft, 60);  // the key still reset it
}

TEST_F(KeyInputTest, IdlePollingSleepsInsteadOfSpinning) {
  // With the countdown running the periodic checks share its wake-up: once a second.
  SetTimeout(120);
  EXPECT_EQ(PollFor(60000), -1);
  EXPECT_GE(world.idle.waits, 58);
  EXPECT_LE(world.idle.waits, 62);
  // Without it the checks alone wake the door, every 0.9 seconds: an announced
  // deadline is slept to, however far off.
  SetTimeout(0);
  world.idle.waits = 0;
  EXPECT_EQ(PollFor(60000), -1);
  EXPECT_GE(world.idle.waits, 64);
  EXPECT_LE(world.idle.waits, 68);
}

TEST_F(KeyInputTest, MenuDigitsAreCursorKeysFromBothEnds) {
  struct Case {
    char digit;
    uint16_t code;
  };
  for (Case c : {Case{'8', 0x4800}, Case{'2', 0x5000}, Case{'4', 0x4B00}, Case{'6', 0x4D00}, Case{'5', '5'}}) {
    world.keyboard.Push({static_cast<uint8_t>(c.digit), 0});
    world.line.Inject(std::string(1, c.digit));
    for (bool local : {true, false}) {
      KeyEvent event;
      ASSERT_EQ(world.RunUntilExit([&] {
        do GetMenuKey(event);
        while (event.Empty());
      }),
                -1);
      EXPECT_EQ(event.Code(), c.code) << c.digit;
      EXPECT_EQ(event.fromLocal, local);
    }
  }
}

}  // namespace
}  // namespace zyp
