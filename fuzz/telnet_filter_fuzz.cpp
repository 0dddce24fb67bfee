// The telnet filter over any bytes, cut into reads anywhere: the data does not
// depend on where the reads were cut, never grows, and what the door sends
// comes back unchanged through a peer's filter.
#include "platform/telnet_filter.h"

#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  if (size == 0) return 0;
  const size_t cutEvery = 1 + data[0] % 7;  // the first byte says how the reads are cut
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::TelnetFilter whole;
  std::string once;
  whole.Input(bytes, &once);
  platform::TelnetFilter pieces;
  std::string cut;
  for (size_t at = 0; at < bytes.size(); at += cutEvery) pieces.Input(bytes.substr(at, cutEvery), &cut);
  fuzz::Check(once == cut, "the data depends on how the reads were cut", fuzz::Printable(bytes));
  fuzz::Check(once.size() <= bytes.size(), "the filter made more data than it read");

  // Bytes the door sends: a peer taking the commands out gets them back, but
  // for a NUL after CR, which telnet drops on the way in.
  std::string sent;
  platform::TelnetFilter::EscapeOutput(bytes, &sent);
  platform::TelnetFilter peer;
  std::string back;
  peer.Input(sent, &back);
  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && !expected.empty() && expected.back() == '\r' && i > 0 && bytes[i - 1] == '\r') continue;
    expected.push_back(bytes[i]);
  }
  fuzz::Check(back == expected, "escaped output does not come back as sent", fuzz::Printable(bytes));
  return 0;
}
