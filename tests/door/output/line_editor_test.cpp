// The line input editor as the caller sees it: ANSI callers through a terminal
// emulator (and the local screen compared with it), AVATAR and plain callers by
// the bytes on the line.
#include "door/output/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"
#include "tests/door/input/input_env.h"
#include "tests/support/vterm_screen.h"

namespace zyp {
namespace {

using platform::BiosKey;

constexpr int kOriginX = 9;  // a 72-character field then ends in column 80
constexpr int kOriginY = 5;
const std::string kOriginAnsi = "\x1b[5;9H";

const BiosKey kHome{0, 71}, kLeft{0, 75}, kRight{0, 77}, kEnd{0, 79}, kDelete{0, 83};
const BiosKey kBackspace{8, 0x0E}, kEnter{13, 0x1C}, kEscape{27, 0x01};

// Class colours: other 7, digits 14, upper case 15, lower case 11, high 13, background 1.
constexpr std::array<uint8_t, 6> kClassColors = {7, 14, 15, 11, 13, 1};

// The caller's screen after the given bytes.
struct CallerScreen : test::VtermScreen {
  explicit CallerScreen(std::string_view bytes) : VtermScreen(test::VtermMode::kCallerCp437) { Feed(bytes); }
};

class LineEditorTest : public test::InputTest {
 protected:
  enum class Mode { kPlain, kAnsi, kAvatar };

  void SetMode(Mode mode) {
    DoorSession& s = Session();
    s.remoteLink = true;
    s.ansiMode = mode == Mode::kAnsi;
    s.avatarMode = mode == Mode::kAvatar;
    s.plainMode = mode == Mode::kPlain;
    s.classColors = kClassColors;
    s.inputFillColor = ColorPair{8, 0};
  }

  // Puts the cursor at the field's origin on both ends.
  void PlaceCursor() { GotoXY(kOriginX, kOriginY); }

  void Keys(const std::vector<BiosKey>& keys) {
    for (const BiosKey& key : keys) world.keyboard.Push(key);
  }
  void Type(std::string_view text) { world.keyboard.Type(text); }

  // Runs the editor on `text` in the test's mode.
  uint8_t Edit(int maxLen, uint8_t fill, std::string& text, const CharSet& allowed = CharRange(32, 255)) {
    uint8_t result = 0xFF;
    EXPECT_EQ(world.RunUntilExit([&] { result = EditLine(maxLen, fill, text, allowed); }), -1);
    return result;
  }

