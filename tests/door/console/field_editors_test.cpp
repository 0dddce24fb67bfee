// The field editors on the local screen and keyboard.
#include "door/console/field_editors.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/door/input/input_env.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

using platform::BiosKey;

constexpr BiosKey kLeft{0, 0x4B}, kRight{0, 0x4D}, kHome{0, 0x47}, kEnd{0, 0x4F};
constexpr BiosKey kInsert{0, 0x52}, kDelete{0, 0x53};
constexpr BiosKey kBackspace{8, 0x0E}, kEnter{13, 0x1C}, kEsc{27, 0x01}, kTab{9, 0x0F};

class FieldEditorsTest : public ::testing::Test {
 protected:
  FieldEditorsTest() : idle(world.idle) {
    test::InstallProbe(idle);
    // The field as shown while the editor waits for its last key.
    idle.probe = [this] {
      if (world.keyboard.Pending() == 1) seenWhileWaiting = Field(probeWidth);
    };
    world.console.GotoXY(10, 5);
  }

  void Keys(std::initializer_list<BiosKey> keys) {
    for (BiosKey k : keys) world.keyboard.Push(k);
  }
  void Type(std::string_view text) { world.keyboard.Type(text); }
  // The field's cells from the start column.
  std::string Field(int width) const { return world.ScreenRow(5).substr(9, static_cast<size_t>(width)); }

  // EditText with every printable character allowed.
  uint8_t Edit(std::string& text, int width) {
    uint8_t key = 0;
    EXPECT_EQ(world.RunUntilExit([&] { key = EditText(text, width, CharRange(32, 255)); }), -1);
    EXPECT_EQ(world.keyboard.Pending(), 0u);
    return key;
  }
  // EditDateTime, with the field's look while the last key is awaited.
  uint8_t EditDate(std::string& text) {
    uint8_t key = 0;
    EXPECT_EQ(world.RunUntilExit([&] { key = EditDateTime(text); }), -1);
    EXPECT_EQ(world.keyboard.Pending(), 0u);
    return key;
  }

  test::TestWorld world;
  test::ProbingIdle idle;
  std::string seenWhileWaiting;
  int probeWidth = 5;
};

TEST_F(FieldEditorsTest, TextEditingKeys) {
  struct Case {
    std::string start;
    std::vector<BiosKey> keys;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"", {{'a', 0}, {'b', 0}, {'c', 0}}, "abc"},
      {"abc", {kBackspace}, "ab"},
      {"abc", {kHome, kDelete}, "bc"},
      {"abc", {kLeft, kLeft, {'X', 0}}, "aXbc"},  // insert mode
      {"abc", {kHome, kRight, kBackspace, {'z', 0}}, "zbc"},
      {"abc", {kHome, kEnd, {'d', 0}}, "abcd"},
      {"abc", {kRight, kRight, {'d', 0}}, "abcd"},  // Right stops behind the text
      {"abc", {kTab, {1, 0x30}, {0, 0x3B}}, "abc"},  // meaningless keys do nothing
      {"abc", {kHome, kDelete, kDelete, kDelete, kDelete}, ""},
      {"abc", {kBackspace, kBackspace, kBackspace, kBackspace}, ""},
  };
  for (const Case& c : cases) {
    ResetFieldEditors();
    std::string text = c.start;
    for (BiosKey k : c.keys) world.keyboard.Push(k);
    world.keyboard.Push(kEnter);
    world.console.GotoXY(10, 5);
    EXPECT_EQ(Edit(text, 6), 13);
    EXPECT_EQ(text, c.result) << c.start;
    EXPECT_EQ(Field(7), (c.result + std::string(6 - c.result.size(), ' ')) + " ");
  }
}

TEST_F(FieldEditorsTest, FillCharactersShowTheFreePartWhileEditing) {
  std::string text = "ab";
  Keys({{'c', 0}});
  world.keyboard.PushAt(world.clock.NowMs() + 1000, kEsc);
  EXPECT_EQ(Edit(text, 5), 27);
  EXPECT_EQ(seenWhileWaiting, "abc\xB1\xB1");
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(Field(5), "ab   ");  // Esc clears the fill characters too
}

