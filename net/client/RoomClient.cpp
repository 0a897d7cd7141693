/*
 * Runs one client's connection to the room service and mirrors the room it is in. Service is the
 * pump: it delivers held messages, polls the transport, decodes packets into OnMessage and
 * Deliver, then runs the timers for clock sync, lobby stats and object streams. Outgoing messages
 * pass through Send, which encodes them into per-channel lists that FlushHeld packs into batches.
 * A Redirect moves the client to another server: the last lobby request is parked in
 * afterWelcome_, SwitchTo replaces the peer, and the next Welcome releases the request, while the
 * game sees one unbroken connection.
 */
#include "net/client/RoomClient.h"

#include <algorithm>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"

namespace net {

namespace {

// Held back while delivery is paused: everything that belongs to the room's conversation.
// Connection housekeeping (time, stats, goodbye) is always handled at once.
bool IsRoomMessage(const Message& m) {
  return !std::holds_alternative<Welcome>(m) && !std::holds_alternative<Goodbye>(m) &&
         !std::holds_alternative<TimeReply>(m) && !std::holds_alternative<LobbyStats>(m) &&
         !std::holds_alternative<Redirect>(m);
}

// Microseconds between events: 20 per second gives 50,000. A rate of zero yields 0 to avoid the
// division; Service tests the rate itself before using the result.
int64_t Interval(int perSecond) {
  return perSecond > 0 ? 1'000'000 / perSecond : 0;
}

}  // namespace

RoomClient::RoomClient(Transport& transport, engine::Log& log, RoomClientSettings settings)
    : transport_(transport), log_(log), settings_(std::move(settings)) {}

RoomClient::~RoomClient() {
  if (peer_) transport_.Disconnect(*peer_, DisconnectCause::ClientLeft);
}

void RoomClient::SetNickname(std::string nickname) {
  settings_.nickname = std::move(nickname);
}

void RoomClient::SetRegions(std::map<std::string, std::string> regions) {
  settings_.regions = std::move(regions);
}

void RoomClient::SetSendRate(int perSecond) {
  settings_.sendRate = std::max(0, perSecond);
}

void RoomClient::SetSerializationRate(int perSecond) {
  settings_.serializationRate = std::max(0, perSecond);
}

void RoomClient::SetScene(SceneTag scene) {
  scene_ = std::move(scene);
  // SendStream stamps its batches with the current scene_, so entries gathered under the previous
  // scene would go out with the wrong tag.
  pendingStream_.clear();
}

bool RoomClient::Connect(const std::string& region) {
  auto it = settings_.regions.find(region);
  if (it == settings_.regions.end()) {
    log_.Error("unknown region '" + region + "'");
    return false;
  }
  if (!ConnectTo(it->second)) return false;
  // Stored only after ConnectTo, which clears region_. After a direct ConnectTo it stays empty
  // until the Welcome supplies a name.
  region_ = region;
  return true;
}

// Works only from Disconnected and merely starts the attempt: the state moves to Greeting on the
// transport's Connected event and to Ready on the Welcome. Leftovers of an earlier session's hop
// or goodbye are cleared here so they cannot affect this one.
bool RoomClient::ConnectTo(const std::string& address) {
  if (state_ != State::Disconnected) return false;
  peer_ = transport_.Connect(address);
  if (!peer_) {
    log_.Error("cannot connect to '" + address + "'");
    return false;
  }
  region_.clear();
  gotGoodbye_ = false;
  goodbyeDetail_.clear();
  state_ = State::Connecting;
  home_ = address;
  onShard_ = false;
  switching_ = false;
  lastRequest_.reset();
  afterWelcome_.reset();
  return true;
}

// Swaps the peer without telling the game. If the new connection fails at once, a shard attempt
// falls back to home_ and reports a failed join, while a failed attempt at home ends in
// Disconnected. The fallback passes toShard as false, so it cannot recurse further.
void RoomClient::SwitchTo(const std::string& address, bool toShard) {
  // Flushed while peer_ is still the old server; otherwise messages meant for it would be sent to
  // the new one.
  FlushHeld();
  if (peer_) transport_.Disconnect(*peer_, DisconnectCause::ClientLeft);
  peer_ = transport_.Connect(address);
  onShard_ = toShard;
  switching_ = true;
  gotGoodbye_ = false;
  goodbyeDetail_.clear();
  state_ = State::Connecting;
  if (peer_) return;
  log_.Error("cannot connect to '" + address + "'");
  if (toShard) {
    ReturnHome();
    if (callbacks_.joinFailed) {
      callbacks_.joinFailed(JoinError::ShardUnreachable, "the room's server cannot be reached");
    }
    return;
  }
  state_ = State::Disconnected;
  switching_ = false;
  onShard_ = false;
  if (callbacks_.disconnected) callbacks_.disconnected(DisconnectCause::ConnectFailed, address);
}

void RoomClient::ReturnHome() {
  // A request parked for the shard must not be sent to the front end when its Welcome arrives.
  afterWelcome_.reset();
  SwitchTo(home_, false);
}

void RoomClient::FollowRedirect(const Redirect& m) {
  if (onShard_ || !lastRequest_) return;  // a shard never redirects; an unasked one is stale
  Message request = std::move(*lastRequest_);
  lastRequest_.reset();
  // The redirect decides the room name: a JoinOrCreate for "a" answered with room "b" is repeated
  // as a JoinOrCreate for "b". A JoinRandom matches none of these types and is repeated unchanged.
  std::visit(
      [&](auto& r) {
        using M = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<M, net::CreateRoom> || std::is_same_v<M, net::JoinRoom> ||
                      std::is_same_v<M, JoinOrCreate> || std::is_same_v<M, Rejoin>) {
          r.name = m.room;
        }
      },
      request);
  // Set before SwitchTo, because an immediate connect failure there runs ReturnHome, which has to
  // find this request and drop it.
  afterWelcome_ = std::move(request);
  log_.Info("room service: following the front end to " + m.address);
  SwitchTo(m.address, true);
}

