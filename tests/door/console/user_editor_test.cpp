// The user editor: the form and its moving rules, every kind of field edit on
// the working record, the language and protocol lists, and what the caller sees.
#include "door/console/user_editor.h"

#include <gtest/gtest.h>

#include "common/crc32.h"
#include "door/console/field_editors.h"
#include "door/console/status_line.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "tests/door/input/input_env.h"
#include "tests/door/session/session_env.h"
#include "tests/support/vterm_screen.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using platform::BiosKey;

constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr BiosKey kDownKey{0, kDown}, kRightKey{0, kRight}, kLeftKey{0, kLeft};
constexpr BiosKey kEnter{13, 0x1C}, kEsc{27, 0x01}, kSpace{' ', 0x39}, kBackspace{8, 0x0E};

TEST(UserEditorMoves, EveryEdgeOfTheForm) {
  struct Case {
    int from;
    uint8_t scan;
    int to;
  };
  const Case cases[] = {
      // Up and Down walk 1-23, 34-48, 61-66, 68-83 and round again.
      {1, kDown, 2}, {22, kDown, 23}, {23, kDown, 34}, {34, kUp, 23}, {48, kDown, 61}, {61, kUp, 48},
      {66, kDown, 68}, {68, kUp, 66}, {83, kDown, 1}, {1, kUp, 83}, {40, kUp, 39},
      // Right: the same row of the next column, skipping empty places, then the row below.
      {1, kRight, 61}, {3, kRight, 63}, {4, kRight, 34}, {7, kRight, 37}, {37, kRight, 8}, {38, kRight, 68},
      {34, kRight, 64}, {36, kRight, 66}, {48, kRight, 78}, {19, kRight, 79}, {23, kRight, 83}, {61, kRight, 2},
      {66, kRight, 7}, {68, kRight, 9}, {82, kRight, 23}, {83, kRight, 1},
      // Left: the column before, then the row above from the left column.
      {8, kLeft, 37}, {34, kLeft, 4}, {61, kLeft, 1}, {63, kLeft, 3}, {64, kLeft, 34}, {68, kLeft, 38},
      {80, kLeft, 20}, {83, kLeft, 23}, {2, kLeft, 61}, {20, kLeft, 79}, {1, kLeft, 83},
      // Other keys stay.
      {12, 0x47, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoveSlot(c.from, c.scan), c.to) << c.from << " scan " << std::hex << int{c.scan};
    EXPECT_TRUE(SlotExists(MoveSlot(c.from, c.scan)));
  }
  // Every move from every slot lands on a slot.
  for (int slot = 1; slot <= 83; ++slot) {
    if (!SlotExists(slot)) continue;
    for (uint8_t scan : {kUp, kDown, kLeft, kRight}) EXPECT_TRUE(SlotExists(MoveSlot(slot, scan))) << slot;
  }
}

TEST(UserEditorForm, LabelsMarkersAndColours) {
  const ScreenImage form = UserEditorForm();
  auto text = [&](int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length; ++c) s.push_back(static_cast<char>(form.Char(c, row)));
    return s;
  };
  struct Case {
    int column, row;
    std::string label;
    int marker;  // column of the dot; 0: a flag with its mark at 58
  };
  const Case cases[] = {
      {5, 1, "Name", 10},           {1, 3, "Location", 10},     {2, 8, "A Flags", 10},
      {5, 18, "Date", 10},          {1, 19, "Fwd", 5},           {1, 23, "Ad3", 5},
      {31, 4, "Last time", 41},     {25, 9, "Time left today", 41}, {34, 18, "TodayK", 41},
      {54, 1, "Messages posted", 70}, {55, 6, "Last msg group", 70},
      {60, 8, "Deleted", 0},        {60, 23, "Post bill", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.column, c.row, static_cast<int>(c.label.size())), c.label);
    if (c.column > 1) {
      EXPECT_EQ(form.Char(c.column - 1, c.row), ' ') << c.label;
    }
    if (c.marker != 0) {
      EXPECT_EQ(form.Char(c.marker, c.row), 0xF9) << c.label;
      EXPECT_EQ(form.Attr(c.marker, c.row), 15) << c.label;
    } else {
      EXPECT_EQ(form.Char(58, c.row), 0xFA) << c.label;
    }
  }
  // Each word: white, light cyan, then cyan.
  EXPECT_EQ(form.Attr(25, 9), 15);
  EXPECT_EQ(form.Attr(26, 9), 11);
  EXPECT_EQ(form.Attr(27, 9), 3);
  EXPECT_EQ(form.Attr(30, 9), 15);  // "left"
  EXPECT_EQ(form.Attr(2, 8), 15);   // "A"
  EXPECT_EQ(form.Attr(4, 8), 15);   // "Flags"
  EXPECT_EQ(form.Attr(5, 8), 11);
  EXPECT_EQ(form.Attr(6, 8), 3);
  EXPECT_EQ(text(1, 24, 80), std::string(80, ' '));
}

