/*
 * Checks how the door opens, reads, writes and deletes files under DOS-style names, and how it
 * tells the sysop about failures. Opens and record reads that fail go through the reporter, which
 * shows one line on the local screen, beeps, and ends the program if it was given an errorlevel.
 * The text file functions and DeleteFile stay silent and hand back an error code instead. A failed
 * block write on an open file ends the program as a run-time error. All of it runs against a
 * TestWorld, whose files, clock, speaker and console are inspected afterwards.
 */
#include "door/session/file_access.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_world.h"

namespace zyp {
namespace {

class FileAccessTest : public ::testing::Test {
 protected:
  // The lines the reporter wrote on the local screen, each without trailing blanks.
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> lines;
    for (int row = 1; row <= world.console.Rows(); ++row) {
      std::string text = world.ScreenRow(row);
      // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole text is
      // erased and the row is left out.
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) lines.push_back(text);
    }
    return lines;
  }
  // True when exactly one short beep was sounded: 1000 Hz, then silence after 10 retrace units.
  bool OneBeep() const {
    // A beep leaves two events, the start of the tone and the silence that ends it. Anything more
    // means a second sound.
    const auto& events = world.speaker.events;
    return events.size() == 2 && events[0].hertz == 1000 && events[1].hertz == 0 &&
           events[1].atMs - events[0].atMs >= 100;
  }

  test::TestWorld world;
};

TEST_F(FileAccessTest, TheBeepWaitsOnlyWhereSomeoneHearsIt) {
  int64_t before = world.clock.NowMs();
  EXPECT_EQ(world.RunUntilExit([] { ReportFileError("USERON.BBS", 5, 0); }), -1);
  EXPECT_TRUE(OneBeep());
  // The tone and the pause after it take ten units of 13 ms each, 260 ms together.
  EXPECT_EQ(world.clock.NowMs() - before, 2 * 10 * 13);
  // No console shows the door: the tone starts and stops, nothing waits for it.
  world.speaker.heard = false;
  // The first report left its events behind. They must go, or the count of tones below would be
  // two.
  world.speaker.events.clear();
  before = world.clock.NowMs();
  EXPECT_EQ(world.RunUntilExit([] { ReportFileError("USERON.BBS", 5, 0); }), -1);
  EXPECT_EQ(world.speaker.Tones(), 1);
  EXPECT_EQ(world.clock.NowMs(), before);
}