// Requests are also accepted on the way back to the front end, where SendRequest parks them until
// the Welcome. On the way to a shard they are refused, since afterWelcome_ already holds the
// redirected one.
bool RoomClient::CanRequest() const {
  return state_ == State::Ready || (switching_ && !onShard_);
}

bool RoomClient::SendRequest(Message request) {
  if (switching_) {
    // On the way back to the front end after a room: asked there once it greets us.
    afterWelcome_ = request;
    // Kept in a second copy because afterWelcome_ is spent at the Welcome, while a Redirect may
    // still answer the request later. Another request made before the Welcome replaces both
    // copies.
    lastRequest_ = std::move(request);
    return true;
  }
  if (!Send(request)) return false;
  lastRequest_ = std::move(request);
  return true;
}

// Leaves state_ and the room untouched; OnTransportEvent resets them when the transport reports
// this peer as Disconnected.
void RoomClient::Disconnect() {
  // Asked for by the game: whatever hop was under way ends with the connection.
  switching_ = false;
  afterWelcome_.reset();
  if (!peer_) return;
  FlushHeld();
  transport_.Disconnect(*peer_, DisconnectCause::ClientLeft);
}

void RoomClient::Flush() {
  FlushHeld();
  transport_.Flush();
}

void RoomClient::Service(int64_t nowMicros) {
  // The clock never runs backwards: an earlier time than the last one passed in leaves now_ as it
  // is.
  now_ = std::max(now_, nowMicros);
  transport_.Wait(0);
  // Messages held during a pause go before anything newly polled, which keeps arrival order. If a
  // callback pauses delivery again midway, Next returns false and the rest stay queued.
  Message held;
  while (queue_.Next(held)) Deliver(held);
  TransportEvent event;
  while (transport_.Poll(event)) OnTransportEvent(event);
  // Before the Welcome no timer runs, but the Hello queued on the Connected event still has to
  // leave.
  if (state_ != State::Ready) return FlushHeld();
  if (now_ >= nextTimeSync_) {
    nextTimeSync_ = now_ + settings_.timeSyncIntervalMicros;
    Send(TimeRequest{now_});
  }
  if (!room_ && now_ >= nextLobbyStats_) {
    nextLobbyStats_ = now_ + settings_.lobbyStatsIntervalMicros;
    Send(LobbyStatsRequest{});
  }
  if (!room_) return FlushHeld();
  if (callbacks_.serialize && settings_.serializationRate > 0 && now_ >= nextSerialize_) {
    // Counting from the due time keeps the average rate. At 10 per second, a call due at 1,000,000
    // and made at 1,030,000 is next due at 1,100,000. Made at 1,250,000, it is next due at
    // 1,250,000, so missed intervals are not replayed in a burst.
    nextSerialize_ = std::max(nextSerialize_ + Interval(settings_.serializationRate), now_);
    callbacks_.serialize(pendingStream_);
  }
  // Checked after serialize, so when both are due, the state just gathered leaves in this same
  // call.
  if (settings_.sendRate > 0 && now_ >= nextSend_) {
    nextSend_ = std::max(nextSend_ + Interval(settings_.sendRate), now_);
    SendStream();
  }
  FlushHeld();
}

