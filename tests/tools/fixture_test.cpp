// The BBS fixture: the written folder read back through the record definitions,
// the prompt file through the BBS's reading rule.
#include "tools/fixture/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/crc32.h"
#include "tests/support/temp_folder.h"

namespace zyp::fixture {
namespace {

using test::FileSizeOf;
using test::ReadWholeFile;

// The records of a file; fails the test unless the size is a whole number of records.
template <typename Record>
std::vector<Record> ReadRecords(const std::string& path) {
  // A missing file reads as empty, which passes the size check and gives no records. Callers
  // therefore use at(0), which throws, or assert the count before they index.
  std::string bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes.size() % Record::kSize, 0u) << path;
  // The division drops a partial record at the end, so the copies below stay inside bytes even
  // when the size check has failed.
  std::vector<Record> records(bytes.size() / Record::kSize);
  for (size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * Record::kSize), Record::kSize,
                records[i].bytes.begin());
  }
  return records;
}

// Prompt n of a prompt file as the BBS reads it: the start of prompt n is
// W[n] - W[n] div 256, it ends where prompt n + 1 starts or at the end of the file.
bool ReadPrompt(const std::string& file, int n, Prompt* prompt) {
  // Reads a 16-bit word with the low byte first. The casts to uint8_t stop bytes from 80 up being
  // sign-extended: 37 05 gives 0537, which is 1335.
  auto word = [&file](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(file[at]) | (static_cast<uint8_t>(file[at + 1]) << 8));
  };
  // Word 0 holds the number of prompts, so the word of prompt k sits at byte 2 * k.
  int count = word(0);
  if (n < 1 || n > count) return false;
  // For example, W = 1335 gives 1335 - 1335 / 256 = 1335 - 5 = 1330.
  auto start = [&](int k) { return static_cast<size_t>(word(2 * k) - word(2 * k) / 256); };
  size_t from = start(n);
  size_t to = n < count ? start(n + 1) : file.size();
  // A record has at least its colour byte, so an empty or backward range means a broken index, as
  // does an end past the file.
  if (from >= to || to > file.size()) return false;
  prompt->color = static_cast<uint8_t>(file[from]);
  // The text is what follows the colour byte up to the next record; no length is stored.
  prompt->text = file.substr(from + 1, to - from - 1);
  return true;
}

class FixtureTest : public ::testing::Test {
 protected:
  // A failed write is recorded with its error text, but the test goes on and still gets the folder
  // path.
  std::string Write(const BbsFixture& bbs) {
    std::string error;
    EXPECT_TRUE(WriteBbs(bbs, folder.Path(), &error)) << error;
    return folder.Path();
  }
  // GoogleTest builds a new fixture object for each test, so every test writes into a folder of
  // its own.
  test::TempFolder folder;
};

TEST_F(FixtureTest, TheDefaultBbsHasEveryFileAtItsExactSize) {
  BbsFixture bbs = DefaultBbs();
  std::string root = Write(bbs);
  // The products are record size times record count, so a changed record layout and a changed
  // number of records both show up here.
  const std::pair<std::string, long long> sizes[] = {
      {"/bbs/config.ra", 6331},
      {"/bbs/sysinfo.bbs", 168},
      {"/bbs/LANGUAGE.RA", 466},
      {"/bbs/LIMITS.RA", 80 * 4},
      {"/bbs/msgbase/USERS.BBS", 1016 * 3},
      {"/bbs/msgbase/USERSIDX.BBS", 8 * 3},
      {"/bbs/USERON.BBS", 214},
      {"/node1/EXITINFO.BBS", 2363},
      {"/node1/EVENTS.RA", 20 * 19},
      {"/bbs/PROTOCOL.RA", 550 * 15},
  };
  for (const auto& [file, size] : sizes) EXPECT_EQ(FileSizeOf(root + file), size) << file;
  // A size of -1 means the file is absent: the default BBS writes neither of these two.
  EXPECT_EQ(FileSizeOf(root + "/node1/MODEM.RA"), -1);
  EXPECT_EQ(FileSizeOf(root + "/bbs/pagestat.ra"), -1);
}

