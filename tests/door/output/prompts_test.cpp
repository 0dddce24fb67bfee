// Language prompts from the prompt file, and the pause line: animated frames in
// loop and back-and-forth order, the random choice of a prompt file, and the
// centred fallback.
#include "door/output/prompts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {
namespace {

class Prompts : public OutputTest {
 protected:
  void SetUp() override {
    world.presenter.headless = true;
    Session().raPath = world.PathOf("bbs") + "/";
    Session().languageInfo.SetPromptFile(world.PathOf("bbs/LANG.PRM"));
    WritePrompts({{1, {0x0E, "Hello"}}, {2, {0, "plain"}}, {258, {0x0E, "Press [ENTER] to continue"}}});
    ReadyForKeys();
  }
  void WritePrompts(const std::map<int, fixture::Prompt>& prompts) {
    fixture::Language language;
    language.prompts = prompts;
    std::string bytes, error;
    ASSERT_TRUE(fixture::PromptFileBytes(language, &bytes, &error)) << error;
    world.WriteFile("bbs/LANG.PRM", bytes);
  }
  // Enter from the sysop's keyboard, `ms` from now.
  void EnterAfter(int64_t ms) { world.keyboard.PushAt(world.clock.NowMs() + ms, platform::BiosKey{13, 0x1C}); }
  // Enter while frame `frame` (from 1) of an animation with `delayTicks` shows.
  void EnterWhileFrameShows(int frame, int delayTicks) { EnterAfter((frame - 1) * delayTicks * 55 + 20); }
  // The frame texts ("F1", "F2", ...) in the order they were sent.
  std::vector<std::string> FramesSent() {
    std::string sent = Sent();
    std::vector<std::string> frames;
    std::regex frame("F[0-9]");
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), frame); it != std::sregex_iterator(); ++it) {
      frames.push_back(it->str());
    }
    return frames;
  }
};

TEST_F(Prompts, PromptsCarryTheirColourAsACode) {
  EXPECT_EQ(GetPrompt(1), "@X0EHello");
  EXPECT_EQ(GetPrompt(2), "plain");
  EXPECT_EQ(GetPromptText(1), "Hello");
  EXPECT_EQ(GetPrompt(0), "");
  EXPECT_EQ(GetPrompt(259), "");
  EXPECT_EQ(GetPrompt(3), "");  // in the index, with no text
  EXPECT_TRUE(world.diagnostics.lines.empty());
}

TEST_F(Prompts, AMissingPromptFileGivesEmptyTextsAfterTheMessage) {
  Session().languageInfo.SetPromptFile(world.PathOf("bbs/NONE.PRM"));
  EXPECT_EQ(GetPrompt(1), "");
  ASSERT_EQ(world.diagnostics.lines.size(), 1u);
  EXPECT_NE(world.diagnostics.lines[0].find("NONE.PRM NOT FOUND"), std::string::npos);
}

TEST_F(Prompts, DamagedIndexEntriesGiveShortOrEmptyTexts) {
  // Prompt 1 is 300 bytes long (more than the prompt buffer), prompt 2 points
  // beyond the end of the file.
  std::string file(1330, '\0');
  auto setIndex = [&](int n, uint32_t position) {
    uint16_t word = 0;
    ASSERT_TRUE(fixture::PromptIndexWord(position, &word));
    file[2 * n] = static_cast<char>(word & 0xFF);
    file[2 * n + 1] = static_cast<char>(word >> 8);
  };
  file[0] = 3;
  setIndex(1, 1330);
  setIndex(2, 1630);
  setIndex(3, 9000);
  file += '\x0b' + std::string(299, 'p');
  file += '\x0c' + std::string("second");
  world.WriteFile("bbs/LANG.PRM", file);
  EXPECT_EQ(GetPrompt(1), "@X0B" + std::string(255, 'p'));
  EXPECT_EQ(GetPrompt(2), "@X0Csecond");  // it would end beyond the file: what is there
  EXPECT_EQ(GetPrompt(3), "");
}

TEST_F(Prompts, FallbackPauseLineIsCentredAndWaitsForEnterOnly) {
  SetTerminal(Terminal::kAvatar);
  world.keyboard.PushAt(world.clock.NowMs() + 100, platform::BiosKey{'x', 0x2D});
  EnterAfter(200);
  PausePrompt(1, true, 5);
  // The prefix counts in the length: 29 characters, so 40 - 14 columns.
  std::string expected = "\r";
  for (int i = 0; i < 26; ++i) expected += "\x16\x06";
  expected += std::string("\x16\x01\x0f\x16\x01\x0ePress [ENTER] to continue");
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(world.keyboard.Pending(), 0u);
  EXPECT_GE(world.clock.NowMs(), 200);
  EXPECT_EQ(CharAt(27, 1), 'P');
  EXPECT_EQ(AttrAt(27, 1), 0x0E);
}

