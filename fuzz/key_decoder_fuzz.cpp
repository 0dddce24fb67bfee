// The key decoder over any bytes with any gaps between them: every key it gives
// is a key, it never gives more keys than bytes came, and once the escape wait
// has passed nothing is held back.
#include "platform/key_decoder.h"

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  platform::KeyDecoder decoder;
  int64_t now = 1000;
  size_t fed = 0, keys = 0;
  // Bytes come in pairs: a gap in milliseconds (high bit: Timeout is asked) and the byte.
  for (size_t i = 0; i + 1 < size; i += 2) {
    now += data[i] & 0x7F;
    if (data[i] & 0x80) decoder.Timeout(now);
    decoder.Feed(data[i + 1], now);
    ++fed;
    fuzz::Check(keys + decoder.QueuedKeys() <= fed, "more keys than bytes came");
    const int64_t deadline = decoder.DeadlineMs();
    fuzz::Check(deadline == -1 || (deadline >= now && deadline <= now + platform::KeyDecoder::kEscapeWaitMs),
                "the escape deadline is not within the wait");
    while (decoder.HasKey()) {
      platform::BiosKey key = decoder.TakeKey();
      fuzz::Check(key.ch != 0 || key.scan != 0, "an empty key was queued");
      ++keys;
    }
  }
  decoder.Timeout(now + platform::KeyDecoder::kEscapeWaitMs);
  fuzz::Check(decoder.DeadlineMs() == -1, "bytes are held after the escape wait");
  fuzz::Check(keys + decoder.QueuedKeys() <= fed, "more keys than bytes came");
  while (decoder.HasKey()) {
    platform::BiosKey key = decoder.TakeKey();
    fuzz::Check(key.ch != 0 || key.scan != 0, "an empty key was queued");
  }
  return 0;
}
