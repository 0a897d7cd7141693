#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "net/protocol/Messages.h"
#include "net/view/RpcTable.h"

namespace net {

class NetworkService;

// Marks an object as a network object: its id (the same on every peer), its owner, and the RPC
// operations its components offer. Scene objects take their id from the scene file (below the
// first actor's range) or, when the file leaves viewId out, from the builder in build order (from
// kFirstAssignedSceneObjectId up); instantiated ones get theirs from the relay.
class NetworkView : public engine::Component {
 public:
  void Awake() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override { f("viewId", viewId); }
  void OnSceneBuilt(engine::SceneOrder& order) override;

  int32_t ViewId() const { return viewId; }
  int32_t OwnerActor() const { return ownerActor; }
  // The local peer controls this object: it owns it, or it is a scene object and this peer is the
  // master client (or no room is joined at all).
  bool IsMine() const;
  // A received call came from the peer that controls this object (its owner; the master client
  // for a scene object), as calls reserved for the owner must.
  bool SentByOwner(const RPCInfo& info) const;
  bool IsSceneView() const { return viewId > 0 && viewId < kObjectIdsPerActor; }
  // The id came from the scene builder rather than from the file.
  bool IdAssigned() const { return idAssigned_; }
  const std::string& CreatorNickname() const { return creatorNickname; }
  const ValueList& InstantiationData() const { return instantiationData; }
  const std::string& TemplateName() const { return templateName; }

  template <class C, class... Args>
  void RegisterRpc(const std::string& operation, C& component, void (C::*method)(Args...)) {
    rpcs_.Register(operation, component, method);
  }
  const RpcTable& Rpcs() const { return rpcs_; }

  // Sends operation to the same component of this object on every peer of the room.
  template <class... Args>
  bool RPC(const std::string& operation, RpcMode mode, const Args&... args) {
    return SendRpc(operation, mode, ValueList{ToValue(args)...});
  }
  // A buffered call that takes the place of this object's earlier buffered calls in the same
  // slot, so a peer that joins later is shown only the latest state of that slot.
  template <class... Args>
  bool RPCInSlot(const std::string& slot, const std::string& operation, RpcMode mode,
                 const Args&... args) {
    return SendRpc(operation, mode, ValueList{ToValue(args)...}, slot);
  }
  bool SendRpc(const std::string& operation, RpcMode mode, ValueList args,
               const std::string& replaceKey = {});

  // Designer field: fixed id of a scene object.
  int viewId = 0;

 private:
  friend class NetworkService;
  NetworkService* service_ = nullptr;
  int32_t ownerActor = 0;
  bool idAssigned_ = false;
  std::string creatorNickname;
  std::string templateName;
  ValueList instantiationData;
  RpcTable rpcs_;
};

}  // namespace net
