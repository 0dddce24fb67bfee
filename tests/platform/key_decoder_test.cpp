// Terminal byte sequences to PC BIOS keys.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyp::platform {
namespace {

// Feeds the bytes at one instant and lets the escape wait run out afterwards.
std::vector<uint16_t> Decode(std::string_view bytes, bool settle = true) {
  // A new decoder for each call means no held bytes or queued keys carry over from one input to
  // the next.
  KeyDecoder decoder;
  // The cast gives the decoder values from 0 to 255 even where char is signed, which matters for
  // UTF-8 bytes such as 0xC3.
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), 1000);
  // This is the exact moment the wait ends, and that already counts as expired. Without this step
  // a held ESC yields no key, so a lone "\x1b" would give an empty list instead of 0x011B.
  if (settle) decoder.Timeout(1000 + KeyDecoder::kEscapeWaitMs);
  std::vector<uint16_t> codes;
  while (decoder.HasKey()) codes.push_back(decoder.TakeKey().Code());
  return codes;
}

// The bytes are a std::string, not a C string, so that a row can carry a NUL byte by giving its
// length, as the Ctrl-@ row does.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<uint16_t> codes;
};
// GoogleTest finds this by its name and argument type and uses it to show the parameter; otherwise
// it would dump the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesToBiosKeys) {
  const Case& c = GetParam();
  std::vector<uint16_t> got = Decode(c.bytes);
  // The sizes must match before the loop indexes both vectors; ASSERT leaves the test here, so a
  // missing key cannot cause a read past the end.
  ASSERT_EQ(got.size(), c.codes.size()) << c.name;
  for (size_t i = 0; i < got.size(); ++i) {
    // std::hex comes after the index, so the index prints in decimal and only the code in hex.
    EXPECT_EQ(got[i], c.codes[i]) << c.name << " key " << i << std::hex << " got 0x" << got[i];
  }
}

// A code holds the scan code in its high byte and the character in its low byte: "a" is 0x1E61,
// scan code 0x1E with 0x61. Alt and function keys have a zero low byte, grey cursor keys 0xE0
// there, and letters from UTF-8 a zero scan code. Literals are split as in "\x1b" "c" because a
// hex escape would otherwise swallow the c as another digit.
const Case kCases[] = {
    // Printable keys with their scan codes.
    {"letters", "aZ", {0x1E61, 0x2C5A}},
    {"digits and signs", "1!0-=+", {0x0231, 0x0221, 0x0B30, 0x0C2D, 0x0D3D, 0x0D2B}},
    {"punctuation", " ;'`\\,./[]", {0x3920, 0x273B, 0x2827, 0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F, 0x1A5B, 0x1B5D}},
    {"shifted punctuation", "@^_:\"~|<>?{}", {0x0340, 0x075E, 0x0C5F, 0x273A, 0x2822, 0x297E, 0x2B7C, 0x333C, 0x343E,
                                             0x353F, 0x1A7B, 0x1B7D}},
    // Control keys.
    {"enter", "\r", {0x1C0D}},
    {"backspace both ways", std::string("\x7f\x08", 2), {0x0E08, 0x0E08}},
    {"tab", "\t", {0x0F09}},
    {"ctrl letters", std::string("\x01\x03\x0a\x1a", 4), {0x1E01, 0x2E03, 0x240A, 0x2C1A}},
    {"ctrl @ and ctrl \\", std::string("\x00\x1c", 2), {0x0300, 0x2B1C}},
    {"lone esc", "\x1b", {0x011B}},
    {"shift tab", "\x1b[Z", {0x0F00}},
    // Grey cursor and editing keys: CSI, SS3 and "~" forms.
    {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x48E0, 0x50E0, 0x4DE0, 0x4BE0}},
    {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x48E0, 0x50E0, 0x4DE0, 0x4BE0}},
    {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x47E0, 0x4FE0, 0x47E0, 0x4FE0}},
    {"tilde keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
     {0x47E0, 0x52E0, 0x53E0, 0x4FE0, 0x49E0, 0x51E0, 0x47E0, 0x4FE0}},
    {"shift arrow is the arrow", "\x1b[1;2A", {0x48E0}},
    {"ctrl arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C", {0x8D00, 0x9100, 0x7300, 0x7400}},
    {"ctrl pgup from tilde", "\x1b[5;5~", {0x8400}},
    {"alt arrow", "\x1b[1;3A", {0x9800}},
    // Function keys in every form.
    {"ss3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"tilde F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
    {"tilde F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
    {"F11 F12", "\x1b[23~\x1b[24~", {0x8500, 0x8600}},
    {"alt F1 xterm", "\x1b[1;3P\x1b[1;3S", {0x6800, 0x6B00}},
    {"alt F5 F10 xterm", "\x1b[15;3~\x1b[21;3~", {0x6C00, 0x7100}},
    {"alt F1 esc prefixed", "\x1b\x1bOP\x1b\x1b[21~", {0x6800, 0x7100}},
    {"alt F1 linux console", "\x1b\x1b[[A", {0x6800}},
    {"shift and ctrl F1", "\x1b[1;2P\x1b[1;5P", {0x5400, 0x5E00}},
    // Alt keys.
    {"alt letters", "\x1bh\x1bx\x1b" "c\x1bj\x1b" "e\x1bl\x1bn\x1bp\x1bs",
     {0x2300, 0x2D00, 0x2E00, 0x2400, 0x1200, 0x2600, 0x3100, 0x1900, 0x1F00}},
    {"alt upper case letter", "\x1bH", {0x2300}},
    {"alt digits", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", {0x7800, 0x8000, 0x8100, 0x8200, 0x8300}},
    {"alt O followed by a key", "\x1bOx", {0x1800, 0x2D78}},
    {"alt backspace and enter", "\x1b\x7f\x1b\r", {0x0E00, 0x1C00}},
    {"esc esc then letter", "\x1b\x1bh", {0x011B, 0x2300}},
    {"esc esc alone", "\x1b\x1b", {0x011B, 0x011B}},
    // Sequences that are not keys are dropped whole.
    {"unknown csi", "\x1b[99~\x1b[?1;2c" "a", {0x1E61}},
    {"overlong csi", "\x1b[11111111111111111111111111111~b", {0x3062}},
    {"control byte breaks a sequence", "\x1b[1\r", {0x1C0D}},
    {"new escape cuts a sequence", "\x1b[1\x1b[A", {0x48E0}},
    // UTF-8 letters that code page 437 has; others are dropped.
    {"utf8 letters", "\xc3\xa4\xc3\x9c\xc3\xa9", {0x0084, 0x009A, 0x0082}},
    {"utf8 greek and box", "\xce\xb1\xe2\x94\x80", {0x00E0, 0x00C4}},
    {"utf8 without a cp437 byte", "\xe2\x82\xac" "a", {0x1E61}},
    {"utf8 broken off", "\xc3" "a\xa4", {0x1E61}},
    {"utf8 overlong", "\xe0\x80\xa4" "b", {0x3062}},
    {"utf8 glyph of a control is not a key", "\xe2\x98\xba", {}},
};

// Each row becomes a test of its own, so one wrong sequence does not hide the results of the
// others.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, testing::ValuesIn(kCases));

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed(0x1B, 500);
  // The deadline is the byte's time plus the wait, 500 + 50.
  EXPECT_EQ(decoder.DeadlineMs(), 550);
  // One millisecond early must leave the ESC held; the next call checks that the deadline itself
  // is enough.
  decoder.Timeout(549);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Timeout(550);
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey().Code(), 0x011B);
  // With nothing held there is no deadline, shown as -1.
  EXPECT_EQ(decoder.DeadlineMs(), -1);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheWait) {
  KeyDecoder decoder;
  decoder.Feed(0x1B, 0);
  // Still before the first deadline of 50, so the ESC stays open for the rest of its sequence.
  decoder.Timeout(30);
  decoder.Feed('[', 40);
  // The "[" moved the deadline from 50 to 90. Counted from the ESC alone, the wait would be over
  // here and the arrow would break apart.
  decoder.Timeout(80);  // 40 ms after the last byte: still waiting
  decoder.Feed('B', 85);
  decoder.Timeout(200);
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey().Code(), 0x50E0);
  EXPECT_FALSE(decoder.HasKey());
}

