/*
 * Connects the room client to the engine: client events are passed on to listeners, and calls,
 * instantiations and streamed state are routed to the NetworkView registered under their object
 * id. The Route methods ask SceneFate how the sender's scene relates to the open one, then
 * deliver, hold or drop the message; OnDeliver retries what is held before it services the client.
 * Scene matching rests on generation numbers that OnSceneActivating raises, with history_ for this
 * peer and senders_ for the others. Build passes an id and owner to a new object through
 * identity_, which NetworkView::Awake takes.
 */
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
// Every peer says when it opens a scene, so the others learn each scene it passes through even
// when it sends nothing else there. Object id 0 is never a network object.
constexpr int32_t kServiceObject = 0;
const char* const kSceneOpened = "NetworkService.SceneOpened";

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
  // The destructor does not remove the listener; the weak pointer expires with alive_ and keeps a
  // later call from touching a dead service.
  std::weak_ptr<bool> alive = alive_;
  app_.scenes().sceneActivating.AddListener([this, alive](engine::Scene& scene) {
    if (!alive.expired()) OnSceneActivating(scene);
  });
}

NetworkService::~NetworkService() {
  // Views can outlive the service: with the pointer cleared, their OnDestroy no longer calls
  // Unregister and IsMine falls back to true.
  for (auto& [id, view] : views_) view->service_ = nullptr;
  // Its handlers capture this, so the client goes while the events and maps they use still exist.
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
  e.joined = [this] {
    // Actor numbers belong to a room.
    senders_.clear();
    joinedRoom.Invoke();
  };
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
    // The service's own announcement has no view; passed on, it would wait in pending_ until it
    // timed out.
    if (call.objectId == kServiceObject) return;
    // The sender's own copy of an `all` call runs inside the send.
    if (!DeliverRpc(call)) Hold({NowMicros(), true, call});
  };
  e.rpcReceived = [this](const RpcEvent& call) { RouteRpc(call); };
  e.instantiated = [this](const InstantiateEvent& event) { RouteInstantiate(event); };
  e.destroyed = [this](const DestroyEvent& event) { DeliverDestroy(event); };
  // An object whose instantiation is still held has no view to update; DeliverInstantiate asks the
  // client for its current owner instead.
  e.ownerChanged = [this](int32_t objectId, int32_t owner) {
    if (auto* view = FindView(objectId)) view->ownerActor = owner;
  };
  e.streamReceived = [this](int32_t sender, const StreamEntry& entry, const SceneTag& scene) {
    RouteStream(sender, entry, scene);
  };
  e.serialize = [this](std::vector<StreamEntry>& out) { Serialize(out); };
}

void NetworkService::OnDeliver() {
  RetryPending();
  client_->Service(NowMicros());
}

void NetworkService::OnFrameEnd() {
  // Outgoing traffic of this frame leaves now, batched, rather than at the next poll.
  client_->Flush();
}

bool NetworkService::InPersistentScene(const NetworkView& view) const {
  return view.gameObject().scene() == &app_.scenes().persistentScene();
}

void NetworkService::OnSceneActivating(const engine::Scene& scene) {
  // Raised before use, so the first scene is 1 and 0 stays free for kNotReached.
  ++generation_;
  history_[generation_] = scene.name();
  while (history_.size() > settings_.sceneHistory) history_.erase(history_.begin());
  // The tag must change before the announcement goes out, since the call carries the scene it was
  // sent in.
  client_->SetScene(SceneTag{scene.name(), generation_});
  if (client_->InRoom()) client_->Rpc(kServiceObject, kSceneOpened, RpcMode::All);
  // Each sender's first visit of this scene after the last one matched is this one.
  for (auto& [sender, visits] : senders_) {
    // The loop leaves next just past the last matched visit. Say a sender has 3:A matched to 7,
    // then 4:B and 5:A unmatched, and this peer opens A as 8: the search starts at 4, skips B and
    // gives 5 the value 8. Traffic of 4 is dropped from then on, because MatchVisit finds a
    // matched visit after it.
    auto next = visits.begin();
    for (auto it = visits.begin(); it != visits.end(); ++it) {
      if (it->second.mine != kNotReached) next = std::next(it);
    }
    for (; next != visits.end(); ++next) {
      if (next->second.name != scene.name()) continue;
      next->second.mine = generation_;
      break;
    }
  }
}

