// Incoming online messages: the box, the file taken before Enter, and the
// screen put back on both ends.
#include "door/input/online_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/shared_files.h"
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
  int OpenShared(std::string_view name, platform::FileOpen how, int* e, bool* refusedLink) override {
    int handle = ForwardingFiles::OpenShared(name, how, e, refusedLink);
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

  bool Look(std::string_view name, platform::FileLook* look) override {
    if (!ForwardingFiles::Look(name, look)) return false;
    if (writersUnknown) look->writers = platform::Writers::kUnknown;
    return true;
  }

  std::string watched;
  std::function<void()> afterClose;
  // A file system where leases cannot tell whether a writer is left.
  bool writersUnknown = false;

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

  // Checks once, with no key waiting: nothing must be shown.
  void CheckExpectingNoBox() {
    world.line.TakeSent();
    ASSERT_EQ(world.RunUntilExit([] { CheckOnlineMessage(); }), -1);
    EXPECT_EQ(world.line.Sent(), "");
  }
  // The numbered lines "line 01" to "line nn", each with CR LF.
  static std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    return text;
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

TEST_F(OnlineMessagesTest, TextAfterTheBoxGoesOnWhereItWasInItsColour) {
  // What the door was writing when the box came (a pause line's next frame,
  // a line chat) goes on in its place and colour on both ends, not where the
  // box's removal ended: behind a cell in column 80, where the caller's cursor
  // waits at the row's end while the local one has gone on to the next row.
  test::VtermScreen caller(test::VtermMode::kCallerCp437);
  ASSERT_EQ(world.RunUntilExit([] {
    ClearScreen();
    GotoXY(1, 5);
    SetColor(0x17);
    OutText(std::string(80, '='));
    GotoXY(1, 10);
    SetColor(0x0E);
    OutText("Press ENTER");
  }), -1);
  world.WriteFile(kMessage, Message("From Ann, node 1", "hello"));
  CheckWithEnterAfter(2000);
  ASSERT_EQ(world.RunUntilExit([] { OutText("\rPress ENTER!"); }), -1);
  caller.Feed(world.line.TakeSent());
  EXPECT_EQ(world.ScreenRow(10).substr(0, 12), "Press ENTER!");
  EXPECT_EQ(world.ScreenRow(5), std::string(80, '='));
  EXPECT_EQ(world.console.AttrAt(12, 10), 0x0E);
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 24}), "");
}