class UserEditorTest : public test::InputTest {
 protected:
  UserEditorTest() : idle(world.idle) {
    test::InstallProbe(idle);
    idle.probe = [this] { seen.push_back(world.console.Cells()); };
    DoorSession& s = Session();
    s.user = fixture::MakeUser("Jane Doe", "Zephyr", "Springfield", 100);
    s.ansiMode = true;
    s.plainMode = false;
    s.exitInfo.SetStatusPage(1);
    s.config.SetStatusForeground(0);
    s.config.SetStatusBackground(3);
    EnableStatusLine();
    world.WriteFile("bbs/LANGUAGE.RA", test::Bytes(Language("English")) + test::Bytes(Language("Deutsch")));
    fixture::Language language;
    language.prompts[72] = {0x0F, "Your account is being looked at..."};
    std::string bytes, error;
    EXPECT_TRUE(fixture::PromptFileBytes(language, &bytes, &error)) << error;
    world.WriteFile("bbs/LANG.PRM", bytes);
    s.languageInfo.SetPromptFile(world.PathOf("bbs/LANG.PRM"));
  }

  static LanguageRecord Language(std::string_view name) {
    LanguageRecord record;
    record.SetName(name);
    return record;
  }
  static ProtocolRecord Protocol(std::string_view name, char key, uint8_t status) {
    ProtocolRecord record;
    record.SetName(name);
    record.SetKey(static_cast<uint8_t>(key));
    record.SetProtocolStatus(status);
    return record;
  }

  // Keys arrive one by one, so the screen can be looked at before each.
  void Keys(std::initializer_list<BiosKey> keys) {
    for (BiosKey k : keys) Key(k);
  }
  void Key(BiosKey key) {
    nextKeyMs += 100;
    world.keyboard.PushAt(nextKeyMs, key);
  }
  void Type(std::string_view text) {
    for (char c : text) Key({static_cast<uint8_t>(c), 0});
  }
  // The Down presses from Name to a slot.
  void WalkTo(int slot) {
    for (int at = 1; at != slot; at = MoveSlot(at, kDown)) Key(kDownKey);
  }
  // Runs the editor on the keys given, then Esc.
  void Run() {
    Key(kEsc);
    EXPECT_EQ(world.RunUntilExit([] { EditUser(); }), -1);
    EXPECT_EQ(world.keyboard.Pending(), 0u);
  }
  // Text of cells of a screen seen while waiting for a key.
  static std::string Cells(const ScreenImage& image, int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length; ++c) s.push_back(static_cast<char>(image.Char(c, row)));
    return s;
  }

  test::ProbingIdle idle;
  std::vector<ScreenImage> seen;
  int64_t nextKeyMs = world.clock.NowMs();
};

