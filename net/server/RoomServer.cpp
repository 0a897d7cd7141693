#include "net/server/RoomServer.h"

#include <algorithm>
#include <cstdio>

#include "net/protocol/Codec.h"

namespace net {

namespace {

constexpr int64_t kExpiryCheckMicros = 100'000;

std::string PeerLabel(PeerId id, const std::string& nickname) {
  return "peer " + std::to_string(id) + (nickname.empty() ? "" : " (" + nickname + ")");
}

bool Matches(const ValueMap& have, const ValueMap& expected) {
  for (const auto& [key, value] : expected) {
    auto it = have.find(key);
    if (value.IsNone()) {
      if (it != have.end()) return false;
      continue;
    }
    if (it == have.end() || !(it->second == value)) return false;
  }
  return true;
}

}  // namespace

RoomServer::RoomServer(Transport& transport, engine::Log& log, RoomServerSettings settings)
    : transport_(transport),
      log_(log),
      settings_(std::move(settings)),
      random_(settings_.seed ? settings_.seed : std::random_device{}()) {
  if (settings_.maxPlayersPerRoom == 0) settings_.maxPlayersPerRoom = 1;
  if (settings_.maxMessageBurst < settings_.maxMessagesPerSecond) {
    settings_.maxMessageBurst = settings_.maxMessagesPerSecond;
  }
}

RoomServer::~RoomServer() = default;

RoomServer::Peer* RoomServer::FindPeer(PeerId id) {
  auto it = peers_.find(id);
  return it == peers_.end() ? nullptr : &it->second;
}

const Room* RoomServer::FindRoom(const std::string& name) const {
  auto it = rooms_.find(name);
  return it == rooms_.end() ? nullptr : it->second.get();
}

RoomServer::Stats RoomServer::GetStats() const {
  stats_.peers = peers_.size();
  stats_.rooms = rooms_.size();
  size_t players = 0;
  for (const auto& [name, room] : rooms_) players += room->ActiveCount();
  stats_.playersInRooms = players;
  return stats_;
}

void RoomServer::Service(int64_t nowMicros) {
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
  }
  if (now_ >= nextExpiry_) {
    nextExpiry_ = now_ + kExpiryCheckMicros;
    ExpireTimers();
  }
}

void RoomServer::Shutdown() {
  for (auto& [id, peer] : peers_) {
    if (peer.closing) continue;
    Send(peer, Goodbye{DisconnectCause::ShutDown, "the server is shutting down"});
    peer.closing = true;
    transport_.Disconnect(id, DisconnectCause::ShutDown);
  }
  transport_.Flush();
}

void RoomServer::OnConnected(PeerId id) {
  if (peers_.size() >= settings_.maxPeers) {
    // Told in the cause alone: the peer has sent nothing yet that could be answered.
    log_.Warning("refused peer " + std::to_string(id) + ": server full");
    transport_.Disconnect(id, DisconnectCause::ServerFull);
    return;
  }
  Peer& peer = peers_[id];
  peer.id = id;
  peer.tokens = settings_.maxMessageBurst;
  peer.lastRefill = now_;
  peer.connectedAt = now_;
}

void RoomServer::OnDisconnected(PeerId id, DisconnectCause cause) {
  Peer* peer = FindPeer(id);
  if (!peer) return;
  if (!peer->closing && peer->greeted) {
    log_.Info(PeerLabel(id, peer->nickname) + " disconnected: " + DisconnectCauseName(cause));
  }
  // A peer that drops off without leaving keeps its slot only if the room allows rejoins.
  if (peer->room) {
    bool inactive = peer->room->Options().playerTtlMs > 0 && cause == DisconnectCause::Timeout;
    LeaveCurrentRoom(*peer, inactive);
  }
  peers_.erase(id);
}