TEST_F(FixtureTest, ConfigRaNamesTheFixtureDirectoriesAsNativePaths) {
  std::string root = Write(DefaultBbs());
  // Reading through ConfigRa also checks that the file is exactly a whole number of records, on
  // top of the field values below.
  ConfigRa config = ReadRecords<ConfigRa>(root + "/bbs/config.ra").at(0);
  EXPECT_EQ(config.TextPath(), root + "/bbs/txt/");
  EXPECT_EQ(config.MsgBasePath(), root + "/bbs/msgbase/");
  EXPECT_EQ(config.SemaphorePath(), root + "/bbs/sema/");
  EXPECT_EQ(config.LogFileName(), root + "/bbs/RA*N.LOG");
  EXPECT_EQ(config.BbsName(), "The Night Owl BBS");
  EXPECT_EQ(config.SysopName(), "Alex Sysop");
  EXPECT_EQ(config.InactivityTimeout(), 0);
  EXPECT_EQ(config.PageStartTime(0), "08:00");
  EXPECT_EQ(config.PageEndTime(6), "22:00");
  EXPECT_NE(config.StatusBackground(), config.StatusForeground());

  SysInfo info = ReadRecords<SysInfo>(root + "/bbs/sysinfo.bbs").at(0);
  EXPECT_EQ(info.TotalCalls(), 1234);
  EXPECT_EQ(info.LastCaller(), "Mike Miller");

  LanguageRecord language = ReadRecords<LanguageRecord>(root + "/bbs/LANGUAGE.RA").at(0);
  EXPECT_EQ(language.Name(), "English");
  EXPECT_EQ(language.PromptFile(), root + "/bbs/ENGLISH.PRM");
  EXPECT_GT(FileSizeOf(language.PromptFile()), 1330);

  auto env = DoorEnvironment(DefaultBbs(), root);
  // Asserted and not just expected, because the lines below index into env.
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0], std::make_pair(std::string("RA"), root + "/bbs/"));
  EXPECT_EQ(env[1], std::make_pair(std::string("ZYP_HOME"), root + "/door/"));
}

TEST_F(FixtureTest, DosStyleNamesUseTheDriveLetterForTheFolder) {
  BbsFixture bbs = DefaultBbs();
  bbs.pathStyle = PathStyle::kDos;
  // The lower-case letter is deliberate input: the paths and the variable name below must come out
  // with a capital D.
  bbs.drive = 'd';
  // The braces name folders that the writer fills in. The value put there already ends in a
  // backslash, so {DOOR}ZYPBACK becomes D:\DOOR\ZYPBACK.
  bbs.ctlLines = {"ANSI={DOOR}ZYPBACK", "SEMA2UDOES=2:{SEMA}MAILER.2:Mail"};
  std::string root = Write(bbs);
  ConfigRa config = ReadRecords<ConfigRa>(root + "/bbs/config.ra").at(0);
  EXPECT_EQ(config.TextPath(), "D:\\BBS\\TXT\\");
  EXPECT_EQ(config.MsgBasePath(), "D:\\BBS\\MSGBASE\\");
  EXPECT_EQ(config.SemaphorePath(), "D:\\BBS\\SEMA\\");
  EXPECT_EQ(config.LogFileName(), "D:\\BBS\\RA*N.LOG");
  EXPECT_EQ(ReadRecords<LanguageRecord>(root + "/bbs/LANGUAGE.RA").at(0).PromptFile(), "D:\\BBS\\ENGLISH.PRM");
  EXPECT_EQ(ReadWholeFile(root + "/door/ZYP!.CTL"),
            "ANSI=D:\\DOOR\\ZYPBACK\r\nSEMA2UDOES=2:D:\\BBS\\SEMA\\MAILER.2:Mail\r\n");

  auto env = DoorEnvironment(bbs, root);
  // The DOS style adds a third variable, which ties the drive letter to the native folder; native
  // paths get along with two.
  ASSERT_EQ(env.size(), 3u);
  EXPECT_EQ(env[0].second, "D:\\BBS\\");
  EXPECT_EQ(env[2], std::make_pair(std::string("ZYP_DRIVE_D"), root));
}

