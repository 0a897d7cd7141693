/*
 * Admits clients and room servers (shards) over one transport, keeps a directory of the rooms the
 * shards report, and redirects clients to the shard that holds or will hold their room. Service
 * drives it: events go through OnReceived and Dispatch to the client or shard handlers, then
 * timeouts are checked. Three tables work together: shards_ holds each shard's last report,
 * roomIndex_ maps a room to its shard, and reservations_ covers rooms promised but not yet
 * reported. Dropping a peer only marks it closing; its entry goes when the transport reports the
 * disconnect.
 */
#include "net/server/FrontEnd.h"

#include <algorithm>
#include <cstdio>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "net/protocol/Printable.h"
#include "net/server/ShardAuth.h"

namespace net {

namespace {

// This is 100 ms, so a timeout is noticed up to that much late, plus the wait for the next Service
// call.
constexpr int64_t kExpiryCheckMicros = 100'000;

}  // namespace

// random_ reads its seed from settings_, since the parameter has been moved from by then; this
// needs settings_ declared ahead of random_. A seed of 0 asks for a random one.
FrontEnd::FrontEnd(Transport& transport, engine::Log& log, FrontEndSettings settings)
    : transport_(transport),
      log_(log),
      settings_(std::move(settings)),
      random_(settings_.seed ? settings_.seed : std::random_device{}()) {
  // A burst below the rate is raised to it: 50 per second with a burst of 10 becomes a burst of
  // 50.
  settings_.maxMessageBurst = std::max(settings_.maxMessageBurst, settings_.maxMessagesPerSecond);
}

FrontEnd::Peer* FrontEnd::FindPeer(PeerId id) {
  auto it = peers_.find(id);
  return it == peers_.end() ? nullptr : &it->second;
}

void FrontEnd::Service(int64_t nowMicros) {
  // now_ never runs backwards, even if the caller's clock does, so ages and deadlines computed
  // from it stay consistent.
  now_ = std::max(now_, nowMicros);
  TransportEvent event;
  while (transport_.Poll(event)) {
    switch (event.type) {
      case TransportEvent::Type::Connected:
        OnConnected(event.peer);
        break;
      case TransportEvent::Type::Disconnected:
        OnDisconnected(event.peer);
        break;
      case TransportEvent::Type::Received:
        // Packets still queued from a peer that is being dropped are ignored.
        if (Peer* peer = FindPeer(event.peer); peer && !peer->closing) {
          OnReceived(*peer, event.channel, event.data);
        }
        break;
    }
  }
  if (now_ >= nextExpiry_) {
    nextExpiry_ = now_ + kExpiryCheckMicros;
    Expire();
  }
}

// Peers are marked, not erased, so the loop stays valid and a second call does not send the
// goodbyes again.
void FrontEnd::Shutdown() {
  for (auto& [id, peer] : peers_) {
    if (peer.closing) continue;
    if (!peer.shard) Send(peer, Goodbye{DisconnectCause::ShutDown, "the server is shutting down"});
    peer.closing = true;
    transport_.Disconnect(id, DisconnectCause::ShutDown);
  }
  transport_.Flush();
}

void FrontEnd::OnConnected(PeerId id) {
  // One limit covers both kinds, as a new link has not yet said whether it is a client or a shard:
  // with 1000 and 8, the 1009th is refused. A refused peer gets no entry, so its later events find
  // nothing.
  if (peers_.size() >= settings_.maxPeers + settings_.maxShards) {
    log_.Warning("refused peer " + std::to_string(id) + ": front end full");
    transport_.Disconnect(id, DisconnectCause::ServerFull);
    return;
  }
  Peer& peer = peers_[id];
  peer.id = id;
  peer.messages = RateBudget(settings_.maxMessagesPerSecond, settings_.maxMessageBurst, now_);
  peer.connectedAt = now_;
}

void FrontEnd::OnDisconnected(PeerId id) {
  Peer* peer = FindPeer(id);
  if (!peer) return;
  // The shard's name is stored in the peer, so the drop has to come before the erase.
  if (peer->shard) DropShard(peer->shardName, "its link closed");
  peers_.erase(id);
}

void FrontEnd::OnReceived(Peer& peer, Channel channel, const std::vector<uint8_t>& data) {
  stats_.messagesIn++;
  stats_.bytesIn += data.size();
  // A link counts as a shard only after its proof. Until then it has the client size limit, the
  // message budget and the hello timeout.
  size_t limit = peer.shard ? settings_.maxBeatBytes : settings_.maxClientBytes;
  if (channel != Channel::Reliable) return;  // nothing the front end serves is streamed
  if (data.size() > limit) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                "message of " + std::to_string(data.size()) + " bytes over the limit of " +
                    std::to_string(limit));
  }
  if (!peer.shard) {
    // One message is charged before decoding and the rest after, when their number is known: a
    // batch of five costs 1 + 4.
    if (!peer.messages.Spend(now_)) {
      return Kick(
          peer, DisconnectCause::ProtocolAbuse,
          "more than " + std::to_string(settings_.maxMessagesPerSecond) + " messages per second");
    }
  }
  std::string error;
  std::vector<Message> messages;
  if (!DecodePacket(data, messages, &error)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "malformed message: " + error);
  }
  // A client flushes once per frame, so its requests may come batched; each counts on its own.
  if (!peer.shard && messages.size() > 1) {
    if (!peer.messages.Spend(now_, static_cast<double>(messages.size() - 1))) {
      return Kick(
          peer, DisconnectCause::ProtocolAbuse,
          "more than " + std::to_string(settings_.maxMessagesPerSecond) + " messages per second");
    }
  }
  // Copied, as the reference may dangle after a Dispatch. The check in the loop compares addresses
  // before it reads peer.closing.
  PeerId id = peer.id;
  for (Message& message : messages) {
    if (!Dispatch(peer, message)) return;
    // A request may have ended the connection.
    auto it = peers_.find(id);
    if (it == peers_.end() || &it->second != &peer || peer.closing) return;
  }
}

