#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/protocol/Messages.h"

namespace net {

// Gathers encoded messages of one channel, in order, into Batch packets of at most maxBytes. The
// caller sends a run of one message as it is (no framing, and a shared packet stays shared) and
// a message too large to share a packet alone.
class BatchWriter {
 public:
  explicit BatchWriter(size_t maxBytes) : maxBytes_(maxBytes) {}

  // What one message of that many bytes adds to a batch (its length prefix and itself).
  static size_t ItemBytes(size_t bytes);
  // A message this large never shares a packet.
  bool TooLargeToShare(size_t bytes) const;
  // Whether the message fits beside what is held already.
  bool Fits(size_t bytes) const;
  // The bytes must stay valid until Take or Clear.
  void Add(std::span<const uint8_t> message);
  size_t Count() const { return held_.size(); }
  std::span<const uint8_t> Only() const { return held_.front(); }
  // Writes the held messages as one Batch and forgets them.
  void Take(std::vector<uint8_t>& out);
  void Clear();

 private:
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::vector<std::span<const uint8_t>> held_;
};

// The messages of one received packet in order: a batch's, or the one message it is. False,
// with error set, when the packet or any message in it is malformed, or a batch holds a batch or
// none at all.
bool DecodePacket(std::span<const uint8_t> bytes, std::vector<Message>& out,
                  std::string* error = nullptr);

}  // namespace net