TEST_F(OnlineMessagesTest, APlainCallersBoxIsLinesOfItsOwnAndTheInterruptedLineComesAgainUnderIt) {
  // A teletype: the box starts on a new line, its rows follow one another
  // without empty ones, and nothing is painted back over it. The line being
  // typed when it came is written again under it, the cursor where it was.
  DoorSession& s = Session();
  s.ansiMode = false;
  s.plainMode = true;
  world.console.ClearWindow();
  ASSERT_EQ(world.RunUntilExit([] {
    OutRaw("Message:hello world");
    MoveCursor(-5);
  }), -1);
  world.WriteFile(kMessage, Message("From Ann, node 1", "hello"));
  CheckWithEnterAfter(2000);
  ASSERT_EQ(world.RunUntilExit([] { OutRaw("W"); }), -1);
  const std::string sent = world.line.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_NE(sent.find("world\b\b\b\b\b\r\n\xDA\xC4"), std::string::npos);
  test::VtermScreen caller(test::VtermMode::kCallerCp437, 80, 24);
  caller.Feed(sent);
  EXPECT_EQ(caller.RowText(1).substr(0, 20), "Message:hello world ");
  EXPECT_EQ(caller.RowText(2).substr(0, 2), "\xDA\xC4");
  EXPECT_EQ(caller.RowText(3), "\xB3" "From Ann, node 1" + std::string(62, ' ') + "\xB3");
  EXPECT_EQ(caller.RowText(5), "\xB3hello" + std::string(73, ' ') + "\xB3");
  EXPECT_EQ(caller.RowText(6).substr(0, 2), "\xC0\xC4");
  EXPECT_EQ(caller.RowText(7), "Message:hello World" + std::string(61, ' '));
  EXPECT_EQ(caller.CursorPos(), std::make_pair(16, 7));
  EXPECT_EQ(test::CompareWithImage(caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
  EXPECT_EQ(world.console.WhereX(), 16);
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

TEST_F(OnlineMessagesTest, AWriterStillWritingIsWaitedForAndAClosedFileIsTakenAtOnce) {
  // Another program writes the header, and the text a while later.
  std::ofstream sender(world.PathOf(kMessage), std::ios::app | std::ios::binary);
  sender << "From Ann\r\n" << std::flush;
  CheckExpectingNoBox();
  world.clock.Advance(5000);
  CheckExpectingNoBox();
  EXPECT_TRUE(world.Exists(kMessage));
  sender << "\r\nhello\r\n";
  sender.close();
  // Closed: taken at the very next check, whole.
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("From Ann"), std::string::npos);
  EXPECT_NE(world.line.Sent().find("hello"), std::string::npos);
  EXPECT_FALSE(world.Exists(kMessage));
  EXPECT_FALSE(world.Exists(kTaken));
}

TEST_F(OnlineMessagesTest, AWriterThatKeepsTheFileOpenIsTakenWhenStillAndWhatItWritesLaterFollows) {
  std::ofstream sender(world.PathOf(kMessage), std::ios::app | std::ios::binary);
  sender << Message("From Ann", "first") << std::flush;
  CheckExpectingNoBox();
  world.clock.Advance(kHeldOpenMs);
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("first"), std::string::npos);
  EXPECT_FALSE(world.Exists(kMessage));  // the sender sees it arrived
  EXPECT_TRUE(world.Exists(kTaken));     // kept while the writer holds it
  // The writer goes on in the file it opened before the take.
  sender << Message("From Ann", "second") << std::flush;
  world.line.TakeSent();
  CheckWithEnterAfter(1000);
  const std::string sent = world.line.Sent();
  EXPECT_NE(sent.find("second"), std::string::npos);
  EXPECT_EQ(sent.find("first"), std::string::npos);
  sender.close();
  CheckExpectingNoBox();
  EXPECT_FALSE(world.Exists(kTaken));
}

TEST_F(OnlineMessagesTest, WhereWritersCannotBeToldAFileIsTakenOnceItHasBeenStill) {
  files.writersUnknown = true;
  world.WriteFile(kMessage, "From Ann\r\n");
  CheckExpectingNoBox();
  world.clock.Advance(1000);
  std::ofstream(world.PathOf(kMessage), std::ios::app | std::ios::binary) << "\r\nhello\r\n";
  CheckExpectingNoBox();  // it changed: the wait starts again
  world.clock.Advance(kStillMs - 100);
  CheckExpectingNoBox();
  world.clock.Advance(100);
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("From Ann"), std::string::npos);
  EXPECT_NE(world.line.Sent().find("hello"), std::string::npos);
  EXPECT_FALSE(world.Exists(kMessage));
  // The taken file gets the same time again before it goes.
  EXPECT_TRUE(world.Exists(kTaken));
  world.clock.Advance(kStillMs);
  CheckExpectingNoBox();
  EXPECT_FALSE(world.Exists(kTaken));
}

TEST_F(OnlineMessagesTest, TheTakeWaitsForASendersLockButNotPastTheTimeOut) {
  files.writersUnknown = true;  // a shared folder: only stillness and the lock tell
  Session().config.SetLogFileName(world.Dir() + "/bbs/ra.log");
  Session().logEnabled = true;
  world.WriteFile(kMessage, Message("From Ann", "hello"));
  int error = 0;
  const int sender = world.files->OpenShared(world.PathOf(kMessage), platform::FileOpen::kAppend, &error, nullptr);
  ASSERT_GE(sender, 0);
  ASSERT_EQ(world.files->TryLock(sender, 0, 0, platform::LockMode::kWriting), platform::LockTry::kLocked);
  CheckExpectingNoBox();
  world.clock.Advance(kStillMs);
  const int64_t start = world.clock.NowMs();
  int64_t boxAt = -1;
  idle.probe = [&] {
    if (boxAt < 0 && Row(1).find("ONLINE MESSAGE") != std::string::npos) boxAt = world.clock.NowMs();
  };
  CheckWithEnterAfter(kLockWaitMs + 1000);
  world.files->Close(sender);
  ASSERT_GE(boxAt, 0);
  EXPECT_GE(boxAt - start, kLockWaitMs);
  EXPECT_LT(boxAt - start, kLockWaitMs + 100);
  EXPECT_NE(world.line.Sent().find("hello"), std::string::npos);
  EXPECT_FALSE(world.Exists(kMessage));
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("Lock on NODE2.RA held over 3 s by another program: going ahead"),
            std::string::npos);
}

