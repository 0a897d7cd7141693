/*
 * Relays messages between peers that share a room and keeps the room state that later joiners
 * need. Service drives it: it takes the transport's events, decodes packets, lets Handle pick a
 * handler, then expires timers and sends what is due. Handlers change a Room and answer through
 * Pack and Deliver, which sends at once or, while Ticking, holds packets on the peer until a flush
 * batches them. A failed send marks the peer and queues a drop, which FlushDrops carries out when
 * no handler is using the room. Time is now_, which moves in Service.
 */
#include "net/server/RoomServer.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "net/protocol/Printable.h"

namespace net {

namespace {

// Timers are looked at no more often than every 100 ms, so a TTL can overrun by that much, or by
// the gap between two Service calls if that is longer.
constexpr int64_t kExpiryCheckMicros = 100'000;
// Distinct batches one room pass keeps for reuse: a room's members differ by little (each misses
// its own stream state, a call not sent via the server misses its sender).
constexpr size_t kSharedBatchesPerPass = 8;

// Until Hello is accepted the nickname is empty and the label is just "peer 7"; afterwards it
// reads "peer 7 (Ann)".
std::string PeerLabel(PeerId id, const std::string& nickname) {
  return "peer " + std::to_string(id) + (nickname.empty() ? "" : " (" + Printable(nickname) + ")");
}

// The most bytes a varint of each width takes, and a map's framing per key (see Room).
constexpr size_t kVarint32 = 5;
// At seven payload bits per byte, 64 bits need ten bytes and 32 bits need five.
constexpr size_t kVarint64 = 10;
// Three bytes at seven bits each reach 2,097,151, so the estimates built on this hold for lengths
// up to there.
constexpr size_t kLengthPrefix = 3;

}  // namespace

// A seed of 0 takes one from the system; another value makes room names and tokens repeatable.
// random_ reads settings_ while being initialised, so settings_ must be declared before it in the
// class.
RoomServer::RoomServer(Transport& transport, engine::Log& log, RoomServerSettings settings)
    : transport_(transport),
      log_(log),
      settings_(std::move(settings)),
      random_(settings_.seed ? settings_.seed : std::random_device{}()) {
  // HandleCreate falls back to this limit for rooms that ask for 0 seats, so a zero here would be
  // passed on as the room's seat count.
  if (settings_.maxPlayersPerRoom == 0) settings_.maxPlayersPerRoom = 1;
  // A burst below the rate is raised to it: 50 messages per second with a burst of 20 becomes a
  // burst of 50.
  if (settings_.maxMessageBurst < settings_.maxMessagesPerSecond) {
    settings_.maxMessageBurst = settings_.maxMessagesPerSecond;
  }
  // Leaving draws on this budget too, so a zero would stop peers from leaving as well as joining.
  if (settings_.maxJoinsPerSecond == 0) settings_.maxJoinsPerSecond = 1;
  settings_.maxBatchBytes = std::max<size_t>(settings_.maxBatchBytes, 64);
  settings_.maxJoinBurst = std::max(settings_.maxJoinBurst, settings_.maxJoinsPerSecond);
  // Comes after the corrections above, because it computes with maxPlayersPerRoom, and before
  // SetQueueLimit, because it may raise the queue bound.
  FitSettingsToTransport();
  transport_.SetQueueLimit(settings_.maxQueuedBytesPerPeer);
}

// Estimates the largest Joined without its properties. With 32-byte nicknames a player takes 5 + 3
// + 32 + 1 = 41 bytes; ten players and 64-byte room names then give 107 + 410 = 517. A field added
// to Joined has to be added here too, or the property limit derived from this comes out too high.
size_t RoomServer::JoinedOverheadBytes() const {
  // Type, two bools, the room name, the fixed options and the map's own framing, actor, token,
  // master, and the player list at its largest.
  size_t player = kVarint32 + kLengthPrefix + settings_.maxNicknameBytes + 1;
  return 3 + kLengthPrefix + settings_.maxNameBytes + 4 + 2 * kVarint32 + kVarint32 + kVarint64 +
         kVarint32 + kLengthPrefix + settings_.maxPlayersPerRoom * player;
}

void RoomServer::FitSettingsToTransport() {
  size_t packet = transport_.MaxPacketBytes();
  size_t overhead = JoinedOverheadBytes();
  // Clamped at 0 because the sizes are unsigned: a packet of 500 against an overhead of 517 would
  // otherwise wrap to a huge allowance.
  size_t propertyRoom = packet > overhead ? packet - overhead : 0;
  if (settings_.maxPropertyBytesPerRoom > propertyRoom) {
    log_.Warning("maxPropertyBytesPerRoom lowered from " +
                 std::to_string(settings_.maxPropertyBytesPerRoom) + " to " +
                 std::to_string(propertyRoom) + ": Joined must fit one packet of " +
                 std::to_string(packet) + " bytes");
    // HandleCreate and HandleSetProperties check against this lowered value, which is how Joined
    // stays within one packet later on.
    settings_.maxPropertyBytesPerRoom = propertyRoom;
  }
  // A joiner of the fullest room gets Joined and the whole replay at once; live traffic of the
  // room may arrive while it drains.
  size_t items = size_t{settings_.maxObjectsPerRoom} + settings_.maxBufferedCallsPerRoom;
  size_t largest = std::min(packet, settings_.maxReliableBytes + 1024);
  // Adds up one Joined, the stored bytes, a per-packet charge for each replayed item
  // (QueueCost(0)) and four messages of the largest size for live traffic. With 100 objects and 50
  // buffered calls allowed, the third term is 150 such charges.
  size_t join = transport_.QueueCost(overhead + settings_.maxPropertyBytesPerRoom) +
                transport_.QueueCost(settings_.maxStoredBytesPerRoom) +
                items * transport_.QueueCost(0) + 4 * transport_.QueueCost(largest);
  if (settings_.maxQueuedBytesPerPeer < join) {
    log_.Warning("maxQueuedBytesPerPeer raised from " +
                 std::to_string(settings_.maxQueuedBytesPerPeer) + " to " + std::to_string(join) +
                 ": a joiner of the fullest room must be able to take its replay");
    settings_.maxQueuedBytesPerPeer = join;
  }
}

RoomServer::~RoomServer() = default;

// The pointer holds until OnDisconnected erases the entry. Kick and FlushDrops just mark a peer as
// closing, so a reference to it outlives them.
RoomServer::Peer* RoomServer::FindPeer(PeerId id) {
  auto it = peers_.find(id);
  return it == peers_.end() ? nullptr : &it->second;
}

// The pointer dies with the room in DeleteRoom, which a leave or a timer can trigger, so callers
// should not keep it across Service.
const Room* RoomServer::FindRoom(const std::string& name) const {
  auto it = rooms_.find(name);
  return it == rooms_.end() ? nullptr : it->second.get();
}

// The three "now" figures are worked out on each call and written into stats_, while the counters
// in it have been running since the start. Players are the active ones; slots kept for a rejoin
// are left out.
RoomServer::Stats RoomServer::GetStats() const {
  stats_.peers = peers_.size();
  stats_.rooms = rooms_.size();
  size_t players = 0;
  for (const auto& [name, room] : rooms_) players += room->ActiveCount();
  stats_.playersInRooms = players;
  return stats_;
}

// The reservation runs from the clock of the latest Service call, and reserving the same name
// again renews it. HandleCreate uses it up when reservedNamesOnly is set; ExpireTimers removes it
// once it is past its time.
void RoomServer::Reserve(const std::string& name) {
  reserved_[name] = now_ + settings_.reservationMicros;
}

std::vector<DirectoryEntry> RoomServer::Directory() const {
  std::vector<DirectoryEntry> out;
  out.reserve(roomsByAge_.size());
  for (const auto& [age, room] : roomsByAge_) {
    const RoomOptions& o = room->Options();
    // The player count here is of active members, whereas the room list sent to clients counts
    // inactive slots too.
    DirectoryEntry e{room->Name(), static_cast<uint8_t>(room->ActiveCount()),
                     o.maxPlayers, o.open,
                     o.visible,    {}};
    // Properties are copied just for rooms that pass the same open, visible and not full test as
    // in HandleJoinRandom; the others go out with an empty map.
    if (o.open && o.visible && !room->IsFull()) e.properties = room->Properties();
    out.push_back(std::move(e));
  }
  return out;
}

void RoomServer::Service(int64_t nowMicros) {
  // If the caller's clock steps back, now_ stays where it was, so ages such as now_ -
  // inactiveSince cannot turn negative.
  now_ = std::max(now_, nowMicros);
  TransportEvent event;
  while (transport_.Poll(event)) {
    switch (event.type) {
      case TransportEvent::Type::Connected:
        OnConnected(event.peer);
        break;
      case TransportEvent::Type::Disconnected:
        OnDisconnected(event.peer, event.cause);
        break;
      case TransportEvent::Type::Received:
        OnReceived(event.peer, event.channel, event.data);
        break;
    }
    // Drops are carried out between events, when no handler still holds a reference to a room that
    // a drop may delete.
    FlushDrops();
  }
  if (now_ >= nextExpiry_) {
    nextExpiry_ = now_ + kExpiryCheckMicros;
    ExpireTimers();
    FlushDrops();
  }
  // Last, so that what the events and timers above put on hold is considered with the same clock;
  // anything not yet due waits for a later call.
  FlushDue();
}

// Says goodbye to the peers without touching the rooms: nobody is told that others left, since
// everyone is going.
void RoomServer::Shutdown() {
  for (auto& [id, peer] : peers_) {
    if (peer.closing) continue;
    Send(peer, Goodbye{DisconnectCause::ShutDown, "the server is shutting down"});
    // Set after the Goodbye, because Deliver refuses a closing peer. The flush that follows is
    // needed while Ticking, when Send has merely put the Goodbye on hold.
    peer.closing = true;
    FlushPeer(peer);
    transport_.Disconnect(id, DisconnectCause::ShutDown);
  }
  transport_.Flush();
}

void RoomServer::OnConnected(PeerId id) {
  // Peers that are closing still count here, until their Disconnected event erases them.
  if (peers_.size() >= settings_.maxPeers) {
    // Told in the cause alone: the peer has sent nothing yet that could be answered.
    log_.Warning("refused peer " + std::to_string(id) + ": server full");
    transport_.Disconnect(id, DisconnectCause::ServerFull);
    return;
  }
  Peer& peer = peers_[id];
  peer.id = id;
  // Both budgets start at the current clock, so a peer gets no credit for the time before it
  // connected.
  peer.messages = RateBudget(settings_.maxMessagesPerSecond, settings_.maxMessageBurst, now_);
  peer.joins = RateBudget(settings_.maxJoinsPerSecond, settings_.maxJoinBurst, now_);
  peer.connectedAt = now_;
}

void RoomServer::OnDisconnected(PeerId id, DisconnectCause cause) {
  Peer* peer = FindPeer(id);
  // A peer refused in OnConnected was never entered in peers_, so its event ends here.
  if (!peer) return;
  // A kicked peer is closing and was logged by Kick or FlushDrops already; one that never said
  // Hello is not worth a line.
  if (!peer->closing && peer->greeted) {
    log_.Info(PeerLabel(id, peer->nickname) + " disconnected: " + DisconnectCauseName(cause));
  }
  // A peer that drops off without leaving keeps its slot only if the room allows rejoins.
  if (peer->room) {
    bool inactive = peer->room->Options().playerTtlMs > 0 && cause == DisconnectCause::Timeout;
    LeaveCurrentRoom(*peer, inactive);
  }
  // Comes last, since LeaveCurrentRoom works on the peer. Entries in due_ may still carry the id;
  // FlushDue finds no peer for them and moves on.
  peers_.erase(id);
}

// Checks run from cheap to costly: size, then rate, then decoding. A packet that breaks one of
// them costs the peer its connection.
void RoomServer::OnReceived(PeerId id, Channel channel, const std::vector<uint8_t>& data) {
  Peer* peer = FindPeer(id);
  // What a closing peer had under way may still arrive after its Kick and is ignored, not counted.
  if (!peer || peer->closing) return;
  stats_.messagesIn++;
  stats_.bytesIn += data.size();
  size_t limit =
      channel == Channel::Reliable ? settings_.maxReliableBytes : settings_.maxUnreliableBytes;
  if (data.size() > limit) {
    return Kick(*peer, DisconnectCause::ProtocolAbuse,
                "message of " + std::to_string(data.size()) + " bytes over the limit of " +
                    std::to_string(limit));
  }
  if (!peer->messages.Spend(now_)) {
    return Kick(
        *peer, DisconnectCause::ProtocolAbuse,
        "more than " + std::to_string(settings_.maxMessagesPerSecond) + " messages per second");
  }
  std::string error;
  std::vector<Message> messages;
  // The packet is decoded as a whole first, so one malformed message means that none of its batch
  // is carried out.
  if (!DecodePacket(data, messages, &error)) {
    return Kick(*peer, DisconnectCause::ProtocolAbuse, "malformed message: " + error);
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    Message& message = messages[i];
    // Every message of a batch counts against the rate as if it had come alone.
    if (i > 0) {
      if (!peer->messages.Spend(now_)) {
        return Kick(
            *peer, DisconnectCause::ProtocolAbuse,
            "more than " + std::to_string(settings_.maxMessagesPerSecond) + " messages per second");
      }
      stats_.messagesIn++;
    }
    if (!IsClientMessage(message) || IsShardMessage(message)) {
      return Kick(*peer, DisconnectCause::ProtocolAbuse,
                  std::string("server message ") + MessageName(message) + " sent by a client");
    }
    // The handler may move parts out of the message, so it is not to be read again afterwards.
    Handle(*peer, message);
    // A Kick or a failed send during the handler ends the batch; the messages after it are thrown
    // away. The peer reference is still good here, because entries leave peers_ in OnDisconnected
    // alone.
    if (peer->closing || peer->dropping) return;
  }
}

// Hello is the one message accepted from a peer that has not been greeted. A client message type
// without a branch below is ignored in silence, so a new type needs a branch of its own.
void RoomServer::Handle(Peer& peer, Message& message) {
  if (auto* hello = std::get_if<Hello>(&message)) return HandleHello(peer, *hello);
  if (!peer.greeted) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                std::string(MessageName(message)) + " before Hello");
  }
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, LobbyStatsRequest>) {
          Send(peer, LobbyStats{static_cast<uint32_t>(peers_.size()),
                                static_cast<uint32_t>(rooms_.size())});
        } else if constexpr (std::is_same_v<M, RoomListRequest>) {
          RoomList list;
          // Type byte and list count; each entry its name with its length and three bytes.
          size_t bytes = 1 + kLengthPrefix;
          for (const auto& [age, room] : roomsByAge_) {
            if (list.rooms.size() >= settings_.maxRoomListEntries) break;
            if (!room->Options().visible) continue;
            // The size is summed by hand before the entry is added: a name of 8 bytes adds 3 + 8 +
            // 3 = 14, so ten such rooms make 4 + 140 = 144 bytes.
            bytes += kLengthPrefix + room->Name().size() + 3;
            if (bytes > transport_.MaxPacketBytes()) break;  // the oldest rooms, as many as fit
            // Members() includes slots kept for a rejoin, so a room can show more players than are
            // connected.
            list.rooms.push_back({room->Name(), static_cast<uint8_t>(room->Members().size()),
                                  room->Options().maxPlayers, room->Options().open});
          }
          Send(peer, list);
        } else if constexpr (std::is_same_v<M, CreateRoom>) {
          if (!TakeJoinToken(peer)) return;
          HandleCreate(peer, m.name, std::move(m.options), false);
        } else if constexpr (std::is_same_v<M, JoinOrCreate>) {
          if (!TakeJoinToken(peer)) return;
          HandleCreate(peer, m.name, std::move(m.options), true);
        } else if constexpr (std::is_same_v<M, JoinRoom>) {
          if (!TakeJoinToken(peer)) return;
          HandleJoin(peer, m.name);
        } else if constexpr (std::is_same_v<M, JoinRandom>) {
          if (!TakeJoinToken(peer)) return;
          HandleJoinRandom(peer, m);
        } else if constexpr (std::is_same_v<M, Rejoin>) {
          if (!TakeJoinToken(peer)) return;
          HandleRejoin(peer, m);
        } else if constexpr (std::is_same_v<M, LeaveRoom>) {
          // Leaving pays from the same budget as joining, which bounds how fast one peer can make
          // a room broadcast arrivals and departures.
          if (!TakeJoinToken(peer)) return;
          HandleLeave(peer, m);
        } else if constexpr (std::is_same_v<M, SetProperties>) {
          HandleSetProperties(peer, m);
        } else if constexpr (std::is_same_v<M, SetMaster>) {
          HandleSetMaster(peer, m);
        } else if constexpr (std::is_same_v<M, SendRpc>) {
          HandleRpc(peer, m);
        } else if constexpr (std::is_same_v<M, Instantiate>) {
          HandleInstantiate(peer, m);
        } else if constexpr (std::is_same_v<M, Destroy>) {
          HandleDestroy(peer, m);
        } else if constexpr (std::is_same_v<M, StreamData>) {
          HandleStream(peer, m);
        } else if constexpr (std::is_same_v<M, TimeRequest>) {
          // The clock must not wait for the tick: the client reads the reply's age from the round
          // trip alone. What was held goes first, so the channel's order stands.
          Send(peer, TimeReply{m.clientMicros, now_});
          FlushPeer(peer);
        }
      },
      message);
}

