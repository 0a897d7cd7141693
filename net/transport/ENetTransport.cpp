#include "net/transport/ENetTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace net {

namespace {

constexpr size_t kChannels = 2;

enet_uint32 PacketFlags(Channel channel) {
  return channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
}

bool ParseAddress(const std::string& text, uint16_t defaultPort, ENetAddress& out) {
  std::string host = text;
  uint16_t port = defaultPort;
  auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    try {
      int p = std::stoi(text.substr(colon + 1));
      if (p <= 0 || p > 65535) return false;
      port = static_cast<uint16_t>(p);
    } catch (...) {
      return false;
    }
  }
  out.port = port;
  if (host.empty() || host == "0.0.0.0" || host == "*") {
    out.host = ENET_HOST_ANY;
    return true;
  }
  return enet_address_set_host(&out, host.c_str()) == 0;
}

uintptr_t IdOf(ENetPeer* peer) {
  return reinterpret_cast<uintptr_t>(peer->data);
}

// What one queued command costs beyond its bytes: the command and, conservatively, a packet
// header of its own plus the allocator's overhead for both.
constexpr size_t kCommandOverhead = sizeof(ENetOutgoingCommand) + sizeof(ENetPacket) + 32;

// ENet queues pings and disconnects of its own beside the relay's packets; a peer that never
// acknowledges is timed out long before this many pile up.
constexpr size_t kOwnCommandsSlack = 64 * kCommandOverhead;

size_t CommandsFor(size_t mtu, size_t bytes) {
  size_t fragment = mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);
  return bytes <= fragment ? 1 : (bytes + fragment - 1) / fragment;
}

size_t CountList(const ENetList& list) {
  size_t bytes = 0;
  auto* sentinel = const_cast<ENetListNode*>(&list.sentinel);
  for (ENetListNode* node = sentinel->next; node != sentinel; node = node->next) {
    const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(node);
    bytes += kCommandOverhead + (command->packet ? command->fragmentLength : 0);
  }
  return bytes;
}

size_t CountQueued(const ENetPeer* peer) {
  return CountList(peer->outgoingCommands) + CountList(peer->sentReliableCommands) +
         CountList(peer->sentUnreliableCommands);
}

// Holds one reference of its own, so ENet frees the packet after both the last peer's send and
// this handle are done with it.
class ENetOutgoingPacket : public OutgoingPacket {
 public:
  ENetOutgoingPacket(Channel channel, ENetPacket* packet)
      : OutgoingPacket(channel), packet_(packet) {
    ++packet_->referenceCount;
  }
  ~ENetOutgoingPacket() override {
    if (--packet_->referenceCount == 0) enet_packet_destroy(packet_);
  }
  std::span<const uint8_t> Bytes() const override { return {packet_->data, packet_->dataLength}; }
  ENetPacket* Get() const { return packet_; }

 private:
  ENetPacket* packet_;
};

}  // namespace

ENetTransport::ENetTransport(ENetHost* host, const ENetSettings& settings)
    : host_(host), settings_(settings), slotCapacity_(host->peerCount) {
  host_->maximumPacketSize = settings.maxPacketBytes;
  host_->maximumWaitingData = settings.maxWaitingBytes;
  if (settings.socketBufferBytes > 0) {
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, settings.socketBufferBytes);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, settings.socketBufferBytes);
  }
  if (settings.freePeerSlots > 0)
    host_->peerCount = std::min(slotCapacity_, settings.freePeerSlots);
}

std::unique_ptr<ENetTransport> ENetTransport::Listen(const std::string& bindAddress, uint16_t port,
                                                     const ENetSettings& settings,
                                                     std::string* error) {
  // Process-wide set-up of ENet is a no-op on POSIX; calling it per transport keeps no state.
  if (enet_initialize() != 0) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetAddress address{};
  if (!ParseAddress(bindAddress, port, address)) {
    if (error) *error = "bad bind address '" + bindAddress + "'";
    return nullptr;
  }
  address.port = port;
  ENetHost* host = enet_host_create(&address, settings.maxPeers, kChannels, 0, 0);
  if (!host) {
    if (error) *error = "cannot bind " + bindAddress + ":" + std::to_string(port);
    return nullptr;
  }
  return std::unique_ptr<ENetTransport>(new ENetTransport(host, settings));
}

