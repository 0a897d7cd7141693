#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "net/protocol/Messages.h"
#include "net/server/Room.h"
#include "net/server/RoomServerSettings.h"
#include "net/transport/Transport.h"

namespace net {

// The room relay. Single-threaded and steppable: Service handles everything the transport has
// received and every time-out due at nowMicros, without blocking; socket work is the caller's
// (Transport::Wait). The same code runs over ENet
// (the real program) and over a MemoryNetwork (tests, with simulated time).
class RoomServer {
 public:
  struct Stats {
    size_t peers = 0;
    size_t playersInRooms = 0;
    size_t rooms = 0;
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t kicked = 0;
  };

  RoomServer(Transport& transport, engine::Log& log, RoomServerSettings settings = {});
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  void Service(int64_t nowMicros);
  // Tells every peer "shut down" and disconnects it; the transport still needs to flush.
  void Shutdown();

  Stats GetStats() const;
  const RoomServerSettings& Settings() const { return settings_; }
  const Room* FindRoom(const std::string& name) const;

 private:
  struct Peer {
    PeerId id = 0;
    bool greeted = false;
    bool closing = false;
    std::string nickname;
    Room* room = nullptr;
    int32_t actor = 0;
    double tokens = 0;
    int64_t lastRefill = 0;
    int64_t connectedAt = 0;
  };

  void OnConnected(PeerId id);
  void OnDisconnected(PeerId id, DisconnectCause cause);
  void OnReceived(PeerId id, Channel channel, const std::vector<uint8_t>& data);
  void Handle(Peer& peer, Message& message);

  void HandleHello(Peer& peer, Hello& m);
  void HandleCreate(Peer& peer, const std::string& name, RoomOptions options, bool orJoin);
  void HandleJoin(Peer& peer, const std::string& name);
  void HandleJoinRandom(Peer& peer, const JoinRandom& m);
  void HandleRejoin(Peer& peer, const Rejoin& m);
  void HandleLeave(Peer& peer, const LeaveRoom& m);
  void HandleSetProperties(Peer& peer, SetProperties& m);
  // Why the '#' options of a SetProperties cannot be applied, or empty.
  std::string CheckRoomOptions(const ValueMap& options) const;
  void ApplyRoomOptions(Room& room, const ValueMap& options);
  void HandleSetMaster(Peer& peer, const SetMaster& m);
  void HandleRpc(Peer& peer, SendRpc& m);
  void HandleInstantiate(Peer& peer, Instantiate& m);
  void HandleDestroy(Peer& peer, const Destroy& m);
  void HandleStream(Peer& peer, StreamData& m);

  bool CheckJoinable(Peer& peer, Room& room);
  void EnterRoom(Peer& peer, Room& room, bool created);
  void SendJoined(Peer& peer, Room& room, bool created, bool rejoined, uint64_t token);
  void LeaveCurrentRoom(Peer& peer, bool inactive);
  void RemoveMemberFully(Room& room, int32_t actor);
  void AssignMaster(Room& room, int32_t actor);
  void MaybeDeleteRoom(Room& room);
  void DeleteRoom(Room& room);
  void ExpireTimers();

  void Kick(Peer& peer, DisconnectCause cause, const std::string& detail);
  // False (and the peer dropped) when growth would take the room over its storage limit.
  bool FitsStorage(Peer& peer, Room& room, int64_t growth);
  void Send(Peer& peer, const Message& m, Channel channel = Channel::Reliable);
  void SendToPeers(const std::vector<PeerId>& peers, const Message& m,
                   Channel channel = Channel::Reliable);
  void Broadcast(Room& room, const Message& m, PeerId except = 0);
  void Notify(Peer& peer, NoticeCode code, const std::string& detail = {});
  bool ValidName(const std::string& name) const;
  bool ValidKeys(const ValueMap& values) const;
  std::string GenerateRoomName();
  uint64_t NewToken();
  Peer* FindPeer(PeerId id);

  Transport& transport_;
  engine::Log& log_;
  RoomServerSettings settings_;
  std::mt19937_64 random_;
  int64_t now_ = 0;
  int64_t nextExpiry_ = 0;
  uint64_t roomAge_ = 0;
  std::unordered_map<PeerId, Peer> peers_;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  std::map<uint64_t, Room*> roomsByAge_;  // join random prefers the oldest room
  std::vector<uint8_t> scratch_;
  mutable Stats stats_;
};

}  // namespace net
