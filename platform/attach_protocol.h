// What a headless door and an attached sysop's console say to each other over
// the node's attach point: framed messages (type, length, payload), the local
// screen sent whole on attach and then as the rows that changed, the sysop's
// keys as BIOS keys, and the node's summary for `zyp --nodes`. No I/O here;
// every length is bounded, and the readers reject whatever breaks a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_terminal.h"
#include "platform/keyboard.h"

namespace zyp::platform {

inline constexpr uint8_t kAttachProtocolVersion = 1;

enum class AttachMessageType : uint8_t {
  // From the console to the door.
  kHello = 1,  // protocol version, AttachRequest
  kKey = 2,    // character byte, scan byte
  // From the door to the console.
  kFrame = 16,    // a frame update (EncodeFrameUpdate)
  kBell = 17,     // no payload
  kBusy = 18,     // another console is attached: this one is refused
  kSummary = 19,  // the node's summary (EncodeSummary); the door then closes
  kEnded = 20,    // the door ends: its errorlevel, one byte
};

// What a console asks for in its hello.
enum class AttachRequest : uint8_t { kAttach = 1, kSummary = 2 };

// Bytes of a message's header: the type and the payload's length (16 bits, little-endian).
inline constexpr size_t kAttachHeaderBytes = 3;
// The largest payload either side sends: a full frame of 50 rows.
inline constexpr size_t kAttachMaxPayload = 6 + kScreenMaxRows * (1 + 2 * kScreenColumns);

struct AttachMessage {
  AttachMessageType type = AttachMessageType::kHello;
  std::string payload;
};

std::string EncodeAttachMessage(AttachMessageType type, std::string_view payload = {});

// Cuts a byte stream into messages. A declared length above the bound is
// malformed at once, before its payload arrives, so the buffer never holds
// more than one message and the last bytes fed.
class AttachMessageReader {
 public:
  explicit AttachMessageReader(size_t maxPayload) : maxPayload_(maxPayload) {}

  enum class Result : uint8_t { kNone, kMessage, kMalformed };

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message; kMalformed stays once reached.
  Result Next(AttachMessage* message);

 private:
  std::string buffer_;
  size_t maxPayload_;
  bool broken_ = false;
};

// The payload of a hello, and reading one back (false when it is not a hello
// this door understands).
std::string EncodeHello(AttachRequest request);
[[nodiscard]] bool DecodeHello(std::string_view payload, AttachRequest* request);

std::string EncodeKey(BiosKey key);
[[nodiscard]] bool DecodeKey(std::string_view payload, BiosKey* key);

// A frame update from the frame the console shows (null: nothing known) to
// `next`: the rows, the pinned rows, the cursor and its shape, then the rows
// that differ, each as its number and its 80 character and attribute pairs.
// Every row goes when nothing is known or the number of rows changed.
std::string EncodeFrameUpdate(const Frame* shown, const Frame& next);
// Applies an update to the console's frame. False, with the frame unchanged,
// when the payload is malformed: sizes, rows or cursor out of range, a row
// given twice, or a change of rows that does not bring every row.
[[nodiscard]] bool ApplyFrameUpdate(std::string_view payload, Frame* frame);

// The node as `zyp --nodes` lists it. Texts are code page 437 bytes from the
// door (the caller's name may come from the BBS's files), at most 80 each.
struct AttachSummary {
  int node = 0;
  bool attached = false;  // a console is attached now
  std::string caller;
  std::string activity;
};
inline constexpr size_t kSummaryTextMax = 80;

std::string EncodeSummary(const AttachSummary& summary);
[[nodiscard]] bool DecodeSummary(std::string_view payload, AttachSummary* summary);

std::string EncodeEnded(int errorlevel);
[[nodiscard]] bool DecodeEnded(std::string_view payload, int* errorlevel);

}  // namespace zyp::platform
