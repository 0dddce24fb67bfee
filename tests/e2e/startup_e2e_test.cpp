// Start-up of the real program: without RA, without CONFIG.RA, and on a complete
// fixture BBS, seen on the sysop's console (through a terminal emulator), on
// standard error when headless, and on the caller's line.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "door/session/usage.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
using test::LocalConsoleMode;

constexpr auto kRunLimit = 20s;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// True when `text` holds `first`, then a line end, then `second`.
bool LinesFollow(const std::string& text, const std::string& first, const std::string& second) {
  size_t at = text.find(first);
  if (at == std::string::npos) return false;
  size_t next = at + first.size();
  size_t end = text.find_first_not_of("\r\n", next);
  return end != next && end != std::string::npos && text.compare(end, second.size(), second) == 0;
}

class StartupE2eTest : public ::testing::Test {
 protected:
  StartupE2eTest() : bbs(fixture::DefaultBbs()) {}

  // Writes the fixture and starts the door in the node's work directory.
  void Start(LocalConsoleMode console, bool withRa = true, std::vector<std::string> args = {}) {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    layout = fixture::LayoutOf(bbs, folder.Path());
    test::DoorProcessOptions options;
    options.program = ZYP_BINARY;
    options.workDir = layout.nodeWork;
    for (const auto& [key, value] : fixture::DoorEnvironment(bbs, folder.Path())) {
      if (key == "RA") ra = value;
      if (key != "RA" || withRa) options.env.emplace_back(key, value);
    }
    options.console = console;
    options.line = line;
    options.consoleRows = consoleRows;
    options.args = std::move(args);
    door = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(door->Start(&error)) << error;
  }

  // What the sysop reads: the console's screen, or standard error when headless.
  std::string LocalText(LocalConsoleMode console) const {
    return console == LocalConsoleMode::kPty ? door->ConsoleScreen().Text() : door->Stderr();
  }

  fixture::BbsFixture bbs;
  test::CallerLine line = test::CallerLine::kSocket;
  test::TempFolder folder;
  fixture::BbsLayout layout;
  std::string ra;
  int consoleRows = 25;
  std::unique_ptr<test::DoorProcess> door;
};

// --help and --version print on standard output and end with exit status 0
// before anything of the door starts, even on a complete BBS with RA set:
// nothing on the console or the line, this node's record untouched.
TEST_F(StartupE2eTest, HelpAndVersionAnswerWithoutStartingASession) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--help"}, HelpText()},
      {{"-L", "--version"}, VersionText()},
      {{"/D", "--help", "--version"}, HelpText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    ASSERT_NO_FATAL_FAILURE(Start(LocalConsoleMode::kPty, /*withRa=*/true, c.args));
    const std::string userOn = test::ReadWholeFile(layout.bbs + "USERON.BBS");
    ASSERT_EQ(door->WaitExit(kRunLimit), 0) << door->Stderr();
    EXPECT_EQ(door->Stdout(), c.expected);
    EXPECT_EQ(door->Stderr(), "");
    EXPECT_EQ(door->ConsoleBytes(), "");
    EXPECT_EQ(door->CallerBytes(), "");
    EXPECT_EQ(test::ReadWholeFile(layout.bbs + "USERON.BBS"), userOn);
  }
  EXPECT_TRUE(VersionText().starts_with("VARGO! ZYP "));
  const std::string help = HelpText();
  for (const OptionHelp& o : ProgramOptions()) EXPECT_NE(help.find(o.form), std::string::npos) << o.form;
  for (const EnvironmentHelp& e : ProgramEnvironment()) EXPECT_NE(help.find(e.name), std::string::npos) << e.name;
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

TEST_F(StartupE2eTest, WithoutRaTheDoorStopsWithErrorlevelOne) {
  for (LocalConsoleMode console : {LocalConsoleMode::kPty, LocalConsoleMode::kNone}) {
    SCOPED_TRACE(console == LocalConsoleMode::kPty ? "console" : "headless");
    ASSERT_NO_FATAL_FAILURE(Start(console, /*withRa=*/false));
    ASSERT_EQ(door->WaitExit(kRunLimit), 1) << door->Stderr();
    if (console == LocalConsoleMode::kPty) {
      EXPECT_NE(door->ConsoleBytes().find("! Please set RA-Environment-Variable"), std::string::npos);
    }
    // What the sysop can still read once the door has ended.
    std::string local = LocalText(console);
    EXPECT_TRUE(LinesFollow(local, "! Please set RA-Environment-Variable", "Errorlevel 1"))
        << local << "\nstderr:\n" << door->Stderr();
    EXPECT_EQ(door->CallerBytes(), "");  // start-up messages are local only
  }
}

