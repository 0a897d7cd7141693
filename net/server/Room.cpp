/*
 * Keeps a room's members, properties, objects and buffered calls, with the byte counts and the
 * cached replay that go with them. Objects and calls draw their sequence from one counter, which
 * lets Replay merge them into a single order. A change to something already in the cached replay
 * discards it, while a single addition only marks it as waiting for AppendReplay. WouldReplace,
 * PropertyGrowth and EncodedPropertyBytesAfter work out the effect of a change without making it.
 */
#include "net/server/Room.h"

#include <algorithm>

#include "net/protocol/Codec.h"

namespace net {

namespace {

size_t PropertyBytes(const std::string& key, const Value& value) {
  return key.size() + EncodedSize(value);
}

// A map's count and each key's length are varints: at most 3 bytes for anything a room can hold.
constexpr size_t kMapFraming = 3;
constexpr size_t kKeyFraming = 3;

}  // namespace

Room::Room(std::string name, RoomOptions options, uint64_t age)
    : name_(std::move(name)), options_(std::move(options)), age_(age) {
  for (const auto& [key, value] : options_.properties) propertyBytes_ += PropertyBytes(key, value);
  storedBytes_ = propertyBytes_;
}

void Room::ForgetReplay() {
  replayCached_ = false;
  appendPending_ = false;
  replayCache_.clear();
}

// Called once a new object or call has taken the last sequence. The cached packets stay, but
// CachedReplay returns null until AppendReplay delivers the missing one.
void Room::NoteAddition() {
  if (!replayCached_) return;
  if (appendPending_) return ForgetReplay();  // two additions, one append: encode anew
  appendPending_ = true;
}

void Room::CacheReplay(std::vector<PacketRef> packets) {
  replayCache_ = std::move(packets);
  replayCached_ = true;
  appendPending_ = false;
}

void Room::AppendReplay(PacketRef packet) {
  // With no addition pending, the packet has no known place in the order, so the cache is dropped
  // rather than extended.
  if (!appendPending_) return ForgetReplay();
  appendPending_ = false;
  replayCache_.push_back(std::move(packet));
}

void Room::SetOwner(int32_t objectId, int32_t owner) {
  auto it = objects_.find(objectId);
  if (it == objects_.end() || it->second.event.owner == owner) return;
  it->second.event.owner = owner;
  // The owner is part of the stored event, so packets encoded earlier would tell a joiner the old
  // one.
  ForgetReplay();
}

Room::Member* Room::FindMember(int32_t actor) {
  for (auto& m : members_) {
    if (m.actor == actor) return &m;
  }
  return nullptr;
}

Room::Member* Room::FindByPeer(PeerId peer) {
  for (auto& m : members_) {
    if (m.active && m.peer == peer) return &m;
  }
  return nullptr;
}

size_t Room::ActiveCount() const {
  return std::count_if(members_.begin(), members_.end(), [](const Member& m) { return m.active; });
}

std::vector<PeerId> Room::ActivePeers(PeerId except) const {
  std::vector<PeerId> peers;
  peers.reserve(members_.size());
  for (const auto& m : members_) {
    if (m.active && m.peer != except) peers.push_back(m.peer);
  }
  return peers;
}

std::vector<PlayerInfo> Room::PlayerList() const {
  std::vector<PlayerInfo> list;
  list.reserve(members_.size());
  for (const auto& m : members_) list.push_back({m.actor, m.nickname, m.active});
  return list;
}

// Actor numbers start at 1 and are not reused after a removal, which leaves 0 free to mean no
// actor. The reference points into the vector, so a later add or removal can invalidate it.
Room::Member& Room::AddMember(PeerId peer, std::string nickname, uint64_t rejoinToken) {
  Member m;
  m.actor = nextActor_++;
  m.peer = peer;
  m.nickname = std::move(nickname);
  m.rejoinToken = rejoinToken;
  members_.push_back(std::move(m));
  return members_.back();
}

void Room::RemoveMember(int32_t actor) {
  std::erase_if(members_, [actor](const Member& m) { return m.actor == actor; });
}

int32_t Room::NextMaster() const {
  for (const auto& m : members_) {
    if (m.active) return m.actor;
  }
  return 0;
}

void Room::AddObject(InstantiateEvent event, size_t bytes) {
  int32_t id = event.objectId;
  storedBytes_ += bytes;
  // A repeated id gets a new sequence at the end of the order, while the cached replay still has
  // the old event at its earlier place.
  if (objects_.count(id)) ForgetReplay();
  objects_[id] = NetObject{std::move(event), nextSequence_++, bytes};
  NoteAddition();
}

void Room::RemoveObject(int32_t objectId) {
  auto it = objects_.find(objectId);
  if (it == objects_.end()) return;
  storedBytes_ -= it->second.bytes;
  objects_.erase(it);
  ForgetReplay();
  std::erase_if(buffered_, [&](const BufferedCall& c) {
    if (c.event.objectId != objectId) return false;
    storedBytes_ -= c.bytes;
    return true;
  });
}

namespace {

bool Replaces(const Room::BufferedCall& earlier, const RpcEvent& event,
              const std::string& replaceKey, bool senderOwns) {
  if (replaceKey.empty() || earlier.replaceKey != replaceKey) return false;
  if (earlier.event.objectId != event.objectId) return false;
  // Only the owner may replace another peer's call: nobody else can erase the state a late
  // joiner would be shown.
  return senderOwns || earlier.event.sender == event.sender;
}

}  // namespace

bool Room::SenderOwns(const RpcEvent& event) const {
  auto it = objects_.find(event.objectId);
  if (it != objects_.end()) return it->second.event.owner == event.sender;
  // Scene objects belong to the master client.
  return event.objectId < kObjectIdsPerActor && event.sender == master_;
}

// Applies the same test as AddBuffered, so the result is what that call would drop if the room
// does not change in between. An empty key matches nothing and gives zeros.
Room::Replaced Room::WouldReplace(const RpcEvent& event, const std::string& replaceKey) const {
  Replaced replaced;
  bool owns = SenderOwns(event);
  for (const auto& call : buffered_) {
    if (!Replaces(call, event, replaceKey, owns)) continue;
    ++replaced.count;
    replaced.bytes += call.bytes;
  }
  return replaced;
}

void Room::AddBuffered(RpcEvent event, size_t bytes, const std::string& replaceKey) {
  // Ownership and matches must be settled while the event is intact, because it is moved into the
  // queue below.
  bool owns = SenderOwns(event);
  size_t removed = std::erase_if(buffered_, [&](const BufferedCall& call) {
    if (!Replaces(call, event, replaceKey, owns)) return false;
    storedBytes_ -= call.bytes;
    return true;
  });
  if (removed > 0) ForgetReplay();
  storedBytes_ += bytes;
  buffered_.push_back({std::move(event), nextSequence_++, bytes, replaceKey});
  NoteAddition();
}

void Room::DropBufferedFrom(int32_t sender) {
  size_t removed = std::erase_if(buffered_, [&](const BufferedCall& c) {
    if (c.event.sender != sender) return false;
    storedBytes_ -= c.bytes;
    return true;
  });
  if (removed > 0) ForgetReplay();
}

// Nets the old size of each changed key against its new one, where None means removal. If the key
// "map" goes from a 5-byte value to a 9-byte one, the growth is -8 + 12 = 4. Removing it instead
// gives -8, and removing an absent key gives 0.
int64_t Room::PropertyGrowth(const ValueMap& changes) const {
  int64_t growth = 0;
  for (const auto& [key, value] : changes) {
    auto it = options_.properties.find(key);
    if (it != options_.properties.end()) growth -= PropertyBytes(key, it->second);
    if (!value.IsNone()) growth += PropertyBytes(key, value);
  }
  return growth;
}

// Counts the keys left after the change, since each adds framing. With 2 properties of 20 bytes in
// all, adding a 3-byte key with a 5-byte value gives 28 + 3 * 3 + 3 = 40.
size_t Room::EncodedPropertyBytesAfter(const ValueMap& changes) const {
  size_t count = options_.properties.size();
  for (const auto& [key, value] : changes) {
    bool had = options_.properties.count(key) > 0;
    if (had && value.IsNone()) --count;
    if (!had && !value.IsNone()) ++count;
  }
  auto bytes = static_cast<int64_t>(propertyBytes_) + PropertyGrowth(changes);
  return static_cast<size_t>(bytes) + count * kKeyFraming + kMapFraming;
}

size_t Room::EncodedPropertyBytes(const ValueMap& properties) {
  size_t bytes = kMapFraming;
  for (const auto& [key, value] : properties) bytes += kKeyFraming + PropertyBytes(key, value);
  return bytes;
}

void Room::ApplyProperties(const ValueMap& changes) {
  // The growth is measured against the old values, so it must be taken before the loop overwrites
  // them.
  int64_t growth = PropertyGrowth(changes);
  storedBytes_ = static_cast<size_t>(static_cast<int64_t>(storedBytes_) + growth);
  propertyBytes_ = static_cast<size_t>(static_cast<int64_t>(propertyBytes_) + growth);
  for (const auto& [key, value] : changes) {
    if (value.IsNone()) {
      options_.properties.erase(key);
    } else {
      options_.properties.insert_or_assign(key, value);
    }
  }
}

std::vector<Message> Room::Replay() const {
  std::vector<std::pair<uint64_t, Message>> items;
  items.reserve(objects_.size() + buffered_.size());
  for (const auto& [id, o] : objects_) items.emplace_back(o.sequence, o.event);
  for (const auto& c : buffered_) items.emplace_back(c.sequence, c.event);
  // Objects arrive here by id and calls after them, so sorting by sequence restores the true
  // order. No two items share a sequence, so the sort need not be stable.
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Message> out;
  out.reserve(items.size());
  for (auto& [seq, m] : items) out.push_back(std::move(m));
  return out;
}

}  // namespace net
