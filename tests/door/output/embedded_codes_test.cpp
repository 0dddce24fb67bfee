// The embedded-code interpreter as the caller and the sysop see it: "@" codes,
// ^F fields with widths, ^K codes, control characters, and codes split between
// texts or interrupted by line ends and terminal sequences.
#include "door/output/embedded_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output/output.h"
#include "tests/door/output/output_fixture.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {
namespace {

// Sends text with codes through OutText and checks the bytes the caller got, the local console's
// cells and the interpreter's own state. SetUp fills the session, user record and clock with the
// values the expected strings are built from, so a change there changes expectations in several
// tests. Sent returns the bytes since its previous call; a bare Sent() therefore discards setup
// output before the step being measured. The interpreter keeps an unfinished code between OutText
// calls, which lets one test continue a code across texts.
class EmbeddedCodes : public OutputTest {
 protected:
  void SetUp() override {
    SetTerminal(Terminal::kAnsi);
    UserRecord& u = Session().user;
    u.SetName("Sysop");
    u.SetLocation("Springfield");
    u.SetMsgsPosted(12);
    u.SetSecurity(255);
    // Bits 0, 2 and 7 are set, and ^F H shows bit 0 first: "X-X----X". The pattern is not
    // symmetric, so a reversed bit order would fail.
    u.SetFlagSet(0, 0b10000101);
    u.SetTodayK(700);
    u.SetHandle("Boss");
    // With 700 K used today, ^F [ gives 500 - 700 = -200, which covers a negative remainder.
    Session().downloadLimitK = 500;
    Session().nodeNumber = 3;
    Session().raPath = world.PathOf("bbs") + "/";
    Session().textPath = world.PathOf("txt") + "/";
    world.clock.Set(1996, 6, 14, 10, 20, 30);  // a Friday
  }

  // Writes the language prompt file and names it in the session.
  void WritePrompts(const std::map<int, fixture::Prompt>& prompts) {
    fixture::Language language;
    language.prompts = prompts;
    std::string bytes, error;
    // A failed ASSERT leaves only this helper; the calling test would run on without a prompt
    // file.
    ASSERT_TRUE(fixture::PromptFileBytes(language, &bytes, &error)) << error;
    world.WriteFile("bbs/LANG.PRM", bytes);
    Session().languageInfo.SetPromptFile(world.PathOf("bbs/LANG.PRM"));
  }