TEST_F(UserEditorTest, TheFormShowsTheValuesAndTheHighlightFollowsTheCursor) {
  DoorSession& s = Session();
  s.user.SetFlagSet(0, 0x05);
  s.user.SetCredit(-12);
  s.user.SetSex(2);
  s.user.SetLanguage(2);
  s.user.SetBit(UserRecord::kAttribute2, 3, true);  // hidden
  Keys({kDownKey, kRightKey});
  Run();
  ASSERT_GE(seen.size(), 3u);
  const ScreenImage& first = seen[0];
  EXPECT_EQ(Cells(first, 12, 1, 9), "Jane Doe ");
  EXPECT_EQ(Cells(first, 12, 4, 13), "NOT ViSiBLE  ");
  EXPECT_EQ(Cells(first, 12, 5, 4), "100 ");
  EXPECT_EQ(Cells(first, 12, 8, 8), "X-X-----");
  EXPECT_EQ(Cells(first, 12, 12, 4), "-12 ");
  EXPECT_EQ(Cells(first, 12, 15, 7), "Female ");
  EXPECT_EQ(Cells(first, 12, 17, 15), "Deutsch        ");
  EXPECT_EQ(Cells(first, 12, 18, 9), "MM-DD-YY ");
  EXPECT_EQ(Cells(first, 43, 4, 5), "21:30");
  EXPECT_EQ(Cells(first, 43, 9, 3), "60 ");
  EXPECT_EQ(Cells(first, 43, 10, 3), "42 ");
  EXPECT_EQ(first.Char(58, 9), 0xFB);   // clear screen: set
  EXPECT_EQ(first.Char(58, 8), 0xFA);   // deleted: clear
  EXPECT_EQ(first.Char(58, 18), 0xFB);  // hidden
  EXPECT_EQ(first.Attr(12, 1), 15);
  // Name is highlighted up to its dot, and the highlight moves with the cursor.
  EXPECT_EQ(first.Attr(1, 1) & 0xF0, 0x10);
  EXPECT_EQ(first.Attr(10, 1) & 0xF0, 0x10);
  EXPECT_EQ(first.Attr(11, 1) & 0xF0, 0x00);
  EXPECT_EQ(seen[1].Attr(5, 1) & 0xF0, 0x00);
  EXPECT_EQ(seen[1].Attr(5, 2) & 0xF0, 0x10);
  EXPECT_EQ(seen[2].Attr(54, 2) & 0xF0, 0x10);  // Right from Handle: High msg read
  EXPECT_EQ(seen[2].Attr(5, 2) & 0xF0, 0x00);
  // The status line is drawn below the form.
  EXPECT_NE(Cells(first, 1, 24, 8).find("Jane Doe"), std::string::npos);
}

TEST_F(UserEditorTest, LevelAndTheAnsiFlagChangeTheRecordAndTheCallersModeAtOnce) {
  DoorSession& s = Session();
  WalkTo(5);
  Keys({kEnter, kBackspace, kBackspace, kBackspace});
  Type("250");
  Keys({kEnter, kRightKey, kRightKey});  // from Level to Last file group
  for (int slot = 65; slot != 71; slot = MoveSlot(slot, kDown)) Key(kDownKey);
  Key(kSpace);
  Key({'x', 0});  // a key the form does not use, waited for after the change
  bool ansiWhileOpen = true;
  idle.probe = [&] {
    if (world.keyboard.Pending() == 2) ansiWhileOpen = s.ansiMode;
  };
  Run();
  EXPECT_EQ(s.user.Security(), 250);
  EXPECT_FALSE(s.user.AnsiGraphics());
  EXPECT_FALSE(ansiWhileOpen);
  EXPECT_FALSE(s.ansiMode);
  EXPECT_TRUE(s.plainMode);
}

TEST_F(UserEditorTest, AnEscThatCancelsAFieldDoesNotCloseTheEditor) {
  DoorSession& s = Session();
  Keys({kEnter, kBackspace, kBackspace});
  Type("x");
  Keys({kEsc, kDownKey, kEnter, kBackspace});
  Type("Zed");
  Key(kEnter);
  Run();
  EXPECT_EQ(s.user.Name(), "Jane Doe");
  EXPECT_EQ(s.user.Handle(), "ZephyZed");
}

TEST_F(UserEditorTest, NewPassword) {
  struct Case {
    const char* name;
    std::vector<BiosKey> keys;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"yes and a word", {{'y', 0}, {'s', 0}, {'e', 0}, {'c', 0}, kEnter}, true},
      {"no", {{'n', 0}}, false},
      {"esc", {{'a', 0}, kEsc}, false},
      {"yes and nothing", {{'Y', 0}, kEnter}, false},
  };
  for (const Case& c : cases) {
    Session().user.SetPasswordCrc(1234);
    WalkTo(4);
    Key(kEnter);
    for (BiosKey k : c.keys) Key(k);
    Run();
    EXPECT_EQ(Session().user.PasswordCrc(), c.changed ? static_cast<int32_t>(NameCrc32("SEC")) : 1234) << c.name;
  }
  // The question, then the word typed masked.
  bool asked = false, masked = false;
  for (const ScreenImage& image : seen) {
    asked = asked || Cells(image, 12, 4, 13) == "New pw (y/n)?";
    masked = masked || Cells(image, 12, 4, 3) == "***";
    EXPECT_EQ(Cells(image, 12, 4, 15).find("sec"), std::string::npos);
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(masked);
}

