// The attach point's messages: framing with its bound, frame updates that
// carry only the changed rows and rebuild the door's frame exactly, and the
// payloads a console or a door must reject.
#include "platform/attach_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyp::platform {
namespace {

using Result = AttachMessageReader::Result;

// Compares the row counts first, so the cell loop can use a.rows for both frames. Cells below the
// last row in use are not looked at.
bool SameFrame(const Frame& a, const Frame& b) {
  if (a.rows != b.rows || a.pinnedRows != b.pinnedRows || a.cursorColumn != b.cursorColumn ||
      a.cursorRow != b.cursorRow || a.shape != b.shape) {
    return false;
  }
  for (int row = 1; row <= a.rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (a.cells.Char(column, row) != b.cells.Char(column, row) ||
          a.cells.Attr(column, row) != b.cells.Attr(column, row)) {
        return false;
      }
    }
  }
  return true;
}

// A frame with something on every row.
Frame Busy(int rows) {
  // Characters run from 32 to 231 and the attribute is the row number, so no two rows are alike:
  // row 1, column 1 holds character 40 with attribute 1. A row put in the wrong place therefore
  // shows up in SameFrame.
  Frame f = BlankFrame(rows);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      f.cells.Set(column, row, static_cast<uint8_t>(32 + (row * 7 + column) % 200), static_cast<uint8_t>(row));
    }
  }
  f.pinnedRows = 2;
  f.cursorColumn = 17;
  // Needs at least 4 rows to stay on the screen; 25 rows give cursor row 22.
  f.cursorRow = rows - 3;
  f.shape = CursorShape::kBlock;
  return f;
}

TEST(AttachProtocol, MessagesComeOutWholeHoweverTheBytesArrive) {
  const std::string stream = EncodeAttachMessage(AttachMessageType::kKey, EncodeKey({0, 0x23})) +
                             EncodeAttachMessage(AttachMessageType::kBell) +
                             EncodeAttachMessage(AttachMessageType::kKey, EncodeKey({'a', 0x1E}));
  // The bound counts payload bytes only, not the message header: a key's payload is exactly 2
  // bytes, a bell's is empty.
  AttachMessageReader reader(2);
  std::vector<AttachMessage> got;
  for (char byte : stream) {
    reader.Feed(std::string_view(&byte, 1));
    AttachMessage m;
    while (reader.Next(&m) == Result::kMessage) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 3u);
  BiosKey key;
  EXPECT_EQ(got[0].type, AttachMessageType::kKey);
  ASSERT_TRUE(DecodeKey(got[0].payload, &key));
  EXPECT_EQ(key.Code(), 0x2300);  // Alt-H
  EXPECT_EQ(got[1].type, AttachMessageType::kBell);
  EXPECT_TRUE(got[1].payload.empty());
  ASSERT_TRUE(DecodeKey(got[2].payload, &key));
  EXPECT_EQ(key, (BiosKey{'a', 0x1E}));
}

TEST(AttachProtocol, ALengthBeyondTheBoundIsMalformedBeforeItsPayloadComes) {
  AttachMessageReader reader(2);
  // The explicit size keeps the zero byte, at which a plain literal would end. The length comes
  // low byte first, so 03 00 is 3, one over the reader's bound.
  reader.Feed(std::string("\x02\x03\x00", 3));  // a key message of three bytes
  AttachMessage m;
  EXPECT_EQ(reader.Next(&m), Result::kMalformed);
  // A sound message does not revive the reader: once a length is refused, it no longer looks for
  // the start of another message.
  reader.Feed(EncodeAttachMessage(AttachMessageType::kKey, EncodeKey({'a', 0x1E})));
  EXPECT_EQ(reader.Next(&m), Result::kMalformed);  // and stays so
  // The door's largest message, a whole frame of 50 rows, fits the console's bound.
  EXPECT_EQ(EncodeFrameUpdate(nullptr, Busy(50)).size(), kAttachMaxPayload);
}

TEST(AttachProtocol, AWholeUpdateRebuildsTheFrameAndLaterOnesCarryOnlyChangedRows) {
  const Frame door = Busy(25);
  Frame console = BlankFrame(25);
  const std::string whole = EncodeFrameUpdate(nullptr, door);
  // Six header bytes, then per row its number and 80 pairs of character and attribute: 1 + 2 * 80
  // = 161, so 25 rows make 4031 bytes.
  EXPECT_EQ(whole.size(), 6u + 25u * 161u);
  ASSERT_TRUE(ApplyFrameUpdate(whole, &console));
  EXPECT_TRUE(SameFrame(console, door));

  Frame next = door;
  next.cells.Set(80, 24, 'X', 0x4F);
  next.cursorColumn = 1;
  // The first argument must be the frame the console already holds, since rows equal to it are
  // left out. That is why each update here is encoded against the one before and applied in order.
  const std::string oneRow = EncodeFrameUpdate(&door, next);
  EXPECT_EQ(oneRow.size(), 6u + 161u);
  ASSERT_TRUE(ApplyFrameUpdate(oneRow, &console));
  EXPECT_TRUE(SameFrame(console, next));

  Frame moved = next;
  moved.cursorRow = 1;
  moved.shape = CursorShape::kHidden;
  // Cursor position and shape travel in the header, so no row is needed and the count of rows is
  // 0.
  const std::string cursorOnly = EncodeFrameUpdate(&next, moved);
  EXPECT_EQ(cursorOnly.size(), 6u);
  ASSERT_TRUE(ApplyFrameUpdate(cursorOnly, &console));
  EXPECT_TRUE(SameFrame(console, moved));

  // A change of rows (43 from 25) brings every row.
  const Frame taller = Busy(43);
  const std::string all = EncodeFrameUpdate(&moved, taller);
  EXPECT_EQ(all.size(), 6u + 43u * 161u);
  ASSERT_TRUE(ApplyFrameUpdate(all, &console));
  EXPECT_TRUE(SameFrame(console, taller));
}