TEST_F(FixtureTest, UsersAndTheirIndexLineUp) {
  BbsFixture bbs = DefaultBbs();
  std::string root = Write(bbs);
  auto users = ReadRecords<UserRecord>(root + "/bbs/msgbase/USERS.BBS");
  auto index = ReadRecords<UserIndexRecord>(root + "/bbs/msgbase/USERSIDX.BBS");
  // Both counts are settled before the loop, which indexes all three lists with the same i and so
  // also checks that they share one order.
  ASSERT_EQ(users.size(), bbs.users.size());
  ASSERT_EQ(index.size(), users.size());
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(users[i], bbs.users[i]);
    // The casts make both sides unsigned 32-bit values, so a CRC with its top bit set compares by
    // its bits.
    EXPECT_EQ(static_cast<uint32_t>(index[i].NameCrc()), NameCrc32(users[i].Name()));
    EXPECT_EQ(static_cast<uint32_t>(index[i].HandleCrc()), NameCrc32(users[i].Handle()));
  }
  EXPECT_EQ(users[2].Name(), "Mike Miller");
  // 70000 is more than 65535, so this would fail if the count were cut to 16 bits on the way.
  EXPECT_EQ(users[2].Downloads(), 70000);
  // Two users must have different CRCs; otherwise an index with one constant value could look
  // right.
  EXPECT_NE(index[1].NameCrc(), index[2].NameCrc());

  ExitInfo exitInfo = ReadRecords<ExitInfo>(root + "/node1/EXITINFO.BBS").at(0);
  EXPECT_EQ(exitInfo.User().Name(), "Jane Doe");
  EXPECT_TRUE(exitInfo.User().AnsiGraphics());
  EXPECT_EQ(exitInfo.User().Language(), 1);
  EXPECT_EQ(exitInfo.UserRecordNumber(), 1);
  EXPECT_EQ(exitInfo.ConnectRate(), 38400);
  EXPECT_EQ(exitInfo.TimeLimit(), 60);

  auto limits = ReadRecords<LimitsRecord>(root + "/bbs/LIMITS.RA");
  // The limits are looked up by the caller's security level and not by position, so the order of
  // LIMITS.RA does not matter to this test.
  auto forCaller = std::find_if(limits.begin(), limits.end(),
                                [&](const LimitsRecord& l) { return l.Level() == exitInfo.User().Security(); });
  // Checked before forCaller is used, since end() must not be dereferenced.
  ASSERT_NE(forCaller, limits.end());
  EXPECT_EQ(forCaller->DailyTime(), 90);
  EXPECT_EQ(forCaller->Download38400(), 2000);
  EXPECT_EQ(forCaller->DownloadLocal(), 4000);
}

TEST_F(FixtureTest, NodeRecordsFillGapsWithEmptyRecords) {
  BbsFixture bbs = DemoBbs();
  std::string root = Write(bbs);
  auto userOn = ReadRecords<UserOnRecord>(root + "/bbs/USERON.BBS");
  // Node n is at index n - 1, and the file reaches up to node 6, the highest one in use, so idle
  // nodes below it need a record to keep the positions right.
  ASSERT_EQ(userOn.size(), 6u);
  EXPECT_EQ(userOn[2], UserOnRecord{});  // node 3 idle
  EXPECT_EQ(userOn[1].UserName(), "Mike Miller");
  EXPECT_EQ(userOn[1].Handle(), "Mad Max");
  EXPECT_EQ(userOn[1].Node(), 2);
  EXPECT_EQ(userOn[1].Speed(), 28800);
  EXPECT_EQ(userOn[1].Location(), "Shelbyville");
  EXPECT_EQ(userOn[1].Status(), 2);
  EXPECT_EQ(userOn[3].Status(), 255);
  EXPECT_EQ(userOn[3].StatusText(), "VaRgO!ZYP");
  EXPECT_EQ(userOn[3].Speed(), 0);
  EXPECT_TRUE(userOn[5].WantsChatBit());
  EXPECT_EQ(userOn[5].CallCount(), 42);

  EXPECT_EQ(ReadWholeFile(root + "/bbs/sema/USERDOES.2"), "Reading the echomail in the Programming area\r\n");
  // The idle node 3 has no USERDOES file at all, whereas MAILER.3 below exists with no content: -1
  // against 0.
  EXPECT_EQ(FileSizeOf(root + "/bbs/sema/USERDOES.3"), -1);
  EXPECT_EQ(FileSizeOf(root + "/bbs/sema/MAILER.3"), 0);
  EXPECT_GT(FileSizeOf(root + "/door/ZYPBACK.ANS"), 0);
  EXPECT_GT(FileSizeOf(root + "/bbs/PROMPTS/PROMPT.1"), 0);
}

