/*
 * Gives an engine object its network identity and answers who controls it. Awake claims the
 * identity the service offers during an instantiation, then registers under viewId; a view built
 * with its scene can get its id in OnSceneBuilt, which does not register, so that must come before
 * Awake. Without a service or a room, the ownership checks return true.
 */
#include "net/view/NetworkView.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneOrder.h"
#include "net/view/NetworkService.h"

namespace net {

void NetworkView::Awake() {
  service_ = app().Service<NetworkService>();
  if (!service_) return;
  if (auto identity = service_->TakeIdentity()) {
    viewId = identity->id;
    ownerActor = identity->owner;
    creatorNickname = std::move(identity->creatorNickname);
    templateName = std::move(identity->templateName);
    instantiationData = std::move(identity->data);
  }
  service_->Register(*this);
}

void NetworkView::OnSceneBuilt(engine::SceneOrder& order) {
  // Every view of the scene takes a place, typed id or not, so typing one id by hand does not
  // move the others.
  int place = order.Next("NetworkView");
  if (viewId != 0) return;
  // The last id handed out is kObjectIdsPerActor - 1; a view past that keeps id 0, which Register
  // skips.
  if (place >= kObjectIdsPerActor - kFirstAssignedSceneObjectId) return;  // the block is full
  viewId = kFirstAssignedSceneObjectId + place;
  idAssigned_ = true;
}

void NetworkView::OnDestroy() {
  // Null here once the service has been destroyed, as its destructor clears the pointer in the
  // registered views.
  if (service_) service_->Unregister(*this);
  service_ = nullptr;
}

bool NetworkView::IsMine() const {
  if (!service_) return true;
  const RoomClient& client = service_->client();
  if (!client.InRoom()) return true;
  if (IsSceneView()) return client.IsMasterClient();
  return ownerActor == client.LocalActor();
}

bool NetworkView::SentByOwner(const RPCInfo& info) const {
  if (!service_) return true;
  const RoomClient& client = service_->client();
  if (!client.InRoom()) return true;
  if (IsSceneView()) return info.sender == client.CurrentRoom()->master;
  return info.sender == ownerActor;
}

bool NetworkView::SendRpc(const std::string& operation, RpcMode mode, ValueList args,
                          const std::string& replaceKey) {
  if (!service_) {
    app().log().Error("network: call " + operation + " on \"" + gameObject().Path() +
                      "\" dropped: this App has no network");
    return false;
  }
  return service_->Rpc(*this, operation, mode, std::move(args), replaceKey);
}

}  // namespace net