void RoomClient::SendStream() {
  if (pendingStream_.empty()) return;
  // Split into datagrams the server accepts on the unreliable channel.
  StreamData batch;
  batch.scene = scene_;
  // Type byte, entry count and the scene tag, with room to spare.
  const size_t overhead = 8 + scene_.name.size() + 6;
  size_t size = overhead;
  // Send encodes the batch before returning, so its entries can be cleared and the object, with
  // its scene tag, filled again.
  auto flush = [&] {
    if (!batch.entries.empty()) Send(batch, Channel::Unreliable);
    batch.entries.clear();
    size = overhead;
  };
  for (auto& entry : pendingStream_) {
    size_t entrySize = entry.state.size() + 12;
    // An entry that cannot fit even in a packet of its own is dropped with a warning. With a
    // 5-byte scene name the overhead is 19, so under a limit of 1200 a state of 1169 bytes passes
    // (1169 + 12 + 19) and one of 1170 does not.
    if (entrySize + overhead > settings_.maxUnreliableBytes) {
      log_.Warning("stream state of object " + std::to_string(entry.objectId) +
                   " too large to send (" + std::to_string(entry.state.size()) + " bytes)");
      continue;
    }
    // Three states of 500 bytes count 512 each: from an overhead of 19 the size grows to 531, then
    // 1043. The third would make 1555, so the first two are sent and it starts a new packet.
    if (size + entrySize > settings_.maxUnreliableBytes) flush();
    size += entrySize;
    batch.entries.push_back(std::move(entry));
  }
  flush();
  pendingStream_.clear();
}