// Nothing is stored on the peer until the checks have passed, so a refused Hello leaves it
// ungreeted and nameless. The protocol version comes first, ahead of the fields whose meaning may
// depend on it.
void RoomServer::HandleHello(Peer& peer, Hello& m) {
  if (peer.greeted) return Kick(peer, DisconnectCause::ProtocolAbuse, "second Hello");
  if (m.protocolVersion != kProtocolVersion) {
    return Kick(peer, DisconnectCause::VersionMismatch,
                "protocol version " + std::to_string(m.protocolVersion) + ", server speaks " +
                    std::to_string(kProtocolVersion));
  }
  // An empty appVersion in the settings accepts clients of any version.
  if (!settings_.appVersion.empty() && m.appVersion != settings_.appVersion) {
    // The client's own text is cut to 64 bytes before it goes into the log and back in the
    // Goodbye.
    return Kick(peer, DisconnectCause::VersionMismatch,
                "app version '" + m.appVersion.substr(0, 64) + "', server expects '" +
                    settings_.appVersion + "'");
  }
  if (m.nickname.size() > settings_.maxNicknameBytes) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "nickname too long");
  }
  if (HasControlCharacters(m.nickname)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "control characters in the nickname");
  }
  peer.greeted = true;
  peer.nickname = std::move(m.nickname);
  Send(peer, Welcome{now_, settings_.region, static_cast<uint32_t>(peers_.size()),
                     static_cast<uint32_t>(rooms_.size())});
  FlushPeer(peer);  // it carries the clock, as TimeReply does
}

