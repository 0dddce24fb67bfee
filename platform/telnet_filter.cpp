// The telnet input filter and output escaping.
#include "platform/telnet_filter.h"

namespace zyp::platform {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
// A subnegotiation longer than this is taken as broken: data resumes, so a peer
// that never ends one cannot swallow the caller's typing.
constexpr int kMaxSubLength = 512;

}  // namespace

void TelnetFilter::Input(std::string_view bytes, std::string* out) {
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else if (b == 0 && afterCr_) {
          afterCr_ = false;
        } else {
          out->push_back(c);
          afterCr_ = b == '\r';
        }
        break;
      case State::kCommand:
        state_ = State::kData;
        if (b == kIac) {
          out->push_back(c);
          afterCr_ = false;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSub;
          subLength_ = 0;
        }
        break;  // every other command (NOP, GA, AYT ...) is dropped
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubCommand;
        else if (++subLength_ > kMaxSubLength) state_ = State::kData;
        break;
      case State::kSubCommand:
        if (b == kSe) {
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = State::kSub;  // an escaped 255 inside the subnegotiation
        } else {
          // IAC and another command inside a subnegotiation ends it; the command counts.
          state_ = State::kCommand;
          Input(std::string_view(&c, 1), out);
        }
        break;
    }
  }
}

void TelnetFilter::EscapeOutput(std::string_view bytes, std::string* out) {
  out->reserve(out->size() + bytes.size());
  for (char c : bytes) {
    out->push_back(c);
    if (static_cast<uint8_t>(c) == kIac) out->push_back(c);
  }
}

}  // namespace zyp::platform
