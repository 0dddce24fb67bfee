// Locks with a bounded wait, appends to another node's file under its lock, and
// the answer to whether the node folders are shared.
#include "door/session/shared_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/session/door_session.h"
#include "platform/platform.h"
#include "tests/door/session/session_env.h"
#include "tests/support/forwarding_files.h"

namespace zyp {
namespace {

// Forwards to the real file system; runs a hook whenever a try at a lock finds
// it busy, or says the file system keeps no locks.
class LockingFiles : public test::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  platform::LockTry TryLock(int handle, int64_t start, int64_t length, platform::LockMode mode) override {
    ++tries;
    if (noLocks) return platform::LockTry::kUnsupported;
    const platform::LockTry result = ForwardingFiles::TryLock(handle, start, length, mode);
    if (result == platform::LockTry::kBusy && onBusy) onBusy();
    return result;
  }
  std::function<void()> onBusy;
  bool noLocks = false;
  int tries = 0;
};

class SharedFilesTest : public test::SessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenNode(2));
    Session().logEnabled = true;
    UseFiles(&files);
  }
  void TearDown() override {
    if (holder >= 0) world.files->Close(holder);
  }

  // Another node holds the whole of a file locked for writing (another open
  // of it, which an fcntl lock of the open file keeps out like another process).
  void HoldLock(std::string_view relative, std::string_view content) {
    world.WriteFile(relative, content);
    int error = 0;
    holder = world.files->OpenShared(world.PathOf(relative), platform::FileOpen::kAppend, &error, nullptr);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(world.files->TryLock(holder, 0, 0, platform::LockMode::kWriting), platform::LockTry::kLocked);
  }
  void ReleaseLock() {
    world.files->Close(holder);
    holder = -1;
  }
  // Appends to node 5's message file as a sender does; the errorlevel when
  // that ended the program, else -1. *tookMs: the time it took.
  int SendToNodeFive(std::string_view bytes, int64_t* tookMs = nullptr) {
    const int64_t start = world.clock.NowMs();
    const std::string name = Session().semaphorePath + "NODE5.RA";
    const int errorlevel = world.RunUntilExit([&] {
      int error = 0;
      EXPECT_TRUE(AppendNodeFile(name, bytes, &error));
      EXPECT_EQ(error, 0);
    });
    if (tookMs != nullptr) *tookMs = world.clock.NowMs() - start;
    return errorlevel;
  }
  std::string Log() { return world.ReadFile("bbs/ra.log"); }

  LockingFiles files{*world.files};
  int holder = -1;
};

TEST_F(SharedFilesTest, ALockHeldOnRegardlessDelaysTheSenderByTheTimeOutThenTheSendGoesAheadAndIsLogged) {
  ASSERT_NO_FATAL_FAILURE(HoldLock("sema/NODE5.RA", ""));
  int64_t took = 0;
  ASSERT_EQ(SendToNodeFive("hello\r\n", &took), -1);
  EXPECT_GE(took, kLockWaitMs);
  EXPECT_LT(took, kLockWaitMs + 100);
  EXPECT_EQ(world.ReadFile("sema/NODE5.RA"), "hello\r\n");
  EXPECT_NE(Log().find(" RA02 Lock on NODE5.RA held over 3 s by another program: going ahead without it\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(SharedFilesTest, ALockGivenBackLetsTheSenderOnAtOnceWithoutALogLine) {
  ASSERT_NO_FATAL_FAILURE(HoldLock("sema/NODE5.RA", "first\r\n"));
  const int64_t releaseAt = world.clock.NowMs() + 700;
  files.onBusy = [&] {
    if (world.clock.NowMs() >= releaseAt) ReleaseLock();
  };
  int64_t took = 0;
  ASSERT_EQ(SendToNodeFive("second\r\n", &took), -1);
  EXPECT_GE(took, 700);
  EXPECT_LT(took, 800);
  EXPECT_EQ(world.ReadFile("sema/NODE5.RA"), "first\r\nsecond\r\n");
  EXPECT_EQ(Log().find("Lock on"), std::string::npos) << Log();
}

TEST_F(SharedFilesTest, AFileTheReceiverTookWhileTheSenderWaitedIsLeftToTheReceiver) {
  ASSERT_NO_FATAL_FAILURE(HoldLock("sema/NODE5.RA", "older\r\n"));
  files.onBusy = [&] {
    // The receiver renames the file under its lock, then gives the lock back.
    std::filesystem::rename(world.PathOf("sema/NODE5.RA"), world.PathOf("sema/NODE5.$RA"));
    ReleaseLock();
    files.onBusy = nullptr;
  };
  ASSERT_EQ(SendToNodeFive("newer\r\n"), -1);
  EXPECT_EQ(world.ReadFile("sema/NODE5.$RA"), "older\r\n");
  EXPECT_EQ(world.ReadFile("sema/NODE5.RA"), "newer\r\n");
}

TEST_F(SharedFilesTest, ACallerWhoHangsUpWhileTheSenderWaitsEndsTheSessionThen) {
  ASSERT_NO_FATAL_FAILURE(HoldLock("sema/NODE5.RA", ""));
  world.line.DropCarrierAt(world.clock.NowMs() + 500);
  int64_t took = 0;
  EXPECT_EQ(SendToNodeFive("hello\r\n", &took), 6);
  EXPECT_LT(took, 700);
  EXPECT_EQ(world.ReadFile("sema/NODE5.RA"), "");
}

TEST_F(SharedFilesTest, WithoutALockServiceNodesWriteUnlockedAndTheLogSaysSoOnce) {
  files.noLocks = true;
  int64_t took = 0;
  ASSERT_EQ(SendToNodeFive("one\r\n", &took), -1);
  ASSERT_EQ(SendToNodeFive("two\r\n"), -1);
  EXPECT_EQ(took, 0);
  EXPECT_EQ(world.ReadFile("sema/NODE5.RA"), "one\r\ntwo\r\n");
  const std::string log = Log();
  const std::string line = "No file locks on NODE5.RA: nodes write without them\r\n";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

TEST_F(SharedFilesTest, TheNodeFoldersAreSharedWhenTheSettingSaysSo) {
  // The test folder is local.
  EXPECT_FALSE(NodeFoldersShared());
  world.process.env["ZYP_SHARED"] = "1";
  EXPECT_FALSE(NodeFoldersShared()) << "decided once a session";
  ResetSharedFiles();
  EXPECT_TRUE(NodeFoldersShared());
}

}  // namespace
}  // namespace zyp
