// Any host input through the key decoder, with time passing between bytes as the input says:
// no crash, nothing held past its time, every word a real key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvelan::KeyDecoder decoder;
  std::vector<std::uint16_t> words;
  std::uint64_t now = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {  // a pause in the input
      now += data[++i];
      decoder.Idle(now, words);
      continue;
    }
    decoder.Feed(data[i], now, words);
  }
  decoder.Idle(now + korvelan::KeyDecoder::kLoneEscMs, words);
  if (decoder.holding()) std::abort();
  for (const std::uint16_t w : words) {
    if (w == 0) std::abort();
  }
  return 0;
}
