// Sending an online message: the bytes of the message file, appending beside
// other senders, the wait until the receiver takes the file, ESC, and a message
// to the caller's own node shown by this door's own message check.
#include "online/online_message.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "door/session/door_session.h"
#include "online/node_list.h"
#include "platform/platform.h"
#include "tests/online/waiting_action_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {


constexpr int kMenuRow = 23;

class OnlineMessageTest : public test::WaitingActionTest {
 protected:
  std::string UserDoes() const { return ReadHostFile(Sema("USERDOES.1")); }
};

TEST(OnlineMessageFormat, ThreeLinesWithTheReceiversPromptCodes) {
  EXPECT_EQ(FormatOnlineMessage("Zephyr", 4, "hi there"),
            "\x0B]497 Zephyr \x0B]496 4:\r\n"
            "\r\n"
            "hi there\r\n");
  // Every character from 32 to 255 goes into the text as it is.
  std::string all;
  for (int c = 32; c <= 255; c += 3) all.push_back(static_cast<char>(c));
  EXPECT_EQ(FormatOnlineMessage("A", 10, all), "\x0B]497 A \x0B]496 10:\r\n\r\n" + all + "\r\n");
  // The receiver reads the name as another node's text; only a line end in it
  // would break the message apart.
  EXPECT_EQ(FormatOnlineMessage("\x03" "Bad\x0B]001\r\n\x1A", 2, "x"),
            "\x0B]497 \x03" "Bad\x0B]001??? \x0B]496 2:\r\n\r\nx\r\n");
}

TEST_F(OnlineMessageTest, TheMessageIsAppendedAndTheSenderWaitsUntilItIsTaken) {
  Start();
  world.line.InjectAt(start + 100, "\x1b[B\r");  // node 2
  world.line.InjectAt(start + 300, "hello\r");
  std::string doesWhileWaiting;
  taker.TakeAt("NODE2.RA", start + 3000, [&] { doesWhileWaiting = UserDoes(); });
  Run([] { SendOnlineMessage(); });

  ASSERT_TRUE(taker.Taken());
  EXPECT_EQ(taker.takenBytes, "\x0B]497 Zephyr \x0B]496 1:\r\n\r\nhello\r\n");
  EXPECT_EQ(doesWhileWaiting, "Waiting for Message to Line 2 to arrive...\r\n");
  EXPECT_EQ(UserDoes(), "Message to Line 2 arrived!\r\n");
  EXPECT_FALSE(std::filesystem::exists(Sema("NODE2.RA")));

  // The wait ended at the take; the notice then stands about a second.
  EXPECT_GE(world.clock.NowMs() - taker.takenAtMs, 18 * 55);
  EXPECT_LT(world.clock.NowMs() - taker.takenAtMs, 18 * 55 + 5 * 55);
  const std::string row = CallerRow(kMenuRow);
  EXPECT_EQ(row.substr(0, 56), "MESSAGE SENT. WAITING (ESC to abort)... MESSAGE ARRIVED!");
  EXPECT_EQ(row.find_first_not_of(' ', 56), std::string::npos);
  test::VtermScreen screen(test::VtermMode::kCallerCp437);
  screen.Feed(world.line.Sent());
  EXPECT_EQ(test::CompareWithImage(screen, world.console.Cells(), {.rows = 23}), "");
}

TEST_F(OnlineMessageTest, TheSpinnerTurnsWhileTheSenderWaits) {
  Start();
  world.line.InjectAt(start + 100, "\x1b[B\r");
  world.line.InjectAt(start + 300, "x\r");
  taker.TakeAt("NODE2.RA", start + 4000);
  Run([] { SendOnlineMessage(); });
  const std::string sent = world.line.Sent();
  const size_t wait = sent.find("[  ");
  ASSERT_NE(wait, std::string::npos);
  const std::string spin = sent.substr(wait);
  const size_t first = spin.find("\b\b|]");
  ASSERT_NE(first, std::string::npos);
  const size_t second = spin.find("\b\b/]", first);
  const size_t third = spin.find("\b\b-]", second);
  const size_t fourth = spin.find("\b\b\\]", third);
  const size_t again = spin.find("\b\b|]", fourth);
  EXPECT_NE(again, std::string::npos) << "the bar turns in the order | / - \\ and starts over";
}

TEST_F(OnlineMessageTest, EscapeWhileWaitingLeavesTheMessageForTheReceiver) {
  Start();
  world.line.InjectAt(start + 100, "\x1b[B\r");
  world.line.InjectAt(start + 300, "see you\r");
  world.line.InjectAt(start + 2000, "\x1b");
  Run([] { SendOnlineMessage(); });
  EXPECT_EQ(ReadHostFile(Sema("NODE2.RA")), "\x0B]497 Zephyr \x0B]496 1:\r\n\r\nsee you\r\n");
  EXPECT_EQ(UserDoes(), "Waiting aborted\r\n");
  EXPECT_EQ(CallerRow(kMenuRow).find("ARRIVED"), std::string::npos);
}