TEST(KeyDecoder, BytesAfterTheWaitStartAfresh) {
  KeyDecoder decoder;
  decoder.Feed(0x1B, 0);
  decoder.Timeout(60);
  // The ESC already became a key at 60, so this is a plain h, 0x2368, and not Alt-H, 0x2300.
  decoder.Feed('h', 70);
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey().Code(), 0x011B);
  EXPECT_EQ(decoder.TakeKey().Code(), 0x2368);
}

TEST(KeyDecoder, AltOAndAltBracketAfterTheWait) {
  // O and "[" can open a longer sequence, so they are held like the ESC; when nothing follows, the
  // pair is read as Alt with that key.
  EXPECT_EQ(Decode("\x1bO"), (std::vector<uint16_t>{0x1800}));
  EXPECT_EQ(Decode("\x1b["), (std::vector<uint16_t>{0x1A00}));
  // An unfinished sequence with parameters is dropped.
  EXPECT_EQ(Decode("\x1b[1;5"), (std::vector<uint16_t>{}));
  // Without the timeout nothing is decided yet.
  EXPECT_EQ(Decode("\x1bO", false), (std::vector<uint16_t>{}));
}

TEST(KeyDecoder, ResetDropsHeldBytesAndKeys) {
  KeyDecoder decoder;
  decoder.Feed('a', 0);
  // One finished key and one held byte are now present, so the reset has both kinds to clear.
  decoder.Feed(0x1B, 0);
  decoder.Reset();
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_EQ(decoder.DeadlineMs(), -1);
  // Time 10 is within the wait of the ESC fed at 0, so a surviving ESC would turn these two bytes
  // into the up arrow, 0x48E0.
  decoder.Feed('[', 10);
  decoder.Feed('A', 10);
  EXPECT_EQ(decoder.TakeKey().Code(), 0x1A5B);  // "[" is no longer part of a sequence
}

}  // namespace
}  // namespace zyp::platform
