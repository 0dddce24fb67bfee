// The local screen is the master copy of what the caller sees: every byte an
// ANSI caller is sent goes into a terminal emulator (libvterm, 80 x 25), whose
// cells (character, colour, bright, blink) must equal the local screen's, for
// scripted screens and for seeded random sequences of primitives and repaints.
//
// The comparison, and the only place the differences are stated:
// - The emulator is a BBS caller's terminal: bytes are code page 437, the
//   control bytes 1-31 other than BEL, BS, TAB, LF, CR, ESC and FF show as
//   their glyphs, as on the local console, and FF clears the screen. A UTF-8
//   caller's terminal is a VT one (libvterm in UTF-8): its ESC [2J leaves the
//   cursor where it is, so the door homes it itself after a clear.
// - A blank shows only its background: blanks match whatever their foreground.
// - No repaint sends the caller's bottom-right cell (writing it would scroll
//   the caller's screen): that cell is left out once a full repaint has run,
//   or a repaint by difference has changed it locally.
// - The local console wraps as soon as column 80 is written (a PC screen does);
//   a VT terminal holds the cursor in column 80 until the next character. Both
//   agree on every cell, and the door places the cursor after a full row; the
//   random sequences do the same (a GotoXY before a relative move, a clear to
//   the end of the row or a line end that follows a write into column 80, and
//   no text into the last cell of the screen, where the local window scrolls).
// - Texts for the local screen only (OutLocal) colour with "@X" codes, which
//   act on both ends; an ANSI colour sequence in them would change the local
//   colour (and the tracked one) but not the caller's.
// - The local TAB stops at columns 8, 16, ... and SGR 7 swaps the colours once,
//   where a VT terminal stops at 9, 17, ... and keeps a reverse flag: the texts
//   here use neither.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/output/embedded_codes.h"
#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/output/text_display.h"
#include "tests/door/output/output_fixture.h"
#include "tests/support/vterm_screen.h"

namespace zyp::test {
namespace {

// Each screen is checked for a code page 437 caller and for a UTF-8 caller,
// whose terminal (libvterm in UTF-8) must show the same cells.
class TerminalOracle : public OutputTest, public ::testing::WithParamInterface<CallerCharset> {
 protected:
  void SetUp() override {
    SetTerminal(Terminal::kAnsi);
    Session().callerCharset = GetParam();
    Session().screenLength = 24;
    Session().textPath = world.PathOf("txt") + "/";
    Session().user.SetName("Sysop");
    Session().user.SetMsgsPosted(12);
    Session().nodeNumber = 3;
  }
  // Differences between the caller's terminal and the local screen.
  std::string Differences() {
    caller.Feed(Sent());
    return CompareWithImage(caller, LiveScreen(), options);
  }

