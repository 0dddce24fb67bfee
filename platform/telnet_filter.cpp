// The telnet input filter with its option negotiation, and output escaping.
#include "platform/telnet_filter.h"

namespace zyp::platform {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240;
constexpr uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
// A subnegotiation longer than this is taken as broken: data resumes, so a peer
// that never ends one cannot swallow the caller's typing.
constexpr int kMaxSubLength = 512;

// What this end does itself when asked: it echoes (the door draws every key it
// takes), sends no go-ahead and sends binary. From the peer it accepts no
// go-ahead and binary; a peer's echo is refused, so keys are never echoed twice.
bool WeDo(uint8_t option) { return option == kBinary || option == kEcho || option == kSuppressGoAhead; }
bool TheyMay(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Command(std::string* out, uint8_t verb, uint8_t option) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(option));
}

using Side = TelnetFilter::Side;

// One side of an option receiving "enable" (WILL for the peer's side, DO for
// ours) or "disable" (WONT, DONT), as RFC 1143 has it. `agree` sends the
// positive answer, `refuse` the negative one.
void Receive(Side& side, bool enable, bool supported, uint8_t agree, uint8_t refuse, uint8_t option,
             std::string* replies) {
  if (enable) {
    switch (side) {
      case Side::kNo:
        if (supported) {
          side = Side::kYes;
          Command(replies, agree, option);
        } else {
          Command(replies, refuse, option);
        }
        break;
      case Side::kUnknown:  // maybe the answer to the BBS's request: granting again is harmless
        side = Side::kYes;
        Command(replies, agree, option);
        break;
      case Side::kYes: break;
      case Side::kWantNo: side = Side::kNo; break;  // our disable answered by enable: stays off
      case Side::kWantYes: side = Side::kYes; break;
    }
    return;
  }
  switch (side) {
    case Side::kYes:
    case Side::kUnknown:
      side = Side::kNo;
      Command(replies, refuse, option);
      break;
    case Side::kNo: break;
    case Side::kWantNo:
    case Side::kWantYes: side = Side::kNo; break;
  }
}

}  // namespace

void TelnetFilter::Reset(Mode mode) {
  mode_ = mode;
  state_ = State::kData;
  verb_ = 0;
  afterCr_ = false;
  subLength_ = 0;
  us_.fill(Side::kNo);
  him_.fill(Side::kNo);
  if (mode == Mode::kBbs) {
    for (int option = 0; option < 256; ++option) {
      if (WeDo(static_cast<uint8_t>(option))) us_[option] = Side::kUnknown;
      if (TheyMay(static_cast<uint8_t>(option))) him_[option] = Side::kUnknown;
    }
  }
}

void TelnetFilter::Offer(std::string* out) {
  if (mode_ != Mode::kDoor) return;
  for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    if (us_[option] != Side::kNo) continue;
    us_[option] = Side::kWantYes;
    Command(out, kWill, option);
  }
  for (uint8_t option : {kSuppressGoAhead, kBinary}) {
    if (him_[option] != Side::kNo) continue;
    him_[option] = Side::kWantYes;
    Command(out, kDo, option);
  }
}

void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string* replies) {
  switch (verb) {
    case kWill: Receive(him_[option], true, TheyMay(option), kDo, kDont, option, replies); break;
    case kWont: Receive(him_[option], false, TheyMay(option), kDo, kDont, option, replies); break;
    case kDo: Receive(us_[option], true, WeDo(option), kWill, kWont, option, replies); break;
    case kDont: Receive(us_[option], false, WeDo(option), kWill, kWont, option, replies); break;
    default: break;
  }
}

void TelnetFilter::Input(std::string_view bytes, std::string* data, std::string* replies) {
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else if (b == 0 && afterCr_) {
          afterCr_ = false;
        } else {
          data->push_back(c);
          afterCr_ = b == '\r';
        }
        break;
      case State::kCommand:
        state_ = State::kData;
        if (b == kIac) {
          data->push_back(c);
          afterCr_ = false;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSub;
          subLength_ = 0;
        }
        break;  // every other command (NOP, GA, AYT ...) is dropped
      case State::kOption:
        state_ = State::kData;
        Negotiate(verb_, b, replies);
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
          Input(std::string_view(&c, 1), data, replies);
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
