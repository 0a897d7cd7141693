#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "net/protocol/Value.h"

// The wire messages of the room relay protocol. docs/protocol.md is the contract: the order of
// the alternatives in Message is the message type byte, and the order of the fields inside each
// struct (as listed by Fields) is their order on the wire. Append only; bump kProtocolVersion on
// any other change.
namespace net {

constexpr uint16_t kProtocolVersion = 6;

// Object ids are allocated by their creator from its actor's block, so a peer can create an
// object at once without a round trip; block 0 belongs to objects placed in scenes.
constexpr int32_t kObjectIdsPerActor = 1000000;
// Block 0 is split: ids below this one are typed into scene files by hand; from it up the scene
// builder assigns them in build order, so every peer that loads the same scene agrees.
constexpr int32_t kFirstAssignedSceneObjectId = kObjectIdsPerActor / 2;
constexpr int32_t kMaxActorNumber = 2146;

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

enum class RpcMode : uint8_t { All = 0, AllBuffered, AllViaServer, AllBufferedViaServer, Count };
const char* RpcModeName(RpcMode mode);
inline bool IsBuffered(RpcMode m) {
  return m == RpcMode::AllBuffered || m == RpcMode::AllBufferedViaServer;
}
inline bool IsViaServer(RpcMode m) {
  return m == RpcMode::AllViaServer || m == RpcMode::AllBufferedViaServer;
}

// Zero is what ENet reports for a peer that timed out, so Timeout must stay zero.
enum class DisconnectCause : uint8_t {
  Timeout = 0,
  ClientLeft,
  ServerFull,
  VersionMismatch,
  ProtocolAbuse,
  ShutDown,
  ConnectFailed,
  TooSlow,      // the peer read so slowly that its send queue reached the server's limit
  ServerError,  // the server could not deliver a message the peer needed
  ShardLost,    // the relay that held the room is gone
  Count
};
const char* DisconnectCauseName(DisconnectCause cause);

enum class JoinError : uint8_t {
  NotFound = 0,
  Full,
  Closed,
  AlreadyExists,
  NoMatch,
  TooManyRooms,
  AlreadyInRoom,
  RejoinRefused,
  NotConnected,
  InvalidName,
  InvalidOptions,
  ShardUnreachable,  // the front end sent the client to a relay it could not reach
  Count
};
const char* JoinErrorName(JoinError error);

// Refusals of a request that leave the connection standing.
enum class NoticeCode : uint8_t {
  NotInRoom = 0,
  NotMaster,
  BadTarget,
  ObjectIdInvalid,
  ObjectIdInUse,
  NotOwner,
  TooManyProperties,
  TooManyBufferedCalls,
  TooManyObjects,
  Count
};
const char* NoticeCodeName(NoticeCode code);

// Room options a master client changes through SetProperties under these keys (a room's own
// properties never start with '#'): the server applies them to the room's options, not its
// properties, and reports them in PropertiesChanged like any other change.
inline constexpr const char* kRoomMaxPlayersKey = "#maxPlayers";  // Int32, 1 to the server's cap
inline constexpr const char* kRoomOpenKey = "#open";              // Bool
inline constexpr const char* kRoomVisibleKey = "#visible";        // Bool

struct RoomOptions {
  uint8_t maxPlayers = 0;    // 0: the server's cap
  bool visible = true;       // listed and found by join random
  bool open = true;          // joinable at all
  bool keepObjects = false;  // a departed player's objects and buffered calls stay
  uint32_t emptyRoomTtlMs = 0;
  uint32_t playerTtlMs = 0;  // how long an inactive player's slot waits for a rejoin
  ValueMap properties;
  template <class A>
  void Fields(A& a) {
    a(maxPlayers, visible, open, keepObjects, emptyRoomTtlMs, playerTtlMs, properties);
  }
};

struct PlayerInfo {
  int32_t actor = 0;
  std::string nickname;
  bool active = true;
  template <class A>
  void Fields(A& a) {
    a(actor, nickname, active);
  }
};

struct RoomInfo {
  std::string name;
  uint8_t players = 0;
  uint8_t maxPlayers = 0;
  bool open = true;
  template <class A>
  void Fields(A& a) {
    a(name, players, maxPlayers, open);
  }
};

struct StreamEntry {
  int32_t objectId = 0;
  std::vector<uint8_t> state;
  template <class A>
  void Fields(A& a) {
    a(objectId, state);
  }
};

// The scene a message's sender had open when it sent the message: its name, and how many scenes
// the sender had opened by then, so a receiver tells a later visit of a scene from an earlier one
// and traffic of a scene it has left from that of one it has not reached yet. Generation 0 (with
// an empty name): sent outside any scene. The relay copies it and keeps it with what it buffers.
struct SceneTag {
  std::string name;
  uint32_t generation = 0;
  bool Tagged() const { return generation != 0; }
  bool operator==(const SceneTag&) const = default;
  template <class A>
  void Fields(A& a) {
    a(name, generation);
  }
};

// ---- client to server ----

struct Hello {
  uint16_t protocolVersion = kProtocolVersion;
  std::string appVersion;
  std::string nickname;
  template <class A>
  void Fields(A& a) {
    a(protocolVersion, appVersion, nickname);
  }
};
struct LobbyStatsRequest {
  template <class A>
  void Fields(A&) {}
};
struct RoomListRequest {
  template <class A>
  void Fields(A&) {}
};
struct CreateRoom {
  std::string name;  // empty: the server makes one up
  RoomOptions options;
  template <class A>
  void Fields(A& a) {
    a(name, options);
  }
};
struct JoinRoom {
  std::string name;
  template <class A>
  void Fields(A& a) {
    a(name);
  }
};
struct JoinRandom {
  ValueMap expected;       // every listed property must hold this value
  uint8_t maxPlayers = 0;  // 0: any size
  template <class A>
  void Fields(A& a) {
    a(expected, maxPlayers);
  }
};
struct JoinOrCreate {
  std::string name;
  RoomOptions options;
  template <class A>
  void Fields(A& a) {
    a(name, options);
  }
};
struct Rejoin {
  std::string name;
  int32_t actor = 0;
  uint64_t token = 0;  // handed out in Joined; proves the slot is this peer's
  template <class A>
  void Fields(A& a) {
    a(name, actor, token);
  }
};
struct LeaveRoom {
  bool becomeInactive = false;
  template <class A>
  void Fields(A& a) {
    a(becomeInactive);
  }
};
struct SetProperties {
  ValueMap changes;
  ValueMap expected;  // empty: no check
  template <class A>
  void Fields(A& a) {
    a(changes, expected);
  }
};
struct SetMaster {
  int32_t actor = 0;
  template <class A>
  void Fields(A& a) {
    a(actor);
  }
};
struct SendRpc {
  int32_t objectId = 0;
  std::string operation;
  RpcMode mode = RpcMode::All;
  ValueList args;
  // A buffered call with a replace key takes the place of the earlier buffered calls of the same
  // object with the same key, so the room keeps only the latest state of that slot. Empty: none.
  std::string replaceKey;
  SceneTag scene;
  template <class A>
  void Fields(A& a) {
    a(objectId, operation, mode, args, replaceKey, scene);
  }
};
struct Instantiate {
  int32_t objectId = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  ValueList data;
  SceneTag scene;
  template <class A>
  void Fields(A& a) {
    a(objectId, templateName, position, rotation, data, scene);
  }
};
struct Destroy {
  int32_t objectId = 0;
  template <class A>
  void Fields(A& a) {
    a(objectId);
  }
};
struct StreamData {
  std::vector<StreamEntry> entries;
  SceneTag scene;
  template <class A>
  void Fields(A& a) {
    a(entries, scene);
  }
};
struct TimeRequest {
  int64_t clientMicros = 0;
  template <class A>
  void Fields(A& a) {
    a(clientMicros);
  }
};

// ---- server to client ----

struct Welcome {
  int64_t serverMicros = 0;
  std::string region;
  uint32_t players = 0;
  uint32_t rooms = 0;
  template <class A>
  void Fields(A& a) {
    a(serverMicros, region, players, rooms);
  }
};
struct Goodbye {
  DisconnectCause cause = DisconnectCause::ShutDown;
  std::string detail;
  template <class A>
  void Fields(A& a) {
    a(cause, detail);
  }
};
struct LobbyStats {
  uint32_t players = 0;
  uint32_t rooms = 0;
  template <class A>
  void Fields(A& a) {
    a(players, rooms);
  }
};
struct RoomList {
  std::vector<RoomInfo> rooms;
  template <class A>
  void Fields(A& a) {
    a(rooms);
  }
};
struct Joined {
  bool created = false;
  bool rejoined = false;
  std::string room;
  RoomOptions options;  // properties hold the room's current properties
  int32_t actor = 0;
  uint64_t rejoinToken = 0;
  int32_t master = 0;
  std::vector<PlayerInfo> players;  // join order
  template <class A>
  void Fields(A& a) {
    a(created, rejoined, room, options, actor, rejoinToken, master, players);
  }
};
struct JoinFailed {
  JoinError reason = JoinError::NotFound;
  std::string detail;
  template <class A>
  void Fields(A& a) {
    a(reason, detail);
  }
};
struct Left {
  template <class A>
  void Fields(A&) {}
};
struct PlayerEntered {
  PlayerInfo player;
  bool rejoined = false;
  template <class A>
  void Fields(A& a) {
    a(player, rejoined);
  }
};
struct PlayerLeft {
  int32_t actor = 0;
  bool inactive = false;
  template <class A>
  void Fields(A& a) {
    a(actor, inactive);
  }
};
struct MasterChanged {
  int32_t actor = 0;
  template <class A>
  void Fields(A& a) {
    a(actor);
  }
};
struct PropertiesChanged {
  ValueMap changes;
  int32_t sender = 0;
  template <class A>
  void Fields(A& a) {
    a(changes, sender);
  }
};
struct PropertiesRefused {
  ValueMap changes;
  std::string reason;
  template <class A>
  void Fields(A& a) {
    a(changes, reason);
  }
};
struct RpcEvent {
  int32_t objectId = 0;
  std::string operation;
  RpcMode mode = RpcMode::All;
  ValueList args;
  int32_t sender = 0;
  int64_t serverMicros = 0;
  // Stamped by the relay when the call arrives: whether the sender was the master client then.
  // A buffered call replayed to a later joiner keeps the stamp across master hand-overs.
  bool senderWasMaster = false;
  SceneTag scene;  // the sender's, as it sent the call
  template <class A>
  void Fields(A& a) {
    a(objectId, operation, mode, args, sender, serverMicros, senderWasMaster, scene);
  }
};
struct InstantiateEvent {
  int32_t objectId = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  ValueList data;
  int32_t creator = 0;
  std::string creatorNickname;
  int32_t owner = 0;
  int64_t serverMicros = 0;
  SceneTag scene;  // the creator's, as it made the object
  template <class A>
  void Fields(A& a) {
    a(objectId, templateName, position, rotation, data, creator, creatorNickname, owner,
      serverMicros, scene);
  }
};
struct DestroyEvent {
  int32_t objectId = 0;
  int32_t sender = 0;
  template <class A>
  void Fields(A& a) {
    a(objectId, sender);
  }
};
struct OwnerChanged {
  int32_t objectId = 0;
  int32_t owner = 0;
  template <class A>
  void Fields(A& a) {
    a(objectId, owner);
  }
};
struct StreamEvent {
  int32_t sender = 0;
  std::vector<StreamEntry> entries;
  SceneTag scene;
  template <class A>
  void Fields(A& a) {
    a(sender, entries, scene);
  }
};
struct TimeReply {
  int64_t clientMicros = 0;
  int64_t serverMicros = 0;
  template <class A>
  void Fields(A& a) {
    a(clientMicros, serverMicros);
  }
};
struct Notice {
  NoticeCode code = NoticeCode::NotInRoom;
  std::string detail;
  template <class A>
  void Fields(A& a) {
    a(code, detail);
  }
};

// ---- between a front end and its relays (shards), and the front end's answer to a client ----

// A room in a shard's directory beat. The properties travel only while the room is joinable:
// they are what join random matches on.
struct DirectoryEntry {
  std::string name;
  uint8_t players = 0;
  uint8_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  ValueMap properties;
  template <class A>
  void Fields(A& a) {
    a(name, players, maxPlayers, open, visible, properties);
  }
};

// Shard to front end, first: who it is and where clients reach it.
struct ShardHello {
  uint16_t protocolVersion = kProtocolVersion;
  std::string shard;    // a name unique among the front end's shards
  std::string address;  // "host:port" the front end sends clients to
  template <class A>
  void Fields(A& a) {
    a(protocolVersion, shard, address);
  }
};
// Shard to front end: the keyed hash of the challenge under the shared secret.
struct ShardProof {
  std::vector<uint8_t> mac;
  template <class A>
  void Fields(A& a) {
    a(mac);
  }
};
// Shard to front end, every beat interval and soon after a change: its whole directory.
struct ShardBeat {
  uint32_t peers = 0;
  std::vector<DirectoryEntry> rooms;
  template <class A>
  void Fields(A& a) {
    a(peers, rooms);
  }
};
// Front end to shard: prove you hold the secret (a fresh random nonce per connection).
struct ShardChallenge {
  std::vector<uint8_t> nonce;
  template <class A>
  void Fields(A& a) {
    a(nonce);
  }
};
struct ShardAccepted {
  template <class A>
  void Fields(A&) {}
};
// Front end to shard: a client is on its way to create this room; only reserved names may be
// created on a shard, so room names stay unique across shards.
struct ShardReserve {
  std::string room;
  template <class A>
  void Fields(A& a) {
    a(room);
  }
};
// Front end to client: the request it made is served by the relay at `address`; the client
// connects there and makes it again, naming `room` (empty for join random).
struct Redirect {
  std::string address;
  std::string room;
  template <class A>
  void Fields(A& a) {
    a(address, room);
  }
};

// ---- either way ----

// Several messages of one channel in one packet, each encoded as it would travel alone, in the
// order they were sent: a send tick gathers what waits for a peer into as few datagrams as fit.
// A batch never holds a batch.
struct Batch {
  std::vector<std::vector<uint8_t>> messages;
  template <class A>
  void Fields(A& a) {
    a(messages);
  }
};

// The alternative's index is the type byte on the wire.
using Message =
    std::variant<Hello, LobbyStatsRequest, RoomListRequest, CreateRoom, JoinRoom, JoinRandom,
                 JoinOrCreate, Rejoin, LeaveRoom, SetProperties, SetMaster, SendRpc, Instantiate,
                 Destroy, StreamData, TimeRequest,
                 // server to client from here on
                 Welcome, Goodbye, LobbyStats, RoomList, Joined, JoinFailed, Left, PlayerEntered,
                 PlayerLeft, MasterChanged, PropertiesChanged, PropertiesRefused, RpcEvent,
                 InstantiateEvent, DestroyEvent, OwnerChanged, StreamEvent, TimeReply, Notice,
                 // a shard to its front end
                 ShardHello, ShardProof, ShardBeat,
                 // a front end to a shard or a client
                 ShardChallenge, ShardAccepted, ShardReserve, Redirect,
                 // either way
                 Batch>;

constexpr size_t kFirstServerMessage = 16;    // index of Welcome
constexpr size_t kFirstShardMessage = 35;     // index of ShardHello
constexpr size_t kFirstFrontEndMessage = 38;  // index of ShardChallenge
constexpr size_t kBatchMessage = 42;          // index of Batch
// What a peer may send to a server: a client's requests, and a shard's to its front end (a
// batch is opened and each message in it judged on its own).
inline bool IsClientMessage(const Message& m) {
  return m.index() < kFirstServerMessage ||
         (m.index() >= kFirstShardMessage && m.index() < kFirstFrontEndMessage) ||
         m.index() == kBatchMessage;
}
inline bool IsShardMessage(const Message& m) {
  return m.index() >= kFirstShardMessage && m.index() < kFirstFrontEndMessage;
}

const char* MessageName(const Message& m);

}  // namespace net