  VtermScreen caller{GetParam() == CallerCharset::kUtf8 ? VtermMode::kUtf8 : VtermMode::kCallerCp437, 80, 25};
  CompareOptions options;
};

std::string CharsetName(const ::testing::TestParamInfo<CallerCharset>& info) {
  return info.param == CallerCharset::kUtf8 ? "Utf8" : "Cp437";
}
INSTANTIATE_TEST_SUITE_P(Callers, TerminalOracle, ::testing::Values(CallerCharset::kCp437, CallerCharset::kUtf8),
                         CharsetName);

// A background screen file: box drawing, colours as ANSI sequences and as
// "@X" codes, blanks skipped with a cursor-forward, fields of the user record.
const char kBackground[] =
    "\x1b[0;1;34m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
    "\xba@X1F Hello \x06.......A@X09\xba\r\n"
    "\xba\x1b[0;33;41m msgs: \x06....M   \x1b[1;34;40m\xba\x1b[5C@X8Eblink\r\n"
    "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n"
    "@X07Node \x0bW, 2@3, @@, \x1b[32m\xdb\xdb\xb1\xb1\xb0\xb0\x1b[m done\x0b/\r\n";

TEST_P(TerminalOracle, DisplayFileWithCodesFieldsAndSequences) {
  world.WriteFile("txt/MENU.ANS", kBackground);
  world.WriteFile("txt/MENU.ASC", "plain menu");
  ShowTextFile(world.PathOf("txt/MENU"));
  EXPECT_EQ(Differences(), "");
  EXPECT_TRUE(caller.Contains(" Hello Sysop    \xba"));
  EXPECT_TRUE(caller.Contains("Node 3, 2@3, @@,"));
  EXPECT_EQ(caller.Cell(2, 2).Attr(), 0x1F);
  EXPECT_EQ(caller.Cell(27, 3).Attr(), 0x8E);
}

TEST_P(TerminalOracle, LightBarMenuOverABackgroundFile) {
  world.WriteFile("txt/MENU.ANS", kBackground);
  ShowTextFile(world.PathOf("txt/MENU"));
  const char* entries[] = {" EXiT ", " ViEW USER ", " ONLiNE MESSAGE ", " KICK USER "};
  for (int selected = 0; selected < 4; ++selected) {
    GotoXY(1, 20);
    for (int i = 0; i < 4; ++i) {
      SetColor(i == selected ? 0x70 : 0x0B);
      OutText(entries[i]);
      SetColor(0x08);
      OutText("\xb3");
    }
    ClearToEol();
    ASSERT_EQ(Differences(), "") << "entry " << selected;
  }
}

// The account box the door draws over the node list, with the left border in
// the colour the row before left.
void DrawBox(int column, int row) {
  GotoXY(column, row);
  OutLine("@X08\xda" + std::string(10, '\xc4') + "[@X07ViEW@X08]" + std::string(10, '\xc4') + "\xbf");
  for (int i = 0; i < 3; ++i) {
    MoveCursor(column - 1);
    OutText("\xb3@X0F Name : \x06A");
    OutLine(std::string(static_cast<size_t>(column + 27 - platform::Console().WhereX()), ' ') + "@X08\xb3");
  }
  MoveCursor(column - 1);
  OutText("\xc0" + std::string(26, '\xc4') + "\xd9");
}

TEST_P(TerminalOracle, BoxesDrawnAndRemovedByDifference) {
  world.WriteFile("txt/MENU.ANS", kBackground);
  ShowTextFile(world.PathOf("txt/MENU"));
  ScreenImage under;
  SaveScreen(under);
  DrawBox(10, 2);
  ASSERT_EQ(Differences(), "");
  EXPECT_TRUE(caller.Contains("[ViEW]"));
  RepaintChanges(LiveScreen(), under);
  EXPECT_EQ(Differences(), "");
  EXPECT_FALSE(caller.Contains("[ViEW]"));
  // A second box near the right edge, over the menu's last rows.
  SaveScreen(under);
  DrawBox(52, 2);
  ASSERT_EQ(Differences(), "");
  RepaintChanges(LiveScreen(), under);
  EXPECT_EQ(Differences(), "");
}

TEST_P(TerminalOracle, LocallyDrawnTableSentByDifference) {
  world.WriteFile("txt/MENU.ANS", kBackground);
  ShowTextFile(world.PathOf("txt/MENU"));
  Session().classColors = {8, 14, 15, 7, 13, 1};
  for (int refresh = 0; refresh < 3; ++refresh) {
    ScreenImage before;
    SaveScreen(before);
    for (int node = 1; node <= 4; ++node) {
      platform::Console().GotoXY(3, 8 + 2 * node);
      OutLocal("@X0F0" + std::to_string(node));
      platform::Console().GotoXY(8, 8 + 2 * node);
      OutClassColoredLocal(node == refresh + 1 ? "Mad Max  Shelbyville 14400" : "Waiting for a caller ...");
      platform::Console().GotoXY(8, 9 + 2 * node);
      OutClassColoredLocal("Activity " + std::to_string(refresh * 10 + node));
    }
    RepaintChanges(before, LiveScreen());
    ASSERT_EQ(Differences(), "") << "refresh " << refresh;
  }
}

// What follows a clear starts at the top left on both ends: a line chat after
// the clear, a text with the clear code, the lock-out notice.
TEST_P(TerminalOracle, TextAfterAClearStartsAtTheTopLeft) {
  GotoXY(30, 12);
  OutText("where the cursor was");
  ClearScreen();
  OutText("top left\r\nsecond row");
  EXPECT_EQ(Differences(), "");
  EXPECT_EQ(caller.CursorPos(), std::make_pair(11, 2));
  OutText("@CLS@after the code");
  EXPECT_EQ(Differences(), "");
  EXPECT_TRUE(caller.Contains("after the code"));
  EXPECT_EQ(caller.CursorPos(), std::make_pair(15, 1));
}

TEST_P(TerminalOracle, FullRepaintOfAnAnsiPicture) {
  std::string picture;
  for (int r = 0; r < 24; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      int kind = (r * 7 + c * 3) % 11;
      if (kind < 4) {
        row += ' ';
      } else {
        row += "\x1b[" + std::to_string(30 + (r + c) % 8) + ";" + std::to_string(40 + r % 8) + "m";
        row += static_cast<char>(kind < 7 ? '\xb1' : 'A' + c % 26);
      }
    }
    picture += row;
  }
  world.WriteFile("txt/PIC.ANS", "\x1b[0m" + picture);
  GotoXY(1, 1);
  ShowTextFile(world.PathOf("txt/PIC"));
  GotoXY(20, 12);
  SetColor(0x4E);
  ScreenImage saved;
  SaveScreen(saved);
  // The sysop's shell takes the screen, then the picture comes back.
  ForceColor(0);
  ClearScreen();
  OutText("C:\\> shell");
  RepaintScreen(saved);
  options.skipCells = {{80, 24}};
  EXPECT_EQ(Differences(), "");
  EXPECT_EQ(caller.CursorPos(), std::make_pair(20, 12));
  EXPECT_EQ(Session().currentFg, 14);
  EXPECT_EQ(Session().currentBg, 4);
}

// Seeded random sequences of primitives, texts with codes and repaints.
class RandomSequence {
 public:
  explicit RandomSequence(uint32_t seed) : rng_(seed) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(1, 100) <= percent; }

