// The sysop's chat and user editor through the real door: the sysop's keys on
// the console's pseudo-terminal, the caller on a socket, both screens read
// through terminal emulators.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "door/session/bbs_records.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_screen.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using test::kRight;
using test::kDown;

using namespace std::chrono_literals;

// The sysop's keys as the console's terminal sends them.
const std::string kAltC = "\x1b" "c";
const std::string kAltE = "\x1b" "e";
const std::string kBackspace = "\x7f";
constexpr int kMenuRow = 23;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class SysopConsoleE2eTest : public ::testing::Test {
 protected:
  SysopConsoleE2eTest() : bbs(fixture::DefaultBbs()) {}

  // Starts the door on node 1 and waits until its menu is up on both screens
  // (for an ANSI caller in its place, with the node list drawn; for a plain
  // one as a line with the selected entry in brackets).
  void StartDoor(bool ansi = true) {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    options.line = test::CallerLine::kSocket;
    door = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(door->Start(&error)) << error;
    ASSERT_TRUE(door->WaitUntil(
        [&] {
          return door->Exited() ||
                 (ansi ? CallerRow(kMenuRow).find(" EXiT ") != std::string::npos
                       : door->CallerScreen().Contains(" EXiT ") || door->CallerScreen().Contains("[EXiT]"));
        },
        20s))
        << door->CallerScreen().Text() << door->Stderr();
    ASSERT_TRUE(door->WaitUntil(
        [&] { return door->ConsoleScreen().Contains(" EXiT ") || door->ConsoleScreen().Contains("[EXiT]"); }, 10s));
    ASSERT_FALSE(door->Exited()) << door->Stderr();
    // The node list is drawn once the caller's own record is seen.
    if (ansi) {
      ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("Zephyr"); }, 10s));
    }
    std::filesystem::remove(layout.nodeWork + kExitInfoBbs);
  }

  std::string CallerRow(int row) const { return door->CallerScreen().RowText(row); }
  std::string ConsoleRow(int row) const { return door->ConsoleScreen().RowText(row); }
  bool BothShowAt(int row, const std::string& text) const {
    return CallerRow(row).find(text) != std::string::npos && ConsoleRow(row).find(text) != std::string::npos;
  }
  // The caller's screen against the sysop's, rows 1 to 23 (the status line lies below).
  std::string CallerAgainstConsole() const {
    test::CompareOptions options;
    options.rows = kMenuRow;
    return test::CompareWithImage(door->CallerScreen(), test::ImageOf(door->ConsoleScreen()), options);
  }
  // The drop file the door wrote back (under the name it spells it with).
  ExitInfo WrittenBack() const {
    ExitInfo info;
    for (const char* name : {"EXITINFO.BBS", "exitinfo.bbs"}) {
      std::string bytes = test::ReadWholeFile(layout.nodeWork + name);
      if (bytes.size() == ExitInfo::kSize) std::copy(bytes.begin(), bytes.end(), info.bytes.begin());
    }
    return info;
  }
  // The caller leaves with Enter on " EXiT ".
  int Leave() {
    door->SendCaller("\r");
    return door->WaitExit(15s);
  }

  fixture::BbsFixture bbs;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::unique_ptr<test::DoorProcess> door;
};

