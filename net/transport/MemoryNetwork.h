#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/transport/MemoryTransport.h"

namespace net {

struct LinkConditions {
  int64_t latencyMicros = 0;  // one way
  int64_t jitterMicros = 0;   // extra one-way delay, uniform in [0, jitter]
  double lossRate = 0;        // unreliable packets dropped; reliable ones resent a round trip later
};

// An in-process network driven by simulated time: the owner calls Advance and packets whose
// delivery time has come land in their endpoint's inbox. Reliable traffic stays ordered per
// direction; unreliable traffic is sequenced (a packet older than one already delivered is
// dropped). All randomness comes from the network's own seeded generator.
class MemoryNetwork {
 public:
  explicit MemoryNetwork(uint64_t seed = 1);
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  void SetConditions(const LinkConditions& conditions) { conditions_ = conditions; }
  const LinkConditions& Conditions() const { return conditions_; }

  // Null when the address is already taken.
  std::unique_ptr<MemoryTransport> Listen(const std::string& address);
  std::unique_ptr<MemoryTransport> CreateClient();

  void Advance(int64_t micros);
  int64_t NowMicros() const { return now_; }
  size_t PacketsInFlight() const { return queue_.size(); }

 private:
  friend class MemoryTransport;
  enum class Kind : uint8_t { Connect, Accept, Data, Disconnect };
  struct Packet {
    int64_t deliverAt = 0;
    uint64_t order = 0;
    int64_t sentAt = 0;
    uint32_t connection = 0;
    int toSide = 0;
    Kind kind = Kind::Data;
    Channel channel = Channel::Reliable;
    DisconnectCause cause = DisconnectCause::Timeout;
    uint64_t sequence = 0;
    size_t cost = 0;  // counted in the receiving side's inFlight (data packets)
    std::vector<uint8_t> data;
  };
  struct Later {
    bool operator()(const Packet& a, const Packet& b) const {
      return a.deliverAt != b.deliverAt ? a.deliverAt > b.deliverAt : a.order > b.order;
    }
  };
  struct Connection {
    MemoryTransport* ends[2] = {nullptr, nullptr};  // 0: client, 1: listener
    PeerId ids[2] = {0, 0};
    bool open[2] = {false, false};
    int64_t lastReliableAt[2] = {0, 0};  // per receiving side
    uint64_t unreliableSent[2] = {0, 0};
    uint64_t unreliableDelivered[2] = {0, 0};
    double oneWayMicros[2] = {-1, -1};  // smoothed, per receiving side
    size_t inFlight[2] = {0, 0};        // data bytes on their way to each side
    int64_t pipeFreeAt[2] = {0, 0};     // a slow reader's link is busy until then
    uint64_t discardUpTo[2] = {0, 0};   // data packets up to this order were thrown away
  };
  static size_t PacketCost(size_t bytes) { return bytes + sizeof(Packet); }

  void Enqueue(uint32_t connection, int toSide, Kind kind, Channel channel,
               std::vector<uint8_t> data, DisconnectCause cause = DisconnectCause::Timeout);
  void Deliver(Packet& packet);
  // What is on its way to the side is thrown away (a dropped peer's queue).
  void DiscardQueued(Connection& c, int toSide);
  void Forget(MemoryTransport* endpoint);
  Connection* Find(uint32_t id);
  const Connection* Find(uint32_t id) const;
  int SideOf(const Connection& c, const MemoryTransport* endpoint) const;

  LinkConditions conditions_;
  std::mt19937_64 random_;
  int64_t now_ = 0;
  uint64_t order_ = 0;
  uint32_t nextConnection_ = 1;
  std::priority_queue<Packet, std::vector<Packet>, Later> queue_;
  std::unordered_map<uint32_t, Connection> connections_;
  std::unordered_map<std::string, MemoryTransport*> listeners_;
};

}  // namespace net
