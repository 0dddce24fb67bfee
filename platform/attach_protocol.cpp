// The attach point's messages: framing, hello, keys, frame updates, summary, end.
#include "platform/attach_protocol.h"

#include <algorithm>
#include <bitset>

namespace zyp::platform {
namespace {

// Turns hellos, keys, frame updates, summaries and end codes into payload strings and back, while
// EncodeAttachMessage puts the type and length in front and AttachMessageReader strips them again.
// Each decoder checks the whole payload before it writes its result, so false leaves the caller's
// object as it was. Frame updates carry differences: they must be applied in the order they were
// made, to a copy equal to the frame the encoder compared against. The reader's buffer is the one
// state kept between calls.
constexpr size_t kFrameHeaderBytes = 6;
constexpr size_t kRowBytes = 2 * kScreenColumns;

uint8_t Byte(std::string_view text, size_t at) { return static_cast<uint8_t>(text[at]); }

// Compares characters and attributes together, so a change of colour alone also sends the row.
bool RowDiffers(const Frame& a, const Frame& b, int row) {
  const size_t at = ScreenImage::Offset(1, row);
  return !std::equal(a.cells.bytes.begin() + at, a.cells.bytes.begin() + at + kRowBytes, b.cells.bytes.begin() + at);
}

// A text of at most kSummaryTextMax bytes, after its length byte.
void AppendText(std::string& out, std::string_view text) {
  // Cut here because TakeText refuses a longer text, which would cost the reader the whole
  // summary.
  text = text.substr(0, std::min(text.size(), kSummaryTextMax));
  out += static_cast<char>(text.size());
  out += text;
}

// Takes one length-prefixed text off the front of `rest`. On failure neither argument changes; a
// length of 0 gives an empty text and still uses up its byte.
bool TakeText(std::string_view* rest, std::string* text) {
  if (rest->empty()) return false;
  const size_t length = Byte(*rest, 0);
  if (length > kSummaryTextMax || rest->size() < 1 + length) return false;
  *text = std::string(rest->substr(1, length));
  rest->remove_prefix(1 + length);
  return true;
}

}  // namespace

std::string EncodeAttachMessage(AttachMessageType type, std::string_view payload) {
  std::string out;
  out += static_cast<char>(type);
  // Low byte first: a full 50-row frame of 8056 bytes (0x1F78) goes out as 0x78, 0x1F. Two bytes
  // hold at most 65535, so a payload has to stay within that.
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += payload;
  return out;
}

// Call it repeatedly after each Feed until it stops returning kMessage, since one read may bring
// several messages or only part of one. kNone leaves the partial bytes buffered for the next Feed.
AttachMessageReader::Result AttachMessageReader::Next(AttachMessage* message) {
  if (broken_) return Result::kMalformed;
  if (buffer_.size() < kAttachHeaderBytes) return Result::kNone;
  const size_t length = Byte(buffer_, 1) | (size_t{Byte(buffer_, 2)} << 8);
  if (length > maxPayload_) {
    // Once a length is refused there is no telling where the next message starts, so the stream is
    // given up for good.
    broken_ = true;
    buffer_.clear();
    return Result::kMalformed;
  }
  if (buffer_.size() < kAttachHeaderBytes + length) return Result::kNone;
  message->type = static_cast<AttachMessageType>(Byte(buffer_, 0));
  message->payload = buffer_.substr(kAttachHeaderBytes, length);
  buffer_.erase(0, kAttachHeaderBytes + length);
  return Result::kMessage;
}

std::string EncodeHello(AttachRequest request) {
  return {static_cast<char>(kAttachProtocolVersion), static_cast<char>(request)};
}

bool DecodeHello(std::string_view payload, AttachRequest* request) {
  if (payload.size() != 2 || Byte(payload, 0) != kAttachProtocolVersion) return false;
  const auto asked = static_cast<AttachRequest>(Byte(payload, 1));
  if (asked != AttachRequest::kAttach && asked != AttachRequest::kSummary) return false;
  *request = asked;
  return true;
}

std::string EncodeKey(BiosKey key) { return {static_cast<char>(key.ch), static_cast<char>(key.scan)}; }

bool DecodeKey(std::string_view payload, BiosKey* key) {
  if (payload.size() != 2) return false;
  *key = BiosKey{Byte(payload, 0), Byte(payload, 1)};
  return true;
}

std::string EncodeFrameUpdate(const Frame* shown, const Frame& next) {
  // `shown` is dereferenced below only when this is false, which covers the null case.
  const bool whole = shown == nullptr || shown->rows != next.rows;
  std::string rows;
  int count = 0;
  for (int row = 1; row <= next.rows; ++row) {
    // If only the cursor moved, every row is skipped and the payload is just the 6 header bytes
    // with a count of 0.
    if (!whole && !RowDiffers(*shown, next, row)) continue;
    rows += static_cast<char>(row);
    const size_t at = ScreenImage::Offset(1, row);
    rows.append(reinterpret_cast<const char*>(next.cells.bytes.data() + at), kRowBytes);
    ++count;
  }
  std::string out;
  out += static_cast<char>(next.rows);
  out += static_cast<char>(next.pinnedRows);
  out += static_cast<char>(next.cursorColumn);
  out += static_cast<char>(next.cursorRow);
  out += static_cast<char>(next.shape);
  out += static_cast<char>(count);
  return out + rows;
}

bool ApplyFrameUpdate(std::string_view payload, Frame* frame) {
  if (payload.size() < kFrameHeaderBytes) return false;
  const int rows = Byte(payload, 0), pinned = Byte(payload, 1);
  const int column = Byte(payload, 2), row = Byte(payload, 3);
  const int shape = Byte(payload, 4), count = Byte(payload, 5);
  if (rows < 1 || rows > kScreenMaxRows || pinned > rows) return false;
  if (column < 1 || column > kScreenColumns || row < 1 || row > rows) return false;
  if (shape > static_cast<int>(CursorShape::kHidden)) return false;
  // The size must match exactly, which makes the reads in both loops below stay in range: two rows
  // need 6 + 2 * 161 = 328 bytes.
  if (payload.size() != kFrameHeaderBytes + static_cast<size_t>(count) * (1 + kRowBytes)) return false;
  // With duplicates and out-of-range numbers refused below, a count equal to `rows` means that
  // every row is present.
  if (rows != frame->rows && count != rows) return false;
  // One bit more than the rows, as row numbers start at 1 and index it directly.
  std::bitset<kScreenMaxRows + 1> seen;
  for (int i = 0; i < count; ++i) {
    const int number = Byte(payload, kFrameHeaderBytes + static_cast<size_t>(i) * (1 + kRowBytes));
    if (number < 1 || number > rows || seen[static_cast<size_t>(number)]) return false;
    seen[static_cast<size_t>(number)] = true;
  }
  // Copying waits for a second pass so that a bad row number late in the payload can't leave the
  // frame half updated.
  for (int i = 0; i < count; ++i) {
    const size_t at = kFrameHeaderBytes + static_cast<size_t>(i) * (1 + kRowBytes);
    const int number = Byte(payload, at);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at + 1), kRowBytes,
                frame->cells.bytes.begin() + static_cast<std::ptrdiff_t>(ScreenImage::Offset(1, number)));
  }
  frame->rows = rows;
  frame->pinnedRows = pinned;
  frame->cursorColumn = column;
  frame->cursorRow = row;
  frame->shape = static_cast<CursorShape>(shape);
  return true;
}