TEST_F(FileAccessTest, ErrorMessagesByCode) {
  struct Case {
    int code;
    const char* name;
    const char* message;
  };
  // Codes are filled up to three digits and names put into capitals. Code 3 shows the directory
  // with its closing backslash and drops the file name, so a name without a directory leaves two
  // spaces in a row. Codes without a text of their own get the general I/O message, and code 0
  // gives an empty one.
  const Case cases[] = {
      {2, "d:\\bbs\\sysinfo.bbs", "ERROR 002 : D:\\BBS\\SYSINFO.BBS NOT FOUND"},
      {3, "D:\\NoBBS\\Sub\\CONFIG.RA", "ERROR 003 : PATH D:\\NOBBS\\SUB\\ NOT FOUND"},
      {3, "CONFIG.RA", "ERROR 003 : PATH  NOT FOUND"},
      {4, "USERON.BBS", "ERROR 004 : TOO MANY OPEN FILES"},
      {5, "useron.bbs", "ERROR 005 : ACCESS TO USERON.BBS DENIED"},
      {100, "exitinfo.bbs", "ERROR 100 : READING EXITINFO.BBS"},
      {101, "exitinfo.bbs", "ERROR 101 : WRITING EXITINFO.BBS"},
      {150, "node1.ra", "ERROR 150 : I/O ERROR ON NODE1.RA"},
      {17, "node1.ra", "ERROR 017 : I/O ERROR ON NODE1.RA"},
      {2, "m\x81ller.txt", "ERROR 002 : M\x81LLER.TXT NOT FOUND"},  // only a-z are upper-cased
      {0, "ANY.TXT", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileErrorMessage(c.name, c.code), c.message) << c.code << " " << c.name;

  const std::string longName = "D:\\" + std::string(90, 'x') + ".BBS";
  std::string message = FileErrorMessage(longName, 2);
  EXPECT_EQ(message.size(), 80u);
  // "ERROR 002 : D:\" takes 15 of the 80 characters, so 65 of the 90 X remain and the words NOT
  // FOUND are cut off.
  EXPECT_EQ(message, ("ERROR 002 : D:\\" + std::string(90, 'X')).substr(0, 80));
}

TEST_F(FileAccessTest, ReportShowsTheLineInLightRedBeepsAndGoesOn) {
  // With errorlevel 0 the call returns, so it needs no RunUntilExit around it.
  ReportFileError("d:\\bbs\\sysinfo.bbs", 2, 0);
  ASSERT_EQ(ScreenLines(), std::vector<std::string>{"! ERROR 002 : D:\\BBS\\SYSINFO.BBS NOT FOUND"});
  EXPECT_EQ(world.console.AttrAt(1, 1), 12);
  EXPECT_EQ(world.console.CursorRow(), 2);  // the line was ended
  EXPECT_TRUE(OneBeep());
  EXPECT_EQ(world.process.exits, std::vector<int>{});
}

TEST_F(FileAccessTest, ReportWithAnErrorlevelEndsTheProgramAndCodeZeroDoesNothing) {
  // Code 0 means no error and takes precedence over the errorlevel: nothing is shown or sounded,
  // and the program goes on.
  EXPECT_EQ(world.RunUntilExit([] { ReportFileError("CONFIG.RA", 0, 1); }), -1);
  EXPECT_TRUE(ScreenLines().empty());
  EXPECT_TRUE(world.speaker.events.empty());

  EXPECT_EQ(world.RunUntilExit([] { ReportFileError("CONFIG.RA", 2, 1); }), 1);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{"! ERROR 002 : CONFIG.RA NOT FOUND"});
  EXPECT_TRUE(OneBeep());  // the beep comes before the end
}

TEST_F(FileAccessTest, OpenModes) {
  DosFile file;
  // Mode 2 creates a missing file silently.
  ASSERT_TRUE(OpenFile(file, "NODE5.RA", 1, kOpenOrCreate));
  // The record size given at the open is 1, so the FileSize values below count bytes.
  file.WriteBytes("abc");
  file.Close();
  EXPECT_EQ(world.ReadFile("NODE5.RA"), "abc");
  EXPECT_TRUE(ScreenLines().empty());
  EXPECT_TRUE(world.speaker.events.empty());

  // Mode 2 of an existing file keeps its content; mode 1 empties it.
  ASSERT_TRUE(OpenFile(file, "node5.ra", 1, kOpenOrCreate));
  EXPECT_EQ(file.FileSize(), 3);
  // The same DosFile is opened again without a Close in between. The name differs from the last
  // one in case alone and still reaches the same file.
  ASSERT_TRUE(OpenFile(file, "NODE5.RA", 1, kOpenCreate));
  EXPECT_EQ(file.FileSize(), 0);
  file.Close();

  // Mode 0 of a missing file reports code 2 and the program goes on.
  EXPECT_FALSE(OpenFile(file, "missing.dat", 1, kOpenExisting));
  // After a failed open the object must not look usable.
  EXPECT_FALSE(file.IsOpen());
  // A missing directory names only the directory.
  EXPECT_FALSE(OpenFile(file, "NOWHERE\\SUB\\FILE.DAT", 1, kOpenReadOnly));
  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{"! ERROR 002 : MISSING.DAT NOT FOUND",
                                                     "! ERROR 003 : PATH NOWHERE\\SUB\\ NOT FOUND"}));
  EXPECT_EQ(world.speaker.Tones(), 2);
  // OpenFile reports its failures without an errorlevel, so the caller has to act on the false it
  // returns.
  EXPECT_TRUE(world.process.exits.empty());
}

