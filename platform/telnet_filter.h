// The telnet side of a caller's line: takes the protocol's commands and option
// negotiations out of the received bytes (the BBS has negotiated the session;
// the door only passes data), and escapes byte 255 in what is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp::platform {

class TelnetFilter {
 public:
  // Appends the data bytes of one read to *out. Commands may be split across
  // reads: the state carries over. IAC IAC is byte 255; CR NUL is CR.
  void Input(std::string_view bytes, std::string* out);
  // Appends bytes for the line with every 255 doubled.
  static void EscapeOutput(std::string_view bytes, std::string* out);
  void Reset() { *this = TelnetFilter{}; }

 private:
  enum class State : uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  State state_ = State::kData;
  bool afterCr_ = false;  // the last data byte was CR: a NUL after it is dropped
  int subLength_ = 0;
};

}  // namespace zyp::platform