void RoomServer::OnReceived(PeerId id, Channel channel, const std::vector<uint8_t>& data) {
  Peer* peer = FindPeer(id);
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
  double elapsed = static_cast<double>(now_ - peer->lastRefill) / 1e6;
  peer->lastRefill = now_;
  peer->tokens = std::min<double>(settings_.maxMessageBurst,
                                  peer->tokens + elapsed * settings_.maxMessagesPerSecond);
  if (peer->tokens < 1) {
    return Kick(
        *peer, DisconnectCause::ProtocolAbuse,
        "more than " + std::to_string(settings_.maxMessagesPerSecond) + " messages per second");
  }
  peer->tokens -= 1;
  std::string error;
  auto message = Decode(data, &error);
  if (!message) return Kick(*peer, DisconnectCause::ProtocolAbuse, "malformed message: " + error);
  if (!IsClientMessage(*message)) {
    return Kick(*peer, DisconnectCause::ProtocolAbuse,
                std::string("server message ") + MessageName(*message) + " sent by a client");
  }
  Handle(*peer, *message);
}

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
          for (const auto& [age, room] : roomsByAge_) {
            if (list.rooms.size() >= settings_.maxRoomListEntries) break;
            if (!room->Options().visible) continue;
            list.rooms.push_back({room->Name(), static_cast<uint8_t>(room->Members().size()),
                                  room->Options().maxPlayers, room->Options().open});
          }
          Send(peer, list);
        } else if constexpr (std::is_same_v<M, CreateRoom>) {
          HandleCreate(peer, m.name, std::move(m.options), false);
        } else if constexpr (std::is_same_v<M, JoinOrCreate>) {
          HandleCreate(peer, m.name, std::move(m.options), true);
        } else if constexpr (std::is_same_v<M, JoinRoom>) {
          HandleJoin(peer, m.name);
        } else if constexpr (std::is_same_v<M, JoinRandom>) {
          HandleJoinRandom(peer, m);
        } else if constexpr (std::is_same_v<M, Rejoin>) {
          HandleRejoin(peer, m);
        } else if constexpr (std::is_same_v<M, LeaveRoom>) {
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
          Send(peer, TimeReply{m.clientMicros, now_});
        }
      },
      message);
}

void RoomServer::HandleHello(Peer& peer, Hello& m) {
  if (peer.greeted) return Kick(peer, DisconnectCause::ProtocolAbuse, "second Hello");
  if (m.protocolVersion != kProtocolVersion) {
    return Kick(peer, DisconnectCause::VersionMismatch,
                "protocol version " + std::to_string(m.protocolVersion) + ", server speaks " +
                    std::to_string(kProtocolVersion));
  }
  if (!settings_.appVersion.empty() && m.appVersion != settings_.appVersion) {
    return Kick(
        peer, DisconnectCause::VersionMismatch,
        "app version '" + m.appVersion + "', server expects '" + settings_.appVersion + "'");
  }
  if (m.nickname.size() > settings_.maxNicknameBytes) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "nickname too long");
  }
  peer.greeted = true;
  peer.nickname = std::move(m.nickname);
  Send(peer, Welcome{now_, settings_.region, static_cast<uint32_t>(peers_.size()),
                     static_cast<uint32_t>(rooms_.size())});
}

bool RoomServer::ValidName(const std::string& name) const {
  return name.size() <= settings_.maxNameBytes;
}

bool RoomServer::ValidKeys(const ValueMap& values) const {
  return std::all_of(values.begin(), values.end(), [&](const auto& kv) {
    return !kv.first.empty() && kv.first.size() <= settings_.maxNameBytes;
  });
}

std::string RoomServer::GenerateRoomName() {
  for (;;) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random_()));
    std::string name(buf, 10);
    if (!rooms_.count(name)) return name;
  }
}

uint64_t RoomServer::NewToken() {
  uint64_t t = 0;
  while (t == 0) t = random_();
  return t;
}

