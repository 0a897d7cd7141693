/*
 * Turns a key press on the owning peer into an RPC and scales the character only in that RPC's
 * receiver, which checks sender and size first.
 */
#include "game/items/BIGMODEPLAYER.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

void BIGMODEPLAYER::Awake() {
  view_ = GetComponent<net::NetworkView>();
  playerMovement_ = GetComponent<PlayerMovement>();
  // The name must match the one Update sends. It is bound to ReceiveBig, not GetBig, so a size
  // from the network is checked before it is applied.
  if (view_) view_->RegisterRpc("GetBig", *this, &BIGMODEPLAYER::ReceiveBig);
}

void BIGMODEPLAYER::Update() {
  if (!view_ || !view_->IsMine() || (playerMovement_ && playerMovement_->isBot)) return;
  if (!app().settings().Get<bool>(kSettingKey, false)) return;
  if (!engine::Input::Of(app()).GetKeyDown(engine::Key::B)) return;
  // The size sent is the opposite of the current state: 4 on the first press, 1 on the second.
  // isBig_ changes only here, never on receipt.
  view_->RPC("GetBig", net::RpcMode::All, isBig_ ? kNormalSize : kBigSize);
  isBig_ = !isBig_;
}

void BIGMODEPLAYER::ReceiveBig(int size, const net::RPCInfo& info) {
  // Only the owner resizes its character, and only to one of the two sizes the toggle knows.
  if (!view_->SentByOwner(info) || (size != kNormalSize && size != kBigSize)) {
    app().log().Warning("GetBig " + std::to_string(size) + " for \"" + gameObject().name() +
                        "\" from actor " + std::to_string(info.sender) + " ignored");
    return;
  }
  GetBig(size);
}

void BIGMODEPLAYER::GetBig(int size) {
  transform().SetLocalScale(engine::Vec3(static_cast<float>(size)));
}

}  // namespace game
