// This node's USERON.BBS record, its USERDOES file and the system log lines.
#include "door/session/node_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/dos_names.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/shared_files.h"
#include "door/session/startup.h"
#include "platform/terminal_guard.h"
#include "tests/door/session/session_env.h"
#include "tests/support/forwarding_files.h"

namespace zyp {
namespace {

using test::Bytes;
using test::RecordFrom;

// Checks the files a node keeps for others to see by running the door's writers and comparing the
// bytes on disk. A test usually puts files in place, opens a session on a node with OpenNode,
// calls a writer through Run and reads the result back. The node number picks both the record in
// USERON.BBS, at (node - 1) * 214, and the extension of the semaphore files. Settings in config
// count only if made before the session opens, because start-up reads them from CONFIG.RA; later
// changes go to Session(). The last test reads records instead, through a file system that changes
// the file between two reads.
class NodeFilesTest : public test::SessionTest {
 protected:
  // The assertion fails when the body exits instead of returning. Being inside a helper, it leaves
  // only Run, so the calling test goes on to its own checks.
  void Run(const std::function<void()>& body) { ASSERT_EQ(world.RunUntilExit(body), -1) << world.ScreenText(); }
  std::string UserOn() { return world.ReadFile("bbs/USERON.BBS"); }
};

TEST_F(NodeFilesTest, NodeFiveOnAMissingFileWritesFourEmptyRecordsFirst) {
  OpenNode(5);
  Run([] { WriteUserOn("VaRgO!ZYP"); });
  std::string bytes = UserOn();
  ASSERT_EQ(bytes.size(), 5 * UserOnRecord::kSize);
  EXPECT_EQ(bytes.substr(0, 4 * UserOnRecord::kSize), std::string(4 * UserOnRecord::kSize, '\0'));
  UserOnRecord mine = RecordFrom<UserOnRecord>(bytes, 4 * UserOnRecord::kSize);
  // Starts blank and is compared as a whole, so a field that WriteUserOn fills without being
  // listed here fails the test too.
  UserOnRecord expected;
  expected.SetUserName("Jane Doe");
  expected.SetHandle("Jd");
  expected.SetNode(5);
  expected.SetSpeed(14400);
  expected.SetLocation("Springfield");
  expected.SetStatus(255);
  expected.SetStatusText("VaRgO!ZYP");
  expected.SetCallCount(42);
  EXPECT_EQ(mine, expected);
  // The same record at its raw offsets.
  EXPECT_EQ(bytes.substr(4 * 214, 9), std::string("\x08Jane Doe"));
  // Node 5's record starts at 4 * 214 = 856, and the numbers added to that are offsets inside the
  // record. Other programs read the same file, so the layout must hold even if the record class
  // and its setters change together.
  EXPECT_EQ(static_cast<uint8_t>(bytes[4 * 214 + 72]), 5);
  // The speed is a word with its low byte first: 14400 is 0x3840, stored as 0x40, then 0x38.
  EXPECT_EQ(static_cast<uint8_t>(bytes[4 * 214 + 73]), 14400 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[4 * 214 + 74]), 14400 >> 8);
  EXPECT_EQ(static_cast<uint8_t>(bytes[4 * 214 + 101]), 255);
  // Strings carry their length in the first byte, here 9, with the text after it.
  EXPECT_EQ(bytes.substr(4 * 214 + 103, 10), std::string("\x09VaRgO!ZYP"));
  EXPECT_EQ(static_cast<uint8_t>(bytes[4 * 214 + 212]), 42);
}

TEST_F(NodeFilesTest, OnlyThisNodesRecordChanges) {
  UserOnRecord other;
  other.SetUserName("Other Caller");
  other.SetNode(1);
  // The whole record is compared below, so this bit is lost if the door rewrites a neighbour's
  // record from the fields it knows.
  other.SetBit(UserOnRecord::kAttributes, 5, true);  // a bit another program uses
  UserOnRecord old;
  old.SetUserName("Old Caller");
  UserOnRecord third;
  third.SetUserName("Third Caller");
  third.SetNode(3);
  // Three records of 214 bytes: node 2 owns bytes 214 to 427, and the file must neither grow nor
  // shrink.
  world.WriteFile("bbs/USERON.BBS", Bytes(other) + Bytes(old) + Bytes(third));
  OpenNode(2);
  Run([] { WriteUserOn("ViEW"); });
  std::string bytes = UserOn();
  ASSERT_EQ(bytes.size(), 3 * UserOnRecord::kSize);
  EXPECT_EQ(RecordFrom<UserOnRecord>(bytes, 0), other);
  EXPECT_EQ(RecordFrom<UserOnRecord>(bytes, 214).UserName(), "Jane Doe");
  EXPECT_EQ(RecordFrom<UserOnRecord>(bytes, 428), third);
}

TEST_F(NodeFilesTest, ATornLastRecordKeepsTheRecordsOnTheirBoundaries) {
  UserOnRecord first;
  first.SetUserName("First");
  first.SetNode(1);
  // 314 bytes hold one whole record and a piece. Filling up must start at 214, over the piece;
  // appending at 314 would shift each later record by 100 bytes.
  world.WriteFile("bbs/USERON.BBS", Bytes(first) + std::string(100, 'x'));  // node 2 half written
  OpenNode(3);
  Run([] { WriteUserOn("VaRgO!ZYP"); });
  std::string bytes = UserOn();
  ASSERT_EQ(bytes.size(), 3 * UserOnRecord::kSize);
  EXPECT_EQ(RecordFrom<UserOnRecord>(bytes, 0), first);
  EXPECT_EQ(bytes.substr(214, 214), std::string(214, '\0'));
  EXPECT_EQ(RecordFrom<UserOnRecord>(bytes, 428).Node(), 3);
}

TEST_F(NodeFilesTest, HiddenAndWantsChatBitsAndTheStatusTextCut) {
  ExitInfo info = test::PatternedExitInfo();
  UserRecord user = info.User();
  user.SetAttribute2(0x08);  // hidden
  // Does not fit the 16-bit count and must stop at 65535; plain truncation would store 70000 -
  // 65536 = 4464.
  user.SetCalls(70000);
  info.SetUser(user);
  info.SetWantsChat(1);
  OpenNode(1, info);
  Run([] { WriteUserOn("ABCDEFGHIJKLMNOP"); });
  UserOnRecord mine = RecordFrom<UserOnRecord>(UserOn());
  // One bit comes from the hidden flag and one from the wish to chat; both are set here, and both
  // must be gone in the second half.
  EXPECT_EQ(mine.Attributes(), 0x03);
  EXPECT_EQ(mine.StatusText(), "ABCDEFGHIJ");
  EXPECT_EQ(mine.CallCount(), 65535);  // more calls than the word holds

  info.SetWantsChat(0);
  // The complement of 0x08: a test of the wrong attribute bit would mark this caller as hidden.
  user.SetAttribute2(0xF7);  // every bit but hidden
  info.SetUser(user);
  // The session keeps the user beside the drop file record, so both copies are replaced to agree
  // before the next write.
  Session().exitInfo = info;
  Session().user = user;
  Run([] { WriteUserOn("X"); });
  EXPECT_EQ(RecordFrom<UserOnRecord>(UserOn()).Attributes(), 0x00);
}

TEST_F(NodeFilesTest, UserDoesHoldsOneLineOfAtMostSeventyBytes) {
  OpenNode(4);
  // The limit of 70 bytes includes the line end: 68 characters leave room for both CR and LF, 69
  // for the CR alone, 70 for neither. The order matters as well, since a short text after a longer
  // one shows that nothing of the old content stays behind.
  struct Case {
    std::string text;
    std::string content;
  } cases[] = {
      {"A much longer activity text than the next one", "A much longer activity text than the next one\r\n"},
      {"Short", "Short\r\n"},
      {"", "\r\n"},
      {std::string(68, 'a'), std::string(68, 'a') + "\r\n"},
      {std::string(69, 'b'), std::string(69, 'b') + "\r"},
      {std::string(70, 'c'), std::string(70, 'c')},
      {std::string(90, 'd'), std::string(70, 'd')},
      {"Short again", "Short again\r\n"},
  };
  for (const Case& c : cases) {
    Run([&] { WriteUserDoes(c.text); });
    EXPECT_EQ(world.ReadFile("sema/USERDOES.4"), c.content) << c.text.size();
  }
}

TEST_F(NodeFilesTest, DeleteUserDoesRemovesTheFileEvenLocally) {
  OpenNode(2);
  Run([] { WriteUserDoes("Reading mail"); });
  ASSERT_TRUE(world.Exists("sema/USERDOES.2"));
  Run([] { DeleteUserDoes(); });
  EXPECT_FALSE(world.Exists("sema/USERDOES.2"));

  world.WriteFile("sema/USERDOES.2", "left over\r\n");
  // The writers do nothing in a local session, but the delete still has to work, or a file left by
  // an earlier run would stay.
  Session().localSession = true;
  Run([] { DeleteUserDoes(); });
  EXPECT_FALSE(world.Exists("sema/USERDOES.2"));
}

// A signal that ends the process at once removes this node's files, also on a
// BBS of one line where nothing named the node before ZYP!.CTL was read.
TEST_F(NodeFilesTest, AnAbruptEndRemovesTheFilesOfTheNodeTheSessionIsOn) {
  struct Case {
    const char* name;
    const char* doorSysNode;
    int node;
  };
  for (const Case& c : {Case{"named by DOOR.SYS", "2", 2}, Case{"named by nothing, one line", "", 1}}) {
    SCOPED_TRACE(c.name);
    config.SetSemaphorePath(world.Dir() + "/sema");
    std::filesystem::create_directories(world.PathOf("sema"));
    WriteExitInfo(test::PatternedExitInfo());
    // The fourth line of DOOR.SYS carries the node number; the second case leaves it blank, and
    // the node then has to come from ResolveUnnamedNode.
    world.WriteFile("DOOR.SYS", std::string("COM1:\r\n14400\r\n8\r\n") + c.doorSysNode + "\r\n38400\r\nY\r\nN\r\n");
    OpenCallerSession();
    // Must not override a node that DOOR.SYS has named: the first case stays on 2 and only the
    // second becomes 1.
    Run([] { ResolveUnnamedNode(1); });
    ASSERT_EQ(Session().nodeNumber, c.node);
    const std::string node = std::to_string(c.node);
    Run([] { WriteUserDoes("Reading mail"); });
    // Written by hand, as the BBS would do it; the clean-up has to cover this file although the
    // door did not create it.
    world.WriteFile("sema/RAREADY." + node, "");
    platform::RestoreAllGuarded();  // what a signal that ends the process runs
    EXPECT_FALSE(world.Exists("sema/USERDOES." + node));
    EXPECT_FALSE(world.Exists("sema/RAREADY." + node));
  }
}

TEST_F(NodeFilesTest, AFileThatWillNotGoIsTriedTwentyTimesSilently) {
  OpenNode(2);
  // A folder of that name: it exists, and deleting it as a file fails.
  std::filesystem::create_directories(world.PathOf("sema/USERDOES.2/busy"));
  std::string before = world.ScreenText();
  int64_t start = world.clock.NowMs();
  Run([] { DeleteUserDoes(); });
  // Twenty tries with one 55 ms tick each, 1100 ms; after that the door gives up and leaves the
  // entry in place.
  EXPECT_EQ(world.clock.NowMs() - start, 20 * 55);
  EXPECT_TRUE(world.Exists("sema/USERDOES.2"));
  EXPECT_EQ(world.ScreenText(), before);
}

TEST_F(NodeFilesTest, NothingIsWrittenInTheLocalSession) {
  config.SetSemaphorePath(world.Dir() + "/sema");
  OpenCallerSession();  // no drop file
  ASSERT_TRUE(Session().localSession);
  // Turned on so that the missing log below is due to the local session and not to logging being
  // off.
  Session().logEnabled = true;
  Run([] {
    WriteUserOn("VaRgO!ZYP");
    WriteUserDoes("Here");
    WriteLogLine("A line");
  });
  EXPECT_FALSE(world.Exists("bbs/USERON.BBS"));
  EXPECT_FALSE(world.Exists("sema/USERDOES.1"));
  EXPECT_FALSE(world.Exists("bbs/ra.log"));
}

TEST_F(NodeFilesTest, LogLinesInTheLongAndTheShortForm) {
  OpenNode(3);  // the test clock says 9 May 1996, 14:05:09
  Run([] { WriteLogLine("Lost carrier"); });
  EXPECT_FALSE(world.Exists("bbs/ra.log"));  // logging is off until the application turns it on
  Session().logEnabled = true;
  world.WriteFile("bbs/ra.log", "> earlier line\r\n");
  Run([] {
    WriteLogLine("Lost carrier");
    // An empty line goes out as a bare line end, without the time and node in front.
    WriteLogLine("");
  });
  // Start-up has already read CONFIG.RA, so the style is changed in the session's copy; the short
  // form drops the date and the node.
  Session().config.SetLogStyle(1);
  Run([] {
    WriteLogLine("User off-line  (BBS hang-up)");
    // Five characters over the limit: the text is cut to 80, and the time in front does not count
    // towards that.
    WriteLogLine(std::string(85, 'z'));
  });
  EXPECT_EQ(world.ReadFile("bbs/ra.log"),
            "> earlier line\r\n"
            "> 09-May 14:05:09 RA03 Lost carrier\r\n"
            "\r\n"
            "> 14:05:09  User off-line  (BBS hang-up)\r\n"
            "> 14:05:09  " +
                std::string(80, 'z') + "\r\n");
}

TEST_F(NodeFilesTest, StarNInTheLogNameIsTheNodeNumber) {
  // Maps the DOS drive D: to the test's folder, so the log name below leads to LOG/NODE12.LOG
  // inside it.
  world.process.env["ZYP_DRIVE_D"] = world.Dir();
  std::filesystem::create_directories(world.PathOf("LOG"));
  config.SetLogFileName("D:\\LOG\\NODE*N.LOG");
  OpenNode(12);
  EXPECT_EQ(LogFileName(), "D:\\LOG\\NODE12.LOG");
  Session().logEnabled = true;
  Run([] { WriteLogLine("Lost carrier"); });
  EXPECT_EQ(world.ReadFile("LOG/NODE12.LOG"), "> 09-May 14:05:09 RA12 Lost carrier\r\n");

  // Each *N is replaced, not just the first, and the case matters: *n stays as it is.
  Session().config.SetLogFileName("*N*N*n.LOG");
  EXPECT_EQ(LogFileName(), "1212*n.LOG");
}

TEST_F(NodeFilesTest, AnEmptyLogNameIsReportedAndNothingWritten) {
  // Replaces the name the fixture has set, and has to come before OpenNode, which writes the
  // configuration that start-up reads.
  config.SetLogFileName("");
  OpenNode(1);
  Session().logEnabled = true;
  Run([] { WriteLogLine("Lost carrier"); });
  EXPECT_NE(world.ScreenText().find("! ERROR "), std::string::npos) << world.ScreenText();
}

TEST_F(NodeFilesTest, LinksPlantedForThisNodesFilesAreRefusedAndLogged) {
  world.WriteFile("outside/target", "precious");
  const std::string target = world.PathOf("outside/target");
  std::filesystem::create_directories(world.PathOf("sema"));
  std::filesystem::create_directories(world.PathOf("bbs"));
  ASSERT_EQ(symlink(target.c_str(), world.PathOf("sema/USERDOES.2").c_str()), 0);
  // The link is in lower case while the door asks for USERON.BBS. File names are matched without
  // regard to case, so the refusal must apply to the entry that is found and not just to the exact
  // spelling.
  ASSERT_EQ(symlink(target.c_str(), world.PathOf("bbs/useron.bbs").c_str()), 0);
  OpenNode(2);
  Session().logEnabled = true;
  Run([] {
    WriteUserDoes("Reading mail");
    WriteUserOn("VaRgO!ZYP");
  });
  EXPECT_EQ(world.ReadFile("outside/target"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(world.PathOf("sema/USERDOES.2")));
  const std::string screen = world.ScreenText();
  // The screen shows the path in capitals, whereas the log line checked further down keeps its
  // spelling.
  EXPECT_NE(screen.find("ACCESS TO " + AsciiUpper(world.Dir()) + "/SEMA\\USERDOES.2 DENIED"), std::string::npos)
      << screen;
  const std::string log = world.ReadFile("bbs/ra.log");
  EXPECT_NE(log.find(" RA02 Symbolic link refused: " + world.Dir() + "/sema\\USERDOES.2\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Symbolic link refused: " + world.Dir() + "/bbs\\USERON.BBS"), std::string::npos) << log;

  // At the end the link goes like the file would: unlinked, never followed.
  Run([] { DeleteUserDoes(); });
  EXPECT_FALSE(std::filesystem::is_symlink(world.PathOf("sema/USERDOES.2")));
  EXPECT_EQ(world.ReadFile("outside/target"), "precious");
}

TEST_F(NodeFilesTest, ThisNodesRecordWaitsForALockOnItsOwnBytesAndOnTheEmptyRecordsItAdds) {
  world.WriteFile("bbs/USERON.BBS", std::string(5 * UserOnRecord::kSize, '\0'));
  OpenNode(2);
  Session().logEnabled = true;
  int error = 0;
  // A second handle on the same file plays the other program; its locks must hold against the
  // handle the door opens for itself.
  const int other = world.files->OpenShared(world.PathOf("bbs/USERON.BBS"), platform::FileOpen::kReadWrite, &error, nullptr);
  ASSERT_GE(other, 0);
  auto timeWrite = [&] {
    const int64_t start = world.clock.NowMs();
    Run([] { WriteUserOn("VaRgO!ZYP"); });
    return world.clock.NowMs() - start;
  };
  struct Case {
    const char* what;
    // Node 2 owns record 1, bytes 214 to 427. Locks on record 0 or 3 must cost no time, which
    // shows that the door locks its own bytes and not the whole file.
    int lockedRecord;  // another program holds this record (0-based) locked
    int64_t waitMs;
  };
  const Case cases[] = {
      {"another node's record locked", 3, 0},
      {"the record before locked", 0, 0},
      {"this node's own record locked", 1, kLockWaitMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t at = c.lockedRecord * int64_t{UserOnRecord::kSize};
    ASSERT_EQ(world.files->TryLock(other, at, UserOnRecord::kSize, platform::LockMode::kWriting), platform::LockTry::kLocked);
    const int64_t took = timeWrite();
    EXPECT_GE(took, c.waitMs);
    // The 100 ms are slack for the short waits of a normal write; a wait for a neighbour's lock
    // would go well past them.
    EXPECT_LT(took, c.waitMs + 100);
    EXPECT_EQ(RecordFrom<UserOnRecord>(UserOn(), UserOnRecord::kSize).UserName(), "Jane Doe");
    world.files->Unlock(other, at, UserOnRecord::kSize);
  }
  EXPECT_NE(world.ReadFile("bbs/ra.log").find("Lock on USERON.BBS held over 3 s by another program"), std::string::npos);

  // Node 5 on a file of one record adds the empty records 2 to 4 under its lock
  // too, so a node writing its record there meanwhile keeps it.
  world.files->Close(other);
  // Cut back to one record so that node 5 has a gap to fill; the lock is then taken on record 2,
  // bytes 428 to 641, which lies past the end of the file.
  world.WriteFile("bbs/USERON.BBS", std::string(UserOnRecord::kSize, '\0'));
  const int third = world.files->OpenShared(world.PathOf("bbs/USERON.BBS"), platform::FileOpen::kReadWrite, &error, nullptr);
  ASSERT_GE(third, 0);
  ASSERT_EQ(world.files->TryLock(third, 2 * UserOnRecord::kSize, UserOnRecord::kSize, platform::LockMode::kWriting),
            platform::LockTry::kLocked);
  Session().nodeNumber = 5;
  EXPECT_GE(timeWrite(), kLockWaitMs);
  world.files->Close(third);
  EXPECT_EQ(UserOn().size(), 5 * UserOnRecord::kSize);
}

// Forwards to the real file system; after the first read, the file is
// rewritten (the other node's write completes).
class RewrittenAfterFirstRead : public test::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    const bool ok = ForwardingFiles::Read(handle, buffer, size, got, dosError);
    // Runs after the bytes were fetched, so the first read sees the old file and only a second
    // read sees the new one. Read and ReadAt share the counter, so it makes no difference which of
    // them the door uses.
    if (++reads == 1 && rewrite) rewrite();
    return ok;
  }
  bool ReadAt(int handle, int64_t position, void* buffer, size_t size, size_t* got, int* dosError) override {
    const bool ok = ForwardingFiles::ReadAt(handle, position, buffer, size, got, dosError);
    if (++reads == 1 && rewrite) rewrite();
    return ok;
  }
  // While this is empty, reads are counted and nothing is rewritten.
  std::function<void()> rewrite;
  int reads = 0;
};

TEST_F(NodeFilesTest, ARecordThatLooksTornIsReadOnceMore) {
  OpenNode(2);
  UserOnRecord one, two;
  one.SetUserName("Ann");
  one.SetNode(1);
  two.SetUserName("Bob");
  two.SetNode(2);
  UserOnRecord longName = two;
  // Sets just the length byte in front of the name: no complete record can claim 200 characters
  // there.
  longName.SetByte(UserOnRecord::kUserName, 200);
  UserOnRecord wrongNode = two;
  wrongNode.SetNode(7);
  UserOnRecord badStatus = two;
  // One more than the 10 characters a status text can hold.
  badStatus.SetByte(UserOnRecord::kStatusText, 11);
  const std::string complete = Bytes(one) + Bytes(two);
  struct Case {
    const char* what;
    std::string first;  // the file at the first read
    std::string then;   // and once the other node's write is done
    int reads;
    int64_t records;
    std::string secondName;
  };
  // The count of reads is the point of each case. Whole records are read once, so the torn content
  // that follows must not show. A record that is still torn the second time is accepted as it
  // stands, so the reader cannot loop. A file that ends on a record boundary is merely short: one
  // record of 214 bytes out of three requested is no reason to read again.
  const Case cases[] = {
      {"whole records", complete, Bytes(one) + Bytes(longName), 1, 2, "Bob"},
      {"a name longer than its field", Bytes(one) + Bytes(longName), complete, 2, 2, "Bob"},
      {"another node's number", Bytes(one) + Bytes(wrongNode), complete, 2, 2, "Bob"},
      {"a status text longer than its field", Bytes(one) + Bytes(badStatus), complete, 2, 2, "Bob"},
      {"the file ending inside a record", Bytes(one) + Bytes(two).substr(0, 100), complete, 2, 2, "Bob"},
      {"torn on the second read too", Bytes(one) + Bytes(longName), Bytes(one) + Bytes(wrongNode), 2, 2, "Bob"},
      {"no record 2 at all", Bytes(one), Bytes(one), 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.WriteFile("bbs/USERON.BBS", c.first);
    RewrittenAfterFirstRead files(*world.files);
    files.rewrite = [&] { world.WriteFile("bbs/USERON.BBS", c.then); };
    UseFiles(&files);
    std::array<UserOnRecord, 3> records;
    int64_t got = 0;
    Run([&] {
      DosFile file;
      ASSERT_TRUE(OpenFile(file, Session().raPath + kUserOnBbs, UserOnRecord::kSize, kOpenReadOnly, Folder::kShared));
      // Asks for one record more than any case has, so the result has to be the number of records
      // found and not the number requested.
      got = ReadUserOnRecords(file, 0, records.data(), 3);
    });
    // Has to come before the end of the loop body, where the double is destroyed while the
    // installed services would still point to it.
    UseFiles(world.files.get());
    EXPECT_EQ(files.reads, c.reads);
    EXPECT_EQ(got, c.records);
    // With one record in the file, the second array element was never filled from it and says
    // nothing.
    if (got == 2) {
      EXPECT_EQ(records[1].UserName(), c.secondName);
    }
    EXPECT_EQ(records[0], one);
  }
}

}  // namespace
}  // namespace zyp
