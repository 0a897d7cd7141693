#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "net/protocol/Messages.h"
#include "net/server/RateBudget.h"
#include "net/server/RoomServer.h"
#include "net/transport/Transport.h"

namespace net {

struct FrontEndSettings {
  std::string region = "local";
  std::string appVersion;  // empty: any
  // Shards prove they hold it; empty: no shard can register.
  std::string secret;
  uint32_t maxPeers = 4000;
  size_t maxShards = 256;
  // A shard whose beat has not come for this long leaves the directory.
  int64_t shardTimeoutMicros = 3'000'000;
  int64_t helloTimeoutMicros = 10'000'000;
  int64_t reservationMicros = 30'000'000;
  uint32_t maxMessagesPerSecond = 50;  // per client; lobby traffic is light
  uint32_t maxMessageBurst = 100;
  size_t maxClientBytes = 16 * 1024;
  size_t maxBeatBytes = 4 * 1024 * 1024;
  size_t maxNameBytes = 128;
  size_t maxNicknameBytes = 64;
  size_t maxRoomListEntries = 500;
  uint64_t seed = 0;
};

// The address clients know when the room service runs as shards: it holds the lobby (players
// and rooms online over every shard, the room list), creates, joins by name, joins at random and
// rejoins by sending the client to the shard that holds (or will hold) the room. Shards register
// with a challenge answered under the shared secret and beat their whole directory; a shard that
// stops beating leaves the directory, and a restarted front end rebuilds it from the next beats.
// Single-threaded and steppable like the relay.
class FrontEnd {
 public:
  struct ShardView {
    std::string name;
    std::string address;
    uint32_t peers = 0;
    size_t rooms = 0;
    size_t players = 0;
  };

  FrontEnd(Transport& transport, engine::Log& log, FrontEndSettings settings);
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  void Service(int64_t nowMicros);
  void Shutdown();

  std::vector<ShardView> Shards() const;
  // Its own figures: peers are the clients in the lobby, rooms those in the directory.
  RoomServer::Stats GetStats() const;
  // Which shard holds (or will hold) the room; empty when none.
  std::string ShardOf(const std::string& room) const;

 private:
  struct Peer {
    PeerId id = 0;
    bool greeted = false;
    bool closing = false;
    std::string nickname;
    RateBudget messages;
    int64_t connectedAt = 0;
    // A would-be shard between its hello and its proof, then a registered one.
    std::string shardName;
    std::string shardAddress;
    std::vector<uint8_t> nonce;
    bool shard = false;
  };
  struct Shard {
    PeerId peer = 0;
    std::string address;
    int64_t lastBeat = 0;
    uint32_t peers = 0;
    std::vector<DirectoryEntry> rooms;
  };
  struct Reservation {
    std::string shard;
    int64_t until = 0;
  };

  void OnConnected(PeerId id);
  void OnDisconnected(PeerId id);
  void OnReceived(Peer& peer, Channel channel, const std::vector<uint8_t>& data);
  // False when the message ended the peer's connection.
  bool Dispatch(Peer& peer, Message& message);
  void HandleClient(Peer& peer, Message& message);
  void HandleShard(Peer& peer, Message& message);
  void HandleHello(Peer& peer, const Hello& m);
  void HandleCreate(Peer& peer, const std::string& requested, bool orJoin);
  void HandleJoin(Peer& peer, const std::string& name, bool rejoin);
  void HandleJoinRandom(Peer& peer, const JoinRandom& m);
  void Register(Peer& peer);
  void TakeBeat(Peer& peer, ShardBeat& beat);
  void DropShard(const std::string& name, const std::string& why);
  void Expire();

  const DirectoryEntry* FindRoom(const std::string& name, const Shard** shard) const;
  std::string PickShard() const;
  std::string GenerateRoomName();
  uint32_t PlayersOnline() const;
  uint32_t RoomsOnline() const;
  void Kick(Peer& peer, DisconnectCause cause, const std::string& detail);
  void Send(Peer& peer, const Message& m);
  Peer* FindPeer(PeerId id);

  Transport& transport_;
  engine::Log& log_;
  FrontEndSettings settings_;
  std::mt19937_64 random_;
  int64_t now_ = 0;
  int64_t nextExpiry_ = 0;
  std::unordered_map<PeerId, Peer> peers_;
  std::map<std::string, Shard> shards_;
  std::unordered_map<std::string, std::string> roomIndex_;  // room -> shard
  std::unordered_map<std::string, Reservation> reservations_;
  std::vector<uint8_t> scratch_;
  mutable RoomServer::Stats stats_;
};

}  // namespace net