void RoomServer::HandleCreate(Peer& peer, const std::string& requested, RoomOptions options,
                              bool orJoin) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  if (!ValidName(requested)) return Send(peer, JoinFailed{JoinError::InvalidName, "too long"});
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
  if (options.properties.size() > settings_.maxPropertiesPerRoom ||
      !ValidKeys(options.properties)) {
    return Send(peer, JoinFailed{JoinError::InvalidOptions, "bad initial properties"});
  }
  if (std::any_of(options.properties.begin(), options.properties.end(),
                  [](const auto& kv) { return kv.first.starts_with('#'); })) {
    return Send(peer,
                JoinFailed{JoinError::InvalidOptions, "'#' keys are options, not properties"});
  }
  std::erase_if(options.properties, [](const auto& kv) { return kv.second.IsNone(); });
  if (options.maxPlayers == 0 || options.maxPlayers > settings_.maxPlayersPerRoom) {
    options.maxPlayers = settings_.maxPlayersPerRoom;
  }
  options.playerTtlMs = std::min(options.playerTtlMs, settings_.maxPlayerTtlMs);
  options.emptyRoomTtlMs = std::min(options.emptyRoomTtlMs, settings_.maxEmptyRoomTtlMs);
  std::string name = requested.empty() ? GenerateRoomName() : requested;
  auto room = std::make_unique<Room>(name, std::move(options), ++roomAge_);
  Room& ref = *room;
  roomsByAge_[ref.Age()] = &ref;
  rooms_[name] = std::move(room);
  EnterRoom(peer, ref, true);
}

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

void RoomServer::HandleJoin(Peer& peer, const std::string& name) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return Send(peer, JoinFailed{JoinError::NotFound, name});
  if (!CheckJoinable(peer, *it->second)) return;
  EnterRoom(peer, *it->second, false);
}

void RoomServer::HandleJoinRandom(Peer& peer, const JoinRandom& m) {
  if (peer.room) return Send(peer, JoinFailed{JoinError::AlreadyInRoom, peer.room->Name()});
  for (auto& [age, room] : roomsByAge_) {
    const RoomOptions& o = room->Options();
    if (!o.open || !o.visible || room->IsFull()) continue;
    if (m.maxPlayers != 0 && o.maxPlayers != m.maxPlayers) continue;
    if (!Matches(room->Properties(), m.expected)) continue;
    return EnterRoom(peer, *room, false);
  }
  Send(peer, JoinFailed{JoinError::NoMatch, "no open room matches"});
}

void RoomServer::EnterRoom(Peer& peer, Room& room, bool created) {
  uint64_t token = NewToken();
  Room::Member& member = room.AddMember(peer.id, peer.nickname, token);
  if (member.actor > kMaxActorNumber) {
    room.RemoveMember(member.actor);
    MaybeDeleteRoom(room);
    return Send(peer, JoinFailed{JoinError::Full, "the room has used up its actor numbers"});
  }
  peer.room = &room;
  peer.actor = member.actor;
  room.emptySince = -1;
  if (room.Master() == 0) AssignMaster(room, member.actor);
  SendJoined(peer, room, created, false, token);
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
  Send(peer, joined);
  // The reliable channel is ordered, so the replay lands after Joined and before anything new.
  for (const Message& m : room.Replay()) Send(peer, m);
}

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
  member->rejoinToken = NewToken();
  peer.room = &room;
  peer.actor = member->actor;
  room.emptySince = -1;
  if (room.Master() == 0) AssignMaster(room, member->actor);
  std::string nickname = member->nickname;
  uint64_t token = member->rejoinToken;
  SendJoined(peer, room, false, true, token);
  Broadcast(room, PlayerEntered{{peer.actor, nickname, true}, true}, peer.id);
}

void RoomServer::HandleLeave(Peer& peer, const LeaveRoom& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  bool inactive = m.becomeInactive && peer.room->Options().playerTtlMs > 0;
  LeaveCurrentRoom(peer, inactive);
  Send(peer, Left{});
}

void RoomServer::AssignMaster(Room& room, int32_t actor) {
  room.SetMaster(actor);
  if (actor == 0) return;
  // Objects left without an owner (their owner went while the room was empty) go to the master.
  for (auto& [id, object] : room.Objects()) {
    if (object.event.owner != 0) continue;
    object.event.owner = actor;
    Broadcast(room, OwnerChanged{id, actor});
  }
}

