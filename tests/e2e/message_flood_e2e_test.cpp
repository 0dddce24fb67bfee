// Other programs' senders against a real receiving door: messages written in
// several writes, by several senders at once, and by senders that keep the
// file open a while, all reach the caller once and only once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/message_flood.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;

struct FloodCase {
  const char* what;
  int senders, messages, maxGapMs, holdMs;
};

TEST(MessageFloodE2eTest, SendersWritingEachMessageInSeveralWritesLoseNothing) {
  const FloodCase cases[] = {
      {"eight senders at once", 8, 12, 20, 0},
      {"senders that keep the file open a while", 3, 4, 400, 1500},
  };
  for (const FloodCase& c : cases) {
    test::FloodOptions options;
    options.zyp = ZYP_BINARY;
    options.senders = c.senders;
    options.messages = c.messages;
    options.maxGapMs = c.maxGapMs;
    options.holdMs = c.holdMs;
    options.limit = 100s;
    test::FloodResult result = test::RunMessageFlood(options);
    ASSERT_EQ(result.failure, "") << c.what;
    EXPECT_EQ(result.sent, c.senders * c.messages) << c.what;
    EXPECT_EQ(result.lost, 0) << c.what;
    EXPECT_EQ(result.duplicated, 0) << c.what;
  }
}

// The door under another user than the senders: no lease can tell it whether
// a writer is left. The folder watch sees each writer close the file; with
// several at once that is not the last one, and nothing may be lost for it.
TEST(MessageFloodE2eTest, ADoorThatCannotTellWritersLosesNothingToClosesOfOthers) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run the door as another user";
  }
  test::FloodOptions options;
  options.zyp = ZYP_BINARY;
  options.senders = 8;
  options.messages = 8;
  options.maxGapMs = 20;
  options.launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  options.limit = 100s;
  test::FloodResult result = test::RunMessageFlood(options);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.sent, 64);
  EXPECT_EQ(result.lost, 0);
  EXPECT_EQ(result.duplicated, 0);
}

}  // namespace
}  // namespace zyp