  // A text of at most `room` visible columns: plain characters, glyphs, colour
  // codes, fields with widths, "@" that starts no code, cursor-forward
  // sequences, and, unless the text is for the local screen only, ANSI colour
  // sequences and clears to the end of the row (both would act on one end only).
  std::string Text(int room, bool localOnly, int* width) {
    static const std::string kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?-+=*#$%&()[]<>/|'\"~^_{}";
    static const uint8_t kGlyphs[] = {0x02, 0x03, 0x0E, 0x0F, 0x10, 0x11, 0x14, 0x15, 0x18,
                                      0x1A, 0x1E, 0x1F, 0x7F, 0x80, 0x82, 0x9B, 0xB0, 0xB1, 0xB2,
                                      0xB3, 0xC4, 0xC9, 0xCD, 0xDB, 0xE1, 0xFE, 0xFF};
    std::string text;
    int used = 0;
    int target = Uniform(1, room);
    while (used < target) {
      int left = room - used;
      int kind = Uniform(0, 99);
      if (kind < 45) {
        text += kPlain[static_cast<size_t>(Uniform(0, static_cast<int>(kPlain.size()) - 1))];
        used += 1;
      } else if (kind < 55) {
        text += static_cast<char>(kGlyphs[Uniform(0, sizeof kGlyphs - 1)]);
        used += 1;
      } else if (kind < 65) {
        text += (Chance(70) ? "@X" : "\x0b[") + Hex(static_cast<uint8_t>(Uniform(0, 255)));
      } else if (kind < 70 && left >= 2) {
        text += '@';
        text += "0139abqz!#"[Uniform(0, 9)];
        used += 2;
      } else if (kind < 80) {
        int dots = Chance(40) ? 0 : Uniform(1, 8);
        int which = Uniform(0, 2);
        const char* codes[] = {"\x06" "A", "\x06" "M", "\x0b" "W"};
        const int lengths[] = {5, 2, 1};
        int w = dots == 0 ? lengths[which] : 2 + dots;
        if (w > left) continue;
        text += codes[which][0] + std::string(static_cast<size_t>(dots), '.') + codes[which][1];
        used += w;
      } else if (kind < 90 && !localOnly) {
        static const int kSgr[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
        std::string seq = "\x1b[";
        int n = Uniform(0, 3);
        for (int i = 0; i < n; ++i) seq += (i ? ";" : "") + std::to_string(kSgr[Uniform(0, 18)]);
        text += seq + "m";
      } else if (kind < 95 && left >= 1) {
        int n = Uniform(1, std::min(left, 6));
        text += n == 1 && Chance(50) ? "\x1b[C" : "\x1b[" + std::to_string(n) + "C";
        used += n;
      } else if (!localOnly) {
        text += "\x0b/";
      }
    }
    *width = used;
    return text;
  }

  static std::string Hex(uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
  }

 private:
  std::mt19937 rng_;
};

// Steps of a random sequence, with what the door's callers do around them.
class RandomDriver {
 public:
  RandomDriver(RandomSequence& random, int rows) : r_(random), rows_(rows), next_(random.Uniform(0, 99)) {}