void RoomServer::LeaveCurrentRoom(Peer& peer, bool inactive) {
  Room& room = *peer.room;
  int32_t actor = peer.actor;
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

void RoomServer::RemoveMemberFully(Room& room, int32_t actor) {
  room.RemoveMember(actor);
  if (room.Master() == actor) {
    AssignMaster(room, room.NextMaster());
    if (room.Master() != 0) Broadcast(room, MasterChanged{room.Master()});
  }
  auto& objects = room.Objects();
  if (room.Options().keepObjects) {
    for (auto& [id, object] : objects) {
      if (object.event.owner != actor) continue;
      object.event.owner = room.Master();
      if (room.Master() != 0) Broadcast(room, OwnerChanged{id, room.Master()});
    }
    return;
  }
  std::vector<int32_t> gone;
  for (const auto& [id, object] : objects) {
    if (object.event.owner == actor) gone.push_back(id);
  }
  for (int32_t id : gone) {
    room.RemoveObject(id);
    Broadcast(room, DestroyEvent{id, 0});
  }
  room.DropBufferedFrom(actor);
}

void RoomServer::MaybeDeleteRoom(Room& room) {
  if (room.ActiveCount() > 0) return;
  if (room.emptySince < 0) room.emptySince = now_;
  if (room.IsEmpty() && room.Options().emptyRoomTtlMs == 0) DeleteRoom(room);
}

void RoomServer::DeleteRoom(Room& room) {
  roomsByAge_.erase(room.Age());
  rooms_.erase(room.Name());
}

void RoomServer::ExpireTimers() {
  std::vector<Room*> due;
  for (auto& [name, room] : rooms_) {
    bool expired = false;
    for (const auto& m : room->Members()) {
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
  for (auto& [id, peer] : peers_) {
    if (!peer.greeted && !peer.closing && now_ - peer.connectedAt > settings_.helloTimeoutMicros) {
      Kick(peer, DisconnectCause::ProtocolAbuse, "no Hello in time");
    }
  }
}

void RoomServer::HandleSetProperties(Peer& peer, SetProperties& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  if (!ValidKeys(m.changes) || !ValidKeys(m.expected)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "bad property key");
  }
  if (!m.expected.empty() && !Matches(room.Properties(), m.expected)) {
    return Send(peer, PropertiesRefused{std::move(m.changes), "expected values do not match"});
  }
  // The room's own options ride along under '#' keys; only the master changes them.
  ValueMap options;
  for (auto it = m.changes.begin(); it != m.changes.end();) {
    if (it->first.starts_with('#')) {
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
      m.changes.merge(options);
      return Send(peer, PropertiesRefused{std::move(m.changes), refusal});
    }
  }
  const ValueMap& props = room.Properties();
  size_t added = 0;
  for (const auto& [key, value] : m.changes) {
    if (!value.IsNone() && !props.count(key)) ++added;
  }
  if (props.size() + added > settings_.maxPropertiesPerRoom) {
    return Kick(peer, DisconnectCause::ProtocolAbuse,
                "more than " + std::to_string(settings_.maxPropertiesPerRoom) + " room properties");
  }
  if (!FitsStorage(peer, room, room.PropertyGrowth(m.changes))) return;
  room.ApplyProperties(m.changes);
  ApplyRoomOptions(room, options);
  m.changes.merge(options);
  Broadcast(room, PropertiesChanged{std::move(m.changes), peer.actor});
}

std::string RoomServer::CheckRoomOptions(const ValueMap& options) const {
  for (const auto& [key, value] : options) {
    if (key == kRoomMaxPlayersKey) {
      const int32_t* seats = value.Get<int32_t>();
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
  if (!target || !target->active) return Notify(peer, NoticeCode::BadTarget);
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
    if (room.Buffered().size() - replaced.count >= settings_.maxBufferedCallsPerRoom) {
      return Kick(peer, DisconnectCause::ProtocolAbuse,
                  "more than " + std::to_string(settings_.maxBufferedCallsPerRoom) +
                      " buffered calls in the room");
    }
    size_t bytes = EncodedSize(event);
    int64_t growth = static_cast<int64_t>(bytes) - static_cast<int64_t>(replaced.bytes);
    if (!FitsStorage(peer, room, growth)) return;
    room.AddBuffered(event, bytes, m.replaceKey);
  }
  // Via the server, the sender receives its own call in the same order as everyone else.
  Broadcast(room, event, IsViaServer(m.mode) ? 0 : peer.id);
}

void RoomServer::HandleInstantiate(Peer& peer, Instantiate& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  if (m.templateName.empty() || !ValidName(m.templateName)) {
    return Kick(peer, DisconnectCause::ProtocolAbuse, "bad template name");
  }
  if (!ValidName(m.scene.name)) return Kick(peer, DisconnectCause::ProtocolAbuse, "bad scene name");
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
  size_t bytes = EncodedSize(event);
  if (!FitsStorage(peer, room, static_cast<int64_t>(bytes))) return;
  room.AddObject(event, bytes);
  Broadcast(room, event, peer.id);
}

void RoomServer::HandleDestroy(Peer& peer, const Destroy& m) {
  if (!peer.room) return Notify(peer, NoticeCode::NotInRoom);
  Room& room = *peer.room;
  auto it = room.Objects().find(m.objectId);
  if (it == room.Objects().end()) return Notify(peer, NoticeCode::BadTarget, "no such object");
  if (it->second.event.owner != peer.actor && room.Master() != peer.actor) {
    return Notify(peer, NoticeCode::NotOwner, std::to_string(m.objectId));
  }
  room.RemoveObject(m.objectId);
  Broadcast(room, DestroyEvent{m.objectId, peer.actor}, peer.id);
}

void RoomServer::HandleStream(Peer& peer, StreamData& m) {
  if (!peer.room) return;  // late packets after a leave are normal on this channel
  if (!ValidName(m.scene.name)) return Kick(peer, DisconnectCause::ProtocolAbuse, "bad scene name");
  Room& room = *peer.room;
  bool master = room.Master() == peer.actor;
  std::erase_if(m.entries, [&](const StreamEntry& e) {
    if (e.objectId < kObjectIdsPerActor) return !master;  // scene objects: the master streams
    auto it = room.Objects().find(e.objectId);
    return it == room.Objects().end() || it->second.event.owner != peer.actor;
  });
  if (m.entries.empty()) return;
  SendToPeers(room.ActivePeers(peer.id),
              StreamEvent{peer.actor, std::move(m.entries), std::move(m.scene)},
              Channel::Unreliable);
}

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

void RoomServer::Kick(Peer& peer, DisconnectCause cause, const std::string& detail) {
  if (peer.closing) return;
  log_.Warning("dropping " + PeerLabel(peer.id, peer.nickname) + ": " + DisconnectCauseName(cause) +
               ": " + detail);
  stats_.kicked++;
  Send(peer, Goodbye{cause, detail});
  if (peer.room) LeaveCurrentRoom(peer, false);
  peer.closing = true;
  transport_.Disconnect(peer.id, cause);
}

void RoomServer::Notify(Peer& peer, NoticeCode code, const std::string& detail) {
  Send(peer, Notice{code, detail});
}

void RoomServer::Send(Peer& peer, const Message& m, Channel channel) {
  scratch_.clear();
  EncodeInto(m, scratch_);
  stats_.messagesOut++;
  stats_.bytesOut += scratch_.size();
  transport_.Send(peer.id, channel, scratch_);
}

void RoomServer::SendToPeers(const std::vector<PeerId>& peers, const Message& m, Channel channel) {
  if (peers.empty()) return;
  scratch_.clear();
  EncodeInto(m, scratch_);
  stats_.messagesOut += peers.size();
  stats_.bytesOut += scratch_.size() * peers.size();
  transport_.SendToMany(peers, channel, scratch_);
}

void RoomServer::Broadcast(Room& room, const Message& m, PeerId except) {
  SendToPeers(room.ActivePeers(except), m);
}

}  // namespace net