// False means the peer was dropped right here. True does not mean it survived, since the handlers
// may kick it too, so the caller checks again.
bool FrontEnd::Dispatch(Peer& peer, Message& message) {
  if (!IsClientMessage(message)) {
    Kick(peer, DisconnectCause::ProtocolAbuse,
         std::string("server message ") + MessageName(message) + " sent to the front end");
    return false;
  }
  if (IsShardMessage(message)) {
    HandleShard(peer, message);
    return true;
  }
  // A set nonce marks a link that has begun the shard handshake, so from its ShardHello on it can
  // no longer act as a client.
  if (peer.shard || !peer.nonce.empty()) {
    Kick(peer, DisconnectCause::ProtocolAbuse, "a shard sent a client's request");
    return false;
  }
  HandleClient(peer, message);
  return true;
}

// ---- shards ----

void FrontEnd::HandleShard(Peer& peer, Message& message) {
  // The handshake runs ShardHello, ShardChallenge, ShardProof, ShardAccepted, and beats follow.
  // Two fields hold its state: a set nonce means a proof is awaited, and the shard flag means
  // registered. With neither, only ShardHello is accepted.
  if (peer.greeted) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "a client sent a shard's message");
  }
  if (auto* hello = std::get_if<ShardHello>(&message)) {
    if (peer.shard || !peer.nonce.empty()) {
      return Kick(peer, DisconnectCause::ProtocolAbuse, "second ShardHello");
    }
    if (hello->protocolVersion != kProtocolVersion) {
      return Kick(peer, DisconnectCause::VersionMismatch,
                  "shard speaks protocol " + std::to_string(hello->protocolVersion));
    }
    // An empty shard name must not get in, because PickShard returns an empty string to say that
    // there is no shard.
    if (hello->shard.empty() || hello->shard.size() > settings_.maxNameBytes ||
        hello->address.empty() || hello->address.size() > settings_.maxNameBytes ||
        HasControlCharacters(hello->shard) || HasControlCharacters(hello->address)) {
      return Kick(peer, DisconnectCause::ProtocolAbuse, "bad shard name or address");
    }
    peer.shardName = hello->shard;
    peer.shardAddress = hello->address;
    peer.nonce = NewShardNonce();
    return Send(peer, ShardChallenge{peer.nonce});
  }
  if (auto* proof = std::get_if<ShardProof>(&message)) {
    if (peer.shard || peer.nonce.empty()) {
      return Kick(peer, DisconnectCause::ProtocolAbuse, "ShardProof out of turn");
    }
    if (!ShardProofValid(settings_.secret, peer.nonce, proof->mac)) {
      return Kick(peer, DisconnectCause::ProtocolAbuse,
                  "shard '" + peer.shardName + "' does not hold the shared secret");
    }
    return Register(peer);
  }
  if (auto* beat = std::get_if<ShardBeat>(&message)) {
    if (!peer.shard) return Kick(peer, DisconnectCause::ProtocolAbuse, "beat before registering");
    return TakeBeat(peer, *beat);
  }
}

