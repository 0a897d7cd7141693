#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "net/client/MessageQueue.h"
#include "net/protocol/Messages.h"
#include "net/transport/Transport.h"

namespace net {

struct RoomClientSettings {
  std::string appVersion;
  std::string nickname;
  std::map<std::string, std::string> regions;  // region name -> "host:port"
  int sendRate = 20;                           // stream packets per second
  int serializationRate = 10;                  // calls of Callbacks::serialize per second
  int64_t timeSyncIntervalMicros = 2'000'000;
  int64_t lobbyStatsIntervalMicros = 5'000'000;
  size_t maxUnreliableBytes = 1200;
  // What the game sends in a frame waits for Flush (or the next Service) and leaves in as few
  // packets of at most this many bytes as fit, in order per channel. 0: each message at once.
  size_t maxBatchBytes = 1200;
};

struct ObjectInfo {
  std::string templateName;
  int32_t creator = 0;
  std::string creatorNickname;  // stays readable after the creator left
  int32_t owner = 0;
};

struct CurrentRoomState {
  std::string name;
  RoomOptions options;  // options.properties are the room's properties
  int32_t master = 0;
  std::vector<PlayerInfo> players;  // join order
};

// The game's side of the room relay: connection, rooms, properties, master client, RPCs,
// network objects and streaming. Steppable: Service(now) handles whatever arrived without
// blocking and calls the callbacks from inside, on the caller's thread. Knows nothing of scenes
// beyond the tag it is given to stamp on what it sends; the engine builds its network objects on
// these callbacks.
class RoomClient {
 public:
  struct Callbacks {
    std::function<void()> connected;
    std::function<void(DisconnectCause, const std::string& detail)> disconnected;
    std::function<void()> roomCreated;  // followed by joined
    std::function<void()> joined;
    std::function<void(JoinError, const std::string& detail)> joinFailed;
    std::function<void()> leftRoom;
    std::function<void(const PlayerInfo&)> playerEntered;
    std::function<void(const PlayerInfo&, bool inactive)> playerLeft;
    std::function<void(int32_t master)> masterSwitched;
    std::function<void(const ValueMap& changes, int32_t sender)> propertiesChanged;
    std::function<void(const ValueMap& changes, const std::string& reason)> propertiesRefused;
    std::function<void(const RpcEvent&)> rpcReceived;
    // The sender's own copy of an `all` or `all-buffered` call, run inside Rpc(). When unset,
    // rpcReceived gets it.
    std::function<void(const RpcEvent&)> localRpc;
    std::function<void(const InstantiateEvent&)> instantiated;
    std::function<void(const DestroyEvent&)> destroyed;
    std::function<void(int32_t objectId, int32_t owner)> ownerChanged;
    std::function<void(int32_t sender, const StreamEntry&, const SceneTag&)> streamReceived;
    // Called at the serialisation rate while in a room: append the state of owned objects.
    std::function<void(std::vector<StreamEntry>&)> serialize;
    std::function<void()> lobbyStatsChanged;
    std::function<void(const RoomList&)> roomList;
    std::function<void(const Notice&)> notice;
  };

  RoomClient(Transport& transport, engine::Log& log, RoomClientSettings settings = {});
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  Callbacks& Events() { return callbacks_; }

  // False when the region is not in the table or a connection is already up or under way.
  bool Connect(const std::string& region);
  bool ConnectTo(const std::string& address);
  void Disconnect();
  void Service(int64_t nowMicros);
  // Sends whatever is queued at once (the application is being paused).
  void Flush();

  void SetNickname(std::string nickname);
  const std::string& Nickname() const { return settings_.nickname; }
  void SetRegions(std::map<std::string, std::string> regions);
  const std::map<std::string, std::string>& Regions() const { return settings_.regions; }
  const std::string& Region() const { return region_; }
  void SetSendRate(int perSecond);
  void SetSerializationRate(int perSecond);
  // The scene this peer has open: every later call, instantiation and stream message carries it.
  // Stream state gathered in the scene before is not sent.
  void SetScene(SceneTag scene);
  const SceneTag& Scene() const { return scene_; }

  // Requests; false when not connected or not allowed in the current state. The answer comes
  // through the callbacks.
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool JoinRandomRoom(const ValueMap& expected = {}, uint8_t maxPlayers = 0);
  bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options);
  bool LeaveRoom(bool becomeInactive = false);
  // Back into the slot kept by the last room left as inactive (or lost with the connection).
  bool RejoinRoom();
  bool RequestRoomList();
  bool RequestLobbyStats();
  bool SetRoomProperties(const ValueMap& changes, const ValueMap& expected = {});
  bool SetMasterClient(int32_t actor);
  // The master client's change of the room's size, openness or visibility (the '#' keys).
  bool SetRoomOptions(std::optional<uint8_t> maxPlayers, std::optional<bool> open = {},
                      std::optional<bool> visible = {});

