// A UTF-8 caller's bytes both ways. Any bytes decode to code page 437 without
// end or growth, never to a control; any text encodes the same however it is
// cut into writes, leaves sequence bytes as they were, and its glyphs decode
// back to the text.
#include "door/serial/caller_charset.h"

#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  if (size == 0) return 0;
  const size_t cutEvery = 1 + data[0] % 5;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The caller's input, as the key poll feeds it (a byte handed back is fed again).
  Utf8Decoder decoder;
  std::string keys;
  size_t feeds = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    fuzz::Check(++feeds <= 2 * bytes.size(), "the decoder asks for the same bytes without end");
    uint8_t ch = 0;
    const auto byte = static_cast<uint8_t>(bytes[i]);
    const bool inCharacter = decoder.Pending();
    const Utf8Decoder::Result result = decoder.Feed(byte, &ch);
    if (result == Utf8Decoder::Result::kMore) continue;
    if (result == Utf8Decoder::Result::kAgain) --i;
    // A control comes only as itself: an ASCII byte fed outside a character.
    const bool control = ch < 32 || ch == 127;
    fuzz::Check(!control || (result == Utf8Decoder::Result::kChar && !inCharacter && ch == byte),
                "a character from UTF-8 that is a control", fuzz::Printable(bytes));
    keys.push_back(static_cast<char>(ch));
  }
  fuzz::Check(keys.size() <= bytes.size(), "more characters than bytes");

  // The door's text, whole and cut.
  Utf8TextEncoder whole, pieces;
  std::string once, cut;
  whole.Append(bytes, &once);
  for (size_t at = 0; at < bytes.size(); at += cutEvery) pieces.Append(bytes.substr(at, cutEvery), &cut);
  fuzz::Check(once == cut, "the encoding depends on how the writes were cut", fuzz::Printable(bytes));
  fuzz::Check(whole.InSequence() == pieces.InSequence(), "the sequence state depends on the cuts");
  // Text without sequences or controls comes back as it was.
  std::string plain;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 32 && b != 127) plain.push_back(c);
  }
  std::string encoded;
  Utf8TextEncoder fresh;
  fresh.Append(plain, &encoded);
  fuzz::Check(platform::Utf8ToCp437(encoded) == plain, "the glyphs do not decode back to the text",
              fuzz::Printable(plain));
  return 0;
}