TEST_F(FileAccessTest, NamesAreCutTo79CharactersExceptInTheExistenceTest) {
  const std::string name79(79, 'n');
  world.WriteFile(name79, "x");
  DosFile file;
  // The extra characters are dropped before the file is looked up, which is why the file with the
  // 79-character name is found. FileExists below takes the name in full and finds nothing.
  ASSERT_TRUE(OpenFile(file, name79 + "IGNORED", 1, kOpenReadOnly));
  EXPECT_EQ(file.Name(), name79);
  file.Close();
  EXPECT_TRUE(FileExists(name79));
  EXPECT_FALSE(FileExists(name79 + "IGNORED"));
}

TEST_F(FileAccessTest, FileExistsTakesWildcardsAndDirectories) {
  world.WriteFile("raxit12.0", "");
  world.WriteFile("NODE1.X/inside", "");
  // The pattern for node 2 must not match the file of node 12, although both names end in the same
  // digit.
  EXPECT_FALSE(FileExists("RAXIT2.*"));
  EXPECT_TRUE(FileExists("RAXIT12.*"));
  EXPECT_TRUE(FileExists("NODE1.*"));  // the directory counts
  world.WriteFile("lockout.ans", "");
  EXPECT_TRUE(FileExists("LOCKOUT.A??"));
}

TEST_F(FileAccessTest, ReadRecordReadsWholeRecordsOrZeroesTheBuffer) {
  std::string content;
  for (int i = 0; i < 300; ++i) content.push_back(static_cast<char>(i));
  world.WriteFile("users.bbs", content);
  std::array<uint8_t, 100> record{};
  // Records are counted from 0, so record 2 covers the bytes 200 to 299. The bytes repeat after
  // 255, which makes the last one 299 - 256 = 43.
  ASSERT_TRUE(ReadRecord("USERS.BBS", record.data(), 100, 2));
  EXPECT_EQ(record[0], 200);
  EXPECT_EQ(record[99], static_cast<uint8_t>(299));
  EXPECT_TRUE(ScreenLines().empty());

  // The fill value shows that the buffer is really cleared. Without it the old content could be
  // mistaken for a result.
  record.fill(0xEE);
  // Record 3 would start at byte 300, which is exactly the end of the file.
  EXPECT_FALSE(ReadRecord("USERS.BBS", record.data(), 100, 3));  // past the end
  EXPECT_EQ(record, (std::array<uint8_t, 100>{}));

  record.fill(0xEE);
  EXPECT_FALSE(ReadRecord("NOUSERS.BBS", record.data(), 100, 0));
  EXPECT_EQ(record, (std::array<uint8_t, 100>{}));
  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{"! ERROR 100 : READING USERS.BBS",
                                                     "! ERROR 002 : NOUSERS.BBS NOT FOUND"}));
}

TEST_F(FileAccessTest, ReadFirstRecordOfAShortFileReportsReadingAndLeavesZeros) {
  world.WriteFile("config.ra", std::string(100, 'c'));
  std::array<uint8_t, 168> buffer;
  buffer.fill(0xEE);
  EXPECT_FALSE(ReadFirstRecord("CONFIG.RA", buffer.data(), 168));
  // The 100 bytes that could be read must not stay in the buffer in front of the zeros.
  EXPECT_EQ(buffer, (std::array<uint8_t, 168>{}));
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{"! ERROR 100 : READING CONFIG.RA"});
  EXPECT_TRUE(OneBeep());
}

TEST_F(FileAccessTest, RecordFileOperations) {
  DosFile file;
  ASSERT_TRUE(OpenFile(file, "USERON.BBS", 4, kOpenCreate));
  // Counts and positions are in records of 4 bytes, so this writes 12 bytes and the Seek(1) below
  // goes to byte 4.
  file.BlockWrite("aaaabbbbcccc", 3);
  EXPECT_EQ(file.FileSize(), 3);
  file.Seek(1);
  char rec[8] = {};
  EXPECT_EQ(file.BlockRead(rec, 2), 2);
  EXPECT_EQ(std::string(rec, 8), "bbbbcccc");
  EXPECT_FALSE(file.ReadOne(rec));  // at the end
  file.Seek(1);
  // The file is cut at the current position. Record 1 starts at byte 4, so "aaaa" is what remains.
  file.Truncate();
  file.SeekEnd();
  // WriteBytes counts in bytes even when the file was opened with a larger record size. The file
  // ends up with 4 + 2 = 6 bytes.
  file.WriteBytes("zz");
  file.Close();
  EXPECT_EQ(world.ReadFile("USERON.BBS"), "aaaazz");

  // A file of 6 bytes holds one whole record of 4.
  ASSERT_TRUE(OpenFile(file, "USERON.BBS", 4, kOpenReadOnly));
  EXPECT_EQ(file.FileSize(), 1);
  // Two records are asked for and one is delivered. The two spare bytes at the end do not count as
  // a record.
  EXPECT_EQ(file.BlockRead(rec, 2), 1);
}

