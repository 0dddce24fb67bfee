// Kicking a user: the semaphore file, the wait until the target's side has
// removed it, ESC, kicking one's own node, and a semaphore that cannot be made.
#include "online/kick.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "door/input/time_check.h"
#include "door/session/door_session.h"
#include "door/session/node_exchange.h"
#include "online/node_list.h"
#include "platform/platform.h"
#include "tests/door/input/input_env.h"
#include "tests/online/waiting_action_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {


constexpr int kMenuRow = 23;

class KickTest : public test::WaitingActionTest {
 protected:
  // EXITINFO.BBS in the node's folder, in any letter case, of its full size.
  bool DropFileWritten() const {
    for (const auto& entry : std::filesystem::directory_iterator(layout.nodeWork)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name == "EXITINFO.BBS") return entry.file_size() == ExitInfo::kSize;
    }
    return false;
  }

};

TEST_F(KickTest, TheSemaphoreIsCreatedAndTheKickerWaitsUntilItIsGone) {
  Start();
  WriteSemaphoreFile("RAXIT2.0", "left over");  // an existing one is emptied
  world.line.InjectAt(start + 100, "\x1b[B\r");
  bool existedAtTake = false;
  taker.TakeAt("RAXIT2.0", start + 2500, [&] { existedAtTake = std::filesystem::exists(Sema("RAXIT2.0")); });
  Run([] { KickUser(); });

  ASSERT_TRUE(taker.Taken());
  EXPECT_TRUE(existedAtTake);
  EXPECT_EQ(taker.takenBytes, "");
  // The chooser's prompt, as the caller saw it before the kick was sent.
  const std::string sent = world.line.Sent();
  test::VtermScreen choosing(test::VtermMode::kCallerCp437);
  choosing.Feed(sent.substr(0, sent.find("KICK COMMAND")));
  EXPECT_NE(choosing.RowText(kMenuRow).find("[\x1E] [\x1F] - CHOOSE NODE TO KiCK"), std::string::npos);
  const std::string row = CallerRow(kMenuRow);
  EXPECT_EQ(row.substr(0, 57), "KICK COMMAND SENT. WAITING (ESC to abort)... USER KICKED!");
  EXPECT_GE(world.clock.NowMs() - taker.takenAtMs, 18 * 55);
  // The kick leaves this node's activity text alone.
  EXPECT_EQ(ReadHostFile(Sema("USERDOES.1")).find("KICK"), std::string::npos);
}

TEST_F(KickTest, EscapeWhileWaitingLeavesTheSemaphoreInPlace) {
  Start();
  world.line.InjectAt(start + 100, "\x1b[B\r");
  world.line.InjectAt(start + 2000, "\x1b");
  Run([] { KickUser(); });
  ASSERT_TRUE(std::filesystem::exists(Sema("RAXIT2.0")));
  EXPECT_EQ(std::filesystem::file_size(Sema("RAXIT2.0")), 0u);
  EXPECT_EQ(CallerRow(kMenuRow).find("KICKED"), std::string::npos);
}

// The spinner steps every 5 clock ticks, whatever else the idle door waits for.
TEST_F(KickTest, TheSpinnerStepsEvery275Milliseconds) {
  Start();
  world.line.InjectAt(start + 100, "\x1b[B\r");
  std::vector<int64_t> steps;
  test::ProbingIdle idle(world.idle);
  size_t seen = 0;
  idle.probe = [&] {
    const std::string& sent = world.line.Sent();
    for (size_t at = sent.find("\b\b", seen); at != std::string::npos; at = sent.find("\b\b", at + 2)) {
      if (at + 3 < sent.size() && sent[at + 3] == ']') steps.push_back(world.clock.NowMs());
      seen = at + 2;
    }
  };
  test::InstallProbe(idle, &taker);
  world.line.InjectAt(start + 6000, "\x1b");
  Run([] { KickUser(); });
  ASSERT_GE(steps.size(), 2u);
  const double period = static_cast<double>(steps.back() - steps.front()) / static_cast<double>(steps.size() - 1);
  EXPECT_NEAR(period, 275, 1);
  EXPECT_GE(steps.size(), 20u);
}