std::unique_ptr<ENetTransport> ENetTransport::CreateClient(const ENetSettings& settings,
                                                           std::string* error) {
  if (enet_initialize() != 0) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetHost* host = enet_host_create(nullptr, settings.maxPeers, kChannels, 0, 0);
  if (!host) {
    if (error) *error = "cannot create a client socket";
    return nullptr;
  }
  return std::unique_ptr<ENetTransport>(new ENetTransport(host, settings));
}

ENetTransport::~ENetTransport() {
  for (auto& [id, state] : peers_) {
    if (state.peer) enet_peer_disconnect_now(state.peer, static_cast<enet_uint32>(state.cause));
  }
  OpenAllPeerSlots();
  enet_host_flush(host_);
  enet_host_destroy(host_);
  enet_deinitialize();
}

uint16_t ENetTransport::Port() const {
  return host_->address.port;
}

PeerId ENetTransport::Adopt(ENetPeer* peer) {
  PeerId id = nextPeer_++;
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  enet_peer_ping_interval(peer, settings_.pingIntervalMs);
  enet_peer_timeout(peer, settings_.timeoutLimit, settings_.timeoutMinMs, settings_.timeoutMaxMs);
  peers_[id].peer = peer;
  return id;
}

std::optional<PeerId> ENetTransport::Connect(const std::string& address) {
  ENetAddress target{};
  if (!ParseAddress(address, 0, target) || target.port == 0 || target.host == ENET_HOST_ANY) {
    return std::nullopt;
  }
  OpenAllPeerSlots();  // a free slot for it, wherever it is
  ENetPeer* peer = enet_host_connect(host_, &target, kChannels, 0);
  if (!peer) return std::nullopt;
  return Adopt(peer);
}

SendResult ENetTransport::Queue(PeerId id, ENetPacket* packet, Channel channel) {
  auto it = peers_.find(id);
  if (it == peers_.end() || !it->second.connected || it->second.closing) return SendResult::NoPeer;
  if (packet->dataLength > settings_.maxPacketBytes) return SendResult::TooLarge;
  PeerState& state = it->second;
  size_t cost =
      CommandsFor(state.peer->mtu, packet->dataLength) * kCommandOverhead + packet->dataLength;
  if (queueLimit_ > 0 && state.queued + cost > queueLimit_) {
    // The running sum only grows between passes; count exactly at most once per pass.
    if (state.countedPass != pass_) {
      state.queued = CountQueued(state.peer);
      state.countedPass = pass_;
    }
    if (state.queued + cost > queueLimit_) return SendResult::QueueFull;
  }
  if (enet_peer_send(state.peer, static_cast<enet_uint8>(channel), packet) != 0) {
    return SendResult::Failed;
  }
  state.queued += cost;
  return SendResult::Sent;
}

bool ENetTransport::Send(PeerId id, Channel channel, std::span<const uint8_t> data) {
  ENetPacket* packet = enet_packet_create(data.data(), data.size(), PacketFlags(channel));
  if (!packet) return false;
  SendResult result = Queue(id, packet, channel);
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
  return result == SendResult::Sent;
}

PacketRef ENetTransport::MakePacket(Channel channel, std::span<const uint8_t> data) {
  ENetPacket* packet = enet_packet_create(data.data(), data.size(), PacketFlags(channel));
  if (!packet) return nullptr;
  return std::make_shared<ENetOutgoingPacket>(channel, packet);
}

SendResult ENetTransport::SendPacket(PeerId id, const OutgoingPacket& packet) {
  if (const auto* own = dynamic_cast<const ENetOutgoingPacket*>(&packet)) {
    return Queue(id, own->Get(), packet.GetChannel());
  }
  Channel channel = packet.GetChannel();
  std::span<const uint8_t> data = packet.Bytes();
  ENetPacket* copy = enet_packet_create(data.data(), data.size(), PacketFlags(channel));
  if (!copy) return SendResult::Failed;
  SendResult result = Queue(id, copy, channel);
  if (copy->referenceCount == 0) enet_packet_destroy(copy);
  return result;
}