std::string EncodeSummary(const AttachSummary& summary) {
  std::string out;
  // The node travels in one byte, so 300 is sent as 255 and a negative number as 0.
  out += static_cast<char>(std::clamp(summary.node, 0, 255));
  out += static_cast<char>(summary.attached ? 1 : 0);
  AppendText(out, summary.caller);
  AppendText(out, summary.activity);
  return out;
}

bool DecodeSummary(std::string_view payload, AttachSummary* summary) {
  if (payload.size() < 2 || Byte(payload, 1) > 1) return false;
  AttachSummary got;
  got.node = Byte(payload, 0);
  got.attached = Byte(payload, 1) == 1;
  std::string_view rest = payload.substr(2);
  // Bytes left over after the second text make the summary malformed too.
  if (!TakeText(&rest, &got.caller) || !TakeText(&rest, &got.activity) || !rest.empty()) return false;
  *summary = got;
  return true;
}

// Keeps the low 8 bits: 256 arrives as 0 and -1 as 255.
std::string EncodeEnded(int errorlevel) { return std::string(1, static_cast<char>(errorlevel & 0xFF)); }

bool DecodeEnded(std::string_view payload, int* errorlevel) {
  if (payload.size() != 1) return false;
  *errorlevel = Byte(payload, 0);
  return true;
}

}  // namespace zyp::platform
