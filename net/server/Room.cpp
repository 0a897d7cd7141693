#include "net/server/Room.h"

#include <algorithm>

namespace net {

Room::Room(std::string name, RoomOptions options, uint64_t age)
    : name_(std::move(name)), options_(std::move(options)), age_(age) {}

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

void Room::DropBufferedFor(int32_t objectId) {
  std::erase_if(buffered_, [&](const BufferedCall& c) { return c.event.objectId == objectId; });
}

void Room::DropBufferedFrom(int32_t sender) {
  std::erase_if(buffered_, [&](const BufferedCall& c) { return c.event.sender == sender; });
}

std::vector<Message> Room::Replay() const {
  std::vector<std::pair<uint64_t, Message>> items;
  items.reserve(objects_.size() + buffered_.size());
  for (const auto& [id, o] : objects_) items.emplace_back(o.sequence, o.event);
  for (const auto& c : buffered_) items.emplace_back(c.sequence, c.event);
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Message> out;
  out.reserve(items.size());
  for (auto& [seq, m] : items) out.push_back(std::move(m));
  return out;
}

}  // namespace net
