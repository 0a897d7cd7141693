#pragma once

#include <cstdint>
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

// What the room server and client need of a network: peers, two channels, events, round-trip
// time. Both sides use the same interface; a server simply never calls Connect.
class Transport {
 public:
  virtual ~Transport() = default;

  // Starts connecting to "host:port" (ENet) or a listener's name (memory). The Connected or
  // Disconnected(ConnectFailed) event follows.
  virtual std::optional<PeerId> Connect(const std::string& address) = 0;
  virtual bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) = 0;
  virtual void SendToMany(std::span<const PeerId> peers, Channel channel,
                          std::span<const uint8_t> data) {
    for (PeerId p : peers) Send(p, channel, data);
  }
  // Non-blocking; false when nothing is pending. Hands out what the last Wait received.
  virtual bool Poll(TransportEvent& event) = 0;
  // Queued reliable data is still delivered before the peer learns the cause. A Disconnected
  // event for the peer follows locally as well.
  virtual void Disconnect(PeerId peer, DisconnectCause cause) = 0;
  virtual uint32_t RoundTripMs(PeerId peer) const = 0;
  // Sends whatever is queued now rather than at the next poll.
  virtual void Flush() {}
  // Socket work: sends what is queued, receives what arrived, and blocks up to timeoutMs when
  // nothing did (real transports only; the memory transport moves with its network's clock).
  virtual void Wait(int timeoutMs) { (void)timeoutMs; }
};

}  // namespace net
