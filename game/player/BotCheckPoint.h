#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

// A trigger volume on the course that sends every character passing through it on to one of
// several next direction points, drawn by the master client so every peer agrees.
class BotCheckPoint : public engine::Component {
 public:
  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void DescribeFields(engine::Fields& f) override {
    f("view", view)("nextDirPoints", nextDirPoints)("dirPoint", dirPoint);
  }

  // Points the character with network id botId at entry index of nextDirPoints on this peer.
  void SetDirPoint(int index, int botId);

  // Its own network object; empty: the one on this object.
  engine::ComponentRef<net::NetworkView> view;
  std::vector<engine::ObjectRef> nextDirPoints;
  int dirPoint = 0;

 private:
  net::NetworkView* View() const;
  bool IsMaster() const;
  bool SentByMaster(const net::RPCInfo& info) const;
  void ReceiveSetDirPoint(int index, int botId, const net::RPCInfo& info);
};

}  // namespace game