// Finds which of this peer's scenes a sender's visit corresponds to, using visits already matched
// as anchors. With history_ 1:Lobby, 2:Map, 3:Lobby and the sender's visit 5 matched to 1, a new
// visit 6 of Map searches from 2 on and returns 2; as 3 is open, SceneFate then drops its traffic.
// The table is only read; the caller stores the result.
uint32_t NetworkService::MatchVisit(std::map<uint32_t, Visit>& visits,
                                    const SceneTag& scene) const {
  auto after = visits.upper_bound(scene.generation);
  for (auto it = after; it != visits.end(); ++it) {
    // The sender was in a later scene already matched: this one lies behind it.
    if (it->second.mine != kNotReached) return kLeft;
  }
  for (auto it = std::make_reverse_iterator(after); it != visits.rend(); ++it) {
    uint32_t earlier = it->second.mine;
    if (earlier == kNotReached) continue;
    if (earlier == kLeft) return kLeft;
    // Both pass through scenes in the same order: the sender's next scene is the first of this
    // peer's later ones with its name, or one this peer has not opened yet.
    for (auto mine = history_.upper_bound(earlier); mine != history_.end(); ++mine) {
      if (mine->second == scene.name) return mine->first;
    }
    return kNotReached;
  }
  // Nothing matched of this sender yet (it just joined, or this peer did): by name, the scene
  // this peer is loading, the open one, else the latest one left, else one to come.
  if (app_.scenes().loading() && app_.scenes().loadingSceneName() == scene.name) {
    // Takes precedence over history_: while the open scene is being loaded again, its name means
    // the visit to come.
    return kNotReached;
  }
  for (auto mine = history_.rbegin(); mine != history_.rend(); ++mine) {
    if (mine->second == scene.name) return mine->first;
  }
  return kNotReached;
}

// Also records the sender's visit, so it can change senders_ even when the caller ignores the
// result. A matched or left visit is read back from the table, while an unreached one is matched
// again on each message, as this peer may have opened more scenes since.
NetworkService::Fate NetworkService::SceneFate(int32_t sender, const SceneTag& scene) {
  // Untagged: whatever scene is open, held while one loads.
  if (!scene.Tagged()) return app_.scenes().loading() ? Fate::Hold : Fate::Deliver;
  uint32_t mine = scene.generation;  // this peer's own traffic counts its own scenes
  if (sender != client_->LocalActor()) {
    auto& visits = senders_[sender];
    auto it = visits.find(scene.generation);
    if (it == visits.end() || it->second.mine == kNotReached) {
      mine = MatchVisit(visits, scene);
      // The result stays in the local variable because the trim below drops the lowest generation,
      // which can be the entry just written.
      visits[scene.generation] = Visit{scene.name, mine};
      while (visits.size() > settings_.sceneHistory) visits.erase(visits.begin());
    } else {
      mine = it->second.mine;
    }
  }
  if (mine == kNotReached) return Fate::Hold;
  return mine == generation_ ? Fate::Deliver : Fate::Drop;
}

void NetworkService::RouteRpc(const RpcEvent& call) {
  if (call.objectId == kServiceObject && call.operation == kSceneOpened) {
    SceneFate(call.sender, call.scene);  // only to learn the sender's scene
    return;
  }
  NetworkView* view = FindView(call.objectId);
  // Objects that survive scene loads receive whatever scene the sender was in.
  if (view && InPersistentScene(*view)) {
    DeliverRpc(call);
    return;
  }
  Fate fate = SceneFate(call.sender, call.scene);
  if (fate == Fate::Drop) {
    LogDropped({NowMicros(), false, call}, "this peer has left that scene");
    return;
  }
  if (fate == Fate::Hold || !view) {
    // False makes RetryPending restart the clock once the scene opens; true means the wait for the
    // object has already begun.
    Hold({NowMicros(), fate == Fate::Deliver, call});
    return;
  }
  DeliverRpc(call);
}

void NetworkService::RouteInstantiate(const InstantiateEvent& event) {
  Fate fate = SceneFate(event.creator, event.scene);
  if (fate == Fate::Drop) {
    LogDropped({NowMicros(), false, event}, "this peer has left that scene");
    return;
  }
  if (fate == Fate::Hold) {
    Hold({NowMicros(), false, event});
    return;
  }
  DeliverInstantiate(event);
}

void NetworkService::RouteStream(int32_t sender, const StreamEntry& entry, const SceneTag& scene) {
  // The common case first: state of the open scene for an object that exists.
  Fate fate = SceneFate(sender, scene);
  // DeliverStream returns false only without a view, and then the entry falls through to be held.
  if (fate == Fate::Deliver && DeliverStream(sender, entry)) return;
  NetworkView* view = FindView(entry.objectId);
  if (view && InPersistentScene(*view)) {
    DeliverStream(sender, entry);
    return;
  }
  if (fate == Fate::Drop) return;  // state of a scene left; the next packet supersedes it anyway
  HoldStream({NowMicros(), sender, entry, scene});
}

void NetworkService::Hold(Pending pending) {
  if (pending_.size() >= settings_.pendingMax) {
    LogDropped(pending_.front(), "too many messages held; dropping the oldest");
    pending_.pop_front();
  }
  pending_.push_back(std::move(pending));
}

