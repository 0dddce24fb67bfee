// Text another node wrote, as both ends see it: colour codes colour, glyph
// bytes show as glyphs, language prompts show, and no other code acts however
// its bytes are interleaved with terminal sequences.
#include "door/output/foreign_text.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/embedded_codes.h"
#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"
#include "tests/support/vterm_screen.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {
namespace {

class ForeignText : public OutputTest {
 protected:
  void SetUp() override {
    SetTerminal(Terminal::kAnsi);
    ReadyForKeys();
    Session().user.SetName("Sysop");
    Session().user.SetAttribute(0x08);
    Session().textPath = world.PathOf("txt") + "/";
    world.WriteFile("txt/NEWS.ASC", "the news");
    world.WriteFile("SECRET.ASC", "the secret");
    fixture::Language language;
    language.prompts = {{117, {0x0E, "Yes"}}, {118, {0x0C, "\x0b]117"}}};
    std::string bytes, error;
    ASSERT_TRUE(fixture::PromptFileBytes(language, &bytes, &error)) << error;
    world.WriteFile("LANG.PRM", bytes);
    Session().languageInfo.SetPromptFile(world.PathOf("LANG.PRM"));
  }
  std::string Foreign(std::string_view text, ForeignShow how = {}) {
    SetColor(7);
    Sent();
    (void)OutForeign(text, how);
    return Sent();
  }
};

struct ForeignCase {
  std::string text;
  std::string sent;  // to an ANSI caller, from colour 7
};

TEST_F(ForeignText, OnlyColoursAndPromptsCompleteAndEverythingElseShowsAsWritten) {
  const ForeignCase cases[] = {
      // Colour codes of every kind colour, in the caller's own terminal mode.
      {"@X1Fhi", "\x1b[1;44mhi"},
      {"\x0b[1Ehi", "\x1b[1;33;44mhi"},
      {"\x16\x01\x1Ehi", "\x1b[1;33;44mhi"},
      {"\x1b[1;31mhi\x1b[0m.", "\x1b[1;31mhi\x1b[0m."},
      {"\x0b]117!", "\x1b[1;33mYes!"},
      // A prompt inside a prompt is not read again.
      {"\x0b]118", "\x1b[1;31m\x0b]117"},
      // The codes that would hang up or show a file, however interleaved.
      {"\x0b\x1b[mX", "\x0bX"},
      {"\x0b\x16\x03X", "\x0bX"},
      {"\x0b\x19 \x01X", "\x0bX"},
      {"\x0b\x1b\x0bX", "\x0bX"},
      {"\x0b\x19\x19\x44X", "\x0bX"},
      {"\x0b\x1b\x0b!NEWS|", "\x0b!NEWS|"},
      {"\x0b\x1b[m!../SECRET|", "\x0b!../SECRET|"},
      {"\x0b..X\x0b/\x0bW\x06" "A\x06...M", "\x0b..X\x0b/\x0bW\x06" "A\x06...M"},
      {"@CLS@ @Y001-005 @Y1", "@CLS@ @Y001-005 @Y1"},
      // Control codes are glyphs; bytes a terminal acts on are blanks.
      {"\x01\x04\x05\x03\x0e\x0f\x1a\x7f", "\x01\x04\x05\x03\x0e\x0f\x1a\x7f"},
      {"a\rb\nc\x08" "d\x09" "e\x0c" "f" + std::string(1, '\0') + "g", "a b c d e f g"},
      // A code left open at the end of the text shows as far as it got.
      {"mail me@", "mail me@"},
      {"@X1", "@X1"},
      {"x\x0b", "x\x0b"},
      {"\x0b..]12", "\x0b..]12"},
      {"\x0b[", "\x0b["},
      {"\x1b[2J\x1b[10;10H\x16\x08\x05\x05\x16\x07!", "!"},
  };
  const uint8_t attribute = Session().user.Attribute();
  for (const ForeignCase& c : cases) {
    EXPECT_EQ(Foreign(c.text), c.sent) << c.text;
    EXPECT_EQ(CurrentCodeState().codeState, 0) << c.text;
  }
  EXPECT_EQ(Session().user.Attribute(), attribute);
  EXPECT_TRUE(world.line.dtrChanges.empty());
  EXPECT_TRUE(world.line.Carrier());
  EXPECT_EQ(world.line.Sent().find("news"), std::string::npos);
  EXPECT_EQ(world.line.Sent().find("secret"), std::string::npos);
}

TEST_F(ForeignText, BothScreensShowTheSameGlyphsInTheSameColours) {
  const std::string text = "\x03 love @X0Cred\x0b]117 \x16\x01\x1F" "blue\x1b[5m\x01\x02\x1b[2Jx";
  VtermScreen caller(VtermMode::kCallerCp437);
  SetColor(7);
  (void)OutForeign(text, ForeignShow{});
  caller.Feed(Sent());
  EXPECT_EQ(CompareWithImage(caller, world.console.Cells(), {.rows = 3}), "");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 21), "\x03 love redYes blue\x01\x02x");
  EXPECT_EQ(caller.Cell(1, 1).codePoint, U'\u2665');
  EXPECT_EQ(AttrAt(8, 1), 0x0C);
  EXPECT_EQ(AttrAt(11, 1), 0x0E);
  EXPECT_EQ(AttrAt(15, 1), 0x1F);
  EXPECT_EQ(AttrAt(19, 1), 0x9F);
  // An AVATAR caller gets the colours as AVATAR attributes, the rest as glyphs.
  SetTerminal(Terminal::kAvatar);
  EXPECT_EQ(Foreign(text), "\x03 love \x16\x01\x0Cred\x16\x01\x0EYes \x16\x01\x1F" "blue\x16\x01\x1F\x16\x02\x01\x02x");
}