void FrontEnd::Register(Peer& peer) {
  auto existing = shards_.find(peer.shardName);
  // A shard that registers again replaces its own entry, so it is let in even when the table is
  // full.
  if (existing == shards_.end() && shards_.size() >= settings_.maxShards) {
    return Kick(peer, DisconnectCause::ServerFull, "the front end holds its most shards");
  }
  if (existing != shards_.end()) {
    // The same shard again (it restarted, or its old link has not timed out yet): the new link
    // wins and the old one closes.
    PeerId old = existing->second.peer;
    DropShard(peer.shardName, "it registered again");
    if (Peer* oldPeer = FindPeer(old); oldPeer && old != peer.id) {
      // Cleared because OnDisconnected would otherwise drop the shard by name when the old link
      // closes, and by then that name belongs to the new link.
      oldPeer->shard = false;
      oldPeer->closing = true;
      transport_.Disconnect(old, DisconnectCause::ClientLeft);
    }
  }
  peer.shard = true;
  peer.nonce.clear();
  Shard& shard = shards_[peer.shardName];
  shard.peer = peer.id;
  shard.address = peer.shardAddress;
  // Registration counts as the first beat, which gives the shard a full timeout to send a real
  // one.
  shard.lastBeat = now_;
  log_.Info("shard " + peer.shardName + " registered at " + peer.shardAddress);
  Send(peer, ShardAccepted{});
}

// A beat is the shard's whole room list, not a change to it, so its old index entries go first and
// the reported ones are added after. If it had r1 and r2 and now reports r2 and r3, r1 leaves the
// index and r3 enters.
void FrontEnd::TakeBeat(Peer& peer, ShardBeat& beat) {
  Shard& shard = shards_[peer.shardName];
  for (const auto& entry : shard.rooms) {
    auto it = roomIndex_.find(entry.name);
    if (it != roomIndex_.end() && it->second == peer.shardName) roomIndex_.erase(it);
  }
  // emplace leaves an existing entry alone, so a room indexed for another shard keeps its owner
  // and is cut from this beat. That keeps shard.rooms in step with roomIndex_, which FindRoom
  // relies on.
  std::erase_if(beat.rooms, [&](const DirectoryEntry& e) {
    auto [it, added] = roomIndex_.emplace(e.name, peer.shardName);
    if (added || it->second == peer.shardName) return false;
    log_.Warning("shard " + peer.shardName + " holds room " + e.name + " that shard " + it->second +
                 " holds too; the first keeps it");
    return true;
  });
  for (const auto& e : beat.rooms) {
    // The room exists now, so the promise is fulfilled. A reservation that names another shard
    // stays.
    auto r = reservations_.find(e.name);
    if (r != reservations_.end() && r->second.shard == peer.shardName) reservations_.erase(r);
  }
  shard.rooms = std::move(beat.rooms);
  shard.peers = beat.peers;
  shard.lastBeat = now_;
}

// Clears the shard out of all three tables, but leaves the peer's flag and connection to the
// caller. The index entries are found through the shard's last report, so the shard itself is
// erased last.
void FrontEnd::DropShard(const std::string& name, const std::string& why) {
  auto it = shards_.find(name);
  if (it == shards_.end()) return;
  for (const auto& entry : it->second.rooms) {
    auto r = roomIndex_.find(entry.name);
    if (r != roomIndex_.end() && r->second == name) roomIndex_.erase(r);
  }
  // The promised rooms will not come from this shard any more, and their names become free for
  // another one at once.
  std::erase_if(reservations_, [&](const auto& r) { return r.second.shard == name; });
  log_.Warning("shard " + name + " left the directory with its " +
               std::to_string(it->second.rooms.size()) + " rooms: " + why);
  shards_.erase(it);
}

