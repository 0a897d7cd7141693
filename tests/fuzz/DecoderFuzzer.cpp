// libFuzzer target: whatever a peer sends, Decode must either refuse it or return a message that
// encodes back to exactly the same bytes (the encoding is canonical), never crash or over-read;
// a batch opened the way receivers open it holds only messages that round-trip the same way.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/protocol/BatchWriter.h"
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
  std::vector<net::Message> opened;
  if (!net::DecodePacket(bytes, opened)) return 0;
  auto* batch = std::get_if<net::Batch>(&*message);
  if (batch && batch->messages.size() != opened.size()) std::abort();
  for (size_t i = 0; batch && i < opened.size(); ++i) {
    if (std::holds_alternative<net::Batch>(opened[i])) std::abort();
    if (net::Encode(opened[i]) != batch->messages[i]) std::abort();
  }
  return 0;
}