TEST(AttachProtocol, AMalformedFrameUpdateLeavesTheFrameAsItWas) {
  // Row 3 starts out different from what the update carries, so a decoder that wrote cells before
  // it had checked the whole payload would be caught by SameFrame.
  const Frame door = Busy(25);
  Frame before = BlankFrame(25);
  ASSERT_TRUE(ApplyFrameUpdate(EncodeFrameUpdate(nullptr, door), &before));
  Frame changed = door;
  changed.cells.Set(1, 3, 'Z', 7);
  const std::string good = EncodeFrameUpdate(&door, changed);  // row 3 only
  ASSERT_EQ(good.size(), 6u + 161u);

  // Spoils one byte of a sound update. Bytes 0 to 5 are rows, pinned rows, cursor column, cursor
  // row, shape and count of rows; byte 6 is the number of the first row carried.
  auto with = [&](size_t at, uint8_t value) {
    std::string bad = good;
    bad[at] = static_cast<char>(value);
    return bad;
  };
  struct Case {
    const char* what;
    std::string payload;
  };
  const Case cases[] = {
      {"header cut short", good.substr(0, 5)},
      {"no rows", with(0, 0)},
      {"51 rows", with(0, 51)},
      {"more pinned rows than rows", with(1, 26)},
      {"cursor in column 0", with(2, 0)},
      {"cursor in column 81", with(2, 81)},
      {"cursor below the last row", with(3, 26)},
      {"unknown cursor shape", with(4, 3)},
      {"count says two rows, one given", with(5, 2)},
      {"payload one byte long", good + "x"},
      {"row 0", with(6, 0)},
      {"row beyond the rows", with(6, 26)},
      {"a change of rows without every row", with(0, 43)},
      {"a row given twice", [&] {
         // Repeats the row's 161 bytes and sets the count to 2, so length and count agree and only
         // the repeated row number is wrong.
         std::string twice = good + good.substr(6);
         twice[5] = 2;
         return twice;
       }()},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one failure cannot spill into the next.
    Frame frame = before;
    EXPECT_FALSE(ApplyFrameUpdate(c.payload, &frame)) << c.what;
    EXPECT_TRUE(SameFrame(frame, before)) << c.what;
  }
}

TEST(AttachProtocol, HelloSummaryAndEndAreReadBackOrRejected) {
  AttachRequest request{};
  EXPECT_TRUE(DecodeHello(EncodeHello(AttachRequest::kSummary), &request));
  EXPECT_EQ(request, AttachRequest::kSummary);
  // The braces make a string of two characters, version then request; parentheses would mean a
  // repeat count. The next line keeps the right version, so there the request 3 is what gets
  // refused.
  EXPECT_FALSE(DecodeHello(std::string{static_cast<char>(kAttachProtocolVersion + 1), 1}, &request));
  EXPECT_FALSE(DecodeHello(std::string{static_cast<char>(kAttachProtocolVersion), 3}, &request));
  BiosKey key;
  EXPECT_FALSE(DecodeKey("abc", &key));

  // The 100 characters must stay longer than kSummaryTextMax, or nothing is cut and the check
  // below proves nothing.
  AttachSummary summary{7, true, "Jane Doe (Zephyr)", std::string(100, 'x')};
  AttachSummary back;
  const std::string payload = EncodeSummary(summary);
  ASSERT_TRUE(DecodeSummary(payload, &back));
  EXPECT_EQ(back.node, 7);
  EXPECT_TRUE(back.attached);
  EXPECT_EQ(back.caller, "Jane Doe (Zephyr)");
  EXPECT_EQ(back.activity, std::string(kSummaryTextMax, 'x'));  // cut to its bound
  // The payload must be used up exactly: one byte too many or too few is refused.
  EXPECT_FALSE(DecodeSummary(payload + "x", &back));
  EXPECT_FALSE(DecodeSummary(payload.substr(0, payload.size() - 1), &back));

  int errorlevel = -1;
  ASSERT_TRUE(DecodeEnded(EncodeEnded(6), &errorlevel));
  EXPECT_EQ(errorlevel, 6);
  EXPECT_FALSE(DecodeEnded("", &errorlevel));
}

}  // namespace
}  // namespace zyp::platform
