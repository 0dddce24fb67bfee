// Telnet commands out of the caller's bytes, the answers to the peer's option
// requests, and 255 escaped on the way out.
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyp::platform {
namespace {

// Feeds raw telnet bytes to the filter and compares what comes out as data and as replies. One
// table covers the data path, with a stream cut into reads; a second runs request and answer
// exchanges in the two modes, where the filter's memory of each option decides whether a reply is
// due. The last test joins two filters back to back and checks that their answers to each other
// die out.
struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::string data;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds strings from byte numbers because a plain literal turned into a std::string would end at
// its first zero byte, and several cases need zeros.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class TelnetInput : public testing::TestWithParam<Case> {};

TEST_P(TelnetInput, KeepsOnlyData) {
  TelnetFilter filter;
  std::string out, replies;
  // One filter and one output string serve all reads of a case, so a command cut between reads
  // must be remembered: "a" 255, then 251, then 1 "b" has to give "ab".
  for (const std::string& read : GetParam().reads) filter.Input(read, &out, &replies);
  EXPECT_EQ(out, GetParam().data) << GetParam().name;
}

// In "255 inside a subnegotiation" the pair 255 255 is an escaped byte of the block, so the block
// runs on to 255 240 and only "z" is left. In "command ends a broken subnegotiation" 255 251 is
// neither an escape nor the end mark; it closes the block and takes the 1 as its option, which
// leaves "ok".
const Case kCases[] = {
    {"plain data", {"hello"}, "hello"},
    {"negotiations", {"a" + B({255, 251, 1}) + "b" + B({255, 253, 3, 255, 252, 24, 255, 254, 31}) + "c"}, "abc"},
    {"escaped 255", {"x" + B({255, 255}) + "y"}, "x" + B({255}) + "y"},
    {"other commands", {B({255, 241}) + "a" + B({255, 249, 255, 246}) + "b"}, "ab"},
    {"subnegotiation", {"a" + B({255, 250, 24, 0}) + "xterm" + B({255, 240}) + "b"}, "ab"},
    {"255 inside a subnegotiation", {B({255, 250, 31, 255, 255, 0, 255, 240}) + "z"}, "z"},
    {"command ends a broken subnegotiation", {B({255, 250, 24, 1, 255, 251, 1}) + "ok"}, "ok"},
    {"cr nul is cr", {"a\r" + B({0}) + "b"}, "a\rb"},
    {"cr lf stays", {"a\r\nb"}, "a\r\nb"},
    {"nul alone stays", {B({0}) + "a" + B({0})}, B({0}) + "a" + B({0})},
    {"split iac", {"a" + B({255}), B({251}), B({1}) + "b"}, "ab"},
    {"split escaped 255", {B({255}), B({255})}, B({255})},
    {"split subnegotiation", {B({255, 250, 24}), "xterm" + B({255}), B({240}) + "c"}, "c"},
    {"split cr nul", {"a\r", B({0}) + "b"}, "a\rb"},
};

INSTANTIATE_TEST_SUITE_P(Reads, TelnetInput, testing::ValuesIn(kCases));

TEST(TelnetFilter, EndlessSubnegotiationGivesUp) {
  TelnetFilter filter;
  std::string out, replies;
  filter.Input(B({255, 250, 24}) + std::string(600, 'q'), &out, &replies);
  filter.Input("typed", &out, &replies);
  // Only the tail is compared, so the test does not fix how many of the 600 bytes are swallowed
  // before the filter gives up.
  EXPECT_EQ(out.substr(out.size() - 5), "typed");
}

TEST(TelnetFilter, OutputDoublesIac) {
  std::string out;
  TelnetFilter::EscapeOutput("a" + B({255}) + "b" + B({255, 255}), &out);
  EXPECT_EQ(out, "a" + B({255, 255}) + "b" + B({255, 255, 255, 255}));
}

constexpr int kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kLinemode = 34;

// What the filter answers to a peer's commands, read by read.
struct Exchange {
  const char* name;
  TelnetFilter::Mode mode;
  std::vector<std::pair<std::string, std::string>> steps;  // peer sends, filter answers
};
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

class TelnetNegotiation : public testing::TestWithParam<Exchange> {};

TEST_P(TelnetNegotiation, AnswersAsRfc1143Wants) {
  TelnetFilter filter(GetParam().mode);
  std::string offers;
  // In door mode this leaves offers pending, so a later DO for echo counts as consent and gets no
  // answer. In BBS mode it adds nothing.
  filter.Offer(&offers);
  for (const auto& [peer, answer] : GetParam().steps) {
    // Fresh strings for each step, so an answer that comes one read too early or too late fails at
    // that step.
    std::string data, replies;
    filter.Input(peer, &data, &replies);
    EXPECT_EQ(replies, answer) << GetParam().name;
    EXPECT_EQ(data, "") << GetParam().name;
  }
}

using Mode = TelnetFilter::Mode;
// In BBS mode the first word on echo is answered either way: DO brings WILL, and DONT as a first
// message brings WONT. Only a repeat is met with silence.
const Exchange kExchanges[] = {
    {"unsupported requests are refused at once",
     Mode::kBbs,
     {{B({kIac, kDo, kTtype}), B({kIac, kWont, kTtype})},
      {B({kIac, kWill, kNaws}), B({kIac, kDont, kNaws})},
      {B({kIac, kWill, kLinemode}), B({kIac, kDont, kLinemode})}}},
    {"a refusal already in force is not answered",
     Mode::kBbs,
     {{B({kIac, kWont, kTtype}), ""}, {B({kIac, kDont, kNaws}), ""}}},
    {"the peer's echo is refused: keys would show twice", Mode::kBbs, {{B({kIac, kWill, kEcho}), B({kIac, kDont, kEcho})}}},
    {"after the BBS: a supported option is granted once, then it is in force",
     Mode::kBbs,
     {{B({kIac, kDo, kEcho}), B({kIac, kWill, kEcho})},
      {B({kIac, kDo, kEcho}), ""},
      {B({kIac, kWill, kSga}), B({kIac, kDo, kSga})},
      {B({kIac, kWill, kSga}), ""}}},
    {"after the BBS: switching a supported option off is acknowledged",
     Mode::kBbs,
     {{B({kIac, kDont, kEcho}), B({kIac, kWont, kEcho})}, {B({kIac, kDont, kEcho}), ""}}},
    {"the door's offers accepted: nothing more to say",
     Mode::kDoor,
     {{B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kDo, kBinary, kIac, kWill, kSga, kIac, kWill, kBinary}), ""},
      {B({kIac, kDo, kEcho}), ""}}},
    {"an offer refused stays off until the peer asks for it",
     Mode::kDoor,
     {{B({kIac, kDont, kBinary, kIac, kWont, kBinary}), ""},
      {B({kIac, kDo, kBinary}), B({kIac, kWill, kBinary})}}},
    {"a client's own requests beside the door's offers",
     Mode::kDoor,
     {{B({kIac, kWill, kTtype, kIac, kWill, kNaws, kIac, kDo, kEcho}), B({kIac, kDont, kTtype, kIac, kDont, kNaws})}}},
    {"commands split across reads", Mode::kBbs, {{B({kIac}), ""}, {B({kDo}), ""}, {B({kTtype}), B({kIac, kWont, kTtype})}}},
};

