// Incoming online messages: the box, the file taken before Enter, and the
// screen put back on both ends.
#include "door/input/online_messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/support/forwarding_files.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

constexpr const char* kMessage = "sema/NODE2.RA";
constexpr const char* kTaken = "sema/NODE2.$RA";

// Forwards to the real file system; runs a hook once, after the first close of
// a file whose name ends with `watched`.
class HookedFiles : public test::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  int Open(std::string_view name, platform::FileOpen how, int* e) override {
    int handle = ForwardingFiles::Open(name, how, e);
    if (handle >= 0) names_[handle] = std::string(name);
    return handle;
  }
  void Close(int handle) override {
    ForwardingFiles::Close(handle);
    std::string name = names_[handle];
    names_.erase(handle);
    if (afterClose && name.ends_with(watched)) {
      auto hook = std::move(afterClose);
      afterClose = nullptr;
      hook();
    }
  }

  std::string watched;
  std::function<void()> afterClose;

 private:
  std::map<int, std::string> names_;
};

class OnlineMessagesTest : public test::InputTest {
 protected:
  OnlineMessagesTest() : idle(world.idle), files(*world.files) { test::InstallProbe(idle, &files); }

  // Checks for messages, with Enter pressed `enterAfterMs` from now.
  void CheckWithEnterAfter(int64_t enterAfterMs) {
    world.keyboard.PushAt(world.clock.NowMs() + enterAfterMs, {13, 0x1C});
    ASSERT_EQ(world.RunUntilExit([] { CheckOnlineMessage(); }), -1) << world.ScreenText();
  }

  // A message as the sender writes it: header, empty line, text.
  static std::string Message(std::string_view from, std::string_view text) {
    return std::string(from) + "\r\n\r\n" + std::string(text) + "\r\n";
  }

  test::ProbingIdle idle;
  HookedFiles files;
};

TEST_F(OnlineMessagesTest, TwoMessagesInOneBoxWithLeadingEmptyLinesDropped) {
  world.WriteFile(kMessage, "\r\n\r\n" + Message("From Ann, node 1", "hello") + Message("From Bob, node 3", "hi"));
  bool sawBox = false;
  idle.probe = [&] {
    if (Row(1).find("ONLINE MESSAGE") == std::string::npos) return;
    sawBox = true;
    EXPECT_EQ(Row(1), "\xDA" + std::string(31, '\xC4') + "[ONLINE MESSAGE]" + std::string(31, '\xC4') + "\xBF");
    EXPECT_EQ(Row(2), "\xB3" "From Ann, node 1" + std::string(62, ' ') + "\xB3");
    EXPECT_EQ(Row(3), "\xB3" + std::string(78, ' ') + "\xB3");
    EXPECT_EQ(Row(4), "\xB3hello" + std::string(73, ' ') + "\xB3");
    EXPECT_EQ(Row(5), "\xB3" "From Bob, node 3" + std::string(62, ' ') + "\xB3");
    EXPECT_EQ(Row(7), "\xB3hi" + std::string(76, ' ') + "\xB3");
    EXPECT_EQ(Row(8), "\xC0" + std::string(34, '\xC4') + "[HiT ENTER]" + std::string(33, '\xC4') + "\xD9");
    EXPECT_EQ(world.console.AttrAt(1, 1), 0x08);
    EXPECT_EQ(world.console.AttrAt(34, 1), 0x0F);  // the O of ONLINE
    EXPECT_EQ(world.console.AttrAt(33, 1), 0x07);  // its bracket
    EXPECT_EQ(world.console.AttrAt(2, 4), 0x0F);
    // Taken before Enter: the senders see their messages arrived.
    EXPECT_FALSE(world.Exists(kMessage));
    EXPECT_FALSE(world.Exists(kTaken));
    EXPECT_FALSE(Session().sessionOpen);
  };
  CheckWithEnterAfter(3000);
  EXPECT_TRUE(sawBox);
  EXPECT_TRUE(Session().sessionOpen);
  EXPECT_NE(world.line.Sent().find("\x1b[8;80H\x07"), std::string::npos);  // the bell at the box's corner
}

TEST_F(OnlineMessagesTest, BoxLeavesNoTraceOnEitherScreen) {
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  ASSERT_EQ(world.RunUntilExit([] {
    ClearScreen();
    for (int row = 1; row <= 12; ++row) {
      GotoXY(1, row);
      SetColor(static_cast<uint8_t>(0x10 + row));
      OutText("Row " + std::to_string(row) + " of the node list, with some text on it");
    }
    SetColor(7);
  }), -1);
  caller.Feed(world.line.TakeSent());
  const ScreenImage before = world.console.Cells();
  ASSERT_EQ(test::CompareWithImage(caller, before, {.rows = 24}), "");

  world.WriteFile(kMessage, Message("From Ann, node 1", "a longer line of text that covers more of the rows"));
  CheckWithEnterAfter(2000);
  caller.Feed(world.line.TakeSent());
  EXPECT_EQ(world.console.Cells(), before);
  EXPECT_EQ(test::CompareWithImage(caller, before, {.rows = 24}), "");
}