void NetworkService::HoldStream(HeldStream held) {
  // Only the latest state of an object matters.
  auto it = heldStreams_.find(held.entry.objectId);
  if (it != heldStreams_.end()) {
    // The arrival time is replaced too, so each newer packet restarts the wait.
    it->second = std::move(held);
    return;
  }
  if (heldStreams_.size() >= settings_.heldStreamsMax) {
    app_.log().Warning("network: stream state of object " + std::to_string(held.entry.objectId) +
                       " dropped: state of " + std::to_string(heldStreams_.size()) +
                       " objects held already");
    return;
  }
  heldStreams_.emplace(held.entry.objectId, std::move(held));
}

void NetworkService::LogDropped(const Pending& pending, const std::string& why) {
  if (auto* call = std::get_if<RpcEvent>(&pending.what)) {
    app_.log().Warning("network: call " + call->operation + " for object " +
                       std::to_string(call->objectId) + " of scene \"" + call->scene.name +
                       "\" dropped: " + why);
  } else if (auto* event = std::get_if<InstantiateEvent>(&pending.what)) {
    app_.log().Warning("network: instantiation of " + event->templateName + " (object " +
                       std::to_string(event->objectId) + ") of scene \"" + event->scene.name +
                       "\" dropped: " + why);
  }
}

// False comes only from a call without a view. DeliverInstantiate returns true on each path, so a
// build that fails is not tried again.
bool NetworkService::DeliverPending(const Pending& pending) {
  if (auto* call = std::get_if<RpcEvent>(&pending.what)) return DeliverRpc(*call);
  return DeliverInstantiate(std::get<InstantiateEvent>(pending.what));
}

void NetworkService::RetryPending() {
  if (pending_.empty() && heldStreams_.empty()) return;
  int64_t now = NowMicros();
  // Taken out first, because delivery can reach pending_ itself. If an instantiation in the queue
  // gets built, ReleaseHeldFor finds the earlier calls already put back and delivers them, and
  // this loop delivers the later ones afterwards, so arrival order holds.
  std::deque<Pending> waiting = std::move(pending_);
  pending_.clear();
  for (auto& p : waiting) {
    Fate fate = Fate::Deliver;
    if (auto* call = std::get_if<RpcEvent>(&p.what)) {
      NetworkView* view = FindView(call->objectId);
      if (!view || !InPersistentScene(*view)) fate = SceneFate(call->sender, call->scene);
    } else {
      const auto& event = std::get<InstantiateEvent>(p.what);
      fate = SceneFate(event.creator, event.scene);
    }
    if (fate == Fate::Drop) {
      LogDropped(p, "this peer has left that scene");
      continue;
    }
    if (fate == Fate::Hold) {
      if (now - p.sinceMicros > settings_.sceneHoldMaxMicros) {
        LogDropped(p, "its scene was not opened in time");
        continue;
      }
      pending_.push_back(std::move(p));
      continue;
    }
    if (DeliverPending(p)) continue;
    // The scene wait is over and the object wait starts from now: with the default limits, a call
    // that arrived at 0 s and whose scene opened at 40 s has until 50 s.
    if (!p.sceneOpen) {
      p.sceneOpen = true;
      p.sinceMicros = now;
    }
    if (now - p.sinceMicros > settings_.pendingMaxMicros) {
      LogDropped(p, "the object never appeared");
      continue;
    }
    pending_.push_back(std::move(p));
  }
  RetryStreams(now);
}

void NetworkService::RetryStreams(int64_t now) {
  for (auto it = heldStreams_.begin(); it != heldStreams_.end();) {
    HeldStream& held = it->second;
    NetworkView* view = FindView(held.entry.objectId);
    Fate fate =
        view && InPersistentScene(*view) ? Fate::Deliver : SceneFate(held.sender, held.scene);
    bool done = fate == Fate::Drop || (fate == Fate::Deliver && view);
    if (fate == Fate::Deliver && view) DeliverStream(held.sender, held.entry);
    // A scene not reached yet allows the long limit, a missing object the short one.
    int64_t limit = fate == Fate::Hold ? settings_.sceneHoldMaxMicros : settings_.pendingMaxMicros;
    if (done || now - held.sinceMicros > limit) {
      it = heldStreams_.erase(it);
    } else {
      ++it;
    }
  }
}

void NetworkService::ReleaseHeldFor(int32_t objectId) {
  // Calls held for the object while its instantiation was on its way, in arrival order.
  std::deque<Pending> waiting = std::move(pending_);
  pending_.clear();
  for (auto& p : waiting) {
    auto* call = std::get_if<RpcEvent>(&p.what);
    // Calls still waiting for their scene go back in the queue, as do those for other objects,
    // keeping their order.
    if (call && call->objectId == objectId && p.sceneOpen && DeliverRpc(*call)) continue;
    pending_.push_back(std::move(p));
  }
  auto held = heldStreams_.find(objectId);
  if (held != heldStreams_.end() &&
      SceneFate(held->second.sender, held->second.scene) == Fate::Deliver) {
    HeldStream state = std::move(held->second);
    heldStreams_.erase(held);
    DeliverStream(state.sender, state.entry);
  }
}

