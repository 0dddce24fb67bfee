// The telnet filter over any bytes, cut into reads anywhere, in either mode:
// data and answers do not depend on where the reads were cut, the data never
// grows, every answer is one whole option command and no request is answered
// twice, and what the door sends comes back unchanged through a peer's filter.
#include "platform/telnet_filter.h"

#include <string>

#include "fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kIac = 255, kWill = 251, kDont = 254;

// The option commands (IAC, a verb, an option) in what the peer sent, counted
// as a filter reads them: a command inside a subnegotiation does not count.
size_t Requests(std::string_view bytes) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]), verb = static_cast<uint8_t>(bytes[i + 1]);
    if (b == kIac && verb == kIac) {
      ++i;
    } else if (b == kIac && verb >= kWill && verb <= kDont) {
      ++n;
      i += 2;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  if (size == 0) return 0;
  const size_t cutEvery = 1 + data[0] % 7;  // the first byte says how the reads are cut, and who negotiates
  const auto mode = (data[0] & 0x80) != 0 ? platform::TelnetFilter::Mode::kDoor : platform::TelnetFilter::Mode::kBbs;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::TelnetFilter whole(mode);
  std::string once, onceReplies, offers;
  whole.Offer(&offers);
  whole.Input(bytes, &once, &onceReplies);
  platform::TelnetFilter pieces(mode);
  std::string cut, cutReplies, ignored;
  pieces.Offer(&ignored);
  for (size_t at = 0; at < bytes.size(); at += cutEvery) pieces.Input(bytes.substr(at, cutEvery), &cut, &cutReplies);
  fuzz::Check(once == cut, "the data depends on how the reads were cut", fuzz::Printable(bytes));
  fuzz::Check(onceReplies == cutReplies, "the answers depend on how the reads were cut", fuzz::Printable(bytes));
  fuzz::Check(once.size() <= bytes.size(), "the filter made more data than it read");
  fuzz::Check(onceReplies.size() % 3 == 0, "an answer that is not a whole command", fuzz::Printable(onceReplies));
  for (size_t i = 0; i < onceReplies.size(); i += 3) {
    const auto verb = static_cast<uint8_t>(onceReplies[i + 1]);
    fuzz::Check(static_cast<uint8_t>(onceReplies[i]) == kIac && verb >= kWill && verb <= kDont,
                "an answer that is not an option command", fuzz::Printable(onceReplies));
  }
  fuzz::Check(onceReplies.size() / 3 <= Requests(bytes), "more answers than requests", fuzz::Printable(bytes));

  // Bytes the door sends: a peer taking the commands out gets them back, but
  // for a NUL after CR, which telnet drops on the way in.
  std::string sent;
  platform::TelnetFilter::EscapeOutput(bytes, &sent);
  platform::TelnetFilter peer;
  std::string back, peerReplies;
  peer.Input(sent, &back, &peerReplies);
  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && !expected.empty() && expected.back() == '\r' && i > 0 && bytes[i - 1] == '\r') continue;
    expected.push_back(bytes[i]);
  }
  fuzz::Check(back == expected, "escaped output does not come back as sent", fuzz::Printable(bytes));
  fuzz::Check(peerReplies.empty(), "escaped data read as a request", fuzz::Printable(bytes));
  return 0;
}