TEST_F(FileAccessTest, FailuresAfterTheOpenAreRunTimeErrors) {
  world.WriteFile("config.ra", "data");
  DosFile file;
  ASSERT_TRUE(OpenFile(file, "CONFIG.RA", 1, kOpenReadOnly));
  // Unlike a failed open, this returns no error to the caller: the program ends with 101, the
  // number for a disk write error.
  EXPECT_EQ(world.RunUntilExit([&] { file.BlockWrite("x", 1); }), 101);
  EXPECT_TRUE(platform::Ending().runtimeError);
  EXPECT_EQ(world.ReadFile("config.ra"), "data");
}

TEST_F(FileAccessTest, ReadTextLinesSplitsAtEveryLineEndAndStopsAtEndOfText) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  // CR LF is one line end, but LF CR counts as two and gives an empty line between them. The
  // character 0x1A ends the text, and nothing is added for it when it stands at the start of a
  // line. Of the 300 L, the 45 beyond the limit of 255 are dropped and not carried over into the
  // next line.
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"kept\r\n\x1Agone\r\n", {"kept"}},
      {"half\x1Agone", {"half"}},
      {std::string(300, 'L') + "\r\nnext", {std::string(255, 'L'), "next"}},
  };
  for (const Case& c : cases) {
    world.WriteFile("text.txt", c.content);
    // The old entry shows that the list is emptied first, which matters most for the empty file.
    std::vector<std::string> lines{"stale"};
    int error = -1;
    ASSERT_TRUE(ReadTextLines("TEXT.TXT", &lines, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.content);
  }
  std::vector<std::string> lines;
  int error = 0;
  EXPECT_FALSE(ReadTextLines("NONE.TXT", &lines, &error));
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(ScreenLines().empty());  // text files report nothing themselves
}

TEST_F(FileAccessTest, TextFileWritesAppendsAndDeletes) {
  int error = 0;
  // The third argument says whether a missing file may be created. With false the call fails with
  // code 2 and leaves no file behind.
  EXPECT_FALSE(AppendTextFile("NODE3.RA", "first\r\n", false, &error));
  EXPECT_EQ(error, 2);
  EXPECT_FALSE(world.Exists("NODE3.RA"));
  ASSERT_TRUE(AppendTextFile("NODE3.RA", "first\r\n", true, &error));
  ASSERT_TRUE(AppendTextFile("node3.ra", "second\r\n", false, &error));
  EXPECT_EQ(world.ReadFile("NODE3.RA"), "first\r\nsecond\r\n");

  ASSERT_TRUE(WriteTextFile("DOOR.SYS", "COM1:\r\n", &error));
  // Writing replaces the old content instead of adding to it, and the lower-case name reaches the
  // same file.
  ASSERT_TRUE(WriteTextFile("door.sys", "COM2:\r\n", &error));
  EXPECT_EQ(world.ReadFile("DOOR.SYS"), "COM2:\r\n");
  EXPECT_FALSE(WriteTextFile("NOWHERE\\DOOR.SYS", "x", &error));
  EXPECT_EQ(error, 3);

  ASSERT_TRUE(DeleteFile("NODE3.RA", &error));
  EXPECT_FALSE(world.Exists("NODE3.RA"));
  EXPECT_FALSE(DeleteFile("NODE3.RA", &error));
  EXPECT_EQ(error, 2);
  // The error code can be left out where the caller does not care. The failure still shows in the
  // result and, as below, not on the screen.
  EXPECT_FALSE(DeleteFile("NODE3.RA"));
  EXPECT_TRUE(ScreenLines().empty());
}

}  // namespace
}  // namespace zyp