TEST_F(OnlineMessagesTest, BytesThatReachTheTakenFileAfterItWasReadKeepItUntilTheyAreShown) {
  // A sender whose lock does not reach this machine writes just after the
  // take, while the receiver reads what the file held.
  world.WriteFile(kMessage, Message("From Ann", "first"));
  files.watched = "NODE2.$RA";
  files.afterClose = [&] {
    std::ofstream(world.PathOf(kTaken), std::ios::app | std::ios::binary) << Message("From Bob", "late");
  };
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("first"), std::string::npos);
  EXPECT_EQ(world.line.Sent().find("late"), std::string::npos);
  ASSERT_TRUE(world.Exists(kTaken));
  world.line.TakeSent();
  CheckWithEnterAfter(1000);
  EXPECT_NE(world.line.Sent().find("late"), std::string::npos);
  EXPECT_EQ(world.line.Sent().find("first"), std::string::npos);
  EXPECT_FALSE(world.Exists(kTaken));
}

TEST_F(OnlineMessagesTest, ABoxShowsWhatFitsAndTheRestComesInTheNextBoxesInOrder) {
  world.WriteFile(kMessage, NumberedLines(50));
  std::vector<std::string> lines;
  std::vector<int> bottomRows;
  bool captured = false;
  idle.probe = [&] {
    if (captured || Row(1).find("ONLINE MESSAGE") == std::string::npos) return;
    captured = true;
    int row = 2;
    for (; row < 25 && Row(row).find("HiT ENTER") == std::string::npos; ++row) lines.push_back(Row(row));
    bottomRows.push_back(row);
  };
  for (int box = 0; box < 3; ++box) {
    captured = false;
    CheckWithEnterAfter(1000);
    EXPECT_TRUE(captured);
    EXPECT_FALSE(world.Exists(kMessage));
    EXPECT_EQ(world.Exists(kTaken), box < 2);  // the rest waits in the private file
  }
  // 24 rows on the caller's screen: the bottom frame on row 23 at the lowest.
  EXPECT_EQ(bottomRows, (std::vector<int>{23, 23, 10}));
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(), "\xB3line 01" + std::string(71, ' ') + "\xB3");
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(lines[i - 1].substr(1, 7), "line " + std::string(i < 10 ? "0" : "") + std::to_string(i));
}

TEST_F(OnlineMessagesTest, AHugeFileGoesToTheCallerABoxAtATimeAndTheRestIsGivenBackAtTheEnd) {
  std::string huge;
  for (int i = 0; huge.size() < 5 * 1024 * 1024; ++i) huge += "message line " + std::to_string(i) + std::string(50, '.') + "\r\n";
  world.WriteFile(kMessage, huge);
  CheckWithEnterAfter(1000);
  EXPECT_LT(world.line.Sent().size(), 8000u);
  EXPECT_NE(world.line.Sent().find("message line 20."), std::string::npos);
  EXPECT_EQ(world.line.Sent().find("message line 21."), std::string::npos);
  // The door ends: what was not shown goes back for the next run, nothing else.
  ReleaseTakenMessages();
  EXPECT_FALSE(world.Exists(kTaken));
  const std::string rest = world.ReadFile(kMessage);
  EXPECT_EQ(rest, huge.substr(huge.find("message line 21.")));
}

TEST_F(OnlineMessagesTest, ALineWithoutEndLongerThanABoxReadAndTheEndOfTextAreShownOnce) {
  world.WriteFile(kMessage, std::string(40000, 'y') + "\r\nafter\r\n\x1a" + std::string(30000, 'z'));
  CheckWithEnterAfter(1000);
  std::string sent = world.line.TakeSent();
  EXPECT_NE(sent.find(std::string(255, 'y')), std::string::npos);
  EXPECT_EQ(sent.find(std::string(256, 'y')), std::string::npos);
  // The rest of that line comes as lines of its own; the text ends at the ^Z.
  for (int box = 0; box < 4 && world.Exists(kTaken); ++box) {
    CheckWithEnterAfter(1000);
    sent += world.line.TakeSent();
  }
  EXPECT_NE(sent.find("after"), std::string::npos);
  EXPECT_EQ(sent.find('z'), std::string::npos);
  EXPECT_FALSE(world.Exists(kTaken));
  world.WriteFile(kMessage, "\x1a" + std::string(20000, 'z'));
  CheckExpectingNoBox();
  EXPECT_FALSE(world.Exists(kMessage));
  EXPECT_FALSE(world.Exists(kTaken));
}

