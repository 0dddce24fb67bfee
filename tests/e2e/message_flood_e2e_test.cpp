// Other programs' senders against a real receiving door: messages written in
// several writes, by several senders at once, and by senders that keep the
// file open a while, all reach the caller once and only once.
#include <gtest/gtest.h>

#include "tests/support/message_flood.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;

TEST(MessageFloodE2eTest, SendersWritingEachMessageInSeveralWritesLoseNothing) {
  test::FloodOptions options;
  options.zyp = ZYP_BINARY;
  options.senders = 8;
  options.messages = 12;
  options.limit = 120s;
  test::FloodResult result = test::RunMessageFlood(options);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.sent, 96);
  EXPECT_EQ(result.lost, 0);
  EXPECT_EQ(result.duplicated, 0);
}

TEST(MessageFloodE2eTest, SendersThatKeepTheFileOpenAWhileLoseNothing) {
  test::FloodOptions options;
  options.zyp = ZYP_BINARY;
  options.senders = 3;
  options.messages = 4;
  options.maxGapMs = 400;
  options.holdMs = 1500;
  options.limit = 120s;
  test::FloodResult result = test::RunMessageFlood(options);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.sent, 12);
  EXPECT_EQ(result.lost, 0);
  EXPECT_EQ(result.duplicated, 0);
}

}  // namespace
}  // namespace zyp