void FrontEnd::Expire() {
  // Names are copied out first, because DropShard erases from shards_ and must not do so inside
  // the loop over it.
  std::vector<std::string> silent;
  for (const auto& [name, shard] : shards_) {
    if (now_ - shard.lastBeat > settings_.shardTimeoutMicros) silent.push_back(name);
  }
  for (const auto& name : silent) {
    PeerId id = shards_[name].peer;
    DropShard(name, "it stopped beating");
    if (Peer* peer = FindPeer(id)) {
      peer->shard = false;
      peer->closing = true;
      transport_.Disconnect(id, DisconnectCause::Timeout);
    }
  }
  std::erase_if(reservations_, [&](const auto& r) { return r.second.until < now_; });
  for (auto& [id, peer] : peers_) {
    // This also catches a link that sent ShardHello but never a valid proof. Kick leaves the entry
    // in peers_, so it does not disturb the loop.
    if (!peer.greeted && !peer.shard && !peer.closing &&
        now_ - peer.connectedAt > settings_.helloTimeoutMicros) {
      Kick(peer, DisconnectCause::ProtocolAbuse, "no Hello in time");
    }
  }
}

// ---- clients ----

void FrontEnd::HandleHello(Peer& peer, const Hello& m) {
  if (peer.greeted) return Kick(peer, DisconnectCause::ProtocolAbuse, "second Hello");
  if (m.protocolVersion != kProtocolVersion) {
    return Kick(peer, DisconnectCause::VersionMismatch,
                "protocol version " + std::to_string(m.protocolVersion) + ", server speaks " +
                    std::to_string(kProtocolVersion));
  }
  // An empty appVersion in the settings accepts clients of any version.
  if (!settings_.appVersion.empty() && m.appVersion != settings_.appVersion) {
    return Kick(
        peer, DisconnectCause::VersionMismatch,
        "app version '" + m.appVersion + "', server expects '" + settings_.appVersion + "'");
  }
  if (m.nickname.size() > settings_.maxNicknameBytes) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "nickname too long");
  }
  if (HasControlCharacters(m.nickname)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "control characters in the nickname");
  }
  // Set before the Welcome is built, so PlayersOnline already counts this client: the first one,
  // with no players on the shards, reads 1.
  peer.greeted = true;
  peer.nickname = m.nickname;
  Send(peer, Welcome{now_, settings_.region, PlayersOnline(), RoomsOnline()});
}

void FrontEnd::HandleClient(Peer& peer, Message& message) {
  if (auto* hello = std::get_if<Hello>(&message)) return HandleHello(peer, *hello);
  if (!peer.greeted) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                std::string(MessageName(message)) + " before Hello");
  }
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, LobbyStatsRequest>) {
          Send(peer, LobbyStats{PlayersOnline(), RoomsOnline()});
        } else if constexpr (std::is_same_v<M, RoomListRequest>) {
          RoomList list;
          for (const auto& [name, shard] : shards_) {
            for (const auto& e : shard.rooms) {
              // This leaves only the current shard's loop. Once the list is full, each later shard
              // stops at its first room in the same way.
              if (list.rooms.size() >= settings_.maxRoomListEntries) break;
              if (!e.visible) continue;
              list.rooms.push_back({e.name, e.players, e.maxPlayers, e.open});
            }
          }
          Send(peer, list);
        } else if constexpr (std::is_same_v<M, CreateRoom>) {
          HandleCreate(peer, m.name, false);
        } else if constexpr (std::is_same_v<M, JoinOrCreate>) {
          HandleCreate(peer, m.name, true);
        } else if constexpr (std::is_same_v<M, JoinRoom>) {
          HandleJoin(peer, m.name, false);
        } else if constexpr (std::is_same_v<M, Rejoin>) {
          HandleJoin(peer, m.name, true);
        } else if constexpr (std::is_same_v<M, JoinRandom>) {
          HandleJoinRandom(peer, m);
        } else if constexpr (std::is_same_v<M, TimeRequest>) {
          // now_ is the time passed to Service, so requests handled in one call all get the same
          // server time.
          Send(peer, TimeReply{m.clientMicros, now_});
        } else if constexpr (std::is_same_v<M, StreamData>) {
          // late stream packets after a room are normal; nothing to do
        } else {
          Send(peer, Notice{NoticeCode::NotInRoom, {}});
        }
      },
      message);
}