size_t ENetTransport::QueueCost(size_t bytes) const {
  return CommandsFor(host_->mtu, bytes) * kCommandOverhead + bytes;
}

bool ENetTransport::QueueHasRoom(PeerId id, size_t bytes, size_t limit) {
  auto it = peers_.find(id);
  if (it == peers_.end() || !it->second.peer) return bytes <= limit;
  PeerState& state = it->second;
  // The running sum bounds what the relay queued; ENet's own commands (pings, a disconnect) are
  // few and within the slack. Walking the peer's lists for every held message would make a
  // lagging relay slower the more it lags.
  if (state.queued + kOwnCommandsSlack + bytes <= limit) return true;
  if (state.countedPass != pass_) {
    state.queued = CountQueued(state.peer);
    state.countedPass = pass_;
  }
  return state.queued + bytes <= limit;
}

size_t ENetTransport::QueuedBytes(PeerId id) const {
  auto it = peers_.find(id);
  return it == peers_.end() || !it->second.peer ? 0 : CountQueued(it->second.peer);
}

void ENetTransport::Forget(ENetPeer* peer) {
  peers_.erase(static_cast<PeerId>(IdOf(peer)));
  peer->data = nullptr;
}

void ENetTransport::Service(int timeoutMs) {
  ENetEvent ev;
  // ENet reads at most 256 datagrams per call; a busy server takes a few helpings per wait
  // rather than letting its socket queue grow.
  for (int pass = 0; pass < 4; ++pass) {
    ++pass_;
    int serviced =
        enet_host_service(host_, &ev, pass == 0 ? static_cast<enet_uint32>(timeoutMs) : 0);
    // The service pass is where ENet doubled the waits of what it sent again.
    CapResendWaits();
    if (serviced <= 0) return;
    Translate(ev);
    Drain();
  }
}

void ENetTransport::CapResendWaits() {
  enet_uint32 cap = settings_.maxResendWaitMs;
  if (cap == 0) return;
  for (auto& [id, state] : peers_) {
    if (!state.peer) continue;
    // Commands that timed out wait in the outgoing queue to be sent again, their doubled wait
    // already set.
    for (ENetList* list : {&state.peer->sentReliableCommands, &state.peer->outgoingCommands}) {
      for (ENetListNode* node = list->sentinel.next; node != &list->sentinel; node = node->next) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(node);
        command->roundTripTimeout = std::min(command->roundTripTimeout, cap);
      }
    }
  }
}

void ENetTransport::OpenAllPeerSlots() {
  host_->peerCount = slotCapacity_;
}

// The slot window is ENet's own peerCount: ENet reads it afresh on every pass, places a new
// connection in the lowest free slot below it and ignores datagrams addressed above it, so every
// slot in use must stay below it.
void ENetTransport::FitPeerSlots() {
  size_t spare = settings_.freePeerSlots;
  if (spare == 0 || slotCapacity_ <= spare) return OpenAllPeerSlots();
  auto used = [&](size_t slot) { return host_->peers[slot].state != ENET_PEER_STATE_DISCONNECTED; };
  size_t count = host_->peerCount;
  // New connections fill the window from below: a used slot near its top means it is filling.
  size_t watch = std::min<size_t>(16, count);
  for (size_t slot = count - watch; slot < count; ++slot) {
    if (used(slot)) {
      host_->peerCount = std::min(slotCapacity_, count + std::max(spare, count));
      return;
    }
  }
  if (settings_.slotTrimPasses == 0 || ++fitCalls_ % settings_.slotTrimPasses != 0) return;
  size_t highest = 0;
  for (size_t slot = 0; slot < count; ++slot) {
    if (used(slot)) highest = slot + 1;
  }
  host_->peerCount = std::min(slotCapacity_, highest + spare);
}

