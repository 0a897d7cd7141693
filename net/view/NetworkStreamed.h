#pragma once

#include <cstdint>

#include "net/protocol/ByteReader.h"
#include "net/protocol/ByteWriter.h"

namespace net {

// A component whose state the owner of a network object streams to the other peers. Each part of
// an object's stream carries its tag, so a peer that has already removed one of the parts (a map
// that keeps only body synchronisation) still reads the others.
class NetworkStreamed {
 public:
  virtual ~NetworkStreamed() = default;
  virtual uint8_t StreamTag() const = 0;
  virtual void OnSerialize(ByteWriter& out) = 0;
  // False when the data does not parse; the part is then ignored.
  virtual bool OnDeserialize(ByteReader& in, int64_t serverMicros) = 0;
};

enum StreamTags : uint8_t {
  kTransformViewTag = 1,
  kRigidbodyViewTag = 2,
  kFirstGameStreamTag = 16
};

}  // namespace net
