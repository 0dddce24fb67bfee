// Display files: the variant chosen for the terminal, blocks, codes and
// sequences spanning blocks, the RIP companion, and a missing file.
#include "door/output/text_display.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"

namespace zyp::test {
namespace {

// Starts each test with an ASC and an ANS variant of NEWS; a test that needs AVT, PCB or RIP
// writes it itself, so which file wins depends on what exists at that moment.
class TextDisplay : public OutputTest {
 protected:
  void SetUp() override {
    world.presenter.headless = true;
    world.WriteFile("txt/NEWS.ASC", "ascii news");
    world.WriteFile("txt/NEWS.ANS", "\x1b[1mansi news");
  }
  // The path carries no extension, which leaves the choice of variant to ShowTextFile.
  std::string News() const { return world.PathOf("txt/NEWS"); }
};

// Sent() hands over what was sent since its previous call, so each expectation covers one display.
// Variants pile up on disk as the test runs, and the order of the writes matters.
TEST_F(TextDisplay, TheVariantFollowsTheTerminal) {
  SetTerminal(Terminal::kAnsi);
  ShowTextFile(News());
  EXPECT_EQ(Sent(), "\x1b[1mansi news");
  SetTerminal(Terminal::kPlain);
  ShowTextFile(News());
  EXPECT_EQ(Sent(), "ascii news");
  // The extension given is replaced by the terminal's choice.
  ShowTextFile(News() + ".ANS");
  EXPECT_EQ(Sent(), "ascii news");
  world.WriteFile("txt/NEWS.AVT", "avatar news");
  SetTerminal(Terminal::kAnsiAvatar);
  ShowTextFile(News());
  EXPECT_EQ(Sent(), "avatar news");
  world.WriteFile("txt/NEWS.PCB", "pcb news");
  SetTerminal(Terminal::kAnsi);
  // PCB, AVT, ANS and ASC all exist by now. The ANSI caller gets PCB ahead of ANS, the AVT file is
  // passed over, and the lower-case extension is dropped like the upper-case one.
  ShowTextFile(News() + ".asc");
  EXPECT_EQ(Sent(), "pcb news");
  // A plain caller never looks past the ASC file.
  SetTerminal(Terminal::kPlain);
  ShowTextFile(News());
  EXPECT_EQ(Sent(), "ascii news");
}

TEST_F(TextDisplay, ADotInADirectoryNameIsNotAnExtension) {
  world.WriteFile("txt.d/MENU.ASC", "menu");
  SetTerminal(Terminal::kPlain);
  // Cutting this path at its last dot would leave "txt" and lose the file name; a dot counts as an
  // extension only after the last slash.
  ShowTextFile(world.PathOf("txt.d/MENU"));
  EXPECT_EQ(Sent(), "menu");
}

TEST_F(TextDisplay, CodesAndSequencesSpanTheEightyByteBlocks) {
  // 78 letters, then "@X1F" from byte 79 to 82, then an escape sequence across
  // the next boundary (byte 160).
  std::string file = std::string(78, 'a') + "@X1F" + std::string(76, 'b') + "\x1b[1;3" + "3mc";
  // 78 + 4 + 76 puts ESC at byte 159 and "[" at byte 160, so the sequence is cut after its second
  // byte.
  ASSERT_EQ(file.size(), 166u);
  world.WriteFile("txt/LONG.ASC", file);
  SetTerminal(Terminal::kAnsi);
  ShowTextFile(world.PathOf("txt/LONG"));
  // The code 1F arrives as "1;44" because the foreground 7 underneath bright white is already set.
  EXPECT_EQ(Sent(), std::string(78, 'a') + "\x1b[1;44m" + std::string(76, 'b') + "\x1b[1;33mc");
  EXPECT_EQ(AttrAt(79, 1), 0x1F);
  // Two of the 76 b's fill columns 79 and 80 of row 1, the other 74 end at column 74 of row 2, and
  // c follows in 75. It keeps blue background 1 and takes bright yellow, hence 0x1E.
  EXPECT_EQ(CharAt(74, 2), 'b');
  EXPECT_EQ(CharAt(75, 2), 'c');
  EXPECT_EQ(AttrAt(75, 2), 0x1E);
  EXPECT_EQ(Session().currentFg, 14);
}

TEST_F(TextDisplay, AnEightyOneByteFileIsShownWhole) {
  // One full block plus a single byte: a loop that stops at the last full block would lose the y,
  // which wraps to the start of row 2.
  std::string file(80, 'x');
  file += 'y';
  world.WriteFile("txt/EDGE.ASC", file);
  SetTerminal(Terminal::kPlain);
  ShowTextFile(world.PathOf("txt/EDGE"));
  EXPECT_EQ(Sent(), file);
  EXPECT_EQ(CharAt(1, 2), 'y');
}

TEST_F(TextDisplay, RipCallerGetsTheRipFileAndTheSysopSeesTheAnsiCompanion) {
  world.WriteFile("txt/NEWS.RIP", "!|rip");
  SetTerminal(Terminal::kAnsi);
  Session().ripMode = true;
  ShowTextFile(News());
  // The carriage return goes out ahead of the file because RIP commands are recognised at the
  // start of a line. The companion's text must not show up here.
  EXPECT_EQ(Sent(), "\r!|rip");
  EXPECT_EQ(world.ScreenText(), "ansi news");
  EXPECT_EQ(AttrAt(1, 1), 0x0F);
  // The flag must be back at its earlier value once both files are through; the next test but one
  // checks the same with it set beforehand.
  EXPECT_FALSE(Session().localOutputOff);
}

TEST_F(TextDisplay, RipCallerWithoutCompanionStillGetsTheFile) {
  world.WriteFile("txt/ONLY.RIP", "!|rip");
  SetTerminal(Terminal::kAnsi);
  Session().ripMode = true;
  ShowTextFile(world.PathOf("txt/ONLY"));
  EXPECT_EQ(Sent(), "\r!|rip");
  // The missing companion costs one diagnostic line but does not stop the RIP file.
  ASSERT_EQ(world.diagnostics.lines.size(), 1u);
  EXPECT_NE(world.diagnostics.lines[0].find("ONLY.ANS NOT FOUND"), std::string::npos) << world.diagnostics.lines[0];
}

TEST_F(TextDisplay, WithLocalOutputOffTheCompanionIsNotShown) {
  world.WriteFile("txt/NEWS.RIP", "!|rip");
  SetTerminal(Terminal::kAnsi);
  Session().ripMode = true;
  Session().localOutputOff = true;
  ShowTextFile(News());
  EXPECT_EQ(world.ScreenText(), "");
  EXPECT_TRUE(Session().localOutputOff);
}

TEST_F(TextDisplay, AMissingFileIsReportedAndNothingIsSent) {
  SetTerminal(Terminal::kAnsi);
  ShowTextFile(world.PathOf("txt/GONE"));
  EXPECT_EQ(Sent(), "");
  ASSERT_EQ(world.diagnostics.lines.size(), 1u);
  EXPECT_NE(world.diagnostics.lines[0].find("ERROR 002 : "), std::string::npos);
  // The report names the ASC file even for an ANSI caller, as the last variant tried.
  EXPECT_NE(world.diagnostics.lines[0].find("GONE.ASC NOT FOUND"), std::string::npos);
  ShowTextFile("");
  // An empty name adds no second report, so the count stays at one.
  EXPECT_EQ(world.diagnostics.lines.size(), 1u);
}

TEST_F(TextDisplay, KeysTypedMeanwhileWait) {
  world.keyboard.Type("abc");
  SetTerminal(Terminal::kAnsi);
  ShowTextFile(News());
  EXPECT_EQ(world.keyboard.Pending(), 3u);
}

}  // namespace
}  // namespace zyp::test