void RoomClient::OnTransportEvent(TransportEvent& event) {
  // After a hop, the old server's late events still arrive under its own peer id. Without this
  // test its Disconnected would tear down the new connection.
  if (!peer_ || event.peer != *peer_) return;
  switch (event.type) {
    case TransportEvent::Type::Connected:
      state_ = State::Greeting;
      Send(Hello{kProtocolVersion, settings_.appVersion, settings_.nickname});
      return;
    case TransportEvent::Type::Disconnected: {
      if (switching_ && onShard_) {
        // The front end named a shard this client cannot reach: the game hears it as a failed
        // join, and the client goes back to the lobby's address.
        log_.Warning("cannot reach the room's server: " +
                     std::string(DisconnectCauseName(event.cause)));
        // Cleared first so that SwitchTo does not disconnect a peer already gone, and its
        // FlushHeld discards what was queued for the shard.
        peer_.reset();
        ReturnHome();
        if (callbacks_.joinFailed) {
          callbacks_.joinFailed(JoinError::ShardUnreachable, "the room's server cannot be reached");
        }
        return;
      }
      // A Goodbye received earlier gives the server's own reason, which takes precedence over the
      // transport's.
      DisconnectCause cause = gotGoodbye_ ? goodbyeCause_ : event.cause;
      std::string detail = gotGoodbye_ ? goodbyeDetail_ : "";
      // True while connecting or greeting as well, so a first connection that fails is also
      // reported through the disconnected callback.
      bool wasReady = state_ != State::Disconnected;
      // A shard that vanished mid-room (killed, or its host gone) is told as such.
      if (onShard_ && room_ && !gotGoodbye_ && cause == DisconnectCause::Timeout) {
        cause = DisconnectCause::ShardLost;
      }
      // The session is wiped before the callback runs, so the game may call Connect from inside
      // it. The rejoin fields are kept, which lets RejoinRoom ask for the old slot after
      // reconnecting.
      state_ = State::Disconnected;
      peer_.reset();
      heldReliable_.clear();
      heldUnreliable_.clear();
      onShard_ = false;
      switching_ = false;
      afterWelcome_.reset();
      lastRequest_.reset();
      queue_.Clear();
      ResetRoom();
      log_.Warning(std::string("disconnected from the room service: ") +
                   DisconnectCauseName(cause) + (detail.empty() ? "" : " (" + detail + ")"));
      if (wasReady && callbacks_.disconnected) callbacks_.disconnected(cause, detail);
      return;
    }
    case TransportEvent::Type::Received: {
      std::string error;
      std::vector<Message> messages;
      // Decoding covers the whole packet before anything is delivered, so one malformed packet
      // changes no state.
      if (!DecodePacket(event.data, messages, &error)) {
        log_.Warning("dropped a malformed message from the room service: " + error);
        return;
      }
      for (Message& message : messages) {
        OnMessage(message);
        // A message may have taken the client to another server; the rest was the old one's.
        if (!peer_ || *peer_ != event.peer) return;
      }
      return;
    }
  }
}

// Passes is also false after resuming while older messages are still held, so a new room message
// queues behind them instead of overtaking. Housekeeping messages skip the queue.
void RoomClient::OnMessage(Message& message) {
  if (IsRoomMessage(message) && !queue_.Passes()) {
    queue_.Hold(std::move(message));
    return;
  }
  Deliver(message);
}

// Merges a change set: keys starting with '#' alter room options instead of the property map, a
// None value removes its key, and other values are inserted or overwrite.
void RoomClient::Apply(ValueMap& properties, const ValueMap& changes) {
  for (const auto& [key, value] : changes) {
    if (key.starts_with('#')) {
      ApplyRoomOption(key, value);
    } else if (value.IsNone()) {
      properties.erase(key);
    } else {
      properties.insert_or_assign(key, value);
    }
  }
}

void RoomClient::ApplyRoomOption(const std::string& key, const Value& value) {
  if (!room_) return;
  // Key and type must both match; a bool under the player-limit key, for instance, changes
  // nothing.
  if (const int32_t* seats = value.Get<int32_t>(); seats && key == kRoomMaxPlayersKey) {
    room_->options.maxPlayers = static_cast<uint8_t>(*seats);
  } else if (const bool* flag = value.Get<bool>(); flag && key == kRoomOpenKey) {
    room_->options.open = *flag;
  } else if (flag && key == kRoomVisibleKey) {
    room_->options.visible = *flag;
  }
}

// Leaves nextObject_ and the rejoin fields alone: object ids must not start over in the next room,
// and a rejoin needs the slot of the last one.
void RoomClient::ResetRoom() {
  room_.reset();
  actor_ = 0;
  objects_.clear();
  pendingStream_.clear();
}

