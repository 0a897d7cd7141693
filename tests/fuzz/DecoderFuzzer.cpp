// libFuzzer target: whatever a peer sends, Decode must either refuse it or return a message that
// encodes back to exactly the same bytes (the encoding is canonical), never crash or over-read.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/protocol/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto message = net::Decode(bytes);
  if (!message) return 0;
  auto again = net::Encode(*message);
  // Floats are copied bit for bit, so even NaN payloads survive the round trip.
  if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) {
    std::abort();
  }
  return 0;
}