  // Every piece through OutText; the bytes the caller got.
  std::string Shown(const std::vector<std::string>& pieces) {
    // Each piece is its own OutText call, so a code can be cut at any piece boundary.
    for (const std::string& piece : pieces) OutText(piece);
    return Sent();
  }
};

struct TextCase {
  std::vector<std::string> pieces;
  std::string sent;
};

TEST_F(EmbeddedCodes, TextCasesComeOutAsTheCallerShouldSeeThem) {
  // A field is as wide as its code is in the text: the dots plus two for the control byte and the
  // letter. "\x06....M" is 4 + 2 = 6 wide and right-aligns 12; "\x06..A" is 4 wide and cuts
  // "Sysop" to "Syso". Text is left-aligned. An unknown letter comes out with its control byte but
  // without the dots.
  const TextCase cases[] = {
      {{"2@3"}, "2@3"},
      {{"@@"}, "@@"},
      {{"a@", "b"}, "a@b"},
      {{"@X1", "F."}, "\x1b[1;44m."},
      {{"@X1G"}, "@X1G"},
      {{"@XG1"}, "@XG1"},
      {{"@Y12a"}, "@Y12a"},
      {{"@Y001x"}, "@Y001x"},
      {{"@CL", "x"}, "@CLx"},
      {{"\x06....M"}, "    12"},
      {{"\x06..A"}, "Syso"},
      {{"\x06......A"}, "Sysop   "},
      {{"\x06........A|"}, "Sysop     |"},
      {{"\x06.......O"}, "      255"},
      {{"\x06W"}, "Sysop"},
      {{"\x06", "\r", "A"}, "\rSysop"},
      {{"\x06H"}, "X-X----X"},
      {{"\x06["}, "-200"},
      {{"\x06...["}, " -200"},
      {{"\x06L"}, "\x06L"},
      {{"\x06...L"}, "\x06L"},
      {{"\x06<"}, "MM-DD-YY"},
      {{"\x06=\x06>"}, "OFF"},
      {{"\x06#\x06)"}, "Not availableNot Available"},
      {{"\x0bW\x0b...W"}, "3    3"},
      {{"\x0bS \x0bJ \x0bI"}, "Fri 14.06.96 10:20:30"},
      {{"\x0bL\x0bN\x0bP"}, "000000"},
      {{"\x0bY\x0bZ"}, "Not AvailableNot Available"},
      {{"\x0b[1", "e"}, "\x1b[1;33;44m"},
      {{"\x0b[1G"}, "\x0b[1G"},
      {{"\x0b]1x"}, "\x0b]1x"},
      {{"\x0b!AB\x01"}, "\x0b!AB\x01"},
      {{"\x0bq"}, "\x0bq"},
  };
  for (const TextCase& c : cases) {
    // The bytes of a colour change depend on the colour in force. From 7, "@X1F" needs only bold
    // and the background, "\x1b[1;44m"; a colour left by the previous case would change that.
    SetColor(7);
    Sent();
    std::string joined;
    for (const std::string& p : c.pieces) joined += p + "|";
    EXPECT_EQ(Shown(c.pieces), c.sent) << joined;
    // State 0 means no code is open; otherwise this case would swallow the start of the next one.
    EXPECT_EQ(CurrentCodeState().codeState, 0) << joined;
  }
}

TEST_F(EmbeddedCodes, ClearCodeInCapitalsClearsBothScreens) {
  OutText("junk");
  Sent();
  OutText("@CLS@");
  EXPECT_EQ(Sent(), "\x1b[2J\x1b[H");
  EXPECT_EQ(world.ScreenText(), "");
  // In lower case it is text, and the last "@" opens a new code.
  OutText("@cls@");
  EXPECT_EQ(Sent(), "@cls");
  EXPECT_EQ(CurrentCodeState().codeState, 1);
  // Completes the "@" still held from the text before, so the code takes no cell and "z" lands in
  // column 5.
  OutText("X1Fz");
  EXPECT_EQ(Sent(), "\x1b[1;44mz");
  EXPECT_EQ(world.ScreenRow(1).substr(0, 5), "@clsz");
  EXPECT_EQ(AttrAt(5, 1), 0x1F);
}

TEST_F(EmbeddedCodes, LineEndsAndSequencesPassWithoutDisturbingACode) {
  OutText("@X");
  OutText("\r\n");
  OutText("1F");
  EXPECT_EQ(Sent(), "\r\n\x1b[1;44m");
  EXPECT_EQ(Session().currentFg, 15);
  // Bytes inside a terminal sequence are never codes: ^F as an AVATAR
  // attribute, digits and "@" in an escape sequence.
  OutText("\x16\x01\x06Z\x1b[1;33m@");
  OutText("X07");
  // The line end above moved to row 2. ^F Z is itself a field code, so the "Z" would be missing
  // here if the attribute byte 0x06 had been read as ^F.
  EXPECT_EQ(AttrAt(1, 2), 0x06);
  EXPECT_EQ(CharAt(1, 2), 'Z');
  EXPECT_EQ(Session().currentFg, 7);
  EXPECT_EQ(CurrentCodeState().codeState, 0);
}

TEST_F(EmbeddedCodes, FirstNameOfATwoWordName) {
  Session().user.SetName("John Smith");
  EXPECT_EQ(Shown({"\x06W \x06...W"}), "John John ");
}

// From 23:50 to 00:10 is 10 + 10 = 20 minutes, not a negative difference. With no login time the
// field shows nothing at all, not even the blanks of its width.
TEST_F(EmbeddedCodes, MinutesOnlineCountAcrossMidnight) {
  Session().exitInfo.SetLoginTime("23:50");
  world.clock.Set(1996, 6, 15, 0, 10, 0);
  EXPECT_EQ(Shown({"\x0bK"}), "20");
  Session().exitInfo.SetLoginTime("09:05");
  world.clock.Set(1996, 6, 15, 10, 0, 0);
  EXPECT_EQ(Shown({"\x0bK"}), "55");
  Session().exitInfo.SetLoginTime("");
  EXPECT_EQ(Shown({"\x0b....K"}), "");
}

TEST_F(EmbeddedCodes, YesNoSexAndWeekdayComeFromTheLanguageWithoutTheirColour) {
  WritePrompts({{117, {0x0E, "Yes"}}, {118, {0x0C, "No, not at all!"}}, {252, {0x0F, "Friday"}},
                {256, {0x0F, "Freitag"}}, {651, {0, "Unknown"}}, {652, {0x0A, "Male"}}});
  Session().user.SetAttribute(0x08);  // ANSI on, clear screen off
  Session().user.SetSex(1);
  // Attribute 0x08 answers X with prompt 117 and Z with prompt 118, whose text is cut after 10
  // characters. Sex 1 reads prompt 652; the value 7 further down shows nothing.
  EXPECT_EQ(Shown({"\x06X/\x06Z/\x06'"}), "Yes/No, not at/Male");
  EXPECT_EQ(Shown({"\x0bG"}), "Freitag");
  Session().user.SetSex(7);
  EXPECT_EQ(Shown({"\x06'"}), "");
  // A prompt by number is shown through the pipeline, in its colour.
  SetColor(7);
  Sent();
  EXPECT_EQ(Shown({"\x0b]117"}), "\x1b[1;33mYes");
}

TEST_F(EmbeddedCodes, AreaAndGroupNamesComeFromTheBbsFiles) {
  // Builds one zero-filled record with a length byte at the offset and the name behind it. The
  // name must fit in the rest of the record, or the record grows and shifts those after it.
  auto record = [](size_t size, size_t offset, const std::string& name) {
    std::string bytes(size, '\0');
    bytes[offset] = static_cast<char>(name.size());
    bytes.replace(offset + 1, name.size(), name);
    return bytes;
  };
  // Group numbers count from 1: group 2 is the record starting at byte 153. "Games" comes first so
  // that an index off by one shows.
  world.WriteFile("bbs/fgroups.ra", record(153, 2, "Games") + record(153, 2, "Utilities"));
  world.WriteFile("bbs/messages.ra", record(224, 4, "Local Chat"));
  Session().user.SetFileGroup(2);
  Session().user.SetMsgArea(1);
  Session().user.SetFileArea(1);
  world.presenter.headless = true;
  EXPECT_EQ(Shown({"\x06#,\x0bY,\x0b..........Y,\x0bZ."}), "Utilities,Local Chat,Local Chat  ,.");
  // The missing files.ra was reported on the local screen.
  ASSERT_FALSE(world.diagnostics.lines.empty());
  EXPECT_NE(world.diagnostics.lines.back().find("NOT FOUND"), std::string::npos) << world.diagnostics.lines.back();
}

TEST_F(EmbeddedCodes, NumberOfUsersIsTheSizeOfUsersBbs) {
  // The count is the file size divided by 1016 bytes a record, so the contents can be all zeros. A
  // missing file counts as 0 users.
  world.WriteFile("msgbase/USERS.BBS", std::string(3 * 1016, '\0'));
  Session().config.SetMsgBasePath(world.PathOf("msgbase") + "/");
  EXPECT_EQ(Shown({"\x0bH"}), "3");
  Session().config.SetMsgBasePath(world.PathOf("nowhere") + "/");
  EXPECT_EQ(Shown({"\x0bH"}), "0");
}

TEST_F(EmbeddedCodes, ClearToEolAndUserFlagCodes) {
  // The carriage return puts the cursor in column 1 first, so clearing to the end of the line
  // empties the whole row.
  OutText("abcdef\r\x0b/");
  EXPECT_EQ(Sent(), "abcdef\r\x1b[K");
  EXPECT_EQ(world.ScreenText(), "");
  Session().user.SetAttribute(0);
  // ^D sets bit 0x04 of the user's attribute and ^E clears it again; neither sends a byte.
  OutText("\x04");
  EXPECT_EQ(Session().user.Attribute(), 0x04);
  OutText("\x05");
  EXPECT_EQ(Session().user.Attribute(), 0x00);
  EXPECT_EQ(Sent(), "");
}

TEST_F(EmbeddedCodes, BellIsTheCallersInARemoteSessionAndLocalOtherwise) {
  OutText("\x07");
  EXPECT_EQ(Sent(), "\x07");
  EXPECT_EQ(world.speaker.Tones(), 0);
  Session().remoteLink = false;
  int64_t before = world.clock.NowMs();
  OutText("\x07");
  EXPECT_EQ(world.speaker.Tones(), 1);
  EXPECT_EQ(world.speaker.events.front().hertz, 1200);
  // The local tone takes 220 ms of test time, whereas the remote bell is just a byte on the line.
  EXPECT_EQ(world.clock.NowMs() - before, 220);
  EXPECT_EQ(world.ScreenText(), "");
}

TEST_F(EmbeddedCodes, PauseCodeWaitsAboutASecond) {
  int64_t before = world.clock.NowMs();
  // The literal is split because "b" is a hex digit and would otherwise become part of the \x17
  // escape.
  OutText("a\x17" "b");
  EXPECT_EQ(world.clock.NowMs() - before, 990);
  EXPECT_EQ(Sent(), "ab");
}

TEST_F(EmbeddedCodes, WaitCodeTakesKeysUntilEnter) {
  ReadyForKeys();
  int64_t start = world.clock.NowMs();
  world.line.InjectAt(start + 50, "q");
  world.line.InjectAt(start + 100, "\r");
  OutText("a\x01" "b");
  EXPECT_EQ(Sent(), "ab");
  EXPECT_GE(world.clock.NowMs(), start + 100);
  // Both the ignored "q" and the Enter were taken off the line, so neither is left to answer a
  // later prompt.
  EXPECT_FALSE(world.line.DataReady());
}

TEST_F(EmbeddedCodes, HangUpCodeDropsTheLine) {
  ReadyForKeys();
  EXPECT_EQ(Shown({"\x0bX"}), "");
  ASSERT_FALSE(world.line.dtrChanges.empty());
  EXPECT_FALSE(world.line.dtrChanges.front());
  // Without a caller there is no line to drop.
  world.line.dtrChanges.clear();
  Session().remoteLink = false;
  OutText("\x0bX");
  EXPECT_TRUE(world.line.dtrChanges.empty());
}

TEST_F(EmbeddedCodes, DisplayFileCodeShowsTheFileForTheTerminal) {
  world.WriteFile("txt/WELCOME.ASC", "plain");
  world.WriteFile("txt/WELCOME.ANS", "\x1b[1mansi");
  // The ANSI terminal gets the .ANS file although an .ASC exists. The "|" ends the name, and the
  // closing bracket shows that the text goes on after the file.
  EXPECT_EQ(Shown({"[\x0b!WELCOME|]"}), "[\x1b[1mansi]");
  // A name never leads out of the text folder.
  world.WriteFile("SECRET.ASC", "secret");
  // INNER exists inside the text folder, so showing nothing for it means that subfolders are
  // refused too, not that the file was not found.
  world.WriteFile("txt/sub/INNER.ASC", "inner");
  EXPECT_EQ(Shown({"[\x0b!../SECRET|\x0b!..\\SECRET|\x0b!sub/INNER|\x0b!C:SECRET|]"}), "[]");
}

TEST_F(EmbeddedCodes, ExpansionsOfEveryCharacterOfALongTextAreShown) {
  std::string text;
  for (int i = 0; i < 85; ++i) text += "\x06W";  // 170 bytes, each code 5 characters
  text += std::string(85, 'x');
  // The 255 bytes of input grow to 85 x 5 + 85 = 510 on output, so a 255-character limit on the
  // expanded text would lose the tail.
  ASSERT_EQ(text.size(), 255u);
  std::string expected;
  for (int i = 0; i < 85; ++i) expected += "Sysop";
  expected += std::string(85, 'x');
  EXPECT_EQ(Shown({text}), expected);
}

}  // namespace
}  // namespace zyp::test