TEST_F(UserEditorTest, TimeLeftIsCarriedIntoTheFreeMinutes) {
  struct Case {
    const char* typed;
    uint16_t left;
    int16_t free;
  };
  const Case cases[] = {{"45", 45, -15}, {"90", 90, 30}, {"-5", 0, -60}, {"60", 60, 0}};
  for (const Case& c : cases) {
    DoorSession& s = Session();
    s.minutesLeft = 60;
    s.freeMinutes = 0;
    WalkTo(39);
    Keys({kEnter, kBackspace, kBackspace});
    Type(c.typed);
    Key(kEnter);
    Run();
    EXPECT_EQ(s.minutesLeft, c.left) << c.typed;
    EXPECT_EQ(s.freeMinutes, c.free) << c.typed;
  }
}

TEST_F(UserEditorTest, FlagSetEditor) {
  struct Case {
    std::vector<BiosKey> keys;
    uint8_t result;
  };
  const std::vector<Case> cases = {
      {{{'x', 0}, {'X', 0}, {'-', 0}, kEnter}, 0x03},                  // set, set, clear at 1, 2, 3
      {{{'8', 0}, {'1', 0}, kEnter}, 0x80},                             // digits toggle: bit 0 was set
      {{kLeftKey, {'x', 0}, kRightKey, kSpace, kEnter}, 0x83},          // 0 is 8, 9 is 1, Space toggles
      {{{'x', 0}, {'x', 0}, kEsc}, 0x01},                               // Esc keeps the old byte
  };
  for (const Case& c : cases) {
    Session().user.SetFlagSet(2, 0x01);
    WalkTo(10);
    Key(kEnter);
    for (BiosKey k : c.keys) Key(k);
    Run();
    EXPECT_EQ(Session().user.FlagSet(2), c.result);
  }
}

TEST_F(UserEditorTest, StepsAndFlagsToggle) {
  DoorSession& s = Session();
  s.user.SetSex(0);
  s.user.SetDateFormat(4);
  s.user.SetLanguage(1);
  WalkTo(15);
  Keys({kEnter, kEnter, kEnter, kDownKey, kDownKey, kEnter, kEnter, kDownKey, kEnter});
  Run();
  EXPECT_EQ(s.user.Sex(), 0);          // 0, 1, 2 and round
  EXPECT_EQ(s.user.Language(), 1);     // two languages: 2, then 1 again
  EXPECT_EQ(s.user.DateFormat(), 1);   // 4 becomes 1

  // Space toggles a flag slot and does nothing on a text slot.
  s.user.SetAttribute2(0x00);
  Keys({kSpace});
  WalkTo(78);
  Keys({kSpace});
  Run();
  EXPECT_EQ(s.user.Attribute2(), 0x08);
  EXPECT_EQ(s.user.Name(), "Jane Doe");
}

TEST_F(UserEditorTest, ALanguageNumberOutOfRangeShowsNothingAndStepsToTheFirst) {
  DoorSession& s = Session();
  s.user.SetLanguage(7);
  WalkTo(17);
  Keys({kEnter});
  Run();
  EXPECT_EQ(Cells(seen[0], 12, 17, 15), std::string(15, ' '));
  EXPECT_EQ(s.user.Language(), 1);
}