TEST_F(SysopConsoleE2eTest, SplitScreenChatAndTheScreenItReplacedComesBack) {
  bbs.config.SetStopClockInChat(1);
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  const ScreenImage before = test::ImageOf(door->CallerScreen());
  const std::time_t chatStarted = std::time(nullptr);

  door->SendConsole(kAltC);
  ASSERT_TRUE(door->WaitUntil([&] { return BothShowAt(1, "\xFE SYSOP \xFE") && BothShowAt(13, "\xFE Zephyr \xFE"); }, 10s))
      << door->CallerScreen().Text();
  EXPECT_EQ(CallerRow(1).substr(36, 9), "\xFE SYSOP \xFE");
  EXPECT_EQ(CallerRow(12).substr(10, 20), "CTRL-W \xF9 WiPE WiNDOW");
  EXPECT_NE(door->CallerBytes().find("The sysop breaks in for a chat..."), std::string::npos);

  door->SendConsole("hello");
  door->SendCaller("hi");
  ASSERT_TRUE(door->WaitUntil([&] { return BothShowAt(2, "hello") && BothShowAt(14, "hi"); }, 10s))
      << door->CallerScreen().Text();
  EXPECT_EQ(door->CallerScreen().Cell(1, 2).fg, 3);    // lower case: cyan
  EXPECT_EQ(door->CallerScreen().Cell(1, 14).fg, 3);

  // A full row with a last word wraps it to the next row.
  door->SendConsole("\r" + std::string(74, 'x') + " abcde");
  ASSERT_TRUE(door->WaitUntil([&] { return BothShowAt(4, "abcde"); }, 10s)) << door->CallerScreen().Text();
  EXPECT_EQ(CallerRow(3), std::string(74, 'x') + std::string(6, ' '));

  // Filling row 10 scrolls: rows 7 to 10 move up to rows 2 to 5.
  door->SendConsole("\rr5\rr6\rr7\rr8\rr9\r" + std::string(75, 'w') + " tail");
  ASSERT_TRUE(door->WaitUntil([&] { return BothShowAt(6, "tail") && BothShowAt(2, "r7"); }, 10s))
      << door->CallerScreen().Text();
  EXPECT_EQ(CallerRow(5), std::string(75, 'w') + std::string(5, ' '));
  EXPECT_EQ(CallerRow(7), std::string(80, ' '));
  ASSERT_TRUE(door->WaitUntil([&] { return CallerAgainstConsole().empty(); }, 5s)) << CallerAgainstConsole();

  // The chat runs over a change of the minute; with the clock stopped the caller keeps it.
  ASSERT_TRUE(door->WaitUntil([&] { return std::time(nullptr) / 60 != chatStarted / 60; }, 65s));
  door->SendConsole("\x1b");
  test::CompareOptions options;
  options.rows = 24;
  options.skipBottomRight = true;
  ASSERT_TRUE(door->WaitUntil([&] { return test::CompareWithImage(door->CallerScreen(), before, options).empty(); },
                              10s))
      << test::CompareWithImage(door->CallerScreen(), before, options);
  EXPECT_NE(door->CallerBytes().find("Back to where you were."), std::string::npos);
  EXPECT_EQ(door->CallerBytes().find("chat mode ended"), std::string::npos);
  ASSERT_TRUE(door->WaitUntil([&] { return CallerAgainstConsole().empty(); }, 5s)) << CallerAgainstConsole();

  EXPECT_EQ(Leave(), 0);
  const ExitInfo info = WrittenBack();
  EXPECT_GE(info.TimeLimit(), 61) << "the chat's minutes are not charged";
}

TEST_F(SysopConsoleE2eTest, LineChatForAnAvatarOnlyAndAPlainCaller) {
  struct Case {
    const char* name;
    bool avatar;
  };
  for (const Case& c : {Case{"AVATAR only", true}, Case{"plain", false}}) {
    UserRecord& caller = bbs.users[1];
    caller.SetBit(UserRecord::kAttribute, 3, false);
    caller.SetBit(UserRecord::kAttribute2, 1, c.avatar);
    bbs.exitInfo = fixture::CallerExitInfo(caller, 1, 38400, 60);
    door.reset();
    ASSERT_NO_FATAL_FAILURE(StartDoor(false)) << c.name;
    door->SendConsole(kAltC);
    ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("Hi, Zephyr...Here is your Sysop :)"); },
                                10s))
        << c.name << "\n" << door->ConsoleScreen().Text();
    door->SendConsole("hello");
    ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("hello"); }, 10s)) << c.name;
    door->SendCaller("hi");
    ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("hellohi"); }, 10s)) << c.name;
    door->SendCaller("\x1b");  // the caller cannot end it
    door->SendConsole("\x1b");
    ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("Sysop chat mode ended."); }, 10s))
        << c.name;

    // The caller got the same running text; the AVATAR caller in yellow and cyan.
    const std::string& bytes = door->CallerBytes();
    auto withoutColours = [&bytes] {
      std::string text;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x16') i += 2;  // a colour change
        else text.push_back(bytes[i]);
      }
      return text;
    };
    ASSERT_TRUE(door->WaitUntil([&] { return withoutColours().find("mode ended.") != std::string::npos; }, 10s))
        << c.name;
    const std::string text = withoutColours();
    const size_t greeting = bytes.find("The sysop breaks in for a chat...");
    ASSERT_NE(greeting, std::string::npos) << c.name;
    const std::string expected = "Hi, Zephyr...Here is your Sysop :)\r\n\r\nhellohi\r\nSysop chat mode ended.";
    ASSERT_NE(text.find("Hi, Zephyr"), std::string::npos) << c.name;
    EXPECT_EQ(text.substr(text.find("Hi, Zephyr"), expected.size()), expected) << c.name;
    EXPECT_EQ(bytes.find('\x1b', greeting), std::string::npos) << c.name;
    if (c.avatar) {
      EXPECT_NE(bytes.find("\x16\x01\x03" "hi\x16\x01\x0e", greeting), std::string::npos);
    } else {
      EXPECT_EQ(bytes.find('\x16', greeting), std::string::npos);
    }
    EXPECT_EQ(Leave(), 0) << c.name;
  }
}