INSTANTIATE_TEST_SUITE_P(Requests, TelnetNegotiation, testing::ValuesIn(kExchanges));

TEST(TelnetFilter, TheDoorOffersEchoGoAheadSuppressionAndBinary) {
  TelnetFilter door(Mode::kDoor);
  std::string offers;
  door.Offer(&offers);
  // The exact order matters to this comparison. Echo appears only as WILL: the door offers to echo
  // and never asks the peer to.
  EXPECT_EQ(offers, B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary, kIac, kDo, kSga, kIac, kDo, kBinary}));
  std::string again;
  door.Offer(&again);
  EXPECT_EQ(again, "") << "an offer pending is not made twice";
  TelnetFilter bbs(Mode::kBbs);
  std::string none;
  bbs.Offer(&none);
  EXPECT_EQ(none, "") << "after the BBS has negotiated, the door offers nothing";
}

// Two ends running this filter answer each other until both fall quiet: no
// request is answered by another request in an endless loop.
TEST(TelnetFilter, TwoEndsNegotiatingFallQuiet) {
  for (Mode first : {Mode::kBbs, Mode::kDoor}) {
    TelnetFilter a(first), b(Mode::kDoor);
    std::string toB, toA;
    a.Offer(&toB);
    b.Offer(&toA);
    // Extra requests that b never made, so a's answers to them reach b unasked. The DONT is about
    // a's own go-ahead suppression; b's side is a separate state and still ends at yes.
    toA += B({kIac, kDo, kTtype, kIac, kWill, kEcho, kIac, kDont, kSga});
    int rounds = 0;
    // The cap turns an endless exchange into a failed check instead of a hang; the ends must be
    // quiet within nine rounds.
    while ((!toA.empty() || !toB.empty()) && rounds < 10) {
      std::string data, nextB, nextA;
      a.Input(toA, &data, &nextB);
      b.Input(toB, &data, &nextA);
      EXPECT_EQ(data, "");
      // Swapped only after both ends have read, so each round delivers just what the round before
      // produced.
      toA = nextA;
      toB = nextB;
      ++rounds;
    }
    EXPECT_LT(rounds, 10) << "the ends kept negotiating";
    EXPECT_EQ(b.Him(kEcho), TelnetFilter::Side::kNo) << "neither end lets the other echo";
    EXPECT_EQ(b.Us(kSga), TelnetFilter::Side::kYes);
  }
}

}  // namespace
}  // namespace zyp::platform