TEST_F(UserEditorTest, ProtocolStepsThroughTheChoices) {
  DoorSession& s = Session();
  s.config.SetProtocolAvailability(5, 1);  // Zmodem only
  // The BBS keeps fifteen records; unused ones are empty.
  std::string file = test::Bytes(Protocol("HS/Link", 'H', 1)) + test::Bytes(Protocol("Off", 'O', 0));
  for (int i = 2; i < 15; ++i) file += test::Bytes(ProtocolRecord{});
  world.WriteFile("bbs/PROTOCOL.RA", file);
  s.user.SetDefaultProtocol('Q');  // not offered: nothing is shown
  WalkTo(16);
  Keys({kEnter, kEnter, kEnter, kEnter});
  Run();
  // Nothing is shown for it; then Zmodem, HS/Link, none, and Zmodem again.
  ASSERT_EQ(seen.size(), 15u + 5u);
  EXPECT_EQ(Cells(seen[15], 12, 16, 15), std::string(15, ' '));
  EXPECT_EQ(Cells(seen[16], 12, 16, 15), "Zmodem         ");
  EXPECT_EQ(Cells(seen[17], 12, 16, 15), "HS/Link        ");
  EXPECT_EQ(Cells(seen[18], 12, 16, 15), "none           ");
  EXPECT_EQ(s.user.DefaultProtocol(), 'Z');
}

TEST_F(UserEditorTest, AnEmptyDateIsEditedAsAMaskAndStaysEmptyUntilTyped) {
  DoorSession& s = Session();
  s.user.SetLastDate("");
  s.user.SetSubDate("");
  WalkTo(35);
  Keys({kEnter, kEnter, kDownKey, kDownKey, kEnter});
  Type("123199");
  Key(kEnter);
  Run();
  EXPECT_EQ(s.user.LastDate(), "");
  EXPECT_EQ(s.user.SubDate(), "12-31-99");
}

TEST_F(UserEditorTest, TheCallerSeesPromptSeventyTwoAndThisScreenComesBack) {
  DoorSession& s = Session();
  world.console.SetWindow(1, 1, 80, 23);
  GotoXY(1, 3);
  OutText("the door's screen");
  world.line.TakeSent();

  WalkTo(41);
  Keys({kEnter, kBackspace, kBackspace});
  Type("20");
  Key(kEnter);
  Run();
  const std::string sent = world.line.TakeSent();
  EXPECT_EQ(sent.substr(0, 7), "\x1b[24;1H");
  EXPECT_NE(sent.find("Your account is being looked at..."), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 3), "\x1b[K");
  // Locally the prompt lands on the window's bottom row, and the form is gone again.
  EXPECT_EQ(world.ScreenRow(23).substr(0, 34), "Your account is being looked at...");
  EXPECT_EQ(world.ScreenRow(3).substr(0, 17), "the door's screen");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(s.screenLength, 20);
  EXPECT_EQ(world.console.Window().bottom, 23);
}

// A screen length of 0 in the record names no size: the caller's screen keeps
// the usual 24 rows, so a repaint afterwards still paints the door's screen.
TEST_F(UserEditorTest, AScreenLengthOfZeroLeavesTheCallersScreenUsable) {
  DoorSession& s = Session();
  world.console.SetWindow(1, 1, 80, 23);
  GotoXY(1, 3);
  OutText("the door's screen");
  ScreenImage before;
  SaveScreen(before);
  WalkTo(41);
  Keys({kEnter, kBackspace, kBackspace});
  Type("0");
  Key(kEnter);
  Run();
  EXPECT_EQ(s.user.ScreenLength(), 0);
  EXPECT_EQ(s.screenLength, 24);
  world.line.TakeSent();
  RepaintScreen(before);
  EXPECT_NE(world.line.TakeSent().find("screen"), std::string::npos);
}

