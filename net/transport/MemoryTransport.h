#pragma once

#include <deque>
#include <string>
#include <unordered_map>

#include "net/transport/Transport.h"

namespace net {

class MemoryNetwork;

// One endpoint of a MemoryNetwork: a listener (a server) or a client. Nothing moves until the
// network's owner advances simulated time.
class MemoryTransport : public Transport {
 public:
  ~MemoryTransport() override;
  MemoryTransport(const MemoryTransport&) = delete;
  MemoryTransport& operator=(const MemoryTransport&) = delete;

  std::optional<PeerId> Connect(const std::string& address) override;
  bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) override;
  bool Poll(TransportEvent& event) override;
  void Disconnect(PeerId peer, DisconnectCause cause) override;
  uint32_t RoundTripMs(PeerId peer) const override;

  const std::string& Address() const { return address_; }
  size_t OpenConnections() const { return peers_.size(); }

 private:
  friend class MemoryNetwork;
  MemoryTransport(MemoryNetwork& network, std::string address);

  MemoryNetwork& network_;
  std::string address_;  // empty for clients
  PeerId nextPeer_ = 1;
  std::unordered_map<PeerId, uint32_t> peers_;  // peer -> connection id
  std::deque<TransportEvent> inbox_;
};

}  // namespace net