// Dispatches on the message type at compile time. Where a message changes local state, that is
// done before its callback, so the game can query the client from inside and see the new
// situation.
void RoomClient::Deliver(Message& message) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Welcome>) {
          state_ = State::Ready;
          // A first estimate that ignores travel time. Setting nextTimeSync_ to now_ makes Service
          // send a TimeRequest in the same pass, and the reply refines it.
          serverOffset_ = m.serverMicros - now_;
          playersOnline_ = m.players;
          roomsOnline_ = m.rooms;
          nextTimeSync_ = now_;
          nextLobbyStats_ = now_ + settings_.lobbyStatsIntervalMicros;
          if (region_.empty()) region_ = m.region;
          if (switching_) {
            // A hop between the front end and a shard: the game stays connected throughout.
            switching_ = false;
            if (afterWelcome_) {
              Send(*afterWelcome_);
              afterWelcome_.reset();
            }
            return;
          }
          if (callbacks_.connected) callbacks_.connected();
        } else if constexpr (std::is_same_v<M, Goodbye>) {
          // Only recorded here; the Disconnected event that ends the connection picks it up.
          gotGoodbye_ = true;
          goodbyeCause_ = m.cause;
          goodbyeDetail_ = m.detail;
        } else if constexpr (std::is_same_v<M, TimeReply>) {
          // Assumes both directions take equally long. For a request sent at 1,000,000, answered
          // with server time 5,040,000 and received at 1,080,000, rtt is 80,000 and the offset
          // 5,040,000 + 40,000 - 1,080,000 = 4,000,000. The server clock then reads 5,080,000.
          int64_t rtt = std::max<int64_t>(0, now_ - m.clientMicros);
          serverOffset_ = m.serverMicros + rtt / 2 - now_;
        } else if constexpr (std::is_same_v<M, LobbyStats>) {
          playersOnline_ = m.players;
          roomsOnline_ = m.rooms;
          if (callbacks_.lobbyStatsChanged) callbacks_.lobbyStatsChanged();
        } else if constexpr (std::is_same_v<M, RoomList>) {
          if (callbacks_.roomList) callbacks_.roomList(m);
        } else if constexpr (std::is_same_v<M, Joined>) {
          ResetRoom();
          // m.room is copied, not moved, because the rejoin slot below reads it again.
          room_ = CurrentRoomState{m.room, std::move(m.options), m.master, std::move(m.players)};
          actor_ = m.actor;
          lastRequest_.reset();
          rejoinRoom_ = m.room;
          rejoinActor_ = m.actor;
          rejoinToken_ = m.rejoinToken;
          // Makes the first serialization and send due at once, free of due times left from an
          // earlier room.
          nextSerialize_ = nextSend_ = now_;
          if (m.created && callbacks_.roomCreated) callbacks_.roomCreated();
          if (callbacks_.joined) callbacks_.joined();
        } else if constexpr (std::is_same_v<M, JoinFailed>) {
          lastRequest_.reset();
          // The hop home starts before the callback, so a new request made inside it is parked for
          // the front end rather than sent to the shard.
          if (onShard_ && !room_) ReturnHome();
          if (callbacks_.joinFailed) callbacks_.joinFailed(m.reason, m.detail);
        } else if constexpr (std::is_same_v<M, Left>) {
          ResetRoom();
          if (onShard_) ReturnHome();
          if (callbacks_.leftRoom) callbacks_.leftRoom();
        } else if constexpr (std::is_same_v<M, Redirect>) {
          FollowRedirect(m);
        } else if constexpr (std::is_same_v<M, PlayerEntered>) {
          if (!room_) return;
          auto& players = room_->players;
          auto it = std::find_if(players.begin(), players.end(),
                                 [&](const PlayerInfo& p) { return p.actor == m.player.actor; });
          // A known actor, such as an inactive player coming back, is replaced in place, which
          // keeps the list order and avoids a duplicate.
          if (it != players.end()) {
            *it = m.player;
          } else {
            players.push_back(m.player);
          }
          if (callbacks_.playerEntered) callbacks_.playerEntered(m.player);
        } else if constexpr (std::is_same_v<M, PlayerLeft>) {
          if (!room_) return;
          auto& players = room_->players;
          auto it = std::find_if(players.begin(), players.end(),
                                 [&](const PlayerInfo& p) { return p.actor == m.actor; });
          if (it == players.end()) return;
          // Copied because erase invalidates the iterator. The callback receives active as false
          // in both cases, but only a player who left for good is removed from the list.
          PlayerInfo info = *it;
          info.active = false;
          if (m.inactive) {
            it->active = false;
          } else {
            players.erase(it);
          }
          if (callbacks_.playerLeft) callbacks_.playerLeft(info, m.inactive);
        } else if constexpr (std::is_same_v<M, MasterChanged>) {
          if (!room_) return;
          room_->master = m.actor;
          if (callbacks_.masterSwitched) callbacks_.masterSwitched(m.actor);
        } else if constexpr (std::is_same_v<M, PropertiesChanged>) {
          if (!room_) return;
          Apply(room_->options.properties, m.changes);
          if (callbacks_.propertiesChanged) callbacks_.propertiesChanged(m.changes, m.sender);
        } else if constexpr (std::is_same_v<M, PropertiesRefused>) {
          log_.Warning("room properties refused: " + m.reason);
          if (callbacks_.propertiesRefused) callbacks_.propertiesRefused(m.changes, m.reason);
        } else if constexpr (std::is_same_v<M, RpcEvent>) {
          if (room_ && callbacks_.rpcReceived) callbacks_.rpcReceived(m);
        } else if constexpr (std::is_same_v<M, InstantiateEvent>) {
          if (!room_) return;
          objects_[m.objectId] = {m.templateName, m.creator, m.creatorNickname, m.owner};
          if (callbacks_.instantiated) callbacks_.instantiated(m);
        } else if constexpr (std::is_same_v<M, DestroyEvent>) {
          if (!room_) return;
          objects_.erase(m.objectId);
          if (callbacks_.destroyed) callbacks_.destroyed(m);
        } else if constexpr (std::is_same_v<M, OwnerChanged>) {
          auto it = objects_.find(m.objectId);
          if (it != objects_.end()) it->second.owner = m.owner;
          if (room_ && callbacks_.ownerChanged) callbacks_.ownerChanged(m.objectId, m.owner);
        } else if constexpr (std::is_same_v<M, StreamEvent>) {
          if (!room_ || !callbacks_.streamReceived) return;
          for (const auto& entry : m.entries) callbacks_.streamReceived(m.sender, entry, m.scene);
        } else if constexpr (std::is_same_v<M, Notice>) {
          log_.Warning(std::string("room service refused a request: ") + NoticeCodeName(m.code) +
                       (m.detail.empty() ? "" : " (" + m.detail + ")"));
          if (callbacks_.notice) callbacks_.notice(m);
        }
        // Client-to-server messages never come this way; a server that sent one is ignored.
      },
      message);
}

