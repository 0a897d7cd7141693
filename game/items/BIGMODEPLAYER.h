#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class PlayerMovement;

// A developer's size toggle: key B makes the local player's own character four times its size on
// every peer, and B again gives it back its size. Off unless the setting "developer.bigMode" is
// true; bots and other players' characters never take the key.
class BIGMODEPLAYER : public engine::Component {
 public:
  static constexpr const char* kSettingKey = "developer.bigMode";
  static constexpr int kBigSize = 4;
  static constexpr int kNormalSize = 1;

  void Awake() override;
  void Update() override;

  // Receiver: the character's local scale becomes (size, size, size).
  void GetBig(int size);

 private:
  void ReceiveBig(int size, const net::RPCInfo& info);

  net::NetworkView* view_ = nullptr;
  PlayerMovement* playerMovement_ = nullptr;
  bool isBig_ = false;
};

}  // namespace game
