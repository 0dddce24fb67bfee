// The telnet side of a caller's line: takes the protocol's commands out of the
// received bytes, answers the peer's option requests (RFC 854 with the state
// machine of RFC 1143, so no request goes unanswered and none loops), and
// escapes byte 255 in what is sent. A door behind a plain TCP listener offers
// the options itself: it echoes, suppresses go-ahead and talks binary, which
// puts a telnet client in character mode at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyp::platform {

class TelnetFilter {
 public:
  // Who negotiates. kBbs: the BBS has negotiated the session before handing
  // it over, so the options this end supports are in a state not known here;
  // a request for one is granted (and answered), any other is refused.
  // kDoor: nothing has been negotiated; Offer() starts it.
  enum class Mode : uint8_t { kBbs, kDoor };

  explicit TelnetFilter(Mode mode = Mode::kBbs) { Reset(mode); }

  // Appends the data bytes of one read to *data and the answers owed to the
  // peer's requests to *replies. Commands may be split across reads: the state
  // carries over. IAC IAC is byte 255; CR NUL is CR.
  void Input(std::string_view bytes, std::string* data, std::string* replies);
  // The door's own offers (kDoor): WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL and
  // DO TRANSMIT-BINARY, DO SUPPRESS-GO-AHEAD. Nothing in kBbs mode.
  void Offer(std::string* out);
  // Appends bytes for the line with every 255 doubled.
  static void EscapeOutput(std::string_view bytes, std::string* out);
  void Reset(Mode mode);

  // RFC 1143's states of one side of one option; kUnknown is an option this end
  // supports whose state the BBS has set.
  enum class Side : uint8_t { kNo, kYes, kWantNo, kWantYes, kUnknown };
  // This end (WILL/WONT) and the peer (DO/DONT's counterpart, the peer's WILL/WONT).
  Side Us(uint8_t option) const { return us_[option]; }
  Side Him(uint8_t option) const { return him_[option]; }

 private:
  enum class State : uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  void Negotiate(uint8_t verb, uint8_t option, std::string* replies);

  Mode mode_ = Mode::kBbs;
  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool afterCr_ = false;  // the last data byte was CR: a NUL after it is dropped
  int subLength_ = 0;
  std::array<Side, 256> us_{};
  std::array<Side, 256> him_{};
};

}  // namespace zyp::platform