// The result points into the shard's room list and is good only until that shard's next beat or
// its drop. Callers may read *shard only after a non-null result, as an unknown room leaves it
// untouched.
const DirectoryEntry* FrontEnd::FindRoom(const std::string& name, const Shard** shard) const {
  auto it = roomIndex_.find(name);
  if (it == roomIndex_.end()) return nullptr;
  auto s = shards_.find(it->second);
  if (s == shards_.end()) return nullptr;
  *shard = &s->second;
  for (const auto& e : s->second.rooms) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// A shard with 30 peers and one reservation weighs 50, so one with 45 and none is picked. On a tie
// the name that sorts first wins, and with no shards the result is empty.
std::string FrontEnd::PickShard() const {
  // Load: its players, plus a full room's worth for every room on its way there.
  std::map<std::string, size_t> load;
  for (const auto& [name, shard] : shards_) load[name] = shard.peers;
  for (const auto& [room, r] : reservations_) {
    if (auto it = load.find(r.shard); it != load.end()) it->second += 20;
  }
  std::string best;
  for (const auto& [name, l] : load) {
    if (best.empty() || l < load[best]) best = name;
  }
  return best;
}

// Formats 16 hexadecimal digits, keeps the first ten, and draws again while a listed or reserved
// room has that name.
std::string FrontEnd::GenerateRoomName() {
  for (;;) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random_()));
    std::string name(buf, 10);
    if (!roomIndex_.count(name) && !reservations_.count(name)) return name;
  }
}

void FrontEnd::HandleCreate(Peer& peer, const std::string& requested, bool orJoin) {
  if (requested.size() > settings_.maxNameBytes || HasControlCharacters(requested)) {
    return Send(peer, JoinFailed{JoinError::InvalidName, "too long or unprintable"});
  }
  const Shard* holder = nullptr;
  // An empty name asks for a generated one, so it never counts as existing. Reservations count
  // too: otherwise two clients asking for one name before the shard's next beat could be sent to
  // different shards.
  bool exists = !requested.empty() &&
                (FindRoom(requested, &holder) != nullptr || reservations_.count(requested) > 0);
  if (exists && orJoin) return HandleJoin(peer, requested, false);
  if (exists) return Send(peer, JoinFailed{JoinError::AlreadyExists, requested});
  std::string shardName = PickShard();
  if (shardName.empty()) {
    return Send(peer, JoinFailed{JoinError::ShardUnreachable, "no room server is available"});
  }
  const Shard& shard = shards_[shardName];
  std::string name = requested.empty() ? GenerateRoomName() : requested;
  // Until a beat confirms the room, this entry holds the name, lets others join by it, and adds to
  // the load PickShard sees, so a rush of creations spreads over the shards.
  reservations_[name] = {shardName, now_ + settings_.reservationMicros};
  // Reliable and ordered to the shard; the client still has to connect there, so the
  // reservation arrives first.
  if (Peer* link = FindPeer(shard.peer)) Send(*link, ShardReserve{name});
  Send(peer, Redirect{shard.address, name});
}

void FrontEnd::HandleJoin(Peer& peer, const std::string& name, bool rejoin) {
  const Shard* shard = nullptr;
  const DirectoryEntry* room = FindRoom(name, &shard);
  if (!room) {
    // Being made right now: the client that asked for it is on its way to the shard.
    auto r = reservations_.find(name);
    if (r != reservations_.end() && shards_.count(r->second.shard)) {
      return Send(peer, Redirect{shards_[r->second.shard].address, name});
    }
    return Send(peer, JoinFailed{rejoin ? JoinError::RejoinRefused : JoinError::NotFound, name});
  }
  // A rejoin is redirected even to a closed or full room, since the directory's figures do not
  // tell who is coming back.
  if (!rejoin && !room->open) return Send(peer, JoinFailed{JoinError::Closed, name});
  if (!rejoin && room->players >= room->maxPlayers) {
    return Send(peer, JoinFailed{JoinError::Full, name});
  }
  Send(peer, Redirect{shard->address, name});
}

