#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "net/protocol/Messages.h"
#include "net/server/RateBudget.h"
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
    std::array<uint64_t, static_cast<size_t>(DisconnectCause::Count)> kicksByCause{};
    uint64_t sendFailures = 0;  // each one logged and acted on
    uint64_t packetsOut = 0;    // what left: single messages and batches
  };

  RoomServer(Transport& transport, engine::Log& log, RoomServerSettings settings = {});
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  void Service(int64_t nowMicros);
  // Tells every peer "shut down" and disconnects it; the transport still needs to flush.
  void Shutdown();

  Stats GetStats() const;

  // Shard side: the front end reserved this room name for a client on its way.
  void Reserve(const std::string& name);
  // Every room as the front end's directory lists it, oldest first.
  std::vector<DirectoryEntry> Directory() const;
  size_t PeerCount() const { return peers_.size(); }
  // Goes up whenever the directory changes (a room made, joined, left, deleted, its properties).
  uint64_t DirectoryVersion() const { return directoryVersion_; }
  const RoomServerSettings& Settings() const { return settings_; }
  const Room* FindRoom(const std::string& name) const;
  // What a peer may have queued before it is dropped as too slow, after FitSettingsToTransport.
  size_t QueueLimit() const { return settings_.maxQueuedBytesPerPeer; }

 private:
  // A stream update as it goes to every receiver: encoded once, its entries kept so that a newer
  // update of the same object can take its place while it waits.
  struct StreamPacket {
    StreamEvent event;
    PacketRef packet;
  };
  using StreamRef = std::shared_ptr<const StreamPacket>;
  struct Peer {
    PeerId id = 0;
    bool greeted = false;
    bool closing = false;
    std::string nickname;
    Room* room = nullptr;
    int32_t actor = 0;
    RateBudget messages;
    int64_t connectedAt = 0;
    RateBudget joins;       // joins and leaves
    bool dropping = false;  // a drop is pending (see FlushDrops); nothing more goes to it
    // Waiting for the peer's next send tick, in order per channel, and what they count against
    // maxQueuedBytesPerPeer meanwhile.
    std::vector<PacketRef> heldReliable;
    std::vector<StreamRef> heldStream;
    size_t heldCost = 0;
    bool scheduled = false;
  };
  struct Due {
    PeerId peer = 0;
    int64_t at = 0;
  };
  // A room's next flush pass, kept in a min-heap by time: rooms' boundaries differ in phase.
  struct RoomDue {
    int64_t at = 0;
    uint64_t room = 0;  // Room::Age, which outlives a deleted room without dangling
    bool operator>(const RoomDue& other) const { return at > other.at; }
  };
  // Batches made for one receiver in a room's pass, reused for every other member whose held
  // messages are the same ones in the same order (most of them: a room's traffic reaches all).
  struct SharedBatch {
    Channel channel = Channel::Reliable;
    std::vector<PacketRef> held;
    std::vector<PacketRef> out;
  };
  // A peer to drop once the event being handled is done: a send can fail in the middle of a walk
  // over a room's members or objects, which the departure would change under the walk.
  struct PendingDrop {
    PeerId peer = 0;
    DisconnectCause cause = DisconnectCause::ServerError;
    std::string detail;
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
  void FlushDrops();
  // False (and the peer dropped) past the joins-and-leaves rate.
  bool TakeJoinToken(Peer& peer);
  // Settings that would make an accepted state undeliverable are raised or lowered to fit.
  void FitSettingsToTransport();
  size_t JoinedOverheadBytes() const;
  // False (and the peer dropped) when growth would take the room over its storage limit.
  bool FitsStorage(Peer& peer, Room& room, int64_t growth);
  // Every send goes through Deliver: a failure is logged and the peer dropped with its cause.
  PacketRef Pack(const Message& m, Channel channel = Channel::Reliable);
  bool Deliver(Peer& peer, const PacketRef& packet, const char* what);
  void DeliverStream(Peer& peer, const StreamRef& stream);
  bool Ticking() const { return settings_.sendTickMs > 0; }
  // Counts a message that will wait for the tick against the peer's queue bound; false (and the
  // peer dropped) when it does not fit.
  bool Hold(Peer& peer, size_t bytes, const char* what);
  void ReplaceStream(Peer& peer, const StreamEvent& newer);
  void ScheduleRoom(Room& room);
  void SchedulePeer(Peer& peer);
  void FlushDue();
  // One pass over every member of the room that has something held.
  void FlushRoom(Room& room);
  // Sends what waits for the peer; false when the transport refused some of it. With shared,
  // batches equal to ones made earlier in the same room pass are sent again rather than remade.
  bool FlushPeer(Peer& peer, std::vector<SharedBatch>* shared = nullptr);
  bool SendHeld(Peer& peer, const std::vector<PacketRef>& packets, Channel channel,
                std::vector<SharedBatch>* shared);
  // The packets that carry these messages: runs of them batched up to maxBatchBytes, a message
  // alone in its run sent as it is.
  void MakeBatches(const std::vector<PacketRef>& packets, Channel channel,
                   std::vector<PacketRef>& out);
  bool SendOut(Peer& peer, const PacketRef& packet, const char* what);
  void ForgetHeld(Peer& peer);
  void OnSendFailed(Peer& peer, SendResult result, const char* what, size_t bytes);
  void Send(Peer& peer, const Message& m, Channel channel = Channel::Reliable);
  void SendToPeers(const std::vector<PeerId>& peers, const PacketRef& packet, const char* what);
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
  std::vector<uint8_t> batchScratch_;
  std::deque<Due> due_;           // peers outside a room with something held, by when it must leave
  std::vector<RoomDue> roomDue_;  // min-heap
  std::vector<SharedBatch> shared_;
  std::vector<PacketRef> flushReliable_;
  std::vector<PacketRef> flushStream_;
  std::vector<PacketRef> batchesScratch_;
  std::vector<PendingDrop> drops_;
  mutable Stats stats_;
  uint64_t directoryVersion_ = 0;
  std::unordered_map<std::string, int64_t> reserved_;  // room name -> until when
};

}  // namespace net