TEST_F(OnlineMessageTest, NothingIsSentAfterEscapeInTheEditorOrAnEmptyLine) {
  const char* typed[] = {"hello\x1b", "\r", "\x01\x02\r"};
  Start();
  for (const char* keys : typed) {
    SCOPED_TRACE(keys);
    const int64_t now = world.clock.NowMs();
    world.line.InjectAt(now + 100, "\x1b[B\r");
    world.line.InjectAt(now + 300, keys);
    Run([] { SendOnlineMessage(); });
    EXPECT_FALSE(std::filesystem::exists(Sema("NODE2.RA")));
    EXPECT_EQ(UserDoes(), "Is writing Online Message to Line 2\r\n");
  }
}

TEST_F(OnlineMessageTest, SendersAppendWholeMessagesWithOneWriteEach) {
  StartDoor();
  // Something from a third node is already waiting.
  const std::string earlier = "\x0B]497 Kim \x0B]496 6:\r\n\r\nfirst\r\n";
  WriteSemaphoreFile("NODE2.RA", earlier);

  DoorSession& s = Session();
  int writesBefore = taker.writes;
  Run([] { AppendOnlineMessage(2, "second"); });
  EXPECT_EQ(taker.writes - writesBefore, 1);

  // A sender without a handle is named by the user name.
  s.user.SetHandle("");
  s.nodeNumber = 7;
  writesBefore = taker.writes;
  Run([] { AppendOnlineMessage(2, "third"); });
  EXPECT_EQ(taker.writes - writesBefore, 1);

  EXPECT_EQ(ReadHostFile(Sema("NODE2.RA")), earlier +
                                                "\x0B]497 Zephyr \x0B]496 1:\r\n\r\nsecond\r\n"
                                                "\x0B]497 Jane Doe \x0B]496 7:\r\n\r\nthird\r\n");
}

TEST_F(OnlineMessageTest, AFileThatCannotBeCreatedEndsTheProgramWithARunTimeError) {
  StartDoor();
  Session().semaphorePath += "no-such-folder/";
  EXPECT_EQ(world.RunUntilExit([] { AppendOnlineMessage(2, "lost"); }), 3);  // path not found
  EXPECT_TRUE(platform::Ending().runtimeError);
}

TEST_F(OnlineMessageTest, AMessageToTheOwnNodeIsShownHereAndThenCountsAsArrived) {
  Start();
  world.line.InjectAt(start + 100, "\r");  // node 1, this caller's own
  world.line.InjectAt(start + 300, "note to self\r");
  world.line.InjectAt(start + 4000, "\r");  // closes the box
  Run([] { SendOnlineMessage(); });

  // The box as it stood before Enter, with the receiver's own prompt texts.
  const std::string sent = world.line.Sent();
  const size_t bottom = sent.find("HiT ENTER");
  ASSERT_NE(bottom, std::string::npos);
  test::VtermScreen box(test::VtermMode::kCallerCp437);
  box.Feed(sent.substr(0, bottom));
  EXPECT_EQ(box.RowText(2).substr(0, 31), "\xB3Message from Zephyr on node 1:");
  EXPECT_EQ(box.RowText(4).substr(0, 13), "\xB3note to self");

  EXPECT_EQ(CallerRow(kMenuRow).substr(0, 56), "MESSAGE SENT. WAITING (ESC to abort)... MESSAGE ARRIVED!")
      << world.ScreenText();
  EXPECT_FALSE(std::filesystem::exists(Sema("NODE1.RA")));
}

TEST_F(OnlineMessageTest, AMessageFileThatIsALinkIsRefusedNotFollowed) {
  StartDoor();
  const std::string target = world.PathOf("outside");
  world.WriteFile("outside", "precious");
  ASSERT_EQ(symlink(target.c_str(), Sema("NODE2.RA").c_str()), 0);
  // Nothing can be written for the other node: access denied, a run-time error.
  EXPECT_EQ(world.RunUntilExit([] { AppendOnlineMessage(2, "lost"); }), 5);
  EXPECT_TRUE(platform::Ending().runtimeError);
  EXPECT_EQ(ReadHostFile(target), "precious");
  EXPECT_NE(ReadHostFile(layout.bbs + "RA1.LOG").find("Symbolic link refused: "), std::string::npos);
}

}  // namespace
}  // namespace zyp