TEST_F(OnlineMessagesTest, BellsAndPausesOfTheMessagesAreBoundedPerBox) {
  world.WriteFile(kMessage, "ring\x19\x07\xff" + std::string(20, '\x07') + "\r\n" + std::string(40, '\x17') + "\r\n");
  const int64_t start = world.clock.NowMs();
  CheckWithEnterAfter(0);
  // Three pauses of a second, then the Enter that was waiting all along.
  EXPECT_LT(world.clock.NowMs() - start, 3 * 990 + 500);
  EXPECT_GE(world.clock.NowMs() - start, 3 * 990);
  const std::string sent = world.line.Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x07'), 2);  // one from the message, one the box's own
  EXPECT_EQ(world.presenter.bells, 0);
}

TEST_F(OnlineMessagesTest, ACallerWhoHangsUpDuringTheMessagesPausesEndsTheDoorAtOnce) {
  world.WriteFile(kMessage, std::string(255, '\x17') + "\r\n" + std::string(255, '\x17') + "\r\n");
  const int64_t start = world.clock.NowMs();
  world.line.DropCarrierAt(start + 1500);
  EXPECT_EQ(world.RunUntilExit([] { CheckOnlineMessage(); }), 6);
  EXPECT_LT(world.clock.NowMs() - start, 2000);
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

TEST(SplitTextLinesTest, LineEndsTheEndOfTextAndAnUnfinishedLastLine) {
  auto texts = [](std::string_view bytes, bool whole, bool* eot = nullptr) {
    bool ended = false;
    std::vector<std::string> out;
    for (const TextLine& line : SplitTextLines(bytes, whole, &ended)) out.push_back(line.text + "@" + std::to_string(line.end));
    if (eot != nullptr) *eot = ended;
    return out;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(texts("a\r\nb\nc\rd", true), (Lines{"a@3", "b@5", "c@7", "d@8"}));
  EXPECT_EQ(texts("a\r\nb\nc\rd", false), (Lines{"a@3", "b@5", "c@7"}));  // d may go on
  EXPECT_EQ(texts("a\r", false), (Lines{}));                                 // the LF may follow
  EXPECT_EQ(texts("a\r\n\r\nb\r\n", false), (Lines{"a@3", "@5", "b@8"}));
  bool ended = false;
  EXPECT_EQ(texts("a\r\n\x1a" "b\r\n", false, &ended), (Lines{"a@3"}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(texts(std::string(300, 'x') + "\r\ny", true).front(), std::string(255, 'x') + "@302");
}

TEST(FileCompleteTest, ClosedAtOnceOpenOrUnknownOnlyOnceStillOrSeenClosed) {
  using platform::Writers;
  struct Step {
    int64_t atMs;
    int64_t size;
    Writers writers;
    bool closedByWriter;
    bool complete;
  };
  const Step steps[] = {
      {0, 10, Writers::kNone, false, true},      // its writer has closed it
      {0, 10, Writers::kSome, false, false},     // still open
      {9000, 10, Writers::kSome, false, false},  // open and still, not yet long enough
      {10000, 10, Writers::kSome, false, true},  // a writer that holds it open without writing
      {10100, 20, Writers::kSome, false, false}, // it wrote again: the wait starts over
      {10200, 20, Writers::kSome, true, false},  // one writer closed it; the lease says another still writes
      {11000, 30, Writers::kUnknown, false, false},
      {12400, 30, Writers::kUnknown, false, false},
      {12500, 30, Writers::kUnknown, false, true},  // unknown writers: still for 1.5 s
      {12600, 40, Writers::kUnknown, false, false},
      {12700, 40, Writers::kUnknown, true, true},   // unknown writers: a folder watch saw it closed
  };
  Stillness still;
  for (const Step& step : steps) {
    FileSighting sighting;
    sighting.look = {step.size, step.size * 7, step.writers};
    sighting.closedByWriter = step.closedByWriter;
    sighting.atMs = step.atMs;
    EXPECT_EQ(FileComplete(sighting, &still), step.complete) << step.atMs;
  }
}

}  // namespace
}  // namespace zyp