TEST_F(FieldEditorsTest, FullFieldTakesOnlyOverwrites) {
  std::string text = "abcd";
  Type("x");                         // behind the field: refused
  Keys({kLeft, {'y', 0}});           // insert into a full text: refused
  Keys({kInsert, {'z', 0}, kEnter});  // overwrite
  EXPECT_EQ(Edit(text, 4), 13);
  EXPECT_EQ(text, "abcz");
  EXPECT_TRUE(OverwriteMode());
  EXPECT_EQ(world.console.Shape(), platform::CursorShape::kBlock);

  // The mode carries over to the next field.
  text = "abc";
  world.console.GotoXY(10, 5);
  Keys({kHome, {'X', 0}, kEnter});
  EXPECT_EQ(Edit(text, 5), 13);
  EXPECT_EQ(text, "Xbc");
  Keys({kInsert, kEnter});
  EXPECT_EQ(Edit(text, 5), 13);
  EXPECT_FALSE(OverwriteMode());
  EXPECT_EQ(world.console.Shape(), platform::CursorShape::kUnderline);
}

TEST_F(FieldEditorsTest, EscGivesBackTheStartingText) {
  std::string text = "hello";
  Keys({kBackspace, kBackspace, {'p', 0}, kEsc});
  EXPECT_EQ(Edit(text, 8), 27);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(Field(8), "hello   ");
}

// A record's text may hold control bytes: they show as their glyphs in their
// own cells and move nothing (no line end, no step back, no bell).
TEST_F(FieldEditorsTest, ControlBytesInTheTextShowAsGlyphs) {
  const std::string hostile = "a\x07" "b\x08" "c\rd\ne";
  std::string text = hostile;
  world.keyboard.PushAt(world.clock.NowMs() + 1000, kEsc);
  probeWidth = 12;
  EXPECT_EQ(Edit(text, 12), 27);
  EXPECT_EQ(seenWhileWaiting, hostile + std::string(3, '\xB1'));
  EXPECT_EQ(Field(12), hostile + "   ");
  EXPECT_EQ(world.ScreenRow(6), std::string(80, ' '));
  EXPECT_EQ(world.ScreenRow(5).substr(0, 9), std::string(9, ' '));
  EXPECT_EQ(world.console.WhereY(), 5);

  std::string date = "1\x07:\n5";
  world.console.GotoXY(10, 5);
  world.keyboard.Push(kEsc);
  EXPECT_EQ(EditDate(date), 27);
  EXPECT_EQ(Field(5), "1\x07:\n5");
  EXPECT_EQ(world.ScreenRow(6), std::string(80, ' '));
}

TEST_F(FieldEditorsTest, OnlyAllowedCharactersAreTaken) {
  std::string text;
  Type("1a2-3");
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { (void)EditText(text, 8, CharRange('0', '9')); }), -1);
  EXPECT_EQ(text, "123");
}

TEST_F(FieldEditorsTest, DateAndTimeChecks) {
  struct Case {
    std::string start;
    std::string typed;  // at the first bad part after the first Enter ("" when accepted)
    std::string result;
  };
  const std::vector<Case> cases = {
      {"12-31-99", "", "12-31-99"},
      {"00-00-00", "", "00-00-00"},
      {"        ", "", "        "},
      {"1 -5 -96", "", "01-05-96"},
      {" 1- 5-96", "", "01-05-96"},
      {"13-01-96", "12", "12-01-96"},  // month refused: cursor on the month
      {"12-00-96", "15", "12-15-96"},  // zero day: cursor on the day
      {"12-32-96", "31", "12-31-96"},
      {"12-31-00", "99", "12-31-99"},  // zero year in a date that is not all zero
      {"00-15-96", "03", "03-15-96"},
      {"23:59", "", "23:59"},
      {"00:00", "", "00:00"},
      {"24:30", "23", "23:30"},        // hours refused
      {"12:60", "59", "12:59"},
      {"24:00", "30", ""},             // minutes flagged first; then the hours
  };
  for (const Case& c : cases) {
    std::string text = c.start;
    world.console.GotoXY(10, 5);
    Keys({kEnter});
    if (!c.typed.empty()) {
      Type(c.typed);
      if (c.start == "24:00") Keys({kEnter, {'2', 0}, {'3', 0}});
      Keys({kEnter});
    }
    EXPECT_EQ(EditDate(text), 13) << c.start;
    std::string expected = c.start == "24:00" ? "23:30" : c.result;
    EXPECT_EQ(text, expected) << c.start;
    EXPECT_EQ(Field(static_cast<int>(text.size())), expected);
  }
}