  // The field's cells on the caller's screen.
  static std::string FieldText(const test::VtermScreen& screen, int maxLen) {
    return screen.RowText(kOriginY).substr(kOriginX - 1, static_cast<size_t>(maxLen));
  }

};

TEST_F(LineEditorTest, AnsiEmptyFieldShowsDarkGreyShadeBlocksThatTypingReplaces) {
  SetMode(Mode::kAnsi);
  PlaceCursor();
  Type("Hi 5");
  Keys({kEnter});
  std::string text;
  ASSERT_EQ(Edit(72, 0xB0, text), kEditEnter);
  EXPECT_EQ(text, "Hi 5");

  const std::string sent = world.line.Sent();
  // Before typing: the whole field is shade blocks in dark grey.
  CallerScreen start(sent.substr(0, sent.find(kOriginAnsi, kOriginAnsi.size())));
  EXPECT_EQ(FieldText(start, 72), std::string(72, '\xB0'));
  EXPECT_EQ(start.Cell(kOriginX, kOriginY).fg, 8);
  EXPECT_EQ(start.Cell(kOriginX + 71, kOriginY).fg, 8);

  // Before Enter: the typed characters in their class colours, blocks behind them.
  CallerScreen typed(sent.substr(0, sent.rfind(kOriginAnsi)));
  EXPECT_EQ(FieldText(typed, 72), "Hi 5" + std::string(68, '\xB0'));
  EXPECT_EQ(typed.Cell(kOriginX, kOriginY).Attr(), 15 + 16 * 1);
  EXPECT_EQ(typed.Cell(kOriginX + 1, kOriginY).Attr(), 11 + 16 * 1);
  EXPECT_EQ(typed.Cell(kOriginX + 3, kOriginY).Attr(), 14 + 16 * 1);
  EXPECT_EQ(typed.Cell(kOriginX + 4, kOriginY).fg, 8);
  EXPECT_EQ(typed.CursorPos(), std::make_pair(kOriginX + 4, kOriginY));

  // After Enter the blocks are wiped; the local screen shows the same.
  CallerScreen done(sent);
  EXPECT_EQ(FieldText(done, 72), "Hi 5" + std::string(68, ' '));
  EXPECT_EQ(test::CompareWithImage(done, world.console.Cells()), "");
}

struct EditCase {
  const char* what;
  std::string initial;
  int maxLen;
  std::vector<BiosKey> keys;  // Enter follows
  std::string result;
  std::string fieldBeforeEnter;  // '.' is the fill character
  int cursorColumn;              // in the field, from 1, before Enter
};

BiosKey Ch(char c) { return BiosKey{static_cast<uint8_t>(c), 0}; }

TEST_F(LineEditorTest, AnsiEditingKeys) {
  const EditCase cases[] = {
      {"type into an empty field", "", 10, {Ch('a'), Ch('b'), Ch('c')}, "abc", "abc.......", 4},
      {"Home then type inserts at the front", "abcdef", 10, {kHome, Ch('X')}, "Xabcdef", "Xabcdef...", 2},
      {"insert in the middle", "abcd", 10, {kLeft, kLeft, Ch('X'), Ch('Y')}, "abXYcd", "abXYcd....", 5},
      {"Delete takes the character under the cursor", "abcdef", 10, {kLeft, kLeft, kDelete}, "abcdf",
       "abcdf.....", 5},
      {"Backspace inside the text takes the one before", "abcdef", 10, {kLeft, kLeft, kBackspace}, "abcef",
       "abcef.....", 4},
      {"Backspace at the end", "abc", 10, {kBackspace, kBackspace}, "a", "a.........", 2},
      {"Backspace at position 1 does nothing", "abc", 10, {kHome, kBackspace}, "abc", "abc.......", 1},
      {"Delete at the end redraws one fill character", "abc", 10, {kDelete}, "abc", "abc.......", 4},
      {"a full field takes nothing at the end", "abcde", 5, {Ch('x')}, "abcde", "abcde", 6},
      {"a full field takes nothing inside", "abcde", 5, {kHome, Ch('x'), kRight, Ch('y')}, "abcde", "abcde", 2},
      {"Right stops behind the text", "ab", 10, {kHome, kRight, kRight, kRight, kRight}, "ab", "ab........", 3},
      {"Right stops at the last column of a full field", "abcde", 5, {kHome, kRight, kRight, kRight, kRight,
       kRight, kRight}, "abcde", "abcde", 5},
      {"Left stops at the first column", "ab", 10, {kLeft, kLeft, kLeft, Ch('z')}, "zab", "zab.......", 2},
      {"End goes behind the text", "abc", 10, {kHome, kEnd, Ch('d')}, "abcd", "abcd......", 5},
      {"control characters are not typed", "", 10, {Ch('\x01'), Ch('a'), Ch('\x1f'), Ch('\x7f'), Ch('\xff')},
       "a\x7f\xff", "a\x7f\xff.......", 4},
      {"Delete then Backspace inside", "hello", 10, {kHome, kRight, kDelete, kRight, kBackspace}, "hlo",
       "hlo.......", 2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetMode(Mode::kAnsi);
    world.line.TakeSent();
    ForceColor(7);
    ClearScreen();
    PlaceCursor();
    Keys(c.keys);
    Keys({kEnter});
    std::string text = c.initial;
    ASSERT_EQ(Edit(c.maxLen, '.', text), kEditEnter);
    EXPECT_EQ(text, c.result);

    const std::string sent = world.line.Sent();
    CallerScreen before(sent.substr(0, sent.rfind(kOriginAnsi)));
    EXPECT_EQ(FieldText(before, c.maxLen), c.fieldBeforeEnter);
    EXPECT_EQ(before.CursorPos().first, kOriginX + c.cursorColumn - 1);
    CallerScreen done(sent);
    EXPECT_EQ(FieldText(done, c.maxLen), c.result + std::string(c.maxLen - c.result.size(), ' '));
    EXPECT_EQ(test::CompareWithImage(done, world.console.Cells()), "");
    world.line.TakeSent();
  }
}

TEST_F(LineEditorTest, AnsiEscapeBringsTheInitialTextBack) {
  SetMode(Mode::kAnsi);
  PlaceCursor();
  Keys({kHome, kDelete, Ch('Z'), kEnd, Ch('1'), Ch('2'), kBackspace, kEscape});
  std::string text = "abc";
  ASSERT_EQ(Edit(8, 0xB0, text), kEditEscape);
  EXPECT_EQ(text, "abc");
  CallerScreen done(world.line.Sent());
  EXPECT_EQ(FieldText(done, 8), "abc     ");
  EXPECT_EQ(test::CompareWithImage(done, world.console.Cells()), "");
}

TEST_F(LineEditorTest, CallerCursorSequencesEditTheLine) {
  // The caller's own keys: ESC [ D is Left, DEL is Delete.
  SetMode(Mode::kAnsi);
  PlaceCursor();
  world.line.Inject("abcd\x1b[D\x1b[D\x7f" "X\r");
  std::string text;
  ASSERT_EQ(Edit(10, '.', text), kEditEnter);
  EXPECT_EQ(text, "abXd");
}

TEST_F(LineEditorTest, TheCallersDeleteWithNothingUnderTheCursorTakesTheCharacterBefore) {
  // DEL is what the Backspace key of most terminals sends; ESC [ 3 ~ is a Delete key.
  struct Case {
    const char* what;
    Mode mode;
    std::string bytes;
    std::string result;
  } cases[] = {
      {"DEL at the end erases backwards", Mode::kAnsi, "abcd\x7f\x7f", "ab"},
      {"the Delete key at the end too", Mode::kAnsi, "abc\x1b[3~", "ab"},
      {"DEL inside the text deletes under the cursor", Mode::kAnsi, "abcd\x1b[D\x1b[D\x7f", "abd"},
      {"DEL in an empty field does nothing", Mode::kAnsi, "\x7f\x7fx", "x"},
      {"a plain caller's DEL erases the last character", Mode::kPlain, "abc\x7f" "d", "abd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMode(c.mode);
    world.line.TakeSent();
    ForceColor(7);
    ClearScreen();
    PlaceCursor();
    world.line.Inject(c.bytes + "\r");
    std::string text;
    ASSERT_EQ(Edit(10, '.', text), kEditEnter);
    EXPECT_EQ(text, c.result);
    const std::string sent = world.line.TakeSent();
    if (c.mode == Mode::kPlain) {
      EXPECT_EQ(sent, "abc\b \bd");
    } else {
      CallerScreen done(sent);
      EXPECT_EQ(FieldText(done, 10), c.result + std::string(10 - c.result.size(), ' '));
      EXPECT_EQ(test::CompareWithImage(done, world.console.Cells()), "");
    }
  }
}

TEST_F(LineEditorTest, TypedCodesAreShownAsTextAndActOnNeitherScreen) {
  SetMode(Mode::kAnsi);
  ForceColor(7);
  ClearScreen();
  GotoXY(1, 1);
  OutText("top row stays");
  PlaceCursor();
  Type("@X1F@CLS@");
  Keys({kEnter});
  std::string text;
  ASSERT_EQ(Edit(20, '.', text), kEditEnter);
  EXPECT_EQ(text, "@X1F@CLS@");
  CallerScreen done(world.line.Sent());
  EXPECT_EQ(FieldText(done, 20), "@X1F@CLS@" + std::string(11, ' '));
  EXPECT_EQ(done.RowText(1).substr(0, 13), "top row stays");
  EXPECT_EQ(done.Cell(kOriginX + 1, kOriginY).Attr(), 15 + 16 * 1);  // 'X' in the upper-case colour
  EXPECT_EQ(test::CompareWithImage(done, world.console.Cells()), "");
}

TEST_F(LineEditorTest, AFieldEndingInTheWindowsLastCellDoesNotScrollIt) {
  // The menu row just above the status line: the window ends at row 23.
  SetMode(Mode::kAnsi);
  world.console.SetWindow(1, 1, 80, 23);
  ForceColor(7);
  ClearScreen();
  GotoXY(1, 22);
  OutText("row above the field");
  GotoXY(1, 23);
  OutText("Message:");
  Type("abc");
  Keys({kBackspace, kEnter});
  std::string text;
  ASSERT_EQ(Edit(72, 0xB0, text), kEditEnter);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(world.ScreenRow(22).substr(0, 19), "row above the field");
  EXPECT_EQ(world.ScreenRow(23), "Message:ab" + std::string(70, ' '));
  CallerScreen done(world.line.Sent());
  EXPECT_EQ(test::CompareWithImage(done, world.console.Cells(), {.rows = 23}), "");
}

TEST_F(LineEditorTest, AvatarBytes) {
  SetMode(Mode::kAvatar);
  PlaceCursor();
  Type("a");
  Keys({kLeft, kDelete, Ch('B'), kEnter});
  std::string text;
  ASSERT_EQ(Edit(3, '.', text), kEditEnter);
  EXPECT_EQ(text, "B");
  const std::string at1 = "\x16\x08\x05\x09";  // ^V ^H row 5 column 9
  const std::string at2 = "\x16\x08\x05\x0A";
  const std::string fillColor = "\x16\x01\x08";
  const std::string lower = "\x16\x01\x1B";  // 11 + 16 x 1
  const std::string upper = "\x16\x01\x1F";  // 15 + 16 x 1
  EXPECT_EQ(world.line.Sent(), at1 + fillColor + "..." +              // the empty field
                                   at1 + lower + "a" +                // typed
                                   at2 +                              // Left
                                   at1 + fillColor + "." +            // Delete: no tail, one fill
                                   at1 + upper + "B" +                // typed at the front of the empty text
                                   at2 + at1 + "B" + "  ");  // Enter: the text (colour in force) and two blanks
}

TEST_F(LineEditorTest, PlainCallerTypesAtTheEndAndUsesBackspaceOnly) {
  SetMode(Mode::kPlain);
  PlaceCursor();
  // Cursor keys (from the caller's line: Left, Home) do nothing.
  world.line.Inject("abc\x1b[D\x1b[H\x08x\x01\r");
  std::string text;
  ASSERT_EQ(Edit(10, 0xB0, text), kEditEnter);
  EXPECT_EQ(text, "abx");
  // No fill characters, colours or cursor moves; Backspace erases with a blank.
  EXPECT_EQ(world.line.Sent(), "abc\b \bx");
}

TEST_F(LineEditorTest, PlainEscapeErasesWhatIsShown) {
  struct Case {
    const char* what;
    std::string initial;
    std::string keys;
    std::string erase;  // bytes of the ESC
  } cases[] = {
      // The initial text is longer than the typed one: as many blanks as it had.
      {"after Backspace", "abcdef", "\x08\x08\x08", "\b\b\b" + std::string(6, ' ') + std::string(6, '\b')},
      // The typed text is longer: every shown character is blanked.
      {"after typing", "abc", "de", std::string(5, '\b') + std::string(5, ' ') + std::string(5, '\b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMode(Mode::kPlain);
    world.line.TakeSent();
    Type(c.keys);
    Keys({kEscape});
    std::string text = c.initial;
    ASSERT_EQ(Edit(10, '.', text), kEditEscape);
    EXPECT_EQ(text, c.initial);
    const std::string sent = world.line.TakeSent();
    ASSERT_GE(sent.size(), c.erase.size());
    EXPECT_EQ(sent.substr(sent.size() - c.erase.size()), c.erase);
  }
}

}  // namespace
}  // namespace zyp