class PlainKickTest : public KickTest {
 protected:
  // A plain caller with a 40 s time-out kicks node 2, whose semaphore goes
  // after 20 s, and presses a blank after `blankAtMs` (0: none); what the
  // caller's teletype shows then.
  std::unique_ptr<test::VtermScreen> KickWithTheCountdownShown(int64_t blankAtMs = 0) {
    Start();
    DoorSession& s = Session();
    s.ansiMode = false;
    s.plainMode = true;
    world.console.ClearWindow();
    world.line.TakeSent();
    s.config.SetInactivityTimeout(40);
    s.inactivityLeft = 40;
    world.line.InjectAt(start + 100, "\x1b[B\r");
    if (blankAtMs > 0) world.line.InjectAt(start + blankAtMs, " ");
    taker.TakeAt("RAXIT2.0", start + 20000);
    Run([] { KickUser(); });
    EXPECT_TRUE(taker.Taken());
    auto caller = std::make_unique<test::VtermScreen>(test::VtermMode::kCallerCp437, 80, 24);
    caller->Feed(world.line.Sent());
    EXPECT_EQ(test::CompareWithImage(*caller, world.console.Cells(), {.rows = 23, .compareColors = false}), "");
    for (int row = 1; row <= 24 && waiting == 0; ++row) {
      if (caller->RowText(row).starts_with("KICK COMMAND SENT")) waiting = row;
    }
    EXPECT_GT(waiting, 0) << caller->Text();
    return caller;
  }
  static std::string Trimmed(const test::VtermScreen& caller, int row) {
    std::string text = caller.RowText(row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  int waiting = 0;  // the row of the waiting line
};

TEST_F(PlainKickTest, TheSpinnerStandsStillUnderTheCountdownAndTheNoticeGetsALine) {
  // A teletype cannot go back up to the spinner: while the inactivity countdown
  // has the line under it, the spinner does not turn over the countdown's text,
  // and the notice that the kick took comes on a line of its own.
  const auto caller = KickWithTheCountdownShown();
  ASSERT_GT(waiting, 0);
  EXPECT_EQ(Trimmed(*caller, waiting).substr(0, 46), "KICK COMMAND SENT. WAITING (ESC to abort)... [");
  EXPECT_EQ(Trimmed(*caller, waiting).size(), 48u);  // the spinner and its closing bracket
  const std::string countdown = Trimmed(*caller, waiting + 1);
  EXPECT_TRUE(countdown.starts_with("INACTIVITY TIMEOUT IN ") && countdown.ends_with(" sec.!") && countdown.size() == 30)
      << countdown;
  EXPECT_EQ(Trimmed(*caller, waiting + 2), "USER KICKED!");
}

TEST_F(PlainKickTest, AKeyBringsTheWaitingLineBackAndTheSpinnerTurnsThere) {
  const auto caller = KickWithTheCountdownShown(16000);
  ASSERT_GT(waiting, 0);
  // The key gave the countdown's line back to the waiting line, and the
  // spinner turned again there.
  const std::string sent = world.line.Sent();
  const size_t resumed = sent.rfind("KICK COMMAND SENT");
  ASSERT_NE(resumed, std::string::npos);
  int steps = 0;
  for (const char* step : {"\b\b|]", "\b\b/]", "\b\b-]", "\b\b\\]"}) {
    for (size_t at = sent.find(step, resumed); at != std::string::npos; at = sent.find(step, at + 1)) ++steps;
  }
  EXPECT_GE(steps, 10);  // four seconds of steps of 275 ms
  EXPECT_EQ(Trimmed(*caller, waiting + 1), "KICK COMMAND SENT. WAITING (ESC to abort)... USER KICKED!");
}

TEST_F(KickTest, NodeTwelveIsKickedWithItsOwnFileAndNodeOneGoesOn) {
  StartDoor();
  EXPECT_EQ(NodeFilePath(NodeFile::kKick, 12), Session().semaphorePath + "RAXIT12.0");
  Run([] { CreateKickSemaphore(12); });
  EXPECT_TRUE(std::filesystem::exists(Sema("RAXIT12.0")));
  // Node 1's own semaphore check does not take RAXIT12.0 for its own.
  Run([] { CheckExitSemaphore(); });
}

TEST_F(KickTest, KickingTheOwnNodeEndsThisDoorWithErrorlevelZero) {
  Start();
  // The BBS's drop file goes, so that the one written back shows.
  std::filesystem::remove(layout.nodeWork + "EXITINFO.BBS");
  world.line.InjectAt(start + 100, "\r");  // node 1: this caller
  EXPECT_EQ(world.RunUntilExit([] { KickUser(); }), 0);
  EXPECT_FALSE(platform::Ending().runtimeError);
  EXPECT_TRUE(DropFileWritten()) << "the drop file is written back";
  // Within about a second of the kick.
  EXPECT_LT(world.clock.NowMs() - start, 100 + 2000);
}

TEST_F(KickTest, ASemaphoreThatCannotBeCreatedEndsTheProgramWithARunTimeError) {
  StartDoor();
  Session().semaphorePath += "no-such-folder/";
  EXPECT_EQ(world.RunUntilExit([] { CreateKickSemaphore(2); }), 3);
  EXPECT_TRUE(platform::Ending().runtimeError);
}

TEST_F(KickTest, ASemaphoreThatIsALinkIsRefusedNotFollowed) {
  StartDoor();
  const std::string target = world.PathOf("outside");
  world.WriteFile("outside", "precious");
  ASSERT_EQ(symlink(target.c_str(), Sema("RAXIT2.0").c_str()), 0);
  // Nothing can be written for the other node: access denied, a run-time error.
  EXPECT_EQ(world.RunUntilExit([] { CreateKickSemaphore(2); }), 5);
  EXPECT_TRUE(platform::Ending().runtimeError);
  EXPECT_EQ(ReadHostFile(target), "precious");
  EXPECT_NE(ReadHostFile(layout.bbs + "RA1.LOG").find("Symbolic link refused: "), std::string::npos);
}

}  // namespace
}  // namespace zyp