TEST_F(FieldEditorsTest, DateEditingKeysStepOverSeparators) {
  struct Case {
    std::string start;
    std::vector<BiosKey> keys;
    std::string shown;  // while the editor waits after the keys
  };
  const BiosKey k0{'0', 0}, k1{'1', 0}, k2{'2', 0}, k3{'3', 0}, k5{'5', 0}, k7{'7', 0}, k9{'9', 0};
  const std::vector<Case> cases = {
      {"  -  -  ", {k0, k3, k1, k5, k7, k0}, "03-15-70"},
      {"        ", {k0, k3, k1, k5, k7, k0}, "031570\xB1\xB1"},  // no separators to step over
      {"03-15-70", {kRight, kRight, k2}, "03-25-70"},
      {"03-15-70", {kEnd, kBackspace}, "03-15-7\xB1"},
      {"03-15-70", {kRight, kBackspace}, "3\xB1-15-70"},
      {"03-15-70", {kRight, kRight, kBackspace}, "0\xB1-15-70"},  // back over the separator
      {"03-15-70", {kRight, kRight, kLeft, k9}, "09-15-70"},
      {"03-15-70", {kDelete}, "3\xB1-15-70"},
      {"03-15-70", {kRight, kDelete}, "0\xB1-15-70"},  // a separator is not pulled in
      {"03-15-70", {kEnd, k1}, "03-15-70"},  // nothing behind the end
      {"03-15-70", {kHome, k1, kEnd, kHome, k2}, "23-15-70"},
  };
  for (const Case& c : cases) {
    std::string text = c.start;
    world.console.GotoXY(10, 5);
    seenWhileWaiting.clear();
    for (BiosKey k : c.keys) world.keyboard.Push(k);
    world.keyboard.PushAt(world.clock.NowMs() + 1000, kEsc);
    probeWidth = static_cast<int>(text.size());
    EXPECT_EQ(EditDate(text), 27);
    EXPECT_EQ(seenWhileWaiting, c.shown) << c.start;
    EXPECT_EQ(text, c.start);  // Esc gives it back
    EXPECT_EQ(Field(probeWidth), c.start);
  }
  EXPECT_EQ(world.console.Attr(), 15);
}

TEST_F(FieldEditorsTest, NumberEditors) {
  uint8_t byte = 0;
  Keys({kBackspace});
  Type("300");
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditByte(byte); }), -1);
  EXPECT_EQ(byte, 255);
  EXPECT_EQ(Field(3), "255");

  uint16_t word = 12;
  world.console.GotoXY(10, 5);
  Keys({kBackspace, kBackspace});
  Type("70000");
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditWord(word); }), -1);
  EXPECT_EQ(word, 65535);

  int16_t integer = 0;
  world.console.GotoXY(10, 5);
  Keys({kBackspace});
  Type("-99999");  // five characters at most
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditInteger(integer); }), -1);
  EXPECT_EQ(integer, -9999);
  EXPECT_EQ(Field(5), "-9999");

  int32_t longInt = 7;
  world.console.GotoXY(10, 5);
  Keys({kBackspace});
  Type("00012");
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditLongInt(longInt); }), -1);
  EXPECT_EQ(longInt, 12);
  EXPECT_EQ(Field(9), "12       ");
  EXPECT_EQ(world.console.CursorColumn(), 12);

  // An empty entry stores 0.
  world.console.GotoXY(10, 5);
  word = 5;
  Keys({kBackspace, kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditWord(word); }), -1);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(world.speaker.Tones(), 0);
}

TEST_F(FieldEditorsTest, IntegerThatIsNotANumberBeepsAndStartsAgain) {
  int16_t value = 42;
  Keys({kBackspace, kBackspace});
  Type("-");
  Keys({kEnter});  // "-" alone: beep, edit again on "0"
  Keys({kBackspace});
  Type("1-2");
  Keys({kEnter});  // again
  Keys({kBackspace});
  Type("-7");
  Keys({kEnter});
  EXPECT_EQ(world.RunUntilExit([&] { EditInteger(value); }), -1);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(world.speaker.Tones(), 2);
  EXPECT_EQ(world.speaker.events.front().hertz, 1000);
  EXPECT_EQ(Field(5), "-7   ");
}

}  // namespace
}  // namespace zyp