// An empty name passes. HandleCreate takes it as a wish for a generated name; callers that need
// one, such as HandleRpc and HandleInstantiate, test for emptiness themselves.
bool RoomServer::ValidName(const std::string& name) const {
  return name.size() <= settings_.maxNameBytes && !HasControlCharacters(name);
}

// Keys starting with '#' pass as well: HandleCreate refuses them later, and HandleSetProperties
// sorts them out as room options.
bool RoomServer::ValidKeys(const ValueMap& values) const {
  return std::all_of(values.begin(), values.end(),
                     [&](const auto& kv) { return !kv.first.empty() && ValidName(kv.first); });
}

// Prints 16 hex digits and keeps the first ten, so 0123456789abcdef yields "0123456789". Names
// already in use are drawn again until a free one turns up.
std::string RoomServer::GenerateRoomName() {
  for (;;) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random_()));
    std::string name(buf, 10);
    if (!rooms_.count(name)) return name;
  }
}

// Zero is drawn again, so a Rejoin carrying token 0 cannot match a slot.
uint64_t RoomServer::NewToken() {
  uint64_t t = 0;
  while (t == 0) t = random_();
  return t;
}

// Nothing is created until every check has passed. With orJoin an existing room turns the request
// into a plain join, before the limits on new rooms are looked at, so that still works when the
// server holds its maximum.
void RoomServer::HandleCreate(Peer& peer, const std::string& requested, RoomOptions options,
                              bool orJoin) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  if (!ValidName(requested)) {
    Send(peer, JoinFailed{JoinError::InvalidName, "too long or holds control characters"});
    return;
  }
  if (orJoin && !requested.empty()) {
    auto it = rooms_.find(requested);
    if (it != rooms_.end()) return HandleJoin(peer, requested);
  }
  if (!requested.empty() && rooms_.count(requested)) {
    return Send(peer, JoinFailed{JoinError::AlreadyExists, requested});
  }
  if (rooms_.size() >= settings_.maxRooms) {
    return Send(peer, JoinFailed{JoinError::TooManyRooms, "the server holds its maximum"});
  }
  if (settings_.reservedNamesOnly) {
    auto reservation = reserved_.find(requested);
    // An empty request cannot match, as a generated name would have no reservation behind it.
    if (requested.empty() || reservation == reserved_.end() || reservation->second < now_) {
      return Send(peer, JoinFailed{JoinError::InvalidName,
                                   "rooms on this server are made through the front end"});
    }
    // One reservation serves one attempt: if the options are refused further down, the name has to
    // be reserved again.
    reserved_.erase(reservation);
  }
  if (options.properties.size() > settings_.maxPropertiesPerRoom ||
      !ValidKeys(options.properties)) {
    Send(peer, JoinFailed{JoinError::InvalidOptions, "bad initial properties"});
    return;
  }
  // '#' keys are how SetProperties carries the room's own options, so a property under such a key
  // could not be told from an option.
  if (std::any_of(options.properties.begin(), options.properties.end(),
                  [](const auto& kv) { return kv.first.starts_with('#'); })) {
    return Send(peer,
                JoinFailed{JoinError::InvalidOptions, "'#' keys are options, not properties"});
  }
  // A None value means "no such property", so these go before the bytes are measured. The count
  // check above still included them.
  std::erase_if(options.properties, [](const auto& kv) { return kv.second.IsNone(); });
  size_t propertyBytes = Room::EncodedPropertyBytes(options.properties);
  if (propertyBytes > settings_.maxPropertyBytesPerRoom) {
    Send(peer, JoinFailed{JoinError::InvalidOptions,
                          "initial properties over " +
                              std::to_string(settings_.maxPropertyBytesPerRoom) + " bytes"});
    return;
  }
  // Zero asks for the server's maximum, and larger wishes are cut to it: with a limit of 16, both
  // 0 and 40 give 16 seats.
  if (options.maxPlayers == 0 || options.maxPlayers > settings_.maxPlayersPerRoom) {
    options.maxPlayers = settings_.maxPlayersPerRoom;
  }
  options.playerTtlMs = std::min(options.playerTtlMs, settings_.maxPlayerTtlMs);
  options.emptyRoomTtlMs = std::min(options.emptyRoomTtlMs, settings_.maxEmptyRoomTtlMs);
  std::string name = requested.empty() ? GenerateRoomName() : requested;
  // Ages count up and are not reused, so an age left over in roomDue_ cannot hit a newer room.
  auto room = std::make_unique<Room>(name, std::move(options), ++roomAge_);
  ++directoryVersion_;
  // Taken before the pointer moves into rooms_; the Room itself stays where it is.
  Room& ref = *room;
  // Each room counts its ticks from its creation, so rooms made at different moments flush at
  // different moments.
  ref.tickOrigin = now_;
  roomsByAge_[ref.Age()] = &ref;
  rooms_[name] = std::move(room);
  EnterRoom(peer, ref, true);
}

// Answers the peer itself when the room is closed or full, so a caller just returns on false.
bool RoomServer::CheckJoinable(Peer& peer, Room& room) {
  if (!room.Options().open) {
    Send(peer, JoinFailed{JoinError::Closed, room.Name()});
    return false;
  }
  if (room.IsFull()) {
    Send(peer, JoinFailed{JoinError::Full, room.Name()});
    return false;
  }
  return true;
}

// Visibility is not checked: a hidden room can be joined by anyone who knows its name.
void RoomServer::HandleJoin(Peer& peer, const std::string& name) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return Send(peer, JoinFailed{JoinError::NotFound, name});
  if (!CheckJoinable(peer, *it->second)) return;
  EnterRoom(peer, *it->second, false);
}

