#pragma once

#include <deque>
#include <limits>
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
  SendResult SendPacket(PeerId peer, const OutgoingPacket& packet) override;
  size_t MaxPacketBytes() const override { return maxPacketBytes_; }
  void SetQueueLimit(size_t bytes) override { queueLimit_ = bytes; }
  // Bytes on their way to the peer and not yet delivered, each packet with its bookkeeping.
  size_t QueuedBytes(PeerId peer) const override;
  size_t QueueCost(size_t bytes) const override;
  bool Poll(TransportEvent& event) override;
  void Disconnect(PeerId peer, DisconnectCause cause) override;
  void Drop(PeerId peer, DisconnectCause cause) override;
  uint32_t RoundTripMs(PeerId peer) const override;

  const std::string& Address() const { return address_; }
  size_t OpenConnections() const { return peers_.size(); }
  void SetMaxPacketBytes(size_t bytes) { maxPacketBytes_ = bytes; }
  // A slow reader: what is sent to this endpoint arrives no faster than this (0: no limit).
  void SetReceiveRate(int64_t bytesPerSecond) { receiveBytesPerSecond_ = bytesPerSecond; }

 private:
  friend class MemoryNetwork;
  MemoryTransport(MemoryNetwork& network, std::string address);
  SendResult SendBytes(PeerId peer, Channel channel, std::span<const uint8_t> data);

  MemoryNetwork& network_;
  std::string address_;  // empty for clients
  PeerId nextPeer_ = 1;
  std::unordered_map<PeerId, uint32_t> peers_;  // peer -> connection id
  std::deque<TransportEvent> inbox_;
  size_t maxPacketBytes_ = std::numeric_limits<size_t>::max();
  size_t queueLimit_ = 0;
  int64_t receiveBytesPerSecond_ = 0;
};

}  // namespace net