TEST_F(Prompts, AnimationLoops) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.7", "3 LOOP 1 2\r\nF1   \r\nF2\r\nF3\r\n");
  world.keyboard.PushAt(world.clock.NowMs() + 60, platform::BiosKey{'x', 0x2D});
  EnterWhileFrameShows(6, 1);
  PausePrompt(7, false, 0);
  EXPECT_EQ(FramesSent(), (std::vector<std::string>{"F1", "F2", "F3", "F1", "F2", "F3"}));
}

// Frames come at their delay whatever else the idle door waits for (here the
// periodic checks and a caller's key that is not Enter), and a delay of 0 is
// one frame a clock tick, not a frame each time the loop comes round.
TEST_F(Prompts, FramesComeAtTheirDelay) {
  SetTerminal(Terminal::kAnsi);
  Session().releaseIdleTime = true;  // as the application runs: an empty key poll sleeps
  for (auto [delayTicks, frames] : {std::pair{2, 46}, {5, 19}, {0, 91}}) {
    SCOPED_TRACE(delayTicks);
    world.WriteFile("bbs/PROMPTS/PROMPT.7", "2 NO " + std::to_string(delayTicks) + " 0\rF1\rF2\r");
    Sent();
    world.line.InjectAt(world.clock.NowMs() + 1000, "x");
    const int64_t start = world.clock.NowMs();
    EnterAfter(4990);
    PausePrompt(7, false, 0);
    EXPECT_EQ(world.clock.NowMs() - start, 4990);
    EXPECT_EQ(FramesSent().size(), static_cast<size_t>(frames));
  }
}

TEST_F(Prompts, AnimationGoesBackAndForth) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.7", "3 yes 1 0\rF1\rF2\rF3\r");
  EnterWhileFrameShows(9, 1);
  PausePrompt(7, false, 7);
  EXPECT_EQ(FramesSent(), (std::vector<std::string>{"F1", "F2", "F3", "F3", "F2", "F1", "F1", "F2", "F3"}));
}

TEST_F(Prompts, AFrameIsShownOnTheLineAndTheRestOfTheLineCleared) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.2", "1 NO 1 2\r@X1FF1   \r");
  OutText("old text on the line");
  Sent();
  EnterWhileFrameShows(1, 1);
  PausePrompt(2, false, 0);
  EXPECT_EQ(Sent(), "\r\x1b[2C\x1b[1;44mF1\x1b[0;30m\x1b[K\x1b[44m\x1b[1;37m");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 6), "olF1  ");
  EXPECT_EQ(Session().currentFg, 15);
  EXPECT_EQ(Session().currentBg, 1);
}

TEST_F(Prompts, RandomChoiceFindsTheOnlyPromptFile) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.3", "1 NO 1 0\rF3\r");
  EnterWhileFrameShows(1, 1);
  PausePrompt(1, true, 5);
  EXPECT_EQ(FramesSent(), (std::vector<std::string>{"F3"}));
}

TEST_F(Prompts, PauseCodeShowsARandomPromptFile) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.4", "1 NO 1 0\rF4\r");
  EnterWhileFrameShows(1, 1);
  OutText("@Y004-004");
  EXPECT_EQ(FramesSent(), (std::vector<std::string>{"F4"}));
}

TEST_F(Prompts, WithoutAnyPromptFileTheFallbackIsUsed) {
  SetTerminal(Terminal::kAnsi);
  EnterAfter(55);
  PausePrompt(1, true, 5);
  EXPECT_NE(Sent().find("Press [ENTER] to continue"), std::string::npos);
}

TEST_F(Prompts, AFileWithoutFramesShowsEmptyFrames) {
  SetTerminal(Terminal::kAnsi);
  world.WriteFile("bbs/PROMPTS/PROMPT.9", "2 NO 1 0");
  EnterWhileFrameShows(2, 1);
  PausePrompt(9, false, 0);
  EXPECT_EQ(Sent(), "\r\x1b[30m\x1b[K\x1b[37m\r\x1b[30m\x1b[K\x1b[37m");
}

}  // namespace
}  // namespace zyp::test