// Takes the first room that fits in the order of roomsByAge_, so earlier rooms fill up before
// later ones.
void RoomServer::HandleJoinRandom(Peer& peer, const JoinRandom& m) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  for (auto& [age, room] : roomsByAge_) {
    const RoomOptions& o = room->Options();
    if (!o.open || !o.visible || room->IsFull()) continue;
    // Zero accepts rooms of any size. Another number must match exactly: asking for 4 passes over
    // a room for 8, even a nearly empty one.
    if (m.maxPlayers != 0 && o.maxPlayers != m.maxPlayers) continue;
    if (!MatchesExpected(room->Properties(), m.expected)) continue;
    return EnterRoom(peer, *room, false);
  }
  Send(peer, JoinFailed{JoinError::NoMatch, "no open room matches"});
}

// Expects a peer without a room and a room the caller has found joinable. member stays valid
// through SendJoined, because a failed send there queues a drop instead of changing the member
// list.
void RoomServer::EnterRoom(Peer& peer, Room& room, bool created) {
  uint64_t token = NewToken();
  Room::Member& member = room.AddMember(peer.id, peer.nickname, token);
  // Actor numbers are the upper part of object ids (see HandleInstantiate), so they are bounded.
  // The member is taken out again, and the room may be deleted with it, so it must not be touched
  // after this.
  if (member.actor > kMaxActorNumber) {
    room.RemoveMember(member.actor);
    MaybeDeleteRoom(room);
    return Send(peer, JoinFailed{JoinError::Full, "the room has used up its actor numbers"});
  }
  peer.room = &room;
  peer.actor = member.actor;
  // -1 means the room is in use, which stops the empty-room timer.
  room.emptySince = -1;
  ++directoryVersion_;
  // Settled before Joined is packed, so that Joined already names the master.
  if (room.Master() == 0) AssignMaster(room, member.actor);
  SendJoined(peer, room, created, false, token);
  // The newcomer is left out, since the player list in its Joined holds it already.
  Broadcast(room, PlayerEntered{{member.actor, member.nickname, true}, false}, peer.id);
}

void RoomServer::SendJoined(Peer& peer, Room& room, bool created, bool rejoined, uint64_t token) {
  Joined joined;
  joined.created = created;
  joined.rejoined = rejoined;
  joined.room = room.Name();
  joined.options = room.Options();
  joined.actor = peer.actor;
  joined.rejoinToken = token;
  joined.master = room.Master();
  joined.players = room.PlayerList();
  // If Joined cannot be delivered the peer is marked for dropping, so there is no point in sending
  // it the replay.
  if (!Deliver(peer, Pack(joined), "Joined")) return;
  // The reliable channel is ordered, so the replay lands after Joined and before anything new.
  const std::vector<PacketRef>* replay = room.CachedReplay();
  std::vector<PacketRef> encoded;
  if (!replay) {
    for (const Message& m : room.Replay()) encoded.push_back(Pack(m));
    // A packet the transport could not make is null. A replay with a gap is not cached, so the
    // next joiner packs it afresh, while this one fails at the gap in Deliver and is dropped.
    bool complete = std::all_of(encoded.begin(), encoded.end(), [](const auto& p) { return p; });
    if (complete) {
      room.CacheReplay(std::move(encoded));
      // encoded was moved from, so the packets are read back from the room.
      replay = room.CachedReplay();
    } else {
      replay = &encoded;
    }
  }
  for (const PacketRef& packet : *replay) {
    if (!Deliver(peer, packet, "replay")) return;
  }
}

// Neither open nor full is checked, because the slot has been held for this player since it went
// inactive. The actor number and token together prove the claim.
void RoomServer::HandleRejoin(Peer& peer, const Rejoin& m) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  auto it = rooms_.find(m.name);
  if (it == rooms_.end()) return Send(peer, JoinFailed{JoinError::NotFound, m.name});
  Room& room = *it->second;
  Room::Member* member = room.FindMember(m.actor);
  if (!member || member->active || member->rejoinToken != m.token) {
    return Send(peer, JoinFailed{JoinError::RejoinRefused, "no inactive slot for this actor"});
  }
  member->active = true;
  member->peer = peer.id;
  // Replaced on each rejoin, so a token brings its holder back once; the new one goes out in
  // Joined.
  member->rejoinToken = NewToken();
  ++directoryVersion_;
  peer.room = &room;
  peer.actor = member->actor;
  room.emptySince = -1;
  if (room.Master() == 0) AssignMaster(room, member->actor);
  // The name is the one kept in the slot, which can differ from the nickname in the new
  // connection's Hello.
  std::string nickname = member->nickname;
  uint64_t token = member->rejoinToken;
  SendJoined(peer, room, false, true, token);
  Broadcast(room, PlayerEntered{{peer.actor, nickname, true}, true}, peer.id);
}

void RoomServer::HandleLeave(Peer& peer, const LeaveRoom& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  // The wish to stay inactive counts just where the room has a player TTL; otherwise the leave is
  // final.
  bool inactive = m.becomeInactive && peer.room->Options().playerTtlMs > 0;
  LeaveCurrentRoom(peer, inactive);
  Send(peer, Left{});
}

// Sets the master without announcing it: callers broadcast MasterChanged, or send Joined to a
// player who enters a room without one. SetOwner is called while Objects() is being walked, so it
// must not add or remove entries.
void RoomServer::AssignMaster(Room& room, int32_t actor) {
  room.SetMaster(actor);
  // Actor 0 means nobody is left to lead; objects without an owner wait for the next master.
  if (actor == 0) return;
  // Objects left without an owner (their owner went while the room was empty) go to the master.
  for (const auto& [id, object] : room.Objects()) {
    if (object.event.owner != 0) continue;
    room.SetOwner(id, actor);
    Broadcast(room, OwnerChanged{id, actor});
  }
}

// Needs peer.room to be set. The room may be deleted on the way out, so callers must not use a
// reference to it afterwards.
void RoomServer::LeaveCurrentRoom(Peer& peer, bool inactive) {
  Room& room = *peer.room;
  // What was held for it while a member no longer waits for the room's pass.
  if (!peer.heldReliable.empty() || !peer.heldStream.empty()) SchedulePeer(peer);
  ++directoryVersion_;
  int32_t actor = peer.actor;
  // Cleared before the broadcasts, so a packet held for this peer from here on is scheduled for
  // the peer itself and not for the room's pass.
  peer.room = nullptr;
  peer.actor = 0;
  Room::Member* member = room.FindMember(actor);
  if (!member) return;
  if (inactive) {
    member->active = false;
    member->peer = 0;
    member->inactiveSince = now_;
  }
  // Master first: when "player left" arrives, the leaver is no longer the master client.
  if (room.Master() == actor) {
    // A leaver going for good is taken out before NextMaster runs, so it cannot be chosen; an
    // inactive one was marked as such above.
    if (!inactive) room.RemoveMember(actor);
    AssignMaster(room, room.NextMaster());
    if (room.Master() != 0) Broadcast(room, MasterChanged{room.Master()});
    if (!inactive) {
      Broadcast(room, PlayerLeft{actor, false});
      // The member is gone already; finish the departure for its objects and calls.
      RemoveMemberFully(room, actor);
      return MaybeDeleteRoom(room);
    }
  }
  Broadcast(room, PlayerLeft{actor, inactive});
  if (!inactive) RemoveMemberFully(room, actor);
  MaybeDeleteRoom(room);
}