// Encodes at once, so the caller may reuse the message. With batching on, true means only that it
// was queued; a transport failure shows up later as a log warning. With maxBatchBytes at 0 the
// transport's own result is returned.
bool RoomClient::Send(const Message& message, Channel channel) {
  if (!peer_) return false;
  scratch_.clear();
  EncodeInto(message, scratch_);
  if (settings_.maxBatchBytes == 0) return SendBytes(channel, scratch_, MessageName(message));
  auto& held = channel == Channel::Reliable ? heldReliable_ : heldUnreliable_;
  held.push_back(scratch_);
  return true;
}

// Without a peer the waiting messages are dropped, so they cannot leak into a later connection.
// Order is kept within a channel, not between the two.
void RoomClient::FlushHeld() {
  if (!peer_) {
    heldReliable_.clear();
    heldUnreliable_.clear();
    return;
  }
  SendHeld(heldReliable_, Channel::Reliable);
  SendHeld(heldUnreliable_, Channel::Unreliable);
}

void RoomClient::SendHeld(std::vector<std::vector<uint8_t>>& held, Channel channel) {
  if (held.empty()) return;
  // The server takes no unreliable packet over its limit, batch or not.
  size_t limit = settings_.maxBatchBytes;
  if (channel == Channel::Unreliable) limit = std::min(limit, settings_.maxUnreliableBytes);
  BatchWriter batch(limit);
  // A batch holding a single message is sent as that message's own bytes, without the batch
  // wrapping. The pointer stays valid because held is not modified until the end.
  const std::vector<uint8_t>* first = nullptr;
  auto flush = [&] {
    if (batch.Count() == 1) SendBytes(channel, *first, "message");
    if (batch.Count() > 1) {
      batch.Take(batchScratch_);
      SendBytes(channel, batchScratch_, "Batch");
    }
    batch.Clear();
  };
  for (const auto& message : held) {
    // What was collected before goes out first, so the large message keeps its place in the order.
    if (batch.TooLargeToShare(message.size())) {
      flush();
      SendBytes(channel, message, "message");
      continue;
    }
    if (!batch.Fits(message.size())) flush();
    if (batch.Count() == 0) first = &message;
    batch.Add(message);
  }
  flush();
  held.clear();
}

