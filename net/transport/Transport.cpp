/*
 * Supplies defaults shared by transports: readable names for send results and a packet that owns a
 * plain copy of its bytes.
 */
#include "net/transport/Transport.h"

#include <vector>

namespace net {

namespace {

class BytePacket : public OutgoingPacket {
 public:
  BytePacket(Channel channel, std::span<const uint8_t> data)
      : OutgoingPacket(channel), bytes_(data.begin(), data.end()) {}
  // The view is valid only while this packet lives.
  std::span<const uint8_t> Bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

const char* SendResultName(SendResult result) {
  switch (result) {
    case SendResult::Sent:
      return "sent";
    case SendResult::NoPeer:
      return "no such peer";
    case SendResult::TooLarge:
      return "larger than a packet may be";
    case SendResult::QueueFull:
      return "send queue full";
    case SendResult::Failed:
      return "refused by the transport";
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return "?";
}

PacketRef Transport::MakePacket(Channel channel, std::span<const uint8_t> data) {
  return std::make_shared<BytePacket>(channel, data);
}

}  // namespace net
