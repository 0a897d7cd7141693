#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/protocol/Messages.h"
#include "net/transport/Transport.h"

namespace net {

// One room's state on the server. RoomServer owns the rooms and does all the messaging; this
// type only keeps the bookkeeping consistent (join order, master, objects, buffered calls).
class Room {
 public:
  struct Member {
    int32_t actor = 0;
    PeerId peer = 0;  // meaningful while active
    std::string nickname;
    bool active = true;
    int64_t inactiveSince = 0;
    uint64_t rejoinToken = 0;
  };
  struct NetObject {
    InstantiateEvent event;  // event.owner is the current owner
    uint64_t sequence = 0;   // position among the buffered events
    size_t bytes = 0;
  };
  struct BufferedCall {
    RpcEvent event;
    uint64_t sequence = 0;
    size_t bytes = 0;
    std::string replaceKey;
  };
  // The buffered calls a call with a replace key would take the place of.
  struct Replaced {
    size_t count = 0;
    size_t bytes = 0;
  };

  Room(std::string name, RoomOptions options, uint64_t age);

  const std::string& Name() const { return name_; }
  const RoomOptions& Options() const { return options_; }
  const ValueMap& Properties() const { return options_.properties; }
  uint64_t Age() const { return age_; }

  const std::vector<Member>& Members() const { return members_; }
  Member* FindMember(int32_t actor);
  Member* FindByPeer(PeerId peer);
  size_t ActiveCount() const;
  bool IsFull() const { return members_.size() >= options_.maxPlayers; }
  bool IsEmpty() const { return members_.empty(); }
  std::vector<PeerId> ActivePeers(PeerId except = 0) const;
  std::vector<PlayerInfo> PlayerList() const;

  Member& AddMember(PeerId peer, std::string nickname, uint64_t rejoinToken);
  void RemoveMember(int32_t actor);
  int32_t Master() const { return master_; }
  void SetMaster(int32_t actor) { master_ = actor; }
  // The first active member in join order, or 0.
  int32_t NextMaster() const;

  // Change objects only through the calls below, which keep StoredBytes() and the cached replay
  // right.
  const std::map<int32_t, NetObject>& Objects() const { return objects_; }
  void SetOwner(int32_t objectId, int32_t owner);
  const std::deque<BufferedCall>& Buffered() const { return buffered_; }
  void AddObject(InstantiateEvent event, size_t bytes);
  // Also drops the buffered calls addressed to the object.
  void RemoveObject(int32_t objectId);
  // With a replace key, first drops the earlier calls of the same object and key: all of them
  // when the sender owns the object, otherwise only the sender's own.
  void AddBuffered(RpcEvent event, size_t bytes, const std::string& replaceKey = {});
  Replaced WouldReplace(const RpcEvent& event, const std::string& replaceKey) const;
  void DropBufferedFrom(int32_t sender);
  // Bytes the change would add to the stored properties (negative when it frees some).
  int64_t PropertyGrowth(const ValueMap& changes) const;
  // The most bytes the properties take in a message (map framing included) after the change.
  size_t EncodedPropertyBytesAfter(const ValueMap& changes) const;
  static size_t EncodedPropertyBytes(const ValueMap& properties);
  void ApplyProperties(const ValueMap& changes);
  // The master's changes of the room's own options (the '#' keys of SetProperties).
  void SetMaxPlayers(uint8_t maxPlayers) { options_.maxPlayers = maxPlayers; }
  void SetOpen(bool open) { options_.open = open; }
  void SetVisible(bool visible) { options_.visible = visible; }
  // What the room keeps for later joiners: properties, objects and buffered calls.
  size_t StoredBytes() const { return storedBytes_; }

  // Objects and buffered calls in the order the room first saw them, for a late joiner.
  std::vector<Message> Replay() const;
  // The replay encoded once and shared by every joiner until objects or buffered calls change;
  // null when it must be encoded again. An addition that lands at the end of the order appends
  // to it (AppendReplay) instead of throwing it away.
  const std::vector<PacketRef>* CachedReplay() const {
    return replayCached_ && !appendPending_ ? &replayCache_ : nullptr;
  }
  void CacheReplay(std::vector<PacketRef> packets);
  void AppendReplay(PacketRef packet);

  int64_t emptySince = -1;
  // The room's send tick: what waits for its members leaves on the boundaries tickOrigin + k *
  // sendTickMs, all members in one pass; tickPending while a pass is queued.
  int64_t tickOrigin = 0;
  bool tickPending = false;

 private:
  bool SenderOwns(const RpcEvent& event) const;
  void ForgetReplay();
  void NoteAddition();

  std::string name_;
  RoomOptions options_;
  uint64_t age_;
  std::vector<Member> members_;
  int32_t nextActor_ = 1;
  int32_t master_ = 0;
  std::map<int32_t, NetObject> objects_;
  std::deque<BufferedCall> buffered_;
  uint64_t nextSequence_ = 1;
  size_t storedBytes_ = 0;
  size_t propertyBytes_ = 0;
  std::vector<PacketRef> replayCache_;
  bool replayCached_ = false;
  // Set by an addition after which the cached replay misses only that addition.
  bool appendPending_ = false;
};

}  // namespace net