// True means finished, not succeeded: an unknown operation or bad arguments are logged and still
// give true, so the call is not held and tried again.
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
  // The owner may have changed while the instantiation was held.
  const ObjectInfo* info = client_->FindObject(event.objectId);
  engine::GameObject* built = nullptr;
  if (info && info->owner != event.owner) {
    InstantiateEvent current = event;
    current.owner = info->owner;
    built = Build(current);
  } else {
    built = Build(event);
  }
  if (built) ReleaseHeldFor(event.objectId);
  return true;
}

// The identity is offered just for the span of app_.Instantiate, during which NetworkView::Awake
// takes it. With several views in a template, the first to wake gets it and the others find it
// empty. If it is still there afterwards, no view took it.
engine::GameObject* NetworkService::Build(const InstantiateEvent& event) {
  identity_ =
      Identity{event.objectId, event.owner, event.creatorNickname, event.templateName, event.data};
  engine::GameObject* object =
      app_.Instantiate(event.templateName, ToEngine(event.position), ToEngine(event.rotation));
  bool taken = !identity_.has_value();
  // Cleared even when nobody took it, or the next unrelated view to wake would claim this id.
  identity_.reset();
  if (!object) return nullptr;
  if (!taken) {
    app_.log().Error("network: template " + event.templateName + " has no NetworkView");
  }
  return object;
}

std::optional<NetworkService::Identity> NetworkService::TakeIdentity() {
  auto identity = std::move(identity_);
  // Moving from an optional leaves it engaged; without the reset Build would conclude that nobody
  // took the identity, and a second view could take it again.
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
  // Returns true for ignored state, so that callers neither hold nor retry it.
  if (sender != expected || view->IsMine()) return true;
  auto parts = view->gameObject().GetComponents<NetworkStreamed>();
  ByteReader in(entry.state);
  int64_t serverTime = client_->ServerTimeMicros();
  while (in.Ok() && !in.AtEnd()) {
    // The state is a run of tag byte and byte block, as Serialize writes it. The block is read
    // before a part is sought, so an unknown tag is stepped over, and a separate reader keeps a
    // part from reading into the next one.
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

// Works for an object not built here too: removing its held instantiation keeps it from appearing
// after its removal.
void NetworkService::DeliverDestroy(const DestroyEvent& event) {
  // Held traffic for the object goes with it.
  std::erase_if(pending_, [&](const Pending& p) {
    if (auto* call = std::get_if<RpcEvent>(&p.what)) return call->objectId == event.objectId;
    return std::get<InstantiateEvent>(p.what).objectId == event.objectId;
  });
  heldStreams_.erase(event.objectId);
  NetworkView* view = FindView(event.objectId);
  if (!view) return;
  // Leaves the map first, so the object gets no more calls whenever the engine runs its OnDestroy.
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
  // Built at once from the event the client returned; if the same event also arrives through
  // RouteInstantiate, DeliverInstantiate finds the view and stops.
  return Build(*event);
}

bool NetworkService::Destroy(engine::GameObject& object) {
  auto* view = object.GetComponent<NetworkView>();
  // A refusal by the client leaves the object and its registration untouched. An object without a
  // view is destroyed on this peer alone.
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
    RpcEvent local{
        view.viewId, operation,       mode, std::move(args), 0, client_->ServerTimeMicros(),
        true,        client_->Scene()};
    return DeliverRpc(local);
  }
  return client_->Rpc(view.viewId, operation, mode, std::move(args), replaceKey);
}

NetworkView* NetworkService::FindView(int32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

// The map holds plain pointers, so a view must unregister before it dies, and viewId must not
// change in between, as it is the key. The first view with an id keeps it; a later one is logged
// and left out.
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
  // The pointer check keeps a view that lost its id to another from removing that other one.
  if (it != views_.end() && it->second == &view) views_.erase(it);
}

void NetworkService::ClearTemplateCache() {
  app_.templates().Clear();
}

void NetworkService::DestroyInstantiated() {
  // Collected first, because Unregister erases from views_ and would invalidate the iterator of a
  // loop over it. Scene views stay registered, since they belong to the scene rather than to the
  // room.
  std::vector<NetworkView*> instantiated;
  for (auto& [id, view] : views_) {
    if (!view->IsSceneView()) instantiated.push_back(view);
  }
  for (auto* view : instantiated) {
    Unregister(*view);
    app_.Destroy(view->gameObject());
  }
  pending_.clear();
  heldStreams_.clear();
  senders_.clear();
}

}  // namespace net