// Ends a member's stay and settles what it leaves behind. Its objects either pass to the master or
// are destroyed, depending on keepObjects. It does not send PlayerLeft; that is up to the caller.
void RoomServer::RemoveMemberFully(Room& room, int32_t actor) {
  // LeaveCurrentRoom may have removed the member already, so this call has to be harmless for an
  // actor that is gone.
  room.RemoveMember(actor);
  if (room.Master() == actor) {
    AssignMaster(room, room.NextMaster());
    if (room.Master() != 0) Broadcast(room, MasterChanged{room.Master()});
  }
  const auto& objects = room.Objects();
  if (room.Options().keepObjects) {
    for (const auto& [id, object] : objects) {
      if (object.event.owner != actor) continue;
      // Without a master the owner becomes 0 and nobody is told; AssignMaster hands such objects
      // on when the next player enters.
      room.SetOwner(id, room.Master());
      if (room.Master() != 0) Broadcast(room, OwnerChanged{id, room.Master()});
    }
    // Returning here also keeps the leaver's buffered calls, which go with its objects in the
    // other case.
    return;
  }
  // Ids are collected first, because RemoveObject changes the map being walked.
  std::vector<int32_t> gone;
  for (const auto& [id, object] : objects) {
    if (object.event.owner == actor) gone.push_back(id);
  }
  for (int32_t id : gone) {
    room.RemoveObject(id);
    // 0 stands where a player's actor number would be: no player asked for this one.
    Broadcast(room, DestroyEvent{id, 0});
  }
  room.DropBufferedFrom(actor);
}

// emptySince starts when the last active player goes, even if inactive slots remain, and later
// calls do not restart it. With a player TTL of 30 s and an empty-room TTL of 60 s, the room goes
// about 60 s after that moment, not 90. A TTL of 0 deletes it here at once.
void RoomServer::MaybeDeleteRoom(Room& room) {
  if (room.ActiveCount() > 0) return;
  if (room.emptySince < 0) room.emptySince = now_;
  if (room.IsEmpty() && room.Options().emptyRoomTtlMs == 0) DeleteRoom(room);
}

void RoomServer::DeleteRoom(Room& room) {
  ++directoryVersion_;
  // roomsByAge_ holds plain pointers, so its entry goes before rooms_ destroys the Room. A tick
  // still waiting in roomDue_ names the room by age and is skipped by FlushDue.
  roomsByAge_.erase(room.Age());
  rooms_.erase(room.Name());
}

void RoomServer::ExpireTimers() {
  std::erase_if(reserved_, [&](const auto& r) { return r.second < now_; });
  // Rooms are gathered first because DeleteRoom erases from rooms_. The pointers stay good, since
  // each turn of the second loop deletes no room but its own.
  std::vector<Room*> due;
  for (auto& [name, room] : rooms_) {
    bool expired = false;
    for (const auto& m : room->Members()) {
      // The TTL is widened to 64 bits before it becomes microseconds; in 32 unsigned bits,
      // anything above about 71 minutes would overflow.
      if (!m.active && now_ - m.inactiveSince >= int64_t(room->Options().playerTtlMs) * 1000) {
        expired = true;
      }
    }
    if (expired || (room->IsEmpty() && room->emptySince >= 0)) due.push_back(room.get());
  }
  for (Room* room : due) {
    std::vector<int32_t> gone;
    for (const auto& m : room->Members()) {
      if (!m.active && now_ - m.inactiveSince >= int64_t(room->Options().playerTtlMs) * 1000) {
        gone.push_back(m.actor);
      }
    }
    for (int32_t actor : gone) {
      // The second PlayerLeft for this actor: the first said it had gone inactive, this one says
      // the slot is given up.
      Broadcast(*room, PlayerLeft{actor, false});
      RemoveMemberFully(*room, actor);
    }
    if (room->IsEmpty()) {
      if (room->emptySince < 0) room->emptySince = now_;
      if (now_ - room->emptySince >= int64_t(room->Options().emptyRoomTtlMs) * 1000) {
        DeleteRoom(*room);
      }
    }
  }
  // Kick marks the peer and leaves peers_ as it is, so it can be called from inside this loop.
  for (auto& [id, peer] : peers_) {
    if (!peer.greeted && !peer.closing && now_ - peer.connectedAt > settings_.helloTimeoutMicros) {
      Kick(peer, DisconnectCause::ProtocolAbuse, "no Hello in time");
    }
  }
}

// Works as a compare-and-set: the changes apply if the expected values match, and an empty
// expected map applies them unconditionally. All checks come before the first change, so a refused
// or kicked request leaves the room as it was.
void RoomServer::HandleSetProperties(Peer& peer, SetProperties& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  if (!ValidKeys(m.changes) || !ValidKeys(m.expected)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "bad property key");
  }
  if (!m.expected.empty() && !MatchesExpected(room.Properties(), m.expected)) {
    return Send(peer, PropertiesRefused{std::move(m.changes), "expected values do not match"});
  }
  // The room's own options ride along under '#' keys; only the master changes them.
  ValueMap options;
  for (auto it = m.changes.begin(); it != m.changes.end();) {
    if (it->first.starts_with('#')) {
      // The node moves across without copying. it++ steps on before the node leaves the map, which
      // keeps the iterator valid.
      options.insert(m.changes.extract(it++));
    } else {
      ++it;
    }
  }
  if (!options.empty()) {
    std::string refusal = room.Master() != peer.actor
                              ? "only the master client changes the room's options"
                              : CheckRoomOptions(options);
    if (!refusal.empty()) {
      // The options are put back so that the refusal returns the request complete.
      m.changes.merge(options);
      return Send(peer, PropertiesRefused{std::move(m.changes), refusal});
    }
  }
  const ValueMap& props = room.Properties();
  size_t added = 0;
  for (const auto& [key, value] : m.changes) {
    // Counts keys that are new. Those removed in the same request are not subtracted: with 9 of 10
    // in use, dropping one and adding two comes to 11 and is over the limit.
    if (!value.IsNone() && !props.count(key)) ++added;
  }
  if (props.size() + added > settings_.maxPropertiesPerRoom) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                "more than " + std::to_string(settings_.maxPropertiesPerRoom) + " room properties");
  }
  // Every joiner gets all properties in Joined, which must stay one deliverable packet.
  if (room.EncodedPropertyBytesAfter(m.changes) > settings_.maxPropertyBytesPerRoom &&
      room.PropertyGrowth(m.changes) > 0) {
    // Reached just when the properties would grow: a change that keeps or shrinks their size
    // passes whatever the total.
    return Kick(
        peer, DisconnectCause::ProtocolAbuse,
        "room properties over " + std::to_string(settings_.maxPropertyBytesPerRoom) + " bytes");
  }
  if (!FitsStorage(peer, room, room.PropertyGrowth(m.changes))) return;
  room.ApplyProperties(m.changes);
  ApplyRoomOptions(room, options);
  // Follows ApplyRoomOptions, because merge empties options. Members thus learn of option changes
  // among the properties, under their '#' keys.
  m.changes.merge(options);
  ++directoryVersion_;
  Broadcast(room, PropertiesChanged{std::move(m.changes), peer.actor});
}

// Returns an empty string if every option is acceptable, otherwise the reason for the first that
// is not. Nothing is applied, so one bad option holds back the whole request.
std::string RoomServer::CheckRoomOptions(const ValueMap& options) const {
  for (const auto& [key, value] : options) {
    if (key == kRoomMaxPlayersKey) {
      const int32_t* seats = value.Get<int32_t>();
      // The test for less than 1 comes first, so the cast to unsigned never sees a negative
      // number.
      if (!seats || *seats < 1 || static_cast<uint32_t>(*seats) > settings_.maxPlayersPerRoom) {
        return "maximum players must be 1 to " + std::to_string(settings_.maxPlayersPerRoom);
      }
    } else if (key == kRoomOpenKey || key == kRoomVisibleKey) {
      if (!value.Get<bool>()) return key + " must be true or false";
    } else {
      return "unknown room option " + key;
    }
  }
  return {};
}

// Dereferences the values without a test, so the options must have passed CheckRoomOptions.
void RoomServer::ApplyRoomOptions(Room& room, const ValueMap& options) {
  for (const auto& [key, value] : options) {
    if (key == kRoomMaxPlayersKey) room.SetMaxPlayers(static_cast<uint8_t>(*value.Get<int32_t>()));
    if (key == kRoomOpenKey) room.SetOpen(*value.Get<bool>());
    if (key == kRoomVisibleKey) room.SetVisible(*value.Get<bool>());
  }
}

void RoomServer::HandleSetMaster(Peer& peer, const SetMaster& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  if (room.Master() != peer.actor) return Notify(peer, NoticeCode::NotMaster);
  Room::Member* target = room.FindMember(m.actor);
  // An inactive member cannot become master, since nobody would be connected to act as one.
  if (!target || !target->active) return Notify(peer, NoticeCode::BadTarget);
  // Handing the role to oneself changes nothing and is not announced.
  if (m.actor == room.Master()) return;
  AssignMaster(room, m.actor);
  Broadcast(room, MasterChanged{m.actor});
}

