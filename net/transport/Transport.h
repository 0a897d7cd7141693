#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/protocol/Messages.h"

namespace net {

using PeerId = uint32_t;

struct TransportEvent {
  enum class Type : uint8_t { Connected, Disconnected, Received };
  Type type = Type::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  DisconnectCause cause = DisconnectCause::Timeout;  // Disconnected only
  std::vector<uint8_t> data;                         // Received only
};

// Why a send did not go out. Every one is an event for the sender to act on, never silence.
enum class SendResult : uint8_t {
  Sent,
  NoPeer,     // unknown, not connected yet, or already disconnecting
  TooLarge,   // over the transport's packet limit (MaxPacketBytes)
  QueueFull,  // the peer's send queue would pass its limit (SetQueueLimit): it reads too slowly
  Failed,     // the transport could not take it (out of memory, refused by the library)
};
const char* SendResultName(SendResult result);

// One encoded message, made once by MakePacket and handed to any number of peers without another
// copy: a room's replay is encoded once and shared by every joiner it goes to.
class OutgoingPacket {
 public:
  explicit OutgoingPacket(Channel channel) : channel_(channel) {}
  virtual ~OutgoingPacket() = default;
  OutgoingPacket(const OutgoingPacket&) = delete;
  OutgoingPacket& operator=(const OutgoingPacket&) = delete;

  Channel GetChannel() const { return channel_; }
  virtual std::span<const uint8_t> Bytes() const = 0;

 private:
  Channel channel_;
};
using PacketRef = std::shared_ptr<const OutgoingPacket>;

// What the room server and client need of a network: peers, two channels, events, round-trip
// time. Both sides use the same interface; a server simply never calls Connect.
class Transport {
 public:
  virtual ~Transport() = default;

  // Starts connecting to "host:port" (ENet) or a listener's name (memory). The Connected or
  // Disconnected(ConnectFailed) event follows.
  virtual std::optional<PeerId> Connect(const std::string& address) = 0;
  virtual bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) = 0;
  // An encoded message ready for SendPacket; the default keeps a plain copy of the bytes.
  virtual PacketRef MakePacket(Channel channel, std::span<const uint8_t> data);
  virtual SendResult SendPacket(PeerId peer, const OutgoingPacket& packet) {
    return Send(peer, packet.GetChannel(), packet.Bytes()) ? SendResult::Sent : SendResult::Failed;
  }
  // The most bytes one packet may hold on this transport.
  virtual size_t MaxPacketBytes() const { return std::numeric_limits<size_t>::max(); }
  // Caps what may wait to go out to one peer (bytes, counting the transport's own bookkeeping);
  // a send past it fails with QueueFull. 0: no cap.
  virtual void SetQueueLimit(size_t bytes) { (void)bytes; }
  // What one packet of that many bytes counts against the queue limit.
  virtual size_t QueueCost(size_t bytes) const { return bytes; }
  // What waits to go out to the peer, or is out and not yet acknowledged, as SetQueueLimit counts.
  virtual size_t QueuedBytes(PeerId peer) const {
    (void)peer;
    return 0;
  }
  // Whether bytes more (as QueueCost counts them) fit beside what is queued for the peer without
  // passing limit. Called for every message the relay holds, so transports answer it cheaply.
  virtual bool QueueHasRoom(PeerId peer, size_t bytes, size_t limit) {
    return QueuedBytes(peer) + bytes <= limit;
  }
  // Non-blocking; false when nothing is pending. Hands out what the last Wait received.
  virtual bool Poll(TransportEvent& event) = 0;
  // Queued reliable data is still delivered before the peer learns the cause. A Disconnected
  // event for the peer follows locally as well.
  virtual void Disconnect(PeerId peer, DisconnectCause cause) = 0;
  // Throws away what is queued for the peer (its queue is freed at once) and disconnects it with
  // the cause; a Disconnected event follows locally as with Disconnect.
  virtual void Drop(PeerId peer, DisconnectCause cause) { Disconnect(peer, cause); }
  virtual uint32_t RoundTripMs(PeerId peer) const = 0;
  // Sends whatever is queued now rather than at the next poll.
  virtual void Flush() {}
  // Socket work: sends what is queued, receives what arrived, and blocks up to timeoutMs when
  // nothing did (real transports only; the memory transport moves with its network's clock).
  virtual void Wait(int timeoutMs) { (void)timeoutMs; }
};

}  // namespace net