TEST_F(SysopConsoleE2eTest, UserEditorSetsTheLevelAndTurnsAnsiOffForTheRestOfTheSession) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  door->SendConsole(kAltE);
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("The sysop is looking at your account"); }, 10s))
      << door->CallerScreen().Text();
  // The form with its values (the sysop's terminal may still be drawing it).
  ASSERT_TRUE(door->WaitUntil(
      [&] {
        return ConsoleRow(1).substr(4, 12) == "Name \xF9 Jane " && ConsoleRow(4).find("NOT ViSiBLE") != std::string::npos &&
               ConsoleRow(11).substr(57, 16) == "\xFB ANSI graphics ";
      },
      10s))
      << door->ConsoleScreen().Text();

  // Level: four rows down, three characters off, 250.
  door->SendConsole(Repeat(kDown, 4) + "\r" + Repeat(kBackspace, 3) + "250\r");
  ASSERT_TRUE(door->WaitUntil([&] { return ConsoleRow(5).substr(11, 4) == "250 "; }, 10s)) << door->ConsoleScreen().Text();
  // ANSI graphics: over to the right column and down to row 11, then Space.
  door->SendConsole(Repeat(kRight, 2) + Repeat(kDown, 5) + " ");
  ASSERT_TRUE(door->WaitUntil([&] { return ConsoleRow(11).substr(57, 1) == "\xFA"; }, 10s)) << ConsoleRow(11);
  const size_t sentBeforeLeaving = door->CallerBytes().size();
  door->SendConsole("\x1b");
  // A plain caller's screen is not painted again: this one shows what the caller's does.
  ASSERT_TRUE(door->WaitUntil([&] { return !door->ConsoleScreen().Contains("NOT ViSiBLE"); }, 10s));
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("WATCHiNG THiS FiNE SCREEN"); }, 10s))
      << door->ConsoleScreen().Text();

  EXPECT_EQ(Leave(), 0);
  const ExitInfo info = WrittenBack();
  EXPECT_EQ(info.User().Security(), 250);
  EXPECT_FALSE(info.User().AnsiGraphics());
  // From here on the caller gets plain text: the closing banner without any sequence.
  const std::string after = door->CallerBytes().substr(sentBeforeLeaving);
  EXPECT_NE(after.find("THANX 4 USiNG VARGO! ZYP"), std::string::npos) << after;
  EXPECT_EQ(after.find('\x1b'), std::string::npos);
}

TEST_F(SysopConsoleE2eTest, ACallerHangingUpInTheChatEndsTheDoorWithSix) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  door->SendConsole(kAltC);
  ASSERT_TRUE(door->WaitUntil([&] { return BothShowAt(1, "\xFE SYSOP \xFE"); }, 10s));
  door->SendConsole("are you there?");
  door->HangUpCaller();
  EXPECT_EQ(door->WaitExit(10s), 6);
}

// The editor reads the sysop's keyboard alone: a caller who hangs up meanwhile
// is found by the first check after it, when the sysop leaves the form.
TEST_F(SysopConsoleE2eTest, ACallerHangingUpDuringTheEditorEndsTheDoorWhenTheSysopLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  door->SendConsole(kAltE);
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("NOT ViSiBLE"); }, 10s));
  door->HangUpCaller();
  EXPECT_FALSE(door->WaitUntil([&] { return door->Exited(); }, 1500ms));
  door->SendConsole("\x1b");
  EXPECT_EQ(door->WaitExit(10s), 6);
}

TEST_F(SysopConsoleE2eTest, TheEditorEndsAsIfEscWhenTheConsoleGoesAway) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  door->SendConsole(kAltE);
  ASSERT_TRUE(door->WaitUntil([&] { return door->CallerScreen().Contains("The sysop is looking at your account"); }, 10s));
  ASSERT_TRUE(door->WaitUntil([&] { return door->ConsoleScreen().Contains("NOT ViSiBLE"); }, 10s));
  door->SendCaller("typed while waiting");
  door->HangUpConsole();
  // The caller's screen is painted again and the menu takes keys.
  ASSERT_TRUE(door->WaitUntil([&] { return !door->CallerScreen().Contains("looking at your account"); }, 10s))
      << door->CallerScreen().Text();
  EXPECT_TRUE(door->CallerScreen().Contains(" EXiT "));
  EXPECT_FALSE(door->Exited());
  EXPECT_EQ(Leave(), 0);
}

}  // namespace
}  // namespace zyp
