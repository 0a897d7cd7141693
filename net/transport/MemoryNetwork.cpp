/*
 * Simulates a network inside one process with a heap of packets sorted by delivery time. Enqueue
 * settles a packet's delay, loss and place in line when it is sent; Advance moves the clock and
 * passes due packets to Deliver, which updates the shared Connection record and fills the
 * endpoints' inboxes. Per-side arrays use 0 for the connecting end and 1 for the listener.
 * Endpoints are held as raw pointers, so each must be passed to Forget before it goes away.
 */
#include "net/transport/MemoryNetwork.h"

#include <algorithm>

namespace net {

MemoryNetwork::MemoryNetwork(uint64_t seed) : random_(seed) {}

MemoryNetwork::~MemoryNetwork() = default;

// The caller owns the endpoint; listeners_ keeps a raw pointer that Forget removes. An empty name
// is refused because it marks a client.
std::unique_ptr<MemoryTransport> MemoryNetwork::Listen(const std::string& address) {
  if (address.empty() || listeners_.count(address)) return nullptr;
  std::unique_ptr<MemoryTransport> endpoint(new MemoryTransport(*this, address));
  listeners_[address] = endpoint.get();
  return endpoint;
}

std::unique_ptr<MemoryTransport> MemoryNetwork::CreateClient() {
  return std::unique_ptr<MemoryTransport>(new MemoryTransport(*this, ""));
}

MemoryNetwork::Connection* MemoryNetwork::Find(uint32_t id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : &it->second;
}

const MemoryNetwork::Connection* MemoryNetwork::Find(uint32_t id) const {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : &it->second;
}

// Whatever is not the connecting end counts as side 1, so the endpoint must be one of the two
// ends.
int MemoryNetwork::SideOf(const Connection& c, const MemoryTransport* endpoint) const {
  return c.ends[0] == endpoint ? 0 : 1;
}

void MemoryNetwork::Enqueue(uint32_t connection, int toSide, Kind kind, Channel channel,
                            std::vector<uint8_t> data, DisconnectCause cause) {
  Connection* c = Find(connection);
  if (!c) return;
  int64_t delay = conditions_.latencyMicros;
  if (conditions_.jitterMicros > 0) {
    delay += std::uniform_int_distribution<int64_t>(0, conditions_.jitterMicros)(random_);
  }
  bool reliable = kind != Kind::Data || channel == Channel::Reliable;
  MemoryTransport* to = c->ends[toSide];
  // The link carries one packet at a time. At 10,000 bytes per second, two 1,000-byte packets sent
  // at time 0 leave it at 100,000 and 200,000 microseconds.
  if (kind == Kind::Data && to && to->receiveBytesPerSecond_ > 0) {
    int64_t start = std::max(now_, c->pipeFreeAt[toSide]);
    c->pipeFreeAt[toSide] =
        start + static_cast<int64_t>(data.size()) * 1'000'000 / to->receiveBytesPerSecond_;
    delay += c->pipeFreeAt[toSide] - now_;
  }
  bool lost = conditions_.lossRate > 0 &&
              std::uniform_real_distribution<double>(0, 1)(random_) < conditions_.lossRate;
  Packet p;
  p.sentAt = now_;
  p.connection = connection;
  p.toSide = toSide;
  p.kind = kind;
  p.channel = channel;
  p.cause = cause;
  if (kind == Kind::Data) {
    p.cost = PacketCost(data.size());
    c->inFlight[toSide] += p.cost;
  }
  p.data = std::move(data);
  // The cost is taken back here because Deliver will not see this packet.
  if (!reliable && lost) {
    c->inFlight[toSide] -= p.cost;
    return;
  }
  if (reliable) {
    // A lost reliable packet arrives once resent, and holds up everything queued behind it.
    if (lost) delay += 2 * conditions_.latencyMicros + conditions_.jitterMicros + 1000;
    // With 20,000 latency and no jitter, a packet lost at time 0 is due at 61,000, and one sent at
    // 5,000 is held from 25,000 to 61,000. Later breaks the tie by order.
    p.deliverAt = std::max(now_ + delay, c->lastReliableAt[toSide]);
    c->lastReliableAt[toSide] = p.deliverAt;
  } else {
    p.sequence = ++c->unreliableSent[toSide];
    p.deliverAt = now_ + delay;
  }
  p.order = ++order_;
  queue_.push(std::move(p));
}

void MemoryNetwork::Advance(int64_t micros) {
  now_ += std::max<int64_t>(0, micros);
  while (!queue_.empty() && queue_.top().deliverAt <= now_) {
    // The move empties only the data vector; deliverAt and order stay intact for the comparisons
    // pop makes.
    Packet p = std::move(const_cast<Packet&>(queue_.top()));
    queue_.pop();
    Deliver(p);
  }
}

void MemoryNetwork::Deliver(Packet& p) {
  Connection* c = Find(p.connection);
  if (!c) return;
  int side = p.toSide;
  MemoryTransport* to = c->ends[side];
  if (p.kind == Kind::Data) {
    // DiscardQueued has already zeroed inFlight for these, so subtracting their cost again could
    // wrap the unsigned count.
    if (p.order <= c->discardUpTo[side]) return;
    c->inFlight[side] -= p.cost;
  }
  if (p.kind == Kind::Connect) {
    // The connection record exists from the client's Connect on; the listener side joins now.
    if (!c->open[0]) {
      connections_.erase(p.connection);
      return;
    }
    auto it = listeners_.find(std::string(p.data.begin(), p.data.end()));
    if (it == listeners_.end()) {
      c->open[0] = false;
      if (c->ends[0]) {
        c->ends[0]->peers_.erase(c->ids[0]);
        c->ends[0]->inbox_.push_back({TransportEvent::Type::Disconnected,
                                      c->ids[0],
                                      Channel::Reliable,
                                      DisconnectCause::ConnectFailed,
                                      {}});
      }
      connections_.erase(p.connection);
      return;
    }
    MemoryTransport* listener = it->second;
    c->ends[1] = listener;
    c->ids[1] = listener->nextPeer_++;
    c->open[1] = true;
    listener->peers_[c->ids[1]] = p.connection;
    listener->inbox_.push_back({TransportEvent::Type::Connected,
                                c->ids[1],
                                Channel::Reliable,
                                DisconnectCause::Timeout,
                                {}});
    // The client's Connected event waits for this packet. It is queued before the listener can
    // answer, so reliable data stays behind it.
    Enqueue(p.connection, 0, Kind::Accept, Channel::Reliable, {});
    return;
  }
  if (!to || !c->open[side]) return;
  double sample = static_cast<double>(now_ - p.sentAt);
  double& oneWay = c->oneWayMicros[side];
  // A negative average means no sample yet, so the first is taken whole. Later ones weigh one
  // eighth: 40,000 followed by 80,000 gives 45,000.
  oneWay = oneWay < 0 ? sample : oneWay * 0.875 + sample * 0.125;
  switch (p.kind) {
    case Kind::Accept:
      to->inbox_.push_back({TransportEvent::Type::Connected,
                            c->ids[side],
                            Channel::Reliable,
                            DisconnectCause::Timeout,
                            {}});
      return;
    case Kind::Data:
      if (p.channel == Channel::Unreliable) {
        if (p.sequence <= c->unreliableDelivered[side]) return;
        c->unreliableDelivered[side] = p.sequence;
      }
      to->inbox_.push_back({TransportEvent::Type::Received, c->ids[side], p.channel,
                            DisconnectCause::Timeout, std::move(p.data)});
      return;
    case Kind::Disconnect:
      c->open[side] = false;
      to->peers_.erase(c->ids[side]);
      to->inbox_.push_back(
          {TransportEvent::Type::Disconnected, c->ids[side], Channel::Reliable, p.cause, {}});
      if (!c->open[0] && !c->open[1]) connections_.erase(p.connection);
      return;
    case Kind::Connect:
      return;
  }
}

// The packets stay in the heap and Deliver skips them as they come due; order_ is the highest
// number given out so far. Resetting both times lets a following Disconnect travel without waiting
// behind them.
void MemoryNetwork::DiscardQueued(Connection& c, int toSide) {
  c.discardUpTo[toSide] = order_;
  c.inFlight[toSide] = 0;
  c.lastReliableAt[toSide] = now_;
  c.pipeFreeAt[toSide] = now_;
}

void MemoryNetwork::Forget(MemoryTransport* endpoint) {
  if (!endpoint->address_.empty()) listeners_.erase(endpoint->address_);
  for (auto& [id, c] : connections_) {
    for (int side = 0; side < 2; ++side) {
      if (c.ends[side] != endpoint) continue;
      bool wasOpen = c.open[side];
      c.ends[side] = nullptr;
      c.open[side] = false;
      // The far side only notices by the silence: it times out.
      if (wasOpen && c.open[1 - side]) {
        // Enqueue neither adds nor removes connections, so the loop over them stays valid.
        Enqueue(id, 1 - side, Kind::Disconnect, Channel::Reliable, {}, DisconnectCause::Timeout);
      }
    }
  }
}

}  // namespace net