TEST_F(FixtureTest, TheDemoCtlShowsEveryColumn) {
  BbsFixture bbs = DemoBbs();
  std::string root = Write(bbs);
  std::string ctl = ReadWholeFile(root + "/door/ZYP!.CTL");
  // The line break before LINES= makes it match only at the start of a line. The other keys are
  // accepted anywhere in the text.
  for (const char* key : {"\r\nLINES=", "HANDLEX=", "HANDLELEN=", "INFOX=", "INFOLEN=", "LOCATIONX=", "LOCATIONLEN=",
                          "SPEEDX=", "SPEEDLEN=", "USERDOESX=", "USERDOESLEN=", "IDLEHANDLE0=", "IDLEINFO0=",
                          "IDLELOC0=", "IDLESPEED0=", "IDLEUDOES7=", "COLORS=", "REPLACE=", "SEMA2UDOES="}) {
    EXPECT_NE(ctl.find(key), std::string::npos) << key;
  }
  // The background screen is named relative to the node's work directory.
  EXPECT_NE(ctl.find("\r\nANSI=..\\door\\ZYPBACK\r\n"), std::string::npos) << ctl;
  // The first LF must directly follow a CR, and a file without line ends fails as well, since npos
  // + 1 is 0. The next check adds that CR and LF occur equally often.
  EXPECT_EQ(ctl.find('\n', 0), ctl.find("\r\n", 0) + 1);  // every line ends in CR LF
  EXPECT_EQ(std::count(ctl.begin(), ctl.end(), '\n'), std::count(ctl.begin(), ctl.end(), '\r'));
}

TEST_F(FixtureTest, TheDemoBbsNamesItsLanguagesAndProtocolsForTheUserEditor) {
  std::string root = Write(DemoBbs());
  auto languages = ReadRecords<LanguageRecord>(root + "/bbs/LANGUAGE.RA");
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].Name(), "English");
  EXPECT_EQ(languages[1].Name(), "Deutsch");
  // Both languages name the same prompt file, so choosing the second changes the language record
  // but not the prompts.
  EXPECT_EQ(languages[1].PromptFile(), languages[0].PromptFile());
  auto protocols = ReadRecords<ProtocolRecord>(root + "/bbs/PROTOCOL.RA");
  ASSERT_EQ(protocols.size(), 15u);
  EXPECT_EQ(protocols[0].Name(), "HS/Link");
  EXPECT_EQ(protocols[0].Key(), 'H');
  EXPECT_EQ(protocols[0].ProtocolStatus(), 1);
  EXPECT_EQ(protocols[1].ProtocolStatus(), 0);
  // The last of the 15 slots is unused and reads back with an empty name.
  EXPECT_EQ(protocols[14].Name(), "");
  ConfigRa config = ReadRecords<ConfigRa>(root + "/bbs/config.ra").at(0);
  EXPECT_EQ(config.ProtocolAvailability(0), 1);
  EXPECT_EQ(config.ProtocolAvailability(4), 2);
}

TEST_F(FixtureTest, SemaphoresInTheHomeLeaveTheConfigFieldEmpty) {
  BbsFixture bbs = DemoBbs();
  bbs.semaphoreInHome = true;
  std::string root = Write(bbs);
  // The empty field is half of the rule; the lines below check that the semaphore files then go
  // into the BBS folder and that LayoutOf reports the same place.
  EXPECT_EQ(ReadRecords<ConfigRa>(root + "/bbs/config.ra").at(0).SemaphorePath(), "");
  EXPECT_GT(FileSizeOf(root + "/bbs/USERDOES.4"), 0);
  EXPECT_EQ(LayoutOf(bbs, root).semaphore, root + "/bbs/");
}

