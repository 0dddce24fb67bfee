// Telnet commands out of the caller's bytes, and 255 escaped on the way out.
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyp::platform {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::string data;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class TelnetInput : public testing::TestWithParam<Case> {};

TEST_P(TelnetInput, KeepsOnlyData) {
  TelnetFilter filter;
  std::string out;
  for (const std::string& read : GetParam().reads) filter.Input(read, &out);
  EXPECT_EQ(out, GetParam().data) << GetParam().name;
}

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
  std::string out;
  filter.Input(B({255, 250, 24}) + std::string(600, 'q'), &out);
  filter.Input("typed", &out);
  EXPECT_EQ(out.substr(out.size() - 5), "typed");
}

TEST(TelnetFilter, OutputDoublesIac) {
  std::string out;
  TelnetFilter::EscapeOutput("a" + B({255}) + "b" + B({255, 255}), &out);
  EXPECT_EQ(out, "a" + B({255, 255}) + "b" + B({255, 255, 255, 255}));
}

}  // namespace
}  // namespace zyp::platform
