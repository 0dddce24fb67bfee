// The sysop chat: the split screen's frame, windows, wrap, scroll and keys on
// both screens (the caller's read through a terminal emulator), and the line
// chat for AVATAR and plain callers.
#include "door/console/sysop_chat.h"

#include <gtest/gtest.h>

#include "door/console/user_editor.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

using platform::BiosKey;

constexpr BiosKey kEsc{27, 0x01};
constexpr BiosKey kEnter{13, 0x1C};
constexpr BiosKey kBackspace{8, 0x0E};
constexpr BiosKey kAltE{0, 0x12};
constexpr BiosKey kAltC{0, 0x2E};

class SysopChatTest : public test::InputTest {
 protected:
  SysopChatTest() {
    Session().user.SetHandle("Zephyr");
    world.console.SetWindow(1, 1, 80, 23);
  }

  // Keys of both sides arrive in the order they are scripted, 10 ms apart.
  void Sysop(std::string_view text) {
    for (char c : text) SysopKey({static_cast<uint8_t>(c), 0});
  }
  void SysopKey(BiosKey key) { world.keyboard.PushAt(next += 10, key); }
  void Caller(std::string_view bytes) {
    next += 10;
    world.line.InjectAt(next, bytes);
    next += 600;  // a caller's ESC waits half a second for the rest of a sequence
  }
  // Runs the chat on the script, ended by the sysop's Esc.
  void Chat(bool split = true) {
    SysopKey(kEsc);
    EXPECT_EQ(world.RunUntilExit([split] { SysopChat(split); }), -1);
    EXPECT_EQ(world.keyboard.Pending(), 0u);
  }
  // The caller's screen: everything sent, through a terminal emulator.
  test::VtermScreen CallerScreen() const {
    test::VtermScreen screen(test::VtermMode::kCallerCp437, 80, 24);
    screen.Feed(world.line.Sent());
    return screen;
  }
  // Empty when the caller's screen shows what the local one does, rows 1 to 23.
  std::string BothEqual() const {
    test::CompareOptions options;
    options.rows = 23;
    return test::CompareWithImage(CallerScreen(), world.console.Cells(), options);
  }
  std::string Cells(int column, int row, int length) const {
    return world.ScreenRow(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
  }
  uint8_t Attr(int column, int row) const { return world.console.AttrAt(column, row); }

  int64_t next = world.clock.NowMs();
};

TEST_F(SysopChatTest, TheFrameWithBothTitles) {
  Chat();
  EXPECT_EQ(Row(1), "\xDA" + std::string(35, '\xC4') + "\xFE SYSOP \xFE" + std::string(34, '\xC4') + "\xBF");
  EXPECT_EQ(Row(11), "\xC0" + std::string(78, '\xC4') + "\xD9");
  EXPECT_EQ(Row(23), Row(11));
  EXPECT_EQ(Row(12), std::string(10, ' ') + "CTRL-W \xF9 WiPE WiNDOW" + std::string(16, ' ') + "CTRL-R \xF9 REDRAW SCREEN");
  EXPECT_EQ(Row(13), "\xDA" + std::string(34, '\xC4') + "\xFE Zephyr \xFE" + std::string(34, '\xC4') + "\xBF");
  // Frame colours: white, grey, dark grey towards the title and back.
  struct Cell {
    int column, row;
    uint8_t attr;
  };
  const Cell cells[] = {
      {1, 1, 15}, {8, 1, 15}, {9, 1, 7}, {20, 1, 7}, {21, 1, 8}, {37, 1, 8}, {39, 1, 8}, {40, 1, 7}, {41, 1, 15},
      {42, 1, 7}, {43, 1, 8}, {45, 1, 8}, {60, 1, 8}, {61, 1, 7}, {72, 1, 7}, {73, 1, 15}, {80, 1, 15},
      {8, 11, 15}, {9, 11, 7}, {21, 11, 8}, {60, 11, 8}, {61, 11, 7}, {73, 11, 15}, {11, 12, 8}, {18, 12, 15},
      {20, 12, 7}, {1, 13, 15}, {21, 13, 8}, {38, 13, 8}, {39, 13, 7}, {40, 13, 15}, {41, 13, 15}, {42, 13, 7},
      {43, 13, 8}, {80, 13, 15},
  };
  for (const Cell& c : cells) EXPECT_EQ(Attr(c.column, c.row), c.attr) << c.column << "," << c.row;
  EXPECT_EQ(BothEqual(), "");
  EXPECT_EQ(world.line.Sent().find("chat mode ended"), std::string::npos);
}

TEST_F(SysopChatTest, TheNameIsCentredWhateverItsLength) {
  struct Case {
    std::string handle, name;
    int column;            // where the name starts on row 13
    uint8_t firstAttr;     // its first letter
  };
  const Case cases[] = {
      {"Bob", "Jane Doe", 40, 7},                       // three letters: all grey
      {"", "Jane Doe", 37, 8},                          // no handle: the name
      {std::string(35, 'N'), "", 24, 8},
      {"Z", "", 41, 7},
      {"", "", 39, 8},                                  // neither: USER
  };
  for (const Case& c : cases) {
    ResetSysopChat();
    Session().user.SetHandle(c.handle);
    Session().user.SetName(c.name);
    const std::string shown = ChatName();
    Chat();
    const std::string row = Row(13);
    EXPECT_EQ(row.size(), 80u) << shown;
    EXPECT_EQ(row.substr(static_cast<size_t>(c.column - 1), shown.size()), shown) << shown;
    EXPECT_EQ(row.substr(static_cast<size_t>(c.column - 3), 2), "\xFE ") << shown;
    EXPECT_EQ(Attr(c.column, 13), c.firstAttr) << shown;
    EXPECT_EQ(world.ScreenRow(13).back(), '\xBF') << shown;
  }
  EXPECT_EQ(ChatName(), "USER");
}

TEST_F(SysopChatTest, EachSideTypesIntoItsOwnWindowInClassColours) {
  Sysop("Hello 42");
  Caller("hi");
  Sysop("!");
  Chat();
  EXPECT_EQ(Row(2), "Hello 42!");
  EXPECT_EQ(Row(14), "hi");
  EXPECT_EQ(Attr(1, 2), 11);   // upper case
  EXPECT_EQ(Attr(2, 2), 3);    // lower case
  EXPECT_EQ(Attr(6, 2), 14);   // blank
  EXPECT_EQ(Attr(7, 2), 10);   // digit
  EXPECT_EQ(Attr(9, 2), 14);   // punctuation
  EXPECT_EQ(BothEqual(), "");
}

TEST_F(SysopChatTest, AFullRowWrapsItsLastWordOrStaysWhole) {
  Sysop(std::string(74, 'x') + " abcde");  // the 80th character ends a word
  Sysop("!");
  Caller(std::string(80, 'y'));             // no blank: the row stays as it is
  Caller("z");
  Chat();
  EXPECT_EQ(Row(2), std::string(74, 'x'));
  EXPECT_EQ(Row(3), "abcde!");
  EXPECT_EQ(Row(14), std::string(80, 'y'));
  EXPECT_EQ(Row(15), "z");
  EXPECT_EQ(BothEqual(), "");
}

TEST_F(SysopChatTest, FillingTheLastRowScrollsByFive) {
  for (int r = 2; r <= 9; ++r) {
    Sysop("L" + std::to_string(r));
    SysopKey(kEnter);
  }
  Sysop(std::string(75, 'w') + " tail");  // fills row 10
  Sysop("s");
  Caller(std::string("1\r2\r3\r4\r5\r6\r7\r8\r9\r"));  // Enter on row 22 scrolls too
  Caller("after");
  Chat();
  EXPECT_EQ(Row(2), "L7");
  EXPECT_EQ(Row(3), "L8");
  EXPECT_EQ(Row(4), "L9");
  EXPECT_EQ(Row(5), std::string(75, 'w'));
  EXPECT_EQ(Row(6), "tails");
  for (int r = 7; r <= 10; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(Row(14), "6");
  EXPECT_EQ(Row(17), "9");
  EXPECT_EQ(Row(18), "after");
  EXPECT_EQ(BothEqual(), "");
}

TEST_F(SysopChatTest, BackspaceOnAnEmptyRowJoinsTheRowAbove) {
  Sysop(std::string(80, 'x'));  // typing goes on in row 3
  SysopKey(kBackspace);          // back to row 2: its 80th character goes
  SysopKey(kBackspace);
  Caller("ab\r");
  Caller("\b\bc");               // joins row 14, then deletes
  SysopKey(kBackspace);          // also removes on the first row
  Caller("de\x7f");              // the caller's DEL (a terminal's Backspace key) too
  Chat();
  EXPECT_EQ(Row(2), std::string(77, 'x'));
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(14), "cd");
  EXPECT_EQ(BothEqual(), "");
}

TEST_F(SysopChatTest, WipeClearLineAndRedraws) {
  Sysop("abc");
  SysopKey(kEnter);
  Sysop("def\x19g");  // Ctrl-Y clears the row being typed on
  Caller("one\rtwo\x17three");  // Ctrl-W wipes the caller's window
  Chat();
  EXPECT_EQ(Row(2), "abc");
  EXPECT_EQ(Row(3), "g");
  EXPECT_EQ(Row(14), "three");
  EXPECT_EQ(Row(15), "");
  EXPECT_EQ(BothEqual(), "");

  // The sysop's redraw paints this screen only; the caller's redraws both.
  ResetSysopChat();
  world.line.TakeSent();
  Sysop("keep");
  Caller("mine");
  SysopKey({18, 0});
  bool localOnly = false;
  world.keyboard.PushAt(next += 10, kEsc);
  test::ProbingIdle probe(world.idle);
  test::InstallProbe(probe);
  size_t sentBeforeRedraw = 0;
  probe.probe = [&] {
    if (world.keyboard.Pending() == 2) sentBeforeRedraw = world.line.Sent().size();
    if (world.keyboard.Pending() == 1) {
      const std::string redraw = world.line.Sent().substr(sentBeforeRedraw);
      localOnly = redraw.find('\xC4') == std::string::npos && redraw.find("keep") == std::string::npos;
    }
  };
  EXPECT_EQ(world.RunUntilExit([] { SysopChat(true); }), -1);
  probe.probe = nullptr;
  EXPECT_TRUE(localOnly);
  EXPECT_EQ(Row(2), "keep");
  EXPECT_EQ(Row(14), "mine");
  EXPECT_EQ(BothEqual(), "");  // the same picture, drawn here alone

  ResetSysopChat();
  world.line.TakeSent();
  next = world.clock.NowMs();
  Sysop(std::string(80, 'q'));  // a full row, an empty one, then text
  SysopKey(kEnter);
  Sysop("after");
  Caller("x\x12");
  Chat();
  EXPECT_EQ(Row(4), "after");
  const std::string sent = world.line.Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\xBF'), 4);  // the top corners drawn twice
  EXPECT_EQ(BothEqual(), "");
}

TEST_F(SysopChatTest, TheCallersEscIsIgnoredBellsRingBothWaysAndByte255IsKeptUnseen) {
  Caller("\x1b");
  Caller("\x07\xFF" "a");
  Sysop("\x07");
  Chat();
  EXPECT_EQ(Row(14), " a");
  EXPECT_EQ(std::count(world.line.Sent().begin(), world.line.Sent().end(), '\x07'), 2);
  EXPECT_EQ(world.speaker.Tones(), 2);
  EXPECT_EQ(world.speaker.events.front().hertz, 1000);
}

TEST_F(SysopChatTest, TheUserEditorFromTheChatRedrawsIt) {
  Sysop("hi");
  SysopKey(kAltE);
  SysopKey(kEsc);  // leaves the editor
  Sysop("!");
  Chat();
  EXPECT_EQ(Row(2), "hi!");
  EXPECT_EQ(Row(13).substr(35, 10), "\xFE Zephyr \xFE");
  EXPECT_EQ(BothEqual(), "");
}

// The sysop turns the caller's ANSI off in the editor opened from the split
// screen: the caller's terminal can no longer show it, and the chat goes on
// as the line chat.
TEST_F(SysopChatTest, AnsiTurnedOffInTheEditorGoesOnAsTheLineChat) {
  Session().user.SetBit(UserRecord::kAttribute, 3, true);
  Sysop("hi");
  SysopKey(kAltE);
  for (int slot = 1; slot != 71; slot = MoveSlot(slot, 0x50)) SysopKey({0, 0x50});
  SysopKey({' ', 0});
  SysopKey(kEsc);  // leaves the editor
  Sysop("ok");
  Chat();
  EXPECT_FALSE(Session().ansiMode);
  const std::string sent = world.line.Sent();
  const size_t lineChat = sent.find("Hi, Zephyr...Here is your Sysop :)");
  ASSERT_NE(lineChat, std::string::npos);
  const std::string after = sent.substr(lineChat);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
  EXPECT_NE(after.find("ok"), std::string::npos);
  EXPECT_NE(after.find("Sysop chat mode ended."), std::string::npos);
  EXPECT_NE(world.ScreenText().find("Hi, Zephyr"), std::string::npos);
}

TEST_F(SysopChatTest, TheChatEndsWhenTheLocalKeyboardGoesAway) {
  for (bool split : {true, false}) {
    SCOPED_TRACE(split);
    Session().ansiMode = split;
    Session().avatarMode = !split;
    world.line.TakeSent();
    const int64_t start = world.clock.NowMs();
    world.keyboard.GoneAt(start + 5000);
    Caller("still here");
    EXPECT_EQ(world.RunUntilExit([] { SysopChat(true); }), -1);
    EXPECT_LE(world.clock.NowMs() - start, 5000 + (split ? 1000 : 2000));
    EXPECT_EQ(world.line.Sent().find("ended") != std::string::npos, !split);  // the line chat's closing line
    EXPECT_FALSE(ChatRunning());
    world.keyboard.GoneAt(-1);
    next = world.clock.NowMs();
  }
}

class LineChatTest : public SysopChatTest {
 protected:
  void SetTerminal(bool avatar) {
    DoorSession& s = Session();
    s.ansiMode = false;
    s.avatarMode = avatar;
    s.plainMode = !avatar;
  }
};

TEST_F(LineChatTest, AnAvatarCallerGetsTheLineChatInYellowAndCyan) {
  SetTerminal(true);
  Sysop("ok");
  Caller("yo");
  Sysop("k");
  SysopKey(kEnter);
  Caller("\x1b");  // ignored
  Chat();
  const int64_t ended = world.clock.NowMs();
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("\x16\x01\x03yo\x16\x01\x0ek\r\n"), std::string::npos);
  // Without its colour changes the text reads as typed.
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x16') i += 2;
    else text.push_back(sent[i]);
  }
  EXPECT_EQ(text, "\r\n\r\nHi, Zephyr...Here is your Sysop :)\r\n\r\nokyok\r\n\r\nSysop chat mode ended.\r\n");
  EXPECT_GE(ended - next, 990);  // the closing line stays a second
}