void RoomServer::HandleRpc(Peer& peer, SendRpc& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  if (m.operation.empty() || !ValidName(m.operation)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "bad operation name");
  }
  if (!ValidName(m.scene.name)) return Kick(peer, DisconnectCause::ProtocolAbuse, "bad scene name");
  Room& room = *peer.room;
  // Strings and arguments move out of m here; m.mode and m.replaceKey are still read below. The
  // sender and the time are the server's own values, not the client's.
  RpcEvent event{m.objectId,
                 std::move(m.operation),
                 m.mode,
                 std::move(m.args),
                 peer.actor,
                 now_,
                 peer.actor == room.Master(),
                 std::move(m.scene)};
  if (IsBuffered(m.mode)) {
    Room::Replaced replaced = room.WouldReplace(event, m.replaceKey);
    // Calls this one replaces free their places: with 100 of 100 buffered and one replaced, 99 is
    // under the limit and the call goes in.
    if (room.Buffered().size() - replaced.count >= settings_.maxBufferedCallsPerRoom) {
      return Kick(peer, DisconnectCause::ProtocolAbuse,
                  "more than " + std::to_string(settings_.maxBufferedCallsPerRoom) +
                      " buffered calls in the room");
    }
    size_t bytes = EncodedSize(event);
    // Signed, because a replacement may be smaller: 80 bytes in place of 200 gives -120, which
    // FitsStorage lets through.
    int64_t growth = static_cast<int64_t>(bytes) - static_cast<int64_t>(replaced.bytes);
    if (!FitsStorage(peer, room, growth)) return;
  }
  // One encoding serves the members now and, for a buffered call, every later joiner.
  PacketRef packet = Pack(event);
  if (IsBuffered(m.mode)) {
    room.AddBuffered(event, EncodedSize(event), m.replaceKey);
    room.AppendReplay(packet);
  }
  // Via the server, the sender receives its own call in the same order as everyone else.
  SendToPeers(room.ActivePeers(IsViaServer(m.mode) ? 0 : peer.id), packet, "RpcEvent");
}

// Bad names and exceeded room limits cost the connection, while an unusable object id earns a
// notice and the peer stays.
void RoomServer::HandleInstantiate(Peer& peer, Instantiate& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  if (m.templateName.empty() || !ValidName(m.templateName)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "bad template name");
  }
  if (!ValidName(m.scene.name)) return Kick(peer, DisconnectCause::ProtocolAbuse, "bad scene name");
  // Each actor has its own block of ids, so clients can number objects without asking. If
  // kObjectIdsPerActor were 1000, actor 3 could use 3000 to 3999. Ids below the first block belong
  // to scene objects (see HandleStream).
  if (m.objectId <= 0 || m.objectId / kObjectIdsPerActor != peer.actor) {
    return Notify(peer, NoticeCode::ObjectIdInvalid, std::to_string(m.objectId));
  }
  if (room.Objects().count(m.objectId)) {
    return Notify(peer, NoticeCode::ObjectIdInUse, std::to_string(m.objectId));
  }
  if (room.Objects().size() >= settings_.maxObjectsPerRoom) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                "more than " + std::to_string(settings_.maxObjectsPerRoom) +
                    " network objects in the room");
  }
  InstantiateEvent event{m.objectId,
                         std::move(m.templateName),
                         m.position,
                         m.rotation,
                         std::move(m.data),
                         peer.actor,
                         peer.nickname,
                         peer.actor,
                         now_,
                         std::move(m.scene)};
  // Measured and packed before AddObject, which is given the event by move.
  size_t bytes = EncodedSize(event);
  if (!FitsStorage(peer, room, static_cast<int64_t>(bytes))) return;
  PacketRef packet = Pack(event);
  room.AddObject(std::move(event), bytes);
  room.AppendReplay(packet);
  SendToPeers(room.ActivePeers(peer.id), packet, "InstantiateEvent");
}

// The owner may destroy an object, and so may the master. The requester is left out of the
// broadcast.
void RoomServer::HandleDestroy(Peer& peer, const Destroy& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  auto it = room.Objects().find(m.objectId);
  if (it == room.Objects().end()) return Notify(peer, NoticeCode::BadTarget, "no such object");
  if (it->second.event.owner != peer.actor && room.Master() != peer.actor) {
    return Notify(peer, NoticeCode::NotOwner, std::to_string(m.objectId));
  }
  // The iterator found above must not be used after this.
  room.RemoveObject(m.objectId);
  Broadcast(room, DestroyEvent{m.objectId, peer.actor}, peer.id);
}

void RoomServer::HandleStream(Peer& peer, StreamData& m) {
  if (!peer.room) return;  // late packets after a leave are normal on this channel
  if (!ValidName(m.scene.name)) return Kick(peer, DisconnectCause::ProtocolAbuse, "bad scene name");
  Room& room = *peer.room;
  bool master = room.Master() == peer.actor;
  // Entries for objects the sender does not own are left out without a notice, and the rest still
  // go. Ownership may have changed while the packet was under way.
  std::erase_if(m.entries, [&](const StreamEntry& e) {
    if (e.objectId < kObjectIdsPerActor) return !master;  // scene objects: the master streams
    auto it = room.Objects().find(e.objectId);
    return it == room.Objects().end() || it->second.event.owner != peer.actor;
  });
  if (m.entries.empty()) return;
  // One event and one encoding are shared by the receivers, which is why ReplaceStream builds a
  // new packet instead of editing a held one.
  auto stream = std::make_shared<StreamPacket>();
  stream->event = StreamEvent{peer.actor, std::move(m.entries), std::move(m.scene)};
  stream->packet = Pack(stream->event, Channel::Unreliable);
  for (const Room::Member& member : room.Members()) {
    if (!member.active || member.peer == peer.id) continue;
    if (Peer* receiver = FindPeer(member.peer)) DeliverStream(*receiver, stream);
  }
}

// On false the peer has been kicked and has left, perhaps taking the room with it, so the caller
// must return without touching either. Growth of zero or less passes even when the room is already
// over the limit.
bool RoomServer::FitsStorage(Peer& peer, Room& room, int64_t growth) {
  if (growth <= 0 ||
      room.StoredBytes() + static_cast<size_t>(growth) <= settings_.maxStoredBytesPerRoom) {
    return true;
  }
  Kick(peer, DisconnectCause::ProtocolAbuse,
       "the room would keep more than " + std::to_string(settings_.maxStoredBytesPerRoom) +
           " bytes");
  return false;
}

// Says Goodbye, takes the peer out of its room and ends the connection; a second call does
// nothing. The entry in peers_ stays until the Disconnected event, but a room reference may be
// dead afterwards.
void RoomServer::Kick(Peer& peer, DisconnectCause cause, const std::string& detail) {
  if (peer.closing) return;
  log_.Warning("dropping " + PeerLabel(peer.id, peer.nickname) + ": " + DisconnectCauseName(cause) +
               ": " + Printable(detail));
  stats_.kicked++;
  stats_.kicksByCause[static_cast<size_t>(cause)]++;
  bool told = Deliver(peer, Pack(Goodbye{cause, detail}), "Goodbye");
  if (peer.room) LeaveCurrentRoom(peer, false);
  peer.closing = true;
  // The flush stands on the left of && so that it runs even when the Goodbye was refused.
  told = FlushPeer(peer) && told;
  // A peer that cannot take even the Goodbye has its queue thrown away with it.
  if (told) {
    transport_.Disconnect(peer.id, cause);
  } else {
    transport_.Drop(peer.id, cause);
  }
}

