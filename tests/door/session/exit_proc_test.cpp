// The exit procedure: node files removed, the run-time error screen and report.
#include "door/session/exit_proc.h"

#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "platform/platform.h"
#include "tests/door/input/input_env.h"

namespace zyp {
namespace {

// The tests end the program on purpose through platform::EndProgram or platform::RunError.
// RunUntilExit catches that end and returns the exit code, after which the files, the screen and
// the speaker can be checked.
class ExitProcTest : public test::InputTest {
 protected:
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    std::string text = world.ReadFile("bbs/VRG!ERR.TXT");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        // The marker makes a missing CR LF visible in a comparison. The loop has to stop here,
        // because npos + 2 would wrap around to 1 and start again near the beginning of the text.
        lines.push_back(text.substr(at) + "<no line end>");
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

TEST_F(ExitProcTest, NormalEndRemovesThisNodesFilesOnly) {
  Session().nodeNumber = 4;
  // The number after the dot is the node. The files of node 5 are there to show that the removal
  // follows Session().nodeNumber.
  for (const char* name : {"sema/USERDOES.4", "sema/RAREADY.4", "sema/USERDOES.5", "sema/RAREADY.5"}) world.WriteFile(name, "x");
  EXPECT_EQ(world.RunUntilExit([] { platform::EndProgram(0); }), 0);
  EXPECT_FALSE(world.Exists("sema/USERDOES.4"));
  EXPECT_FALSE(world.Exists("sema/RAREADY.4"));
  EXPECT_TRUE(world.Exists("sema/USERDOES.5"));
  EXPECT_TRUE(world.Exists("sema/RAREADY.5"));
  EXPECT_FALSE(world.Exists("bbs/VRG!ERR.TXT"));
  EXPECT_EQ(world.speaker.Tones(), 0);
}

TEST_F(ExitProcTest, LocalSessionTouchesNoNodeFiles) {
  // The files below belong to node 2, whose USERDOES file is removed at the end of a session that
  // is not local.
  Session().localSession = true;
  world.WriteFile("sema/USERDOES.2", "x");
  world.WriteFile("sema/RAREADY.2", "x");
  EXPECT_EQ(world.RunUntilExit([] { platform::EndProgram(0); }), 0);
  EXPECT_TRUE(world.Exists("sema/USERDOES.2"));
  EXPECT_TRUE(world.Exists("sema/RAREADY.2"));
}

TEST_F(ExitProcTest, RunTimeErrorIsShownReportedAndEndsWithItsNumber) {
  world.clock.Set(1996, 12, 24, 9, 5, 3);
  world.WriteFile("sema/USERDOES.2", "x");
  const int64_t start = world.clock.NowMs();
  // The address is reported relative to the program base, with the upper and the lower 16 bits
  // apart: 0x1A2B3C becomes 001A:2B3C. The error number is also the exit code.
  EXPECT_EQ(world.RunUntilExit([] { platform::RunError(200, platform::ProgramBase() + 0x1A2B3C); }), 200);
  EXPECT_FALSE(world.Exists("sema/USERDOES.2"));
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"24.12.96 09:05:03", "Program /opt/zyp/ZYP.EXE",
                                                     "ERROR: Division by zero (200) at 001A:2B3C.",
                                                     std::string(50, '-')}));
  EXPECT_EQ(Row(1), "ERROR: Division by zero (200) at 001A:2B3C.");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Please call one of the Vargo! Reg or Distsites, upload the VRG!ERR.TXT");
  EXPECT_EQ(Row(4), "and notify the coder of this program. Thanks for your support!");
  EXPECT_EQ(world.console.AttrAt(1, 1), 12);
  // Four short beeps and a long one, 1000 Hz.
  ASSERT_EQ(world.speaker.Tones(), 5);
  // The events with 0 hertz are the silences that end the tones.
  for (const auto& e : world.speaker.events) EXPECT_TRUE(e.hertz == 0 || e.hertz == 1000);
  // The four short beeps take 4 * 5 * 55 = 1100 ms and the long one 10 * 55 = 550 ms, so the clock
  // has to advance by 1650 ms.
  EXPECT_NEAR(static_cast<double>(world.clock.NowMs() - start), 4 * 5 * 55 + 10 * 55, 1);
}

TEST_F(ExitProcTest, SecondFailureAppendsBelowTheFirst) {
  world.WriteFile("bbs/VRG!ERR.TXT", "earlier report\r\n");
  EXPECT_EQ(world.RunUntilExit([] { platform::RunError(203, platform::ProgramBase() + 0x10); }), 203);
  std::vector<std::string> lines = ReportLines();
  // One old line and the four of a new report. The error text is the third line of a report and so
  // has index 3 here.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier report");
  EXPECT_EQ(lines[3], "ERROR: Heap overflow error (203) at 0000:0010.");
}

// An exit code other than zero is not enough for a report. It takes an end through a run-time
// error.
TEST_F(ExitProcTest, StopWithAnErrorlevelWritesNoReport) {
  EXPECT_EQ(world.RunUntilExit([] { platform::EndProgram(1); }), 1);
  EXPECT_FALSE(world.Exists("bbs/VRG!ERR.TXT"));
}

TEST(RuntimeErrorTextTest, TextsByNumber) {
  EXPECT_EQ(RuntimeErrorText(2), "File not found");
  EXPECT_EQ(RuntimeErrorText(100), "Disk read error");
  EXPECT_EQ(RuntimeErrorText(101), "Disk write error");
  EXPECT_EQ(RuntimeErrorText(216), "General Protection fault");
  EXPECT_EQ(RuntimeErrorText(217), "Unknown Error");
  EXPECT_EQ(RuntimeErrorText(0), "Unknown Error");
  // 256 + 200 = 456, which leaves 200 after the division by 256.
  EXPECT_EQ(RuntimeErrorText(256 + 200), "Division by zero");  // modulo 256
  EXPECT_EQ(FailureAddressText(0x0001ABCD), "0001:ABCD");
}

}  // namespace
}  // namespace zyp