TEST_F(OnlineMessagesTest, NoCodeInAMessageActsOnThisSession) {
  Session().remoteLink = true;
  Session().ansiMode = true;
  Session().plainMode = false;
  Session().user.SetAttribute(0x04);
  world.WriteFile("txt/NEWS.ASC", "the news");
  Session().textPath = world.PathOf("txt") + "/";
  // The reproducers of a hang-up and a file shown, a wait for Enter, the user
  // flag codes, clearing; the first ^A is a blank, as it always was.
  world.WriteFile(kMessage, std::string("one\x01two\x01\r\n") + "\x0b\x1b\x0bX\r\n" + "\x0b\x19\x19\x44X\r\n" +
                                "\x0b\x1b\x0b!NEWS|\r\n" + "\x05\x04" "done\x0b/@CLS@\r\n");
  CheckWithEnterAfter(1000);
  EXPECT_EQ(world.keyboard.Pending(), 0u);  // the one Enter closed the box
  EXPECT_TRUE(world.line.dtrChanges.empty());
  EXPECT_TRUE(world.line.Carrier());
  EXPECT_EQ(Session().user.Attribute(), 0x04);
  const std::string& sent = world.line.Sent();
  EXPECT_NE(sent.find("one two\x01"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\x0bX "), std::string::npos) << sent;
  EXPECT_NE(sent.find("\x0b!NEWS| "), std::string::npos) << sent;
  EXPECT_NE(sent.find("\x05\x04" "done\x0b/@CLS@ "), std::string::npos) << sent;
  EXPECT_EQ(sent.find("news"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
}

TEST_F(OnlineMessagesTest, OtherKeysAreIgnoredWhileTheBoxWaits) {
  world.WriteFile(kMessage, Message("From Ann", "x"));
  const int64_t start = world.clock.NowMs();
  world.line.InjectAt(start + 500, "abc");
  world.keyboard.PushAt(start + 600, {' ', 0x39});
  CheckWithEnterAfter(1500);
  EXPECT_GE(world.clock.NowMs() - start, 1500);
}

TEST_F(OnlineMessagesTest, MessageAppendedWhileShowingComesInTheNextBox) {
  world.WriteFile(kMessage, Message("From Ann", "first"));
  bool appended = false;
  idle.probe = [&] {
    if (appended || Row(1).find("ONLINE MESSAGE") == std::string::npos) return;
    appended = true;
    std::ofstream(world.PathOf(kMessage), std::ios::app | std::ios::binary) << Message("From Bob", "second");
  };
  CheckWithEnterAfter(1000);
  ASSERT_TRUE(appended);
  ASSERT_TRUE(world.Exists(kMessage));
  world.line.TakeSent();
  idle.probe = nullptr;
  CheckWithEnterAfter(1000);
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("second"), std::string::npos);
  EXPECT_EQ(sent.find("first"), std::string::npos);
  EXPECT_FALSE(world.Exists(kMessage));
}

TEST_F(OnlineMessagesTest, BytesALateWriterAddsAfterTheReadAreShownNextTime) {
  world.WriteFile(kMessage, Message("From Ann", "first"));
  // A sender that opened the file before it was taken and writes only after
  // this node has read it: its bytes land in the taken file.
  std::ofstream late(world.PathOf(kMessage), std::ios::app | std::ios::binary);
  files.watched = ".$RA";
  files.afterClose = [&] { late << Message("From Bob", "late") << std::flush; };
  CheckWithEnterAfter(1000);
  EXPECT_EQ(world.line.Sent().find("late"), std::string::npos);
  EXPECT_FALSE(world.Exists(kTaken));
  ASSERT_TRUE(world.Exists(kMessage));
  EXPECT_EQ(world.ReadFile(kMessage), Message("From Bob", "late"));
  world.line.TakeSent();
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("late"), std::string::npos);
}

TEST_F(OnlineMessagesTest, LeftoverFromAnEarlierRunIsShownFirst) {
  world.WriteFile(kTaken, Message("From Ann", "before the crash"));
  world.WriteFile(kMessage, Message("From Bob", "new"));
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("before the crash"), std::string::npos);
  EXPECT_EQ(world.line.Sent().find("new"), std::string::npos);
  EXPECT_FALSE(world.Exists(kTaken));
  EXPECT_TRUE(world.Exists(kMessage));
}

TEST_F(OnlineMessagesTest, NothingInTheLocalSessionOrWithoutAFile) {
  CheckWithEnterAfter(0);
  EXPECT_EQ(world.line.Sent(), "");
  world.WriteFile(kMessage, Message("From Ann", "x"));
  Session().localSession = true;
  CheckWithEnterAfter(0);
  EXPECT_EQ(world.line.Sent(), "");
  EXPECT_TRUE(world.Exists(kMessage));
}

TEST_F(OnlineMessagesTest, TheKeyPollShowsMessagesOnlyWhileTheSessionIsOpen) {
  world.WriteFile(kMessage, Message("From Ann", "x"));
  Session().sessionOpen = false;
  EXPECT_EQ(PollFor(3000), -1);
  EXPECT_TRUE(world.Exists(kMessage));
  Session().sessionOpen = true;
  world.keyboard.PushAt(world.clock.NowMs() + 2000, {13, 0x1C});
  EXPECT_EQ(PollFor(3000), -1);
  EXPECT_FALSE(world.Exists(kMessage));
  EXPECT_NE(world.line.Sent().find("ONLINE MESSAGE"), std::string::npos);
}

TEST(SplitTextLinesTest, LineEndsAndTheEndOfText) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines("a\r\n\x1a" "b\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitTextLines(std::string(300, 'x')).front().size(), 255u);
}

}  // namespace
}  // namespace zyp
