#include "net/view/NetworkService.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "net/view/NetworkStreamed.h"
#include "net/view/NetworkView.h"

namespace net {

namespace {
engine::Vec3 ToEngine(const Vec3& v) {
  return engine::Vec3(v.x, v.y, v.z);
}
engine::Quat ToEngine(const Quat& q) {
  return engine::Quat(q.w, q.x, q.y, q.z);
}
Vec3 ToNet(engine::Vec3 v) {
  return Vec3{v.x, v.y, v.z};
}
Quat ToNet(engine::Quat q) {
  return Quat{q.x, q.y, q.z, q.w};
}
}  // namespace

NetworkService::NetworkService(engine::App& app, std::unique_ptr<Transport> transport,
                               NetworkServiceSettings settings)
    : app_(app), transport_(std::move(transport)), settings_(std::move(settings)) {
  client_ = std::make_unique<RoomClient>(*transport_, app_.log(), settings_.client);
  Wire();
}

NetworkService::~NetworkService() {
  for (auto& [id, view] : views_) view->service_ = nullptr;
  client_.reset();
}

int64_t NetworkService::NowMicros() const {
  return static_cast<int64_t>(app_.time().realtimeSinceStartup() * 1e6);
}

void NetworkService::Wire() {
  auto& e = client_->Events();
  e.connected = [this] { connected.Invoke(); };
  e.disconnected = [this](DisconnectCause cause, const std::string& detail) {
    DestroyInstantiated();
    disconnected.Invoke(cause, detail);
  };
  e.roomCreated = [this] { roomCreated.Invoke(); };
  e.joined = [this] { joinedRoom.Invoke(); };
  e.joinFailed = [this](JoinError error, const std::string& detail) {
    joinFailed.Invoke(error, detail);
  };
  e.leftRoom = [this] {
    DestroyInstantiated();
    leftRoom.Invoke();
  };
  e.playerEntered = [this](const PlayerInfo& p) { playerEntered.Invoke(p); };
  e.playerLeft = [this](const PlayerInfo& p, bool inactive) { playerLeft.Invoke(p, inactive); };
  e.masterSwitched = [this](int32_t master) { masterSwitched.Invoke(master); };
  e.propertiesChanged = [this](const ValueMap& changes, int32_t sender) {
    propertiesChanged.Invoke(changes, sender);
  };
  e.roomList = [this](const RoomList& list) { roomListUpdated.Invoke(list); };
  e.lobbyStatsChanged = [this] { lobbyStatsChanged.Invoke(); };

  e.localRpc = [this](const RpcEvent& call) {
    // The sender's own copy of an `all` call runs inside the send.
    if (!DeliverRpc(call)) Hold({NowMicros(), call});
  };
  e.rpcReceived = [this](const RpcEvent& call) {
    if (Holding(call.objectId) || !DeliverRpc(call)) Hold({NowMicros(), call});
  };
  e.instantiated = [this](const InstantiateEvent& event) {
    if (app_.scenes().loading() || !DeliverInstantiate(event)) Hold({NowMicros(), event});
  };
  e.destroyed = [this](const DestroyEvent& event) { DeliverDestroy(event); };
  e.ownerChanged = [this](int32_t objectId, int32_t owner) {
    if (auto* view = FindView(objectId)) view->ownerActor = owner;
  };
  e.streamReceived = [this](int32_t sender, const StreamEntry& entry) {
    if (Holding(entry.objectId) || !DeliverStream(sender, entry)) {
      Hold({NowMicros(), std::make_pair(sender, entry)});
    }
  };
  e.serialize = [this](std::vector<StreamEntry>& out) { Serialize(out); };
}

void NetworkService::OnDeliver() {
  if (!app_.scenes().loading()) RetryPending();
  client_->Service(NowMicros());
}

void NetworkService::OnFrameEnd() {
  // Outgoing traffic of this frame leaves now rather than at the next poll.
  transport_->Flush();
}

bool NetworkService::InPersistentScene(const NetworkView& view) const {
  return view.gameObject().scene() == &app_.scenes().persistentScene();
}

bool NetworkService::Holding(int32_t objectId) const {
  if (!app_.scenes().loading()) return false;
  NetworkView* view = FindView(objectId);
  // Objects that survive scene loads keep receiving while a scene loads.
  return !view || !InPersistentScene(*view);
}

void NetworkService::Hold(Pending pending) {
  if (pending_.size() >= settings_.pendingMax) {
    app_.log().Warning("network: too many messages for missing objects; dropping the oldest");
    pending_.pop_front();
  }
  pending_.push_back(std::move(pending));
}

void NetworkService::RetryPending() {
  if (pending_.empty()) return;
  int64_t now = NowMicros();
  std::deque<Pending> waiting = std::move(pending_);
  pending_.clear();
  for (auto& p : waiting) {
    bool delivered = std::visit(
        [&](auto& what) {
          using T = std::decay_t<decltype(what)>;
          if constexpr (std::is_same_v<T, RpcEvent>) {
            return DeliverRpc(what);
          } else if constexpr (std::is_same_v<T, InstantiateEvent>) {
            return DeliverInstantiate(what);
          } else {
            return DeliverStream(what.first, what.second);
          }
        },
        p.what);
    if (delivered) continue;
    if (now - p.arrivedMicros > settings_.pendingMaxMicros) {
      if (auto* call = std::get_if<RpcEvent>(&p.what)) {
        app_.log().Warning("network: call " + call->operation + " for object " +
                           std::to_string(call->objectId) + " dropped: the object never appeared");
      } else if (auto* event = std::get_if<InstantiateEvent>(&p.what)) {
        app_.log().Warning("network: instantiation of " + event->templateName + " (object " +
                           std::to_string(event->objectId) + ") dropped");
      }
      continue;
    }
    pending_.push_back(std::move(p));
  }
}

bool NetworkService::DeliverRpc(const RpcEvent& call) {
  NetworkView* view = FindView(call.objectId);
  if (!view) return false;
  std::string problem;
  RPCInfo info{call.sender, call.serverMicros, call.senderWasMaster};
  auto result = view->rpcs_.Invoke(call.operation, call.args, info, problem);
  if (result == RpcTable::Result::Unknown) {
    app_.log().Warning("network: \"" + view->gameObject().Path() + "\" (object " +
                       std::to_string(call.objectId) + ") has no operation " + call.operation +
                       "; call from actor " + std::to_string(call.sender) + " dropped");
  } else if (result == RpcTable::Result::BadArguments) {
    app_.log().Warning("network: call " + call.operation + " to \"" + view->gameObject().Path() +
                       "\" from actor " + std::to_string(call.sender) + " dropped: " + problem);
  }
  return true;
}

bool NetworkService::DeliverInstantiate(const InstantiateEvent& event) {
  if (FindView(event.objectId)) return true;  // already built (the sender's own copy)
  Build(event);
  return true;
}

engine::GameObject* NetworkService::Build(const InstantiateEvent& event) {
  identity_ =
      Identity{event.objectId, event.owner, event.creatorNickname, event.templateName, event.data};
  engine::GameObject* object =
      app_.Instantiate(event.templateName, ToEngine(event.position), ToEngine(event.rotation));
  bool taken = !identity_.has_value();
  identity_.reset();
  if (!object) return nullptr;
  if (!taken) {
    app_.log().Error("network: template " + event.templateName + " has no NetworkView");
  }
  return object;
}

std::optional<NetworkService::Identity> NetworkService::TakeIdentity() {
  auto identity = std::move(identity_);
  identity_.reset();
  return identity;
}

bool NetworkService::DeliverStream(int32_t sender, const StreamEntry& entry) {
  NetworkView* view = FindView(entry.objectId);
  if (!view) return false;
  // Only the object's controller streams it; anything else is stale or forged.
  int32_t expected = view->IsSceneView()
                         ? (client_->CurrentRoom() ? client_->CurrentRoom()->master : 0)
                         : view->ownerActor;
  if (sender != expected || view->IsMine()) return true;
  auto parts = view->gameObject().GetComponents<NetworkStreamed>();
  ByteReader in(entry.state);
  int64_t serverTime = client_->ServerTimeMicros();
  while (in.Ok() && !in.AtEnd()) {
    uint8_t tag = in.U8();
    auto bytes = in.Bytes();
    if (!in.Ok()) break;
    for (auto* part : parts) {
      if (part->StreamTag() != tag) continue;
      ByteReader partIn(bytes);
      part->OnDeserialize(partIn, serverTime);
      break;
    }
  }
  return true;
}

void NetworkService::DeliverDestroy(const DestroyEvent& event) {
  // Held traffic for the object goes with it.
  std::erase_if(pending_, [&](const Pending& p) {
    if (auto* call = std::get_if<RpcEvent>(&p.what)) return call->objectId == event.objectId;
    if (auto* inst = std::get_if<InstantiateEvent>(&p.what))
      return inst->objectId == event.objectId;
    return std::get<2>(p.what).second.objectId == event.objectId;
  });
  NetworkView* view = FindView(event.objectId);
  if (!view) return;
  Unregister(*view);
  app_.Destroy(view->gameObject());
}

void NetworkService::Serialize(std::vector<StreamEntry>& out) {
  for (auto& [id, view] : views_) {
    if (!view->IsMine() || !view->isActiveAndEnabled()) continue;
    auto parts = view->gameObject().GetComponents<NetworkStreamed>();
    if (parts.empty()) continue;
    StreamEntry entry;
    entry.objectId = id;
    ByteWriter writer(entry.state);
    for (auto* part : parts) {
      std::vector<uint8_t> bytes;
      ByteWriter partOut(bytes);
      part->OnSerialize(partOut);
      writer.U8(part->StreamTag());
      writer.Bytes(bytes);
    }
    out.push_back(std::move(entry));
  }
}

engine::GameObject* NetworkService::Instantiate(const std::string& templateName,
                                                engine::Vec3 position, engine::Quat rotation,
                                                ValueList data) {
  if (!client_->InRoom()) {
    app_.log().Error("network: " + templateName + " not instantiated: not in a room");
    return nullptr;
  }
  if (!app_.templates().Exists(templateName)) {
    app_.log().Error("network: " + templateName + " not instantiated: no such template");
    return nullptr;
  }
  auto event =
      client_->Instantiate(templateName, ToNet(position), ToNet(rotation), std::move(data));
  if (!event) {
    app_.log().Error("network: " + templateName + " not instantiated: the relay refused");
    return nullptr;
  }
  return Build(*event);
}

bool NetworkService::Destroy(engine::GameObject& object) {
  auto* view = object.GetComponent<NetworkView>();
  if (view) {
    // Out of a room the object is only ours; in one, the relay must accept the removal first.
    if (client_->InRoom() && !client_->Destroy(view->viewId)) return false;
    Unregister(*view);
  }
  app_.Destroy(object);
  return true;
}

bool NetworkService::Rpc(NetworkView& view, const std::string& operation, RpcMode mode,
                         ValueList args, const std::string& replaceKey) {
  if (view.viewId == 0) {
    app_.log().Error("network: call " + operation + " on \"" + view.gameObject().Path() +
                     "\" dropped: the object has no network id");
    return false;
  }
  if (!client_->InRoom()) {
    // Alone, every delivery mode reaches exactly this peer.
    RpcEvent local{view.viewId, operation, mode, std::move(args), 0, client_->ServerTimeMicros(),
                   true};
    return DeliverRpc(local);
  }
  return client_->Rpc(view.viewId, operation, mode, std::move(args), replaceKey);
}

NetworkView* NetworkService::FindView(int32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

void NetworkService::Register(NetworkView& view) {
  if (view.viewId == 0) return;
  auto [it, inserted] = views_.emplace(view.viewId, &view);
  if (!inserted && it->second != &view) {
    app_.log().Error("network: \"" + view.gameObject().Path() + "\" has the id " +
                     std::to_string(view.viewId) + " of \"" + it->second->gameObject().Path() +
                     "\"; it will not receive calls");
  }
}

void NetworkService::Unregister(NetworkView& view) {
  auto it = views_.find(view.viewId);
  if (it != views_.end() && it->second == &view) views_.erase(it);
}

void NetworkService::ClearTemplateCache() {
  app_.templates().Clear();
}

void NetworkService::DestroyInstantiated() {
  std::vector<NetworkView*> instantiated;
  for (auto& [id, view] : views_) {
    if (!view->IsSceneView()) instantiated.push_back(view);
  }
  for (auto* view : instantiated) {
    Unregister(*view);
    app_.Destroy(view->gameObject());
  }
  pending_.clear();
}

}  // namespace net
