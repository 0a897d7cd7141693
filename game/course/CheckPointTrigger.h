#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

// A fall zone below or beside the course: the owner of a character inside it sends it back to
// its respawn point, every physics step while it stays. Only the owner moves it; the other peers
// see the move through the character's streamed body.
class CheckPointTrigger : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void OnTriggerStay(engine::Collider& other) override;

  // RPC receiver.
  void TeleportPlayer(int32_t playerId, const net::RPCInfo& info);

 private:
  net::NetworkView* View() const;
};

}  // namespace game