TEST_F(LineChatTest, APlainCallersLineWrapsItsLastWordOnce) {
  SetTerminal(false);
  Sysop(std::string(76, 'a') + " bcd");
  Sysop("e");
  Caller("\x7f" "f");  // the caller's DEL (a terminal's Backspace key) erases
  Chat();
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_EQ(sent.find('\x16'), std::string::npos);
  EXPECT_EQ(sent.substr(0, 6), "\r\n\r\nHi");
  // Back over the part of the word typed, blanks to the end of the row, the word on the next.
  EXPECT_NE(sent.find(" bc\b\b\b    bcde\b \bf\r\nSysop chat mode ended."), std::string::npos);
  const test::VtermScreen caller = CallerScreen();
  const auto [column, row] = caller.Find(std::string(76, 'a'));
  ASSERT_EQ(column, 1) << caller.Text();
  EXPECT_EQ(caller.RowText(row), std::string(76, 'a') + "    ");
  EXPECT_EQ(caller.RowText(row + 1).substr(0, 6), "bcdf  ");
}

TEST_F(LineChatTest, AlreadyChattingAltCStartsNoSecondChat) {
  SetTerminal(true);
  SysopKey(kAltC);
  Sysop("x");
  Chat();
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find("Hi, "), sent.rfind("Hi, "));
  EXPECT_EQ(sent.find("chat mode ended"), sent.rfind("chat mode ended"));
  EXPECT_FALSE(ChatRunning());
}

}  // namespace
}  // namespace zyp
