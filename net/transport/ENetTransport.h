#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "net/transport/Transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetPacket;

namespace net {

struct ENetSettings {
  size_t maxPeers = 64;
  // ENet's own packet ceiling; the room server enforces its exact limits above this.
  size_t maxPacketBytes = 64 * 1024 + 1024;
  size_t maxWaitingBytes = 256 * 1024;
  // Keep-alives every second keep NAT bindings (commonly 30 s or more) well alive.
  uint32_t pingIntervalMs = 1000;
  uint32_t timeoutLimit = 32;
  uint32_t timeoutMinMs = 5000;
  uint32_t timeoutMaxMs = 15000;
  // Drops a peer only once its link has left reliable messages unanswered this long, however
  // many times they were sent again (a lossy link resends many times); 0: the attempt-based
  // limits above.
  // ENet doubles a reliable message's wait before it is sent again after every loss, without a
  // bound: over a lossy link a few losses in a row leave it waiting tens of seconds, and the
  // whole ordered channel behind it. The wait is held to this (0: ENet's own doubling).
  uint32_t maxResendWaitMs = 0;
  void SetTimeout(uint32_t ms) {
    if (ms == 0) return;
    timeoutMinMs = ms;
    timeoutMaxMs = ms;
  }
  // Kernel socket buffers. A relay answers one datagram with twenty, in bursts; ENet's 256 KiB
  // default overflows and every lost reliable datagram stalls its peer's ordered channel. The
  // kernel caps this at net.core.rmem_max / wmem_max.
  int socketBufferBytes = 4 * 1024 * 1024;
  // ENet walks every peer slot on each pass over the socket, used or not; the walk covers only
  // the slots in use and this many free ones above them (where ENet places new connections), and
  // at least doubles as they fill (a connection that finds no free slot is retried by its client
  // a second or more later). 0: always every slot.
  size_t freePeerSlots = 256;
  // Every this many passes the window shrinks back to what is in use.
  uint32_t slotTrimPasses = 1000;
};

// UDP through ENet: channel 0 reliable ordered, channel 1 unreliable sequenced.
class ENetTransport : public Transport {
 public:
  // port 0 binds a free port (see Port()). Null on failure, with the reason in error.
  static std::unique_ptr<ENetTransport> Listen(const std::string& bindAddress, uint16_t port,
                                               const ENetSettings& settings, std::string* error);
  static std::unique_ptr<ENetTransport> CreateClient(const ENetSettings& settings,
                                                     std::string* error);
  ~ENetTransport() override;
  ENetTransport(const ENetTransport&) = delete;
  ENetTransport& operator=(const ENetTransport&) = delete;

  std::optional<PeerId> Connect(const std::string& address) override;
  bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) override;
  // The packet is one reference-counted ENet packet, shared by every peer it is sent to.
  PacketRef MakePacket(Channel channel, std::span<const uint8_t> data) override;
  SendResult SendPacket(PeerId peer, const OutgoingPacket& packet) override;
  size_t MaxPacketBytes() const override { return settings_.maxPacketBytes; }
  void SetQueueLimit(size_t bytes) override { queueLimit_ = bytes; }
  size_t QueuedBytes(PeerId peer) const override;
  size_t QueueCost(size_t bytes) const override;
  bool QueueHasRoom(PeerId peer, size_t bytes, size_t limit) override;
  bool Poll(TransportEvent& event) override;
  void Disconnect(PeerId peer, DisconnectCause cause) override;
  void Drop(PeerId peer, DisconnectCause cause) override;
  uint32_t RoundTripMs(PeerId peer) const override;
  void Flush() override;
  void Wait(int timeoutMs) override;

  uint16_t Port() const;

 private:
  ENetTransport(_ENetHost* host, const ENetSettings& settings);
  void Service(int timeoutMs);
  void Drain();
  void Translate(_ENetEvent& ev);
  PeerId Adopt(_ENetPeer* peer);
  void Forget(_ENetPeer* peer);
  SendResult Queue(PeerId id, _ENetPacket* packet, Channel channel);
  void CloseUnconnected(PeerId id, DisconnectCause cause);
  void FitPeerSlots();
  void OpenAllPeerSlots();
  void CapResendWaits();

  _ENetHost* host_;
  ENetSettings settings_;
  PeerId nextPeer_ = 1;
  struct PeerState {
    _ENetPeer* peer = nullptr;
    bool connected = false;
    bool closing = false;
    DisconnectCause cause = DisconnectCause::Timeout;
    // An upper bound of what the peer's queues hold: exact when counted in the current pass,
    // since ENet only frees what is acknowledged or sent while it services the socket.
    size_t queued = 0;
    uint64_t countedPass = 0;
  };
  std::unordered_map<PeerId, PeerState> peers_;
  std::deque<TransportEvent> pending_;
  size_t queueLimit_ = 0;
  uint64_t pass_ = 1;        // socket passes, each of which may free queued commands
  size_t slotCapacity_ = 0;  // every slot ENet allocated
  uint64_t fitCalls_ = 0;
};

}  // namespace net
