/*
 * Gives a character that enters the trigger its next direction point, picked at random from a
 * list. Just one peer, the master client, makes the pick. In a room it sends the index and the
 * character's view id as an RPC, and the receiving side checks the sender and the index before it
 * sets the target. Outside a room there is nobody to agree with, so the target is set directly.
 */
#include "game/player/BotCheckPoint.h"

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

// The name registered here must match the one OnTriggerEnter sends. Without a view nothing is
// registered, and nothing is sent in a room either.
void BotCheckPoint::Awake() {
  if (auto* own = View())
    own->RegisterRpc("SetDirPoint", *this, &BotCheckPoint::ReceiveSetDirPoint);
}

net::NetworkView* BotCheckPoint::View() const {
  if (auto* set = view.Get()) return set;
  return GetComponent<net::NetworkView>();
}

// Goes by the flag that came with the message, not by who is master when it is handled. Outside a
// room it accepts the call.
bool BotCheckPoint::SentByMaster(const net::RPCInfo& info) const {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  return info.senderWasMaster;
}

bool BotCheckPoint::IsMaster() const {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  return network->client().IsMasterClient();
}

void BotCheckPoint::OnTriggerEnter(engine::Collider& other) {
  engine::GameObject& root = other.transform().root().gameObject();
  auto* movement = root.GetComponent<PlayerMovement>();
  // If every peer drew its own random index, the same character could head for different points on
  // different screens.
  if (!movement || !IsMaster()) return;
  size_t n = nextDirPoints.size();
  if (n == 0) return;
  int index = n == 1 ? 0 : app().random().Range(0, static_cast<int>(n));
  net::NetworkView* characterView = movement->view();
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* own = View();
  if (network && network->client().InRoom() && own && characterView) {
    // Sends the index and not the point itself, so nextDirPoints must have the same order on every
    // peer. The target is not set here; that is left to SetDirPoint on receipt.
    own->RPC("SetDirPoint", net::RpcMode::All, index, characterView->ViewId());
    return;
  }
  // Without a room (a course tried alone) the master's choice is simply applied here.
  if (!network || !network->client().InRoom()) {
    movement->targetDirection.Set(nextDirPoints[static_cast<size_t>(index)].Get());
  }
}

void BotCheckPoint::ReceiveSetDirPoint(int index, int botId, const net::RPCInfo& info) {
  if (!SentByMaster(info)) {
    app().log().Warning("SetDirPoint on \"" + gameObject().name() + "\" from actor " +
                        std::to_string(info.sender) + ", who is not the master client, ignored");
    return;
  }
  SetDirPoint(index, botId);
}

void BotCheckPoint::SetDirPoint(int index, int botId) {
  // The sign is tested first: cast to size_t, a negative index would turn into a huge number.
  if (index < 0 || static_cast<size_t>(index) >= nextDirPoints.size()) {
    app().log().Warning("SetDirPoint on \"" + gameObject().name() + "\" with index " +
                        std::to_string(index) + " out of range, ignored");
    return;
  }
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* character = network ? network->FindView(botId) : nullptr;
  auto* movement = character ? character->GetComponent<PlayerMovement>() : nullptr;
  // An id that finds no view or no PlayerMovement on this peer is dropped without a warning.
  if (!movement) return;
  movement->targetDirection.Set(nextDirPoints[static_cast<size_t>(index)].Get());
}

}  // namespace game