// Carries out the drops that OnSendFailed queued. They wait because a departure changes member
// lists and may delete rooms, which the code that was sending could still be walking.
void RoomServer::FlushDrops() {
  // A departure broadcasts to the room, which may fail for another member in turn.
  for (size_t i = 0; i < drops_.size(); ++i) {
    // Copied, because a departure below can append to drops_ and move its storage.
    PendingDrop drop = drops_[i];
    Peer* peer = FindPeer(drop.peer);
    // A peer queued twice, or kicked in the meantime, is closing by now and is handled once.
    if (!peer || peer->closing) continue;
    log_.Warning("dropping " + PeerLabel(peer->id, peer->nickname) + ": " +
                 DisconnectCauseName(drop.cause) + ": " + drop.detail);
    stats_.kicked++;
    stats_.kicksByCause[static_cast<size_t>(drop.cause)]++;
    if (peer->room) LeaveCurrentRoom(*peer, false);
    peer->closing = true;
    // Its queue is full, so neither the held packets nor a Goodbye would fit.
    if (drop.cause == DisconnectCause::TooSlow) {
      ForgetHeld(*peer);
      transport_.Drop(peer->id, drop.cause);
      continue;
    }
    // Not the peer's doing: it is told why, after what was held for it, if its queue still
    // takes the Goodbye.
    bool flushed = FlushPeer(*peer);
    PacketRef goodbye = Pack(Goodbye{drop.cause, drop.detail});
    // Sent straight through the transport, because Deliver refuses a peer that is closing or
    // dropping.
    if (flushed && goodbye && transport_.SendPacket(peer->id, *goodbye) == SendResult::Sent) {
      transport_.Disconnect(peer->id, drop.cause);
    } else {
      transport_.Drop(peer->id, drop.cause);
    }
  }
  drops_.clear();
}

// Kicks the peer when the budget is spent, so a caller returns on false without answering.
bool RoomServer::TakeJoinToken(Peer& peer) {
  if (!peer.joins.Spend(now_)) {
    Kick(peer, DisconnectCause::ProtocolAbuse,
         "more than " + std::to_string(settings_.maxJoinsPerSecond) +
             " joins and leaves per second");
    return false;
  }
  return true;
}

void RoomServer::Notify(Peer& peer, NoticeCode code, const std::string& detail) {
  Send(peer, Notice{code, detail});
}

// Encodes into a buffer that the next call clears, so MakePacket has to be done with the bytes
// when it returns. The result may be null; Deliver turns that into a failed send.
PacketRef RoomServer::Pack(const Message& m, Channel channel) {
  scratch_.clear();
  EncodeInto(m, scratch_);
  return transport_.MakePacket(channel, scratch_);
}

bool RoomServer::Deliver(Peer& peer, const PacketRef& packet, const char* what) {
  // Nothing more goes to a peer on its way out; that is a choice, not a failure. Kick's Goodbye
  // is the one message sent to a closing peer, and it is sent before the peer is marked.
  if (peer.closing || peer.dropping) return false;
  if (!packet) {
    OnSendFailed(peer, SendResult::Failed, what, 0);
    return false;
  }
  // While Ticking, reliable packets wait for the tick; unreliable ones handed in here go at once,
  // as DeliverStream does the holding for streams. True therefore means accepted, not necessarily
  // sent.
  if (!Ticking() || packet->GetChannel() != Channel::Reliable) {
    if (!SendOut(peer, packet, what)) return false;
    stats_.messagesOut++;
    stats_.bytesOut += packet->Bytes().size();
    return true;
  }
  if (!Hold(peer, packet->Bytes().size(), what)) return false;
  peer.heldReliable.push_back(packet);
  return true;
}

void RoomServer::DeliverStream(Peer& peer, const StreamRef& stream) {
  if (!Ticking()) {
    Deliver(peer, stream->packet, "StreamEvent");
    return;
  }
  if (peer.closing || peer.dropping || !stream->packet) return;
  // Outdated state goes first, so its cost is given back before Hold tests whether the new packet
  // fits.
  ReplaceStream(peer, stream->event);
  if (!Hold(peer, stream->packet->Bytes().size(), "StreamEvent")) return;
  peer.heldStream.push_back(stream);
}

// Books a packet's cost and arranges its flush. The caller must add the packet to a held list
// after true, or heldCost no longer matches what is held.
bool RoomServer::Hold(Peer& peer, size_t bytes, const char* what) {
  // Found now, while the message can still be named; at the tick it would fail as part of "held
  // messages".
  if (bytes > transport_.MaxPacketBytes()) {
    OnSendFailed(peer, SendResult::TooLarge, what, bytes);
    return false;
  }
  // Held messages count as if each were queued alone, which a batch never exceeds (its framing
  // is a few bytes per message, a packet's bookkeeping far more), so the bound holds when they
  // leave.
  size_t cost = transport_.QueueCost(bytes);
  size_t limit = settings_.maxQueuedBytesPerPeer;
  if (limit > 0 && !transport_.QueueHasRoom(peer.id, peer.heldCost + cost, limit)) {
    OnSendFailed(peer, SendResult::QueueFull, what, bytes);
    return false;
  }
  peer.heldCost += cost;
  stats_.messagesOut++;
  stats_.bytesOut += bytes;
  // Members wait for the room's common pass, where equal batches are shared; a peer outside a room
  // gets a time of its own.
  if (peer.room) {
    ScheduleRoom(*peer.room);
  } else {
    SchedulePeer(peer);
  }
  return true;
}

// Aims at the room's next tick boundary. With a tick of 50,000 and an origin of 0, a clock of
// 120,000 gives 150,000; exactly on 150,000 it gives 200,000. A tick of 0 would divide by zero, so
// this must run just while Ticking.
void RoomServer::ScheduleRoom(Room& room) {
  if (room.tickPending) return;
  room.tickPending = true;
  int64_t tick = int64_t{settings_.sendTickMs} * 1000;
  int64_t at = now_ + tick - (now_ - room.tickOrigin) % tick;
  roomDue_.push_back({at, room.Age()});
  // std::greater puts the earliest time in front. A heap is needed because rooms have different
  // origins, so their due times do not come in order.
  std::push_heap(roomDue_.begin(), roomDue_.end(), std::greater<>{});
}

void RoomServer::SchedulePeer(Peer& peer) {
  if (peer.scheduled) return;
  peer.scheduled = true;
  // The delay is the same for each entry and now_ does not go back, so the queue stays sorted by
  // time without a heap.
  due_.push_back({peer.id, now_ + int64_t{settings_.sendTickMs} * 1000});
}

// Keeps the latest state per object among what is held. If a held packet has objects 5, 6 and 7
// and the newer one brings 6, the held one is rebuilt with 5 and 7; if the newer brings all three,
// it is erased.
void RoomServer::ReplaceStream(Peer& peer, const StreamEvent& newer) {
  auto isNewer = [&](const StreamEntry& e) {
    return std::any_of(newer.entries.begin(), newer.entries.end(),
                       [&](const StreamEntry& n) { return n.objectId == e.objectId; });
  };
  for (auto it = peer.heldStream.begin(); it != peer.heldStream.end();) {
    const StreamPacket& older = **it;
    size_t stale = static_cast<size_t>(
        std::count_if(older.event.entries.begin(), older.event.entries.end(), isNewer));
    if (stale == 0) {
      ++it;
      continue;
    }
    // Given back here for both outcomes below; a rebuilt packet is charged again at its own size.
    peer.heldCost -= transport_.QueueCost(older.packet->Bytes().size());
    if (stale == older.event.entries.size()) {
      it = peer.heldStream.erase(it);
      continue;
    }
    // Only some of its objects have newer state: the rest still go, in a packet of their own.
    auto rest = std::make_shared<StreamPacket>();
    rest->event.sender = older.event.sender;
    rest->event.scene = older.event.scene;
    for (const StreamEntry& e : older.event.entries) {
      if (!isNewer(e)) rest->event.entries.push_back(e);
    }
    rest->packet = Pack(rest->event, Channel::Unreliable);
    // If the rest cannot be packed it is given up, its cost being off the books already.
    if (!rest->packet) {
      it = peer.heldStream.erase(it);
      continue;
    }
    peer.heldCost += transport_.QueueCost(rest->packet->Bytes().size());
    *it = std::move(rest);
    ++it;
  }
}