// The editor reads the local keyboard alone: a caller's key waiting on the line
// must not wake it, and it ends as if Esc were pressed when the keyboard goes.
TEST_F(UserEditorTest, ItSleepsWhileACallersKeyWaitsAndEndsWhenTheKeyboardGoes) {
  DoorSession& s = Session();
  world.line.Inject("x");
  const int64_t start = world.clock.NowMs();
  const int waitsBefore = world.idle.waits;
  world.keyboard.PushAt(start + 10000, kEsc);
  EXPECT_EQ(world.RunUntilExit([] { EditUser(); }), -1);
  EXPECT_EQ(world.clock.NowMs() - start, 10000);
  EXPECT_LE(world.idle.waits - waitsBefore, 21);  // half a second at most per wait
  EXPECT_EQ(world.idle.keyboardOnlyWaits, world.idle.waits - waitsBefore);
  EXPECT_TRUE(world.line.DataReady());  // the caller's key stays for the door's next poll

  // Gone in the middle of a field, of the password question, of a flag set.
  struct Case {
    int slot;
    std::vector<BiosKey> keys;
  };
  const std::vector<Case> cases = {{5, {kEnter, kBackspace, {'9', 0}}}, {4, {kEnter}}, {8, {kEnter, {'x', 0}}}};
  nextKeyMs = world.clock.NowMs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    WalkTo(c.slot);
    for (BiosKey k : c.keys) Key(k);
    world.keyboard.GoneAt(nextKeyMs + 1000);
    const int64_t before = world.clock.NowMs();
    EXPECT_EQ(world.RunUntilExit([] { EditUser(); }), -1);
    EXPECT_LE(world.clock.NowMs() - before, nextKeyMs - before + 1500);
    EXPECT_EQ(s.user.Security(), 100);
    EXPECT_EQ(s.user.FlagSet(0), 0);
    world.keyboard.GoneAt(-1);
    nextKeyMs = world.clock.NowMs();
  }
}

class EditorListsTest : public test::InputTest {};

TEST_F(EditorListsTest, LanguageNames) {
  LanguageRecord named, unnamed;
  named.SetName("English");
  std::string file = test::Bytes(named) + test::Bytes(unnamed);
  named.SetName("A name longer than twenty");
  file += test::Bytes(named);
  world.WriteFile("bbs/LANGUAGE.RA", file);
  EXPECT_EQ(LoadLanguageNames(), (std::vector<std::string>{"English", "A name longer than t"}));

  std::filesystem::remove(world.PathOf("bbs/LANGUAGE.RA"));
  EXPECT_EQ(LoadLanguageNames(), std::vector<std::string>{"LANGUAGE.RA NOT FOUN"});
  EXPECT_NE(world.ScreenText().find("! ERROR 002"), std::string::npos) << world.ScreenText();
}

TEST_F(EditorListsTest, ProtocolChoices) {
  DoorSession& s = Session();
  auto names = [] {
    std::string out;
    for (const ProtocolChoice& choice : LoadProtocolChoices()) out += choice.name + "=" + char(choice.key ? choice.key : '0') + " ";
    return out;
  };
  // No PROTOCOL.RA: the offered built-in ones and none; 2 needs an error-free connection.
  for (int i = 0; i < 6; ++i) s.config.SetProtocolAvailability(i, static_cast<uint8_t>(i % 3));
  EXPECT_EQ(names(), "Xmodem/1K=1 Ymodem-g=G none=0 ");
  s.exitInfo.SetErrorFreeConnect(1);
  EXPECT_EQ(names(), "Xmodem/1K=1 Xmodem/1K-g=Q Ymodem-g=G Zmodem=Z none=0 ");

  // Active records of the first fifteen follow; a short file gives only the built-in ones.
  for (int i = 0; i < 6; ++i) s.config.SetProtocolAvailability(i, 1);
  std::string file;
  for (int i = 0; i < 16; ++i) {
    ProtocolRecord record;
    record.SetName("P" + std::to_string(i + 1));
    record.SetKey(static_cast<uint8_t>('a' + i));
    record.SetProtocolStatus(i == 3 ? 0 : 1);
    file += test::Bytes(record);
  }
  world.WriteFile("bbs/PROTOCOL.RA", file);
  std::vector<ProtocolChoice> choices = LoadProtocolChoices();
  ASSERT_EQ(choices.size(), 6u + 14u + 1u);
  EXPECT_EQ(choices[6].name, "P1");
  EXPECT_EQ(choices[9].name, "P5");  // P4 is not active
  EXPECT_EQ(choices.back().name, "none");

  for (int i = 0; i < 16; ++i) file[static_cast<size_t>(i) * ProtocolRecord::kSize + 19] = 1;
  world.WriteFile("bbs/PROTOCOL.RA", file);
  choices = LoadProtocolChoices();
  EXPECT_EQ(choices.size(), 22u);  // six, fifteen and none: nothing gives way
  EXPECT_EQ(choices[20].name, "P15");

  world.WriteFile("bbs/PROTOCOL.RA", file.substr(0, 8000));
  EXPECT_EQ(LoadProtocolChoices().size(), 7u);
}

}  // namespace
}  // namespace zyp