// Requires peer_ to be set, which Send and FlushHeld check beforehand. A failed send is logged and
// not retried.
bool RoomClient::SendBytes(Channel channel, std::span<const uint8_t> bytes, const char* what) {
  if (transport_.Send(*peer_, channel, bytes)) return true;
  log_.Warning(std::string("could not send ") + what + " of " + std::to_string(bytes.size()) +
               " bytes to the room service");
  return false;
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!CanRequest() || room_) return false;
  // The net:: prefix is needed because the member function of the same name hides the message
  // type.
  return SendRequest(net::CreateRoom{name, options});
}

bool RoomClient::JoinRoom(const std::string& name) {
  if (!CanRequest() || room_) return false;
  return SendRequest(net::JoinRoom{name});
}

bool RoomClient::JoinRandomRoom(const ValueMap& expected, uint8_t maxPlayers) {
  if (!CanRequest() || room_) return false;
  return SendRequest(JoinRandom{expected, maxPlayers});
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  if (!CanRequest() || room_) return false;
  return SendRequest(JoinOrCreate{name, options});
}

bool RoomClient::LeaveRoom(bool becomeInactive) {
  if (state_ != State::Ready || !room_) return false;
  // Token 0 means there is no slot to return to, so RejoinRoom refuses after a final leave. The
  // room itself stays until the server's Left arrives.
  if (!becomeInactive) rejoinToken_ = 0;
  return Send(net::LeaveRoom{becomeInactive});
}

bool RoomClient::RejoinRoom() {
  if (!CanRequest() || room_ || rejoinToken_ == 0) return false;
  return SendRequest(Rejoin{rejoinRoom_, rejoinActor_, rejoinToken_});
}

bool RoomClient::RequestRoomList() {
  if (state_ != State::Ready) return false;
  return Send(RoomListRequest{});
}

bool RoomClient::RequestLobbyStats() {
  if (state_ != State::Ready) return false;
  return Send(LobbyStatsRequest{});
}

// The local properties do not change here; they follow when PropertiesChanged comes back.
bool RoomClient::SetRoomProperties(const ValueMap& changes, const ValueMap& expected) {
  if (!room_ || changes.empty()) return false;
  return Send(SetProperties{changes, expected});
}