TEST_F(ForeignText, CodesNeverRunAcrossTheEdgeOfAForeignText) {
  // A code the door's own text left open waits for the door's own text.
  OutText("@X");
  EXPECT_EQ(Foreign("1Fz"), "1Fz");
  OutText("1F");
  EXPECT_EQ(Session().currentFg, 15);
  EXPECT_EQ(Session().currentBg, 1);
  // One the other node left open is not finished by the door's text.
  SetColor(7);
  EXPECT_EQ(Foreign("\x0b"), "\x0b");
  OutText("Xok");
  EXPECT_EQ(Sent(), "Xok");
  EXPECT_TRUE(world.line.dtrChanges.empty());
  // Nor is an open sequence: the door's next colour goes out whole.
  (void)Foreign("\x1b[");
  SetColor(0x1E);
  EXPECT_EQ(Sent(), "\x1b[1;33;44m");
}

TEST_F(ForeignText, BellsAndPausesOnlyWithinTheAllowance) {
  const int64_t before = world.clock.NowMs();
  EXPECT_EQ(Foreign(std::string(20, '\x07') + std::string(20, '\x17') + "\x19\x07\xff"), "");
  EXPECT_EQ(world.clock.NowMs(), before);
  EXPECT_EQ(world.presenter.bells, 0);

  ForeignAllowance box{3, 1};
  EXPECT_EQ(Foreign("a\x07\x17" "b\x07\x17\x17\x17\x17" "c", {.allowance = &box}), "a\x07" "bc");
  EXPECT_EQ(world.clock.NowMs() - before, 3 * 990);
  EXPECT_EQ(box.pauses, 0);
  EXPECT_EQ(box.bells, 0);
  EXPECT_EQ(Foreign("\x07\x17", {.allowance = &box}), "");
  EXPECT_EQ(world.clock.NowMs() - before, 3 * 990);
}

TEST_F(ForeignText, TheColumnLimitCountsWhatIsShown) {
  EXPECT_EQ(Foreign("@X0CWATCHING", {.maxColumns = 5}), "\x1b[1;31mWATCH");
  EXPECT_EQ(ForeignWidth("@X0CWATCHING \x0b]117\x1b[1m\x07"), 12);
  EXPECT_EQ(ForeignWidth(std::string(300, 'x')), 255);
  EXPECT_EQ(ForeignWidth("\x0b]117\x0b]117\x0b]117", 7), 7);
  // Measuring shows, sends and colours nothing.
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(world.ScreenText(), "WATCH");
}

TEST_F(ForeignText, LocalOnlyTextsWaitForTheRepaint) {
  (void)OutForeign("@X0Equiet", {.toCaller = false});
  EXPECT_EQ(world.ScreenRow(1).substr(0, 5), "quiet");
  EXPECT_EQ(Sent(), "\x1b[1;33m");  // a colour change is the caller's too outside a local drawing
  BeginLocalDrawing();
  (void)OutForeign("@X0Aquieter", {.toCaller = false});
  EndLocalDrawing();
  EXPECT_EQ(Sent(), "");
}

}  // namespace
}  // namespace zyp::test