void ENetTransport::Drain() {
  ENetEvent ev;
  while (enet_host_check_events(host_, &ev) > 0) Translate(ev);
}

void ENetTransport::Translate(ENetEvent& ev) {
  {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        PeerId id = ev.peer->data ? static_cast<PeerId>(IdOf(ev.peer)) : Adopt(ev.peer);
        peers_[id].connected = true;
        // ENet's throttle shrinks the send window and drops unreliable packets whenever round
        // trips wobble, which on a busy relay adds latency for everyone; the server's own limits
        // do that job, so the throttle stays open.
        enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        pending_.push_back(
            {TransportEvent::Type::Connected, id, Channel::Reliable, DisconnectCause::Timeout, {}});
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        if (ev.peer->data && ev.channelID < kChannels) {
          TransportEvent out{TransportEvent::Type::Received,
                             static_cast<PeerId>(IdOf(ev.peer)),
                             static_cast<Channel>(ev.channelID),
                             DisconnectCause::Timeout,
                             {}};
          out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          pending_.push_back(std::move(out));
        }
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        if (!ev.peer->data) break;
        PeerId id = static_cast<PeerId>(IdOf(ev.peer));
        auto& state = peers_[id];
        DisconnectCause cause = DisconnectCause::Timeout;
        if (state.closing) {
          cause = state.cause;
        } else if (!state.connected) {
          cause = DisconnectCause::ConnectFailed;
        } else if (ev.data < static_cast<enet_uint32>(DisconnectCause::Count)) {
          cause = static_cast<DisconnectCause>(ev.data);
        }
        Forget(ev.peer);
        pending_.push_back({TransportEvent::Type::Disconnected, id, Channel::Reliable, cause, {}});
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

bool ENetTransport::Poll(TransportEvent& event) {
  // No socket work here: every pass over the socket also walks every peer slot, which on a
  // server with thousands of peers costs more than the events themselves. Wait does the I/O.
  if (pending_.empty()) Drain();
  if (pending_.empty()) return false;
  event = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

void ENetTransport::Wait(int timeoutMs) {
  Service(pending_.empty() ? timeoutMs : 0);
  FitPeerSlots();
}

void ENetTransport::Disconnect(PeerId id, DisconnectCause cause) {
  auto it = peers_.find(id);
  if (it == peers_.end() || it->second.closing) return;
  it->second.closing = true;
  it->second.cause = cause;
  if (!it->second.connected) return CloseUnconnected(id, cause);
  // Later: what is queued (the Goodbye telling why) still goes out first.
  enet_peer_disconnect_later(it->second.peer, static_cast<enet_uint32>(cause));
}

void ENetTransport::CloseUnconnected(PeerId id, DisconnectCause cause) {
  ENetPeer* peer = peers_[id].peer;
  enet_peer_reset(peer);
  Forget(peer);
  pending_.push_back({TransportEvent::Type::Disconnected, id, Channel::Reliable, cause, {}});
}

void ENetTransport::Drop(PeerId id, DisconnectCause cause) {
  auto it = peers_.find(id);
  // A peer closing "later" still holds its queue: dropping it now frees that too.
  if (it == peers_.end()) return;
  PeerState& state = it->second;
  if (state.closing && state.peer->state != ENET_PEER_STATE_DISCONNECT_LATER) return;
  if (!state.closing) state.cause = cause;
  state.closing = true;
  if (!state.connected) return CloseUnconnected(id, state.cause);
  // enet_peer_disconnect frees every queued command before it queues the disconnect itself.
  enet_peer_disconnect(state.peer, static_cast<enet_uint32>(state.cause));
  state.queued = 0;
  state.countedPass = 0;
}

uint32_t ENetTransport::RoundTripMs(PeerId id) const {
  auto it = peers_.find(id);
  return it == peers_.end() ? 0 : it->second.peer->roundTripTime;
}

void ENetTransport::Flush() {
  ++pass_;
  enet_host_flush(host_);
}

}  // namespace net