  // Places the cursor on both ends after a write into column 80 (see above).
  void SettleWrap() {
    if (!pendingWrap_) return;
    GotoXY(platform::Console().WhereX(), platform::Console().WhereY());
    pendingWrap_ = false;
  }

  // A text at a random place, in one or two pieces (a code may be split).
  void PositionedText() {
    int y = r_.Uniform(1, 25);
    int x = r_.Uniform(1, y == 25 ? 79 : 80);
    int room = (y == 25 ? 79 : 80) - x + 1;
    int width = 0;
    std::string text = r_.Text(room, false, &width);
    bool atEdge = x + width - 1 == 80;
    GotoXY(x, y);
    if (!atEdge && r_.Chance(25)) {
      text += "\r\n";
      if (y == 25) Scrolled();
    }
    size_t cut = static_cast<size_t>(r_.Uniform(0, static_cast<int>(text.size())));
    OutText(text.substr(0, cut));
    OutText(text.substr(cut));
    pendingWrap_ = atEdge;
  }

  void ClassText() {
    int y = r_.Uniform(1, 24);
    int x = r_.Uniform(1, 70);
    Session().classColors = {static_cast<uint8_t>(r_.Uniform(0, 15)), static_cast<uint8_t>(r_.Uniform(0, 15)),
                             static_cast<uint8_t>(r_.Uniform(0, 15)), static_cast<uint8_t>(r_.Uniform(0, 15)),
                             static_cast<uint8_t>(r_.Uniform(0, 15)), static_cast<uint8_t>(r_.Uniform(0, 15))};
    GotoXY(x, y);
    std::string text = "Zq 7\xe1-" + std::to_string(r_.Uniform(0, 999));
    if (r_.Chance(50)) {
      OutClassColored(text);
    } else {
      OutLine(text);
    }
  }

  // A box drawn with the primitives and (mostly) taken away by difference.
  void PopUp() {
    ScreenImage under;
    SaveScreen(under);
    int w = r_.Uniform(3, 40);
    int h = r_.Uniform(2, 8);
    int x = r_.Uniform(1, 80 - w + 1);
    int y = r_.Uniform(1, std::min(rows_, 24) - h + 1);
    SetColor(static_cast<uint8_t>(r_.Uniform(0, 255)));
    for (int i = 0; i < h; ++i) {
      GotoXY(x, y + i);
      char edge = i == 0 || i == h - 1 ? '\xcd' : ' ';
      OutText("\xba" + std::string(static_cast<size_t>(w - 2), edge) + "\xba");
    }
    pendingWrap_ = true;
    if (r_.Chance(50)) return;  // left on the screen
    RepaintByDifference(LiveScreen(), under);
  }

  // New content drawn locally only, then sent by difference.
  void LocalDrawing() {
    ScreenImage before;
    SaveScreen(before);
    for (int n = r_.Uniform(1, 4); n > 0; --n) {
      int y = r_.Uniform(1, rows_);
      int x = r_.Uniform(1, y == 25 ? 79 : 80);
      int width = 0;
      std::string text = r_.Text((y == 25 ? 79 : 80) - x + 1, true, &width);
      platform::Console().GotoXY(x, y);
      if (r_.Chance(30)) {
        OutClassColoredLocal(text);
      } else {
        OutLocal(text);
      }
    }
    RepaintByDifference(before, LiveScreen());
    pendingWrap_ = true;
  }

  // RepaintChanges, noting when it changes the caller's last cell locally only.
  void RepaintByDifference(const ScreenImage& shown, const ScreenImage& wanted) {
    bool lastCellChanges = shown.Char(80, rows_) != wanted.Char(80, rows_) || shown.Attr(80, rows_) != wanted.Attr(80, rows_);
    RepaintChanges(shown, wanted);
    if (lastCellChanges) staleRow_ = rows_;
  }

  // The screen saved, taken over, and repainted in full.
  void FullRepaint() {
    ScreenImage saved;
    SaveScreen(saved);
    ForceColor(static_cast<uint8_t>(r_.Uniform(0, 255)));
    if (r_.Chance(50)) ClearScreen();
    OutText("shell output");
    RepaintScreen(saved);
    pendingWrap_ = false;
    staleRow_ = rows_;
  }

  // The cell a repaint left unsent, moved up by every scroll since.
  std::vector<std::pair<int, int>> StaleCells() const {
    if (staleRow_ < 1) return {};
    return {{80, staleRow_}};
  }