TEST_F(FixtureTest, OptionalFilesAreWrittenWhenAsked) {
  BbsFixture bbs = DefaultBbs();
  bbs.node = 7;
  // An empty optional means the file is not written, which the -1 sizes below confirm.
  bbs.exitInfo.reset();
  bbs.doorSys.reset();
  ModemInfo modem;
  modem.SetComPort(2);
  modem.SetLockedRate(57600);
  bbs.modemRa = modem;
  ProtocolRecord zmodem;
  zmodem.SetName("Zmodem");
  zmodem.SetKey('Z');
  zmodem.SetProtocolStatus(1);
  // A list given here is written as it stands, so the file has two records in place of the
  // default's 15.
  bbs.protocols = std::vector<ProtocolRecord>{zmodem, ProtocolRecord{}};
  bbs.pageStat = "2";
  bbs.writeEvents = false;
  std::string root = Write(bbs);
  EXPECT_EQ(FileSizeOf(root + "/node7/EXITINFO.BBS"), -1);
  EXPECT_EQ(FileSizeOf(root + "/node7/EVENTS.RA"), -1);
  EXPECT_EQ(FileSizeOf(root + "/node7/DOOR.SYS"), -1);
  ModemInfo read = ReadRecords<ModemInfo>(root + "/node7/MODEM.RA").at(0);
  EXPECT_EQ(read.ComPort(), 2);
  EXPECT_EQ(read.LockedRate(), 57600);
  auto protocols = ReadRecords<ProtocolRecord>(root + "/bbs/PROTOCOL.RA");
  // The blank second record counts too: it is written and not trimmed.
  ASSERT_EQ(protocols.size(), 2u);
  EXPECT_EQ(protocols[0].Name(), "Zmodem");
  EXPECT_EQ(protocols[0].Key(), 'Z');
  EXPECT_EQ(protocols[0].ProtocolStatus(), 1);
  EXPECT_EQ(ReadWholeFile(root + "/bbs/pagestat.ra"), "2");
}

TEST_F(FixtureTest, DropFilesOfTheNode) {
  BbsFixture bbs = DefaultBbs();
  // 41 sets only bits 0 and 6, which tells this event's mask apart from the 7F of the default
  // event.
  bbs.events.push_back(MakeEvent(0, "23:59", 20, 0x41));
  std::string root = Write(bbs);
  auto events = ReadRecords<EventRecord>(root + "/node1/EVENTS.RA");
  // The file has 20 slots however many events are given; here two are filled and the rest stay
  // empty.
  ASSERT_EQ(events.size(), 20u);
  EXPECT_EQ(events[0].EventStatus(), 1);
  EXPECT_EQ(events[0].StartTime(), "04:00");
  EXPECT_EQ(events[0].Errorlevel(), 10);
  EXPECT_EQ(events[0].Days(), 0x7F);
  EXPECT_EQ(events[1].StartTime(), "23:59");
  EXPECT_EQ(events[1].Days(), 0x41);
  EXPECT_EQ(events[19], EventRecord{});

  std::string doorSys = ReadWholeFile(root + "/node1/DOOR.SYS");
  // Only the first seven lines are compared; the whole file is printed on failure.
  EXPECT_TRUE(doorSys.starts_with("COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\n")) << doorSys;
}

// Positions around the multiples of 255, where two index words give the same start.
TEST(PromptIndexWordTest, InvertsTheReadingRule) {
  // Words 255 and 256 both read back as 255, and 511 and 512 both as 510; the smaller word is the
  // expected one. The largest word, 65535, gives 65535 - 255 = 65280, so position 65281 cannot be
  // stored and is marked -1.
  const std::pair<uint32_t, int> cases[] = {{0, 0},       {254, 254},     {255, 255},    {256, 257},
                                            {509, 510},   {510, 511},     {1330, 1335},  {65279, 65534},
                                            {65280, 65535}, {65281, -1}};
  for (const auto& [position, expected] : cases) {
    uint16_t word = 0;
    bool ok = PromptIndexWord(position, &word);
    EXPECT_EQ(ok, expected >= 0) << position;
    if (ok) {
      EXPECT_EQ(word, expected) << position;
      // Applies the reading rule to the word itself, so the table above is checked along with the
      // function.
      EXPECT_EQ(word - word / 256, static_cast<int>(position)) << position;
    }
  }
}