TEST_F(StartupE2eTest, AMissingConfigRaIsNamedWithItsFullPath) {
  for (fixture::PathStyle style : {fixture::PathStyle::kNative, fixture::PathStyle::kDos}) {
    for (LocalConsoleMode console : {LocalConsoleMode::kPty, LocalConsoleMode::kNone}) {
      SCOPED_TRACE(std::string(style == fixture::PathStyle::kDos ? "D:\\ names, " : "native names, ") +
                   (console == LocalConsoleMode::kPty ? "console" : "headless"));
      bbs.pathStyle = style;
      bbs.writeConfig = false;
      ASSERT_NO_FATAL_FAILURE(Start(console));
      ASSERT_EQ(door->WaitExit(kRunLimit), 1) << door->Stderr();
      std::string separator = (ra.back() == '/' || ra.back() == '\\') ? "" : "\\";
      std::string expected = "! ERROR 002 : " + Upper(ra + separator + "config.ra") + " NOT FOUND";
      if (console == LocalConsoleMode::kPty) {
        EXPECT_NE(door->ConsoleBytes().find(expected), std::string::npos);
      }
      std::string local = LocalText(console);
      EXPECT_NE(local.find(expected), std::string::npos) << "expected: " << expected << "\n" << local;
      EXPECT_EQ(door->CallerBytes(), "");
    }
  }
}

TEST_F(StartupE2eTest, OnACompleteBbsTheDoorEndsWithErrorlevelZero) {
  ASSERT_NO_FATAL_FAILURE(Start(LocalConsoleMode::kPty));
  // The caller leaves through the menu's first entry, " EXiT ", selected at start.
  bool menuShown = door->WaitUntil([&] { return door->Exited() || door->CallerScreen().Contains(" EXiT "); }, kRunLimit);
  ASSERT_TRUE(menuShown) << "caller:\n" << door->CallerScreen().Text() << "\nstderr:\n" << door->Stderr();
  if (!door->Exited()) door->SendCaller("\r");
  EXPECT_EQ(door->WaitExit(kRunLimit), 0) << door->Stderr();
  for (const char* alarm : {"! ERROR", "Errorlevel"}) {
    EXPECT_EQ(door->ConsoleBytes().find(alarm), std::string::npos) << alarm;
    EXPECT_EQ(door->Stderr().find(alarm), std::string::npos) << door->Stderr();
  }
}

// On an 80 x 24 console the status line keeps the bottom two rows and the rows
// above follow the cursor, so the menu on row 23 stays in sight (the title row
// goes); F9's help page shows there. The caller's 25 rows are not changed.
TEST_F(StartupE2eTest, AnEightyByTwentyFourConsoleKeepsTheMenuAndTheStatusLineInSight) {
  consoleRows = 24;
  ASSERT_NO_FATAL_FAILURE(Start(LocalConsoleMode::kPty));
  const test::VtermScreen& console = door->ConsoleScreen();
  auto rowHas = [&](int row, const char* text) { return console.RowText(row).find(text) != std::string::npos; };
  bool shown = door->WaitUntil(
      [&] { return door->Exited() || (rowHas(22, " EXiT ") && rowHas(23, "(Node 1)") && rowHas(24, "(F9)=Help")); },
      kRunLimit);
  ASSERT_TRUE(shown) << "console:\n" << console.Text() << "\nstderr:\n" << door->Stderr();
  door->SendConsole("\x1b[20~");  // F9
  EXPECT_TRUE(door->WaitUntil([&] { return rowHas(23, "ALT: (C)hat") && rowHas(24, "(S)ecurity"); }, kRunLimit))
      << console.Text();
  EXPECT_TRUE(rowHas(22, " EXiT "));
  EXPECT_TRUE(door->WaitUntil([&] { return door->CallerScreen().RowText(23).find(" EXiT ") != std::string::npos; },
                              kRunLimit))
      << door->CallerScreen().Text();
  door->SendCaller("\r");
  EXPECT_EQ(door->WaitExit(kRunLimit), 0) << door->Stderr();
}

TEST_F(StartupE2eTest, TheSysopsOwnLocalSessionEndsWithErrorlevelZero) {
  bbs.exitInfo.reset();  // no caller: the sysop's own session at the local keyboard
  bbs.doorSys.reset();
  line = test::CallerLine::kNone;
  ASSERT_NO_FATAL_FAILURE(Start(LocalConsoleMode::kPty, true, {"-N", "1"}));
  bool menuShown = door->WaitUntil([&] { return door->Exited() || door->ConsoleScreen().Contains(" EXiT "); }, kRunLimit);
  ASSERT_TRUE(menuShown) << "console:\n" << door->ConsoleScreen().Text() << "\nstderr:\n" << door->Stderr();
  if (!door->Exited()) door->SendConsole("\r");
  EXPECT_EQ(door->WaitExit(kRunLimit), 0) << door->Stderr() << door->ConsoleScreen().Text();
  EXPECT_EQ(door->CallerBytes(), "");
}

}  // namespace
}  // namespace zyp