  // True when the next step repaints the caller's screen in full (and so
  // paints over any difference there is).
  bool NextIsFullRepaint() const { return next_ >= kFullRepaintFrom; }

  // Runs one random step.
  void Step() {
    int kind = next_;
    next_ = r_.Uniform(0, 99);
    if (kind < 30) {
      PositionedText();
    } else if (kind < 38) {
      SetColor(static_cast<uint8_t>(r_.Uniform(0, 255)));
    } else if (kind < 41) {
      SetForeground(static_cast<uint8_t>(r_.Uniform(0, 15)));
    } else if (kind < 44) {
      SetBackground(static_cast<uint8_t>(r_.Uniform(0, 15)));
    } else if (kind < 46) {
      ForceColor(static_cast<uint8_t>(r_.Uniform(0, 255)));
    } else if (kind < 48) {
      ClearScreen();
      pendingWrap_ = false;
      staleRow_ = 0;
    } else if (kind < 53) {
      SettleWrap();
      ClearToEol();
    } else if (kind < 58) {
      SettleWrap();
      MoveCursor(r_.Uniform(-90, 90));
    } else if (kind < 62) {
      GotoXY(r_.Uniform(1, 80), r_.Uniform(1, 25));
      pendingWrap_ = false;
    } else if (kind < 67) {
      ClassText();
      pendingWrap_ = false;
    } else if (kind < 69) {
      SettleWrap();
      if (r_.Chance(50)) {
        if (platform::Console().WhereY() == 25) Scrolled();
        OutText("\r\n");
      } else {
        OutText("\x07");
      }
    } else if (kind < 80) {
      PopUp();
    } else if (kind < kFullRepaintFrom) {
      LocalDrawing();
    } else {
      FullRepaint();
    }
  }

 private:
  static constexpr int kFullRepaintFrom = 92;
  RandomSequence& r_;
  int rows_;
  int next_;
  bool pendingWrap_ = false;
  int staleRow_ = 0;

  // The screen scrolls by one row on both ends.
  void Scrolled() {
    if (staleRow_ > 0) --staleRow_;
  }
};

// Feeds what the caller got since the last check and compares.
void CheckSequence(TestWorld& world, VtermScreen& terminal, const CompareOptions& compare, uint32_t seed, int step) {
  terminal.Feed(world.line.TakeSent());
  ASSERT_EQ(CompareWithImage(terminal, LiveScreen(), compare), "")
      << "seed " << seed << " step " << step << (Session().callerCharset == CallerCharset::kUtf8 ? " UTF-8" : "");
  ASSERT_FALSE(LocalAnsiBusy());
  ASSERT_EQ(CurrentCodeState().codeState, 0);
}

TEST(TerminalOracleRandom, SequencesOfPrimitivesAndRepaints) {
  constexpr uint32_t kSequences = 2000;
  constexpr uint32_t kUtf8Sequences = 500;  // the same seeds again for a UTF-8 caller
  constexpr int kSteps = 30;
  for (uint32_t run = 1; run <= kSequences + kUtf8Sequences; ++run) {
    const bool utf8 = run > kSequences;
    const uint32_t seed = utf8 ? run - kSequences : run;
    TestWorld world;  // every module back to its start state, a clean screen
    SetTerminal(Terminal::kAnsi);
    Session().callerCharset = utf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437;
    int rows = seed % 2 == 0 ? 24 : 25;
    Session().screenLength = static_cast<uint16_t>(rows);
    Session().user.SetName("Sysop");
    Session().user.SetMsgsPosted(12);
    Session().nodeNumber = 3;
    VtermScreen terminal(utf8 ? VtermMode::kUtf8 : VtermMode::kCallerCp437, 80, 25);
    CompareOptions compare;
    RandomSequence random(seed);
    RandomDriver driver(random, rows);
    for (int step = 0; step < kSteps; ++step) {
      // Every step of the first sequences; then the end, and the screen just
      // before a full repaint paints over any difference there is.
      bool check = seed <= 50 || step == kSteps - 1;
      if (!check && driver.NextIsFullRepaint()) CheckSequence(world, terminal, compare, seed, step - 1);
      if (::testing::Test::HasFatalFailure()) return;
      driver.Step();
      compare.skipCells = driver.StaleCells();
      if (check) CheckSequence(world, terminal, compare, seed, step);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zyp::test