TEST_F(FixtureTest, EveryPromptReadsBackThroughTheIndex) {
  // Prompts of varying length so that their starts cross many multiples of 256.
  Language language;
  // The step skips every n with remainder 2 when divided by 3: 1, 3, 4, 6, 7, 9. The gaps 2, 5, 8
  // and so on must read back as empty prompts.
  for (int n = 1; n <= 300; n += 1 + n % 3) {
    // Colour, length and letter all depend on n, so a neighbour's record read by mistake shows up.
    // Prompt 30 has colour 30, 210 % 200 = 10 characters and the letter 'e'.
    language.prompts[n] = {static_cast<uint8_t>(n % 256), std::string(static_cast<size_t>(n * 7 % 200), 'a' + n % 26)};
  }
  language.prompts[301] = {0x0E, std::string(255, 'z')};  // the longest record
  // The count goes past the last prompt given, so 302 to 310 must exist as empty records, while
  // 311 below is out of range.
  language.promptCount = 310;
  std::string file;
  std::string error;
  ASSERT_TRUE(PromptFileBytes(language, &file, &error)) << error;
  for (int n = 1; n <= 310; ++n) {
    Prompt read;
    ASSERT_TRUE(ReadPrompt(file, n, &read)) << n;
    auto it = language.prompts.find(n);
    // A number missing from the map is expected to read as a default Prompt, not to fail.
    Prompt expected = it == language.prompts.end() ? Prompt{} : it->second;
    EXPECT_EQ(read.color, expected.color) << n;
    EXPECT_EQ(read.text, expected.text) << n;
  }
  Prompt none;
  EXPECT_FALSE(ReadPrompt(file, 311, &none));
  EXPECT_FALSE(ReadPrompt(file, 0, &none));
  EXPECT_GT(file.size(), 40u * 256u);  // the starts cross many multiples of 256
}

TEST_F(FixtureTest, TheDefaultLanguageHasThePromptsTheDoorUses) {
  std::string root = Write(DefaultBbs());
  std::string file = ReadWholeFile(root + "/bbs/ENGLISH.PRM");
  const std::pair<int, const char*> expected[] = {
      {117, "Yes"},      {118, "No"},     {251, "Sunday"}, {257, "Saturday"}, {258, "Press [ENTER] to continue"},
      {496, "on node"}, {497, "Message from"}, {651, "Unknown"}, {653, "Female"}};
  for (const auto& [n, text] : expected) {
    Prompt read;
    ASSERT_TRUE(ReadPrompt(file, n, &read)) << n;
    EXPECT_EQ(read.text, text) << n;
  }
  Prompt lockout;
  ASSERT_TRUE(ReadPrompt(file, 74, &lockout));
  EXPECT_EQ(lockout.color, 0x0C);
  Prompt unnamed;
  // A prompt without a text of its own still has a record: ReadPrompt succeeds and gives colour 0
  // and no text.
  ASSERT_TRUE(ReadPrompt(file, 100, &unnamed));
  EXPECT_EQ(unnamed.color, 0);
  EXPECT_EQ(unnamed.text, "");
}

TEST_F(FixtureTest, ValuesThatDoNotFitAreRefused) {
  std::string error;
  Language language;
  language.prompts[3] = {1, std::string(256, 'x')};
  std::string bytes;
  EXPECT_FALSE(PromptFileBytes(language, &bytes, &error));
  // Cutting the text to 255 characters takes away the first reason for refusal, so the next one
  // must come from prompt 665.
  language.prompts[3].text.resize(255);
  language.prompts[665] = {1, "x"};
  EXPECT_FALSE(PromptFileBytes(language, &bytes, &error));

  // 300 prompts of 255 characters run past the last position the index reaches.
  Language huge;
  // Each record takes 1 + 255 = 256 bytes, so 300 of them need 76800, well over the highest
  // position of 65280.
  for (int n = 1; n <= 300; ++n) huge.prompts[n] = {1, std::string(255, 'h')};
  EXPECT_FALSE(PromptFileBytes(huge, &bytes, &error));
  // Looking for this word makes sure the refusal is about the position and not about a text length
  // or a prompt number.
  EXPECT_NE(error.find("beyond"), std::string::npos) << error;

  BbsFixture events = DefaultBbs();
  // One event more than the 20 slots of EVENTS.RA.
  events.events.assign(21, MakeEvent(1, "01:00", 1, 1));
  EXPECT_FALSE(WriteBbs(events, folder.Path(), &error));

  // A folder whose paths do not fit CONFIG.RA's 60-character fields.
  std::string deep = folder.Path() + "/" + std::string(60, 'd');
  EXPECT_FALSE(WriteBbs(DefaultBbs(), deep, &error));
  EXPECT_NE(error.find("longer than 60"), std::string::npos) << error;
}

}  // namespace
}  // namespace zyp::fixture