bool RoomClient::SetRoomOptions(std::optional<uint8_t> maxPlayers, std::optional<bool> open,
                                std::optional<bool> visible) {
  if (!IsMasterClient()) return false;
  ValueMap changes;
  // Widened to int32_t because ApplyRoomOption reads the limit as that type. If no option is
  // given, changes stays empty and SetRoomProperties returns false.
  if (maxPlayers) changes.emplace(kRoomMaxPlayersKey, static_cast<int32_t>(*maxPlayers));
  if (open) changes.emplace(kRoomOpenKey, *open);
  if (visible) changes.emplace(kRoomVisibleKey, *visible);
  return SetRoomProperties(changes);
}

bool RoomClient::SetMasterClient(int32_t actor) {
  if (!IsMasterClient()) return false;
  return Send(SetMaster{actor});
}

bool RoomClient::Rpc(int32_t objectId, const std::string& operation, RpcMode mode, ValueList args,
                     const std::string& replaceKey) {
  if (!room_) return false;
  if (IsViaServer(mode)) {
    return Send(SendRpc{objectId, operation, mode, std::move(args), replaceKey, scene_});
  }
  // Sent first, so a call made from inside the local one reaches the others after this one.
  Send(SendRpc{objectId, operation, mode, args, replaceKey, scene_});
  // args is moved only now, since the message sent above needed its own copy.
  RpcEvent local{objectId,           operation,        mode,  std::move(args), actor_,
                 ServerTimeMicros(), IsMasterClient(), scene_};
  if (callbacks_.localRpc) {
    callbacks_.localRpc(local);
  } else if (callbacks_.rpcReceived) {
    callbacks_.rpcReceived(local);
  }
  return true;
}

std::optional<InstantiateEvent> RoomClient::Instantiate(const std::string& templateName,
                                                        Vec3 position, Quat rotation,
                                                        ValueList data) {
  if (!room_) return std::nullopt;
  // Ids are never reused by this client, so a rejoin cannot collide with its kept objects.
  int32_t base = actor_ * kObjectIdsPerActor;
  int32_t id = 0;
  // Each actor has its own id range: actor 3 gets from 3 * kObjectIdsPerActor + 1 up to just below
  // 4 * kObjectIdsPerActor. The counter is raised before use, so an offset of 0 is never given
  // out.
  while (nextObject_ + 1 < kObjectIdsPerActor) {
    int32_t candidate = base + ++nextObject_;
    if (!objects_.count(candidate)) {
      id = candidate;
      break;
    }
  }
  if (id == 0) {
    log_.Error("no network object ids left for this player");
    return std::nullopt;
  }
  // Copies data, which is moved into the outgoing message below, so the event has to be built
  // first.
  InstantiateEvent event{id,     templateName,       position, rotation,           data,
                         actor_, settings_.nickname, actor_,   ServerTimeMicros(), scene_};
  objects_[id] = {templateName, actor_, settings_.nickname, actor_};
  Send(net::Instantiate{id, templateName, position, rotation, std::move(data), scene_});
  return event;
}

bool RoomClient::Destroy(int32_t objectId) {
  if (!room_) return false;
  objects_.erase(objectId);
  return Send(net::Destroy{objectId});
}

// The pointer refers into the room's player list; do not keep it across Service, which may add or
// remove players or reset the room.
const PlayerInfo* RoomClient::FindPlayer(int32_t actor) const {
  if (!room_) return nullptr;
  for (const auto& p : room_->players) {
    if (p.actor == actor) return &p;
  }
  return nullptr;
}

const PlayerInfo* RoomClient::LocalPlayer() const {
  return FindPlayer(actor_);
}

const std::vector<PlayerInfo>& RoomClient::PlayerList() const {
  // Lets the function return a reference outside a room too, where there is no list to refer to.
  static const std::vector<PlayerInfo> kNone;
  return room_ ? room_->players : kNone;
}

const ObjectInfo* RoomClient::FindObject(int32_t objectId) const {
  auto it = objects_.find(objectId);
  return it == objects_.end() ? nullptr : &it->second;
}

uint32_t RoomClient::RoundTripMs() const {
  return peer_ ? transport_.RoundTripMs(*peer_) : 0;
}

}  // namespace net