  // replaceKey: see SendRpc (buffered modes only).
  bool Rpc(int32_t objectId, const std::string& operation, RpcMode mode, ValueList args = {},
           const std::string& replaceKey = {});
  // Creates a network object owned by this peer; the caller builds its local copy from the
  // returned event, the other peers get `instantiated`.
  std::optional<InstantiateEvent> Instantiate(const std::string& templateName, Vec3 position,
                                              Quat rotation, ValueList data = {});
  bool Destroy(int32_t objectId);

  // Pausing holds incoming room messages; they are handed over in order after resuming.
  void SetDeliveryPaused(bool paused) { queue_.SetPaused(paused); }
  bool DeliveryPaused() const { return queue_.Paused(); }
  size_t HeldMessages() const { return queue_.Size(); }

  bool IsConnected() const { return state_ != State::Disconnected; }
  // True while the room is served by a shard the front end sent this client to.
  bool OnShard() const { return onShard_; }
  bool IsConnectedAndReady() const { return state_ == State::Ready; }
  bool InRoom() const { return room_.has_value(); }
  bool IsMasterClient() const { return room_ && room_->master == actor_ && actor_ != 0; }
  int32_t LocalActor() const { return room_ ? actor_ : 0; }
  const PlayerInfo* LocalPlayer() const;
  const PlayerInfo* FindPlayer(int32_t actor) const;
  const std::vector<PlayerInfo>& PlayerList() const;
  const CurrentRoomState* CurrentRoom() const { return room_ ? &*room_ : nullptr; }
  const ObjectInfo* FindObject(int32_t objectId) const;
  uint32_t RoundTripMs() const;
  // The server's clock as this peer estimates it.
  int64_t ServerTimeMicros() const { return now_ + serverOffset_; }
  double ServerTimeSeconds() const { return static_cast<double>(ServerTimeMicros()) / 1e6; }
  uint32_t PlayersOnline() const { return playersOnline_; }
  uint32_t RoomsOnline() const { return roomsOnline_; }

 private:
  enum class State { Disconnected, Connecting, Greeting, Ready };

  void OnTransportEvent(TransportEvent& event);
  void OnMessage(Message& message);
  void Deliver(Message& message);
  bool Send(const Message& message, Channel channel = Channel::Reliable);
  void SendStream();
  void FlushHeld();
  void SendHeld(std::vector<std::vector<uint8_t>>& held, Channel channel);
  bool SendBytes(Channel channel, std::span<const uint8_t> bytes, const char* what);
  void ResetRoom();
  void Apply(ValueMap& properties, const ValueMap& changes);
  // Lobby requests go to the address the game connected to; a front end may answer with a
  // Redirect, and the request is made again at the shard it names, out of the game's sight.
  bool SendRequest(Message request);
  bool CanRequest() const;
  void FollowRedirect(const Redirect& m);
  void SwitchTo(const std::string& address, bool toShard);
  void ReturnHome();
  void ApplyRoomOption(const std::string& key, const Value& value);

  Transport& transport_;
  engine::Log& log_;
  RoomClientSettings settings_;
  Callbacks callbacks_;
  MessageQueue queue_;

  State state_ = State::Disconnected;
  std::optional<PeerId> peer_;
  std::string home_;      // the address the game connected to
  bool onShard_ = false;  // peer_ is a shard the front end sent this client to
  bool switching_ = false;
  std::optional<Message> lastRequest_;  // the lobby request a Redirect answers
  std::optional<Message> afterWelcome_;
  std::string region_;
  DisconnectCause goodbyeCause_ = DisconnectCause::Timeout;
  std::string goodbyeDetail_;
  bool gotGoodbye_ = false;

  int64_t now_ = 0;
  int64_t serverOffset_ = 0;
  int64_t nextTimeSync_ = 0;
  int64_t nextLobbyStats_ = 0;
  int64_t nextSerialize_ = 0;
  int64_t nextSend_ = 0;
  uint32_t playersOnline_ = 0;
  uint32_t roomsOnline_ = 0;

  std::optional<CurrentRoomState> room_;
  int32_t actor_ = 0;
  // The slot a rejoin asks for.
  std::string rejoinRoom_;
  int32_t rejoinActor_ = 0;
  uint64_t rejoinToken_ = 0;
  int32_t nextObject_ = 0;
  std::unordered_map<int32_t, ObjectInfo> objects_;
  std::vector<StreamEntry> pendingStream_;
  SceneTag scene_;
  std::vector<uint8_t> scratch_;
  // Encoded messages waiting for the frame's flush, per channel.
  std::vector<std::vector<uint8_t>> heldReliable_;
  std::vector<std::vector<uint8_t>> heldUnreliable_;
  std::vector<uint8_t> batchScratch_;
};

}  // namespace net