// Sends what has come due, peers first and then rooms. An entry can be out of date, so each is
// checked against the peer's or room's own flag before it counts.
void RoomServer::FlushDue() {
  while (!due_.empty() && due_.front().at <= now_) {
    PeerId id = due_.front().peer;
    due_.pop_front();
    Peer* peer = FindPeer(id);
    if (!peer || !peer->scheduled) continue;
    FlushPeer(*peer);
  }
  while (!roomDue_.empty() && roomDue_.front().at <= now_) {
    // Read before pop_heap, which moves the front entry to the back.
    uint64_t age = roomDue_.front().room;
    std::pop_heap(roomDue_.begin(), roomDue_.end(), std::greater<>{});
    roomDue_.pop_back();
    auto it = roomsByAge_.find(age);
    if (it == roomsByAge_.end() || !it->second->tickPending) continue;
    FlushRoom(*it->second);
  }
  // Drops come after both loops. Their departures may hold new broadcasts, which wait for their
  // own tick.
  FlushDrops();
}

void RoomServer::FlushRoom(Room& room) {
  // Cleared before sending, so that whatever is held from now on can schedule the next tick.
  room.tickPending = false;
  shared_.clear();
  // A failed send only queues a drop (FlushDrops), so the member list holds still meanwhile.
  for (const Room::Member& member : room.Members()) {
    if (!member.active) continue;
    Peer* peer = FindPeer(member.peer);
    if (peer && peer->room == &room) FlushPeer(*peer, &shared_);
  }
  // Emptied again so that the shared packets are not kept alive until the next room's pass.
  shared_.clear();
}

// Sends what is held for one peer and returns false if any of it failed; with nothing held it
// returns true. Without a shared list, as from Kick or FlushDue, the batches are built for this
// peer alone.
bool RoomServer::FlushPeer(Peer& peer, std::vector<SharedBatch>* shared) {
  peer.scheduled = false;
  if (peer.heldReliable.empty() && peer.heldStream.empty()) return true;
  // The held vectors trade places with scratch ones, so their storage is reused from tick to
  // tick rather than allocated again for every peer.
  flushReliable_.clear();
  std::swap(flushReliable_, peer.heldReliable);
  flushStream_.clear();
  // Just the encoded packets are needed now; the decoded events served ReplaceStream while they
  // were held.
  for (const StreamRef& s : peer.heldStream) flushStream_.push_back(s->packet);
  ForgetHeld(peer);
  bool sent = SendHeld(peer, flushReliable_, Channel::Reliable, shared);
  // A peer that could not take its reliable traffic is dropped; its stream no longer matters.
  sent = sent && SendHeld(peer, flushStream_, Channel::Unreliable, shared);
  flushStream_.clear();
  return sent;
}

bool RoomServer::SendHeld(Peer& peer, const std::vector<PacketRef>& packets, Channel channel,
                          std::vector<SharedBatch>* shared) {
  if (packets.empty()) return true;
  std::vector<PacketRef>& own = batchesScratch_;
  own.clear();
  const std::vector<PacketRef>* out = &own;
  // A batch can be reused if the member holds the same packets in the same order on the same
  // channel.
  auto same = [&](const SharedBatch& b) { return b.channel == channel && b.held == packets; };
  auto found = shared ? std::find_if(shared->begin(), shared->end(), same)
                      : std::vector<SharedBatch>::iterator{};
  if (shared && found != shared->end()) {
    out = &found->out;
  } else if (shared && shared->size() < kSharedBatchesPerPass) {
    // The reference into the vector is good for the rest of this call, since nothing more is added
    // to it.
    SharedBatch& made = shared->emplace_back(SharedBatch{channel, packets, {}});
    MakeBatches(made.held, channel, made.out);
    out = &made.out;
  } else {
    MakeBatches(packets, channel, own);
  }
  // Stops at the first failure: the peer is then marked for dropping, and later packets are not
  // tried.
  bool sent = std::all_of(out->begin(), out->end(), [&](const PacketRef& packet) {
    return SendOut(peer, packet, "held messages");
  });
  own.clear();
  return sent;
}

// Joins packets in order into batches of up to maxBatchBytes. Leaving framing aside, sizes 400,
// 400, 400 and 2000 under a limit of 1000 come out as a batch of two, the third packet as it was,
// and the large one by itself.
void RoomServer::MakeBatches(const std::vector<PacketRef>& packets, Channel channel,
                             std::vector<PacketRef>& out) {
  BatchWriter batch(settings_.maxBatchBytes);
  const PacketRef* first = nullptr;
  auto close = [&] {
    size_t count = batch.Count();
    if (count == 0) return;
    // A batch of one goes out as the original packet, with no batch framing and no new packet to
    // build.
    if (count == 1) {
      batch.Clear();
      out.push_back(*first);
      return;
    }
    batch.Take(batchScratch_);
    out.push_back(transport_.MakePacket(channel, batchScratch_));
  };
  for (const PacketRef& packet : packets) {
    size_t bytes = packet->Bytes().size();
    if (batch.TooLargeToShare(bytes)) {
      // What came before the large packet has to go out before it, or the order would break.
      close();
      out.push_back(packet);
      continue;
    }
    if (!batch.Fits(bytes)) close();
    if (batch.Count() == 0) first = &packet;
    batch.Add(packet->Bytes());
  }
  close();
}

// A null packet counts as Failed. packetsOut counts what reaches the transport while messagesOut
// counts messages, so a batch of ten adds one to the former.
bool RoomServer::SendOut(Peer& peer, const PacketRef& packet, const char* what) {
  SendResult result = packet ? transport_.SendPacket(peer.id, *packet) : SendResult::Failed;
  if (result != SendResult::Sent) {
    OnSendFailed(peer, result, what, packet ? packet->Bytes().size() : 0);
    return false;
  }
  stats_.packetsOut++;
  return true;
}

// heldCost is the sum over both lists, so the three are reset together.
void RoomServer::ForgetHeld(Peer& peer) {
  peer.heldReliable.clear();
  peer.heldStream.clear();
  peer.heldCost = 0;
}

// Touches neither rooms nor the connection, so it can be called in the middle of a walk over
// members. Setting dropping makes Deliver turn down whatever follows until FlushDrops has run.
void RoomServer::OnSendFailed(Peer& peer, SendResult result, const char* what, size_t bytes) {
  stats_.sendFailures++;
  peer.dropping = true;
  std::string detail = std::string(what) + " of " + std::to_string(bytes) +
                       " bytes not sent: " + SendResultName(result);
  switch (result) {
    case SendResult::NoPeer:
      // The transport let the peer go already; its Disconnected event is on the way and does the
      // rest. Until then nothing more is sent to it.
      log_.Info("message to " + PeerLabel(peer.id, peer.nickname) + " dropped: " + detail);
      return;
    case SendResult::QueueFull:
      log_.Warning("send queue of " + PeerLabel(peer.id, peer.nickname) + " full (" +
                   std::to_string(transport_.QueuedBytes(peer.id)) + " of " +
                   std::to_string(settings_.maxQueuedBytesPerPeer) + " bytes): " + detail);
      drops_.push_back({peer.id, DisconnectCause::TooSlow,
                        "more than " + std::to_string(settings_.maxQueuedBytesPerPeer) +
                            " bytes waiting to be read"});
      return;
    case SendResult::TooLarge:
    case SendResult::Failed:
    // Callers pass failures alone, so Sent does not occur here; listing it keeps the switch
    // complete.
    case SendResult::Sent:
      log_.Error("could not deliver to " + PeerLabel(peer.id, peer.nickname) + ": " + detail);
      drops_.push_back({peer.id, DisconnectCause::ServerError, detail});
      return;
  }
}

// The result is not returned: a failure shows in peer.dropping, which OnReceived checks after each
// message.
void RoomServer::Send(Peer& peer, const Message& m, Channel channel) {
  Deliver(peer, Pack(m, channel), MessageName(m));
}

// Looks each id up afresh and passes over those no longer in peers_.
void RoomServer::SendToPeers(const std::vector<PeerId>& peers, const PacketRef& packet,
                             const char* what) {
  for (PeerId id : peers) {
    if (Peer* peer = FindPeer(id)) Deliver(*peer, packet, what);
  }
}

// Encodes once for all receivers, and not at all if nobody is there. An except of 0 leaves nobody
// out.
void RoomServer::Broadcast(Room& room, const Message& m, PeerId except) {
  std::vector<PeerId> peers = room.ActivePeers(except);
  if (peers.empty()) return;
  SendToPeers(peers, Pack(m), MessageName(m));
}

}  // namespace net