void FrontEnd::HandleJoinRandom(Peer& peer, const JoinRandom& m) {
  // The first fitting room wins, not the fullest or emptiest. A request with maxPlayers 0 takes
  // any size, while 4 takes only rooms for exactly 4.
  for (const auto& [name, shard] : shards_) {
    for (const auto& e : shard.rooms) {
      if (!e.open || !e.visible || e.players >= e.maxPlayers) continue;
      if (m.maxPlayers != 0 && e.maxPlayers != m.maxPlayers) continue;
      if (!MatchesExpected(e.properties, m.expected)) continue;
      // The shard matches again when the client asks there: its view is the fresh one.
      return Send(peer, Redirect{shard.address, ""});
    }
  }
  Send(peer, JoinFailed{JoinError::NoMatch, "no open room matches"});
}

// ---- figures and sending ----

uint32_t FrontEnd::PlayersOnline() const {
  // Adds the clients greeted here to the peers each shard last reported, so the shards' part is as
  // old as their last beats.
  size_t players = 0;
  for (const auto& [id, peer] : peers_) {
    if (peer.greeted && !peer.closing) ++players;
  }
  for (const auto& [name, shard] : shards_) players += shard.peers;
  return static_cast<uint32_t>(players);
}

uint32_t FrontEnd::RoomsOnline() const {
  return static_cast<uint32_t>(roomIndex_.size());
}

std::vector<FrontEnd::ShardView> FrontEnd::Shards() const {
  std::vector<ShardView> out;
  for (const auto& [name, shard] : shards_) {
    // Summed from the room entries, so it can differ from shard.peers, which the shard reports as
    // a figure of its own.
    size_t players = 0;
    for (const auto& e : shard.rooms) players += e.players;
    out.push_back({name, shard.address, shard.peers, shard.rooms.size(), players});
  }
  return out;
}

// A reserved room already has its shard, so the answer is there right after a create. An empty
// string means that neither table knows the room.
std::string FrontEnd::ShardOf(const std::string& room) const {
  auto it = roomIndex_.find(room);
  if (it != roomIndex_.end()) return it->second;
  auto r = reservations_.find(room);
  return r == reservations_.end() ? std::string() : r->second.shard;
}

RoomServer::Stats FrontEnd::GetStats() const {
  // Unlike PlayersOnline, this includes links that have not greeted yet or are closing.
  size_t clients = 0;
  for (const auto& [id, peer] : peers_) {
    if (!peer.shard) ++clients;
  }
  stats_.peers = clients;
  stats_.rooms = roomIndex_.size();
  stats_.playersInRooms = 0;
  return stats_;
}

// The first cause wins: a later kick of the same peer returns at once, so the counters take it
// only once. The Goodbye must go out before the disconnect.
void FrontEnd::Kick(Peer& peer, DisconnectCause cause, const std::string& detail) {
  if (peer.closing) return;
  log_.Warning("front end dropping peer " + std::to_string(peer.id) +
               (peer.nickname.empty() ? "" : " (" + Printable(peer.nickname) + ")") + ": " +
               DisconnectCauseName(cause) + ": " + Printable(detail));
  stats_.kicked++;
  stats_.kicksByCause[static_cast<size_t>(cause)]++;
  Send(peer, Goodbye{cause, detail});
  // Dropped while the flag still tells that this link owns the registration. Clearing it
  // afterwards keeps OnDisconnected from dropping the name a second time.
  if (peer.shard) DropShard(peer.shardName, "it broke the protocol");
  peer.shard = false;
  peer.closing = true;
  transport_.Disconnect(peer.id, cause);
}

// Every message is encoded into the one scratch_ buffer, so its content lasts only until the next
// Send. The counters record what is handed to the transport, not what arrives.
void FrontEnd::Send(Peer& peer, const Message& m) {
  scratch_.clear();
  EncodeInto(m, scratch_);
  stats_.messagesOut++;
  stats_.bytesOut += scratch_.size();
  transport_.Send(peer.id, Channel::Reliable, scratch_);
}

}  // namespace net
