/*
 * Implements an endpoint whose connections live in the shared MemoryNetwork. Peer ids are local to
 * the endpoint and map through peers_ to a network connection id. Sending and closing queue
 * packets there, and the network later pushes events into the inbox that Poll empties. The network
 * must outlive the endpoint, whose destructor calls back into it.
 */
#include "net/transport/MemoryTransport.h"

#include "net/transport/MemoryNetwork.h"

namespace net {

MemoryTransport::MemoryTransport(MemoryNetwork& network, std::string address)
    : network_(network), address_(std::move(address)) {}

MemoryTransport::~MemoryTransport() {
  network_.Forget(this);
}

// Returns an id even when nobody listens at the address, which shows later as a ConnectFailed
// event. The address travels as the packet's data and is looked up on arrival.
std::optional<PeerId> MemoryTransport::Connect(const std::string& address) {
  uint32_t id = network_.nextConnection_++;
  MemoryNetwork::Connection& c = network_.connections_[id];
  c.ends[0] = this;
  PeerId peer = nextPeer_++;
  c.ids[0] = peer;
  c.open[0] = true;
  peers_[peer] = id;
  network_.Enqueue(id, 1, MemoryNetwork::Kind::Connect, Channel::Reliable,
                   std::vector<uint8_t>(address.begin(), address.end()));
  return peer;
}

bool MemoryTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> data) {
  return SendBytes(peer, channel, data) == SendResult::Sent;
}

SendResult MemoryTransport::SendPacket(PeerId peer, const OutgoingPacket& packet) {
  return SendBytes(peer, packet.GetChannel(), packet.Bytes());
}

SendResult MemoryTransport::SendBytes(PeerId peer, Channel channel, std::span<const uint8_t> data) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return SendResult::NoPeer;
  MemoryNetwork::Connection* c = network_.Find(it->second);
  if (!c) return SendResult::NoPeer;
  if (data.size() > maxPacketBytes_) return SendResult::TooLarge;
  int side = network_.SideOf(*c, this);
  // A packet may fill the limit exactly. If bookkeeping took 100 bytes, 600 in flight under a
  // limit of 1,000 would leave room for 300 bytes of data, not 301.
  if (queueLimit_ > 0 &&
      c->inFlight[1 - side] + MemoryNetwork::PacketCost(data.size()) > queueLimit_) {
    return SendResult::QueueFull;
  }
  network_.Enqueue(it->second, 1 - side, MemoryNetwork::Kind::Data, channel,
                   std::vector<uint8_t>(data.begin(), data.end()));
  return SendResult::Sent;
}

size_t MemoryTransport::QueueCost(size_t bytes) const {
  return MemoryNetwork::PacketCost(bytes);
}

size_t MemoryTransport::QueuedBytes(PeerId peer) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return 0;
  const MemoryNetwork::Connection* c = network_.Find(it->second);
  return c ? c->inFlight[1 - network_.SideOf(*c, this)] : 0;
}

void MemoryTransport::Drop(PeerId peer, DisconnectCause cause) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  // Must come before Disconnect, which erases the peer and sends a reliable packet that would
  // otherwise wait behind the old data.
  if (MemoryNetwork::Connection* c = network_.Find(it->second)) {
    network_.DiscardQueued(*c, 1 - network_.SideOf(*c, this));
  }
  Disconnect(peer, cause);
}

bool MemoryTransport::Poll(TransportEvent& event) {
  if (inbox_.empty()) return false;
  event = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

void MemoryTransport::Disconnect(PeerId peer, DisconnectCause cause) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  uint32_t id = it->second;
  peers_.erase(it);
  MemoryNetwork::Connection* c = network_.Find(id);
  if (!c) return;
  int side = network_.SideOf(*c, this);
  c->open[side] = false;
  // If the far side closed first, its Disconnect packet may still be under way. Erasing the record
  // makes Deliver ignore it, so this end gets one Disconnected event, not two.
  if (c->open[1 - side]) {
    network_.Enqueue(id, 1 - side, MemoryNetwork::Kind::Disconnect, Channel::Reliable, {}, cause);
  } else {
    network_.connections_.erase(id);
  }
  inbox_.push_back({TransportEvent::Type::Disconnected, peer, Channel::Reliable, cause, {}});
}

uint32_t MemoryTransport::RoundTripMs(PeerId peer) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return 0;
  const MemoryNetwork::Connection* c = network_.Find(it->second);
  if (!c) return 0;
  double fallback = static_cast<double>(network_.conditions_.latencyMicros);
  double a = c->oneWayMicros[0] < 0 ? fallback : c->oneWayMicros[0];
  double b = c->oneWayMicros[1] < 0 ? fallback : c->oneWayMicros[1];
  // One-way averages of 20,400 and 25,200 microseconds add up to 45.6 ms, which the 0.5 rounds to
  // 46.
  return static_cast<uint32_t>((a + b) / 1000.0 + 0.5);
}

}  // namespace net
