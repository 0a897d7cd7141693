#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "engine/core/AppService.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "net/client/RoomClient.h"
#include "net/transport/Transport.h"

namespace engine {
class App;
class GameObject;
class Scene;
}  // namespace engine

namespace net {

class NetworkView;

struct NetworkServiceSettings {
  RoomClientSettings client;
  // Calls and stream data for an object that does not exist yet wait this long, and at most this
  // many, before they are dropped with a log line.
  int64_t pendingMaxMicros = 10'000'000;
  size_t pendingMax = 2000;
  // Traffic for a scene this peer has not opened yet waits this long for it (a slower load).
  int64_t sceneHoldMaxMicros = 60'000'000;
  // Held stream state keeps only the latest entry of an object, for at most this many objects.
  size_t heldStreamsMax = 1024;
  // Scenes remembered of this peer and of each sender, to match the senders' scenes to this
  // peer's own.
  size_t sceneHistory = 16;
};

// An App's link to the room relay: the room client, the App's network objects by id, and the
// routing of calls, instantiations and streamed state to them. Received traffic is handled in the
// frame's delivery phase. Every call, instantiation and stream message carries its sender's
// scene: traffic of the scene open here is delivered, traffic of a scene this peer has not opened
// yet is held (in arrival order, bounded) until it has, and traffic of a scene this peer has left
// is dropped. Objects that survive scene loads always receive.
class NetworkService : public engine::AppService {
 public:
  NetworkService(engine::App& app, std::unique_ptr<Transport> transport,
                 NetworkServiceSettings settings = {});
  ~NetworkService() override;

  RoomClient& client() { return *client_; }
  const RoomClient& client() const { return *client_; }
  engine::App& app() { return app_; }

  // Room events for any number of listeners (game code subscribes; the service keeps the room
  // client's own callbacks).
  engine::Event<> connected;
  engine::Event<DisconnectCause, const std::string&> disconnected;
  engine::Event<> roomCreated;
  engine::Event<> joinedRoom;
  engine::Event<JoinError, const std::string&> joinFailed;
  engine::Event<> leftRoom;
  engine::Event<const PlayerInfo&> playerEntered;
  engine::Event<const PlayerInfo&, bool> playerLeft;
  engine::Event<int32_t> masterSwitched;
  engine::Event<const ValueMap&, int32_t> propertiesChanged;
  engine::Event<const RoomList&> roomListUpdated;
  engine::Event<> lobbyStatsChanged;

  // Creates the object from its template on every peer, owned by this peer. Returns the local
  // copy, or null (logged) when not in a room or the template cannot be built.
  engine::GameObject* Instantiate(const std::string& templateName, engine::Vec3 position,
                                  engine::Quat rotation, ValueList data = {});
  // Removes a network object on every peer; only its owner (or the master for scene objects and
  // objects of departed players) may.
  bool Destroy(engine::GameObject& object);
  bool Rpc(NetworkView& view, const std::string& operation, RpcMode mode, ValueList args,
           const std::string& replaceKey = {});

  NetworkView* FindView(int32_t viewId) const;
  // Traffic held for a scene not open yet or an object not built yet.
  size_t PendingCount() const { return pending_.size() + heldStreams_.size(); }
  // Forgets the instantiation templates read so far (leaving a match does this).
  void ClearTemplateCache();

  void OnDeliver() override;
  void OnFrameEnd() override;

 private:
  friend class NetworkView;
  struct Identity {
    int32_t id = 0;
    int32_t owner = 0;
    std::string creatorNickname;
    std::string templateName;
    ValueList data;
  };
  struct Pending {
    int64_t sinceMicros = 0;  // arrival, then the moment its scene was open here
    bool sceneOpen = false;   // it waits only for its object
    std::variant<RpcEvent, InstantiateEvent> what;
  };
  struct HeldStream {
    int64_t sinceMicros = 0;
    int32_t sender = 0;
    StreamEntry entry;
    SceneTag scene;
  };
  enum class Fate { Deliver, Hold, Drop };
  // One scene visit of a sender and the visit of this peer it matches.
  struct Visit {
    std::string name;
    uint32_t mine = 0;  // this peer's generation of it; kNotReached, or kLeft
  };
  static constexpr uint32_t kNotReached = 0;
  static constexpr uint32_t kLeft = UINT32_MAX;

  void Register(NetworkView& view);
  void Unregister(NetworkView& view);
  std::optional<Identity> TakeIdentity();
  void Wire();
  int64_t NowMicros() const;
  bool InPersistentScene(const NetworkView& view) const;
  // Where traffic from sender, sent in the given scene, goes now.
  Fate SceneFate(int32_t sender, const SceneTag& scene);
  uint32_t MatchVisit(std::map<uint32_t, Visit>& visits, const SceneTag& scene) const;
  void OnSceneActivating(const engine::Scene& scene);
  void RouteRpc(const RpcEvent& call);
  void RouteInstantiate(const InstantiateEvent& event);
  void RouteStream(int32_t sender, const StreamEntry& entry, const SceneTag& scene);
  void Hold(Pending pending);
  void HoldStream(HeldStream held);
  void RetryPending();
  void RetryStreams(int64_t now);
  // Delivers what waits for an object just built, in arrival order.
  void ReleaseHeldFor(int32_t objectId);
  bool DeliverPending(const Pending& pending);
  void LogDropped(const Pending& pending, const std::string& why);
  // Each returns false when the target does not exist yet.
  bool DeliverRpc(const RpcEvent& call);
  bool DeliverInstantiate(const InstantiateEvent& event);
  bool DeliverStream(int32_t sender, const StreamEntry& entry);
  void DeliverDestroy(const DestroyEvent& event);
  void Serialize(std::vector<StreamEntry>& out);
  engine::GameObject* Build(const InstantiateEvent& event);
  void DestroyInstantiated();

  engine::App& app_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<RoomClient> client_;
  NetworkServiceSettings settings_;
  std::unordered_map<int32_t, NetworkView*> views_;
  std::deque<Pending> pending_;
  std::map<int32_t, HeldStream> heldStreams_;  // by object id
  std::optional<Identity> identity_;
  // This peer's scenes since it started: generation -> name, oldest first, the open one last.
  std::map<uint32_t, std::string> history_;
  uint32_t generation_ = 0;
  // Per sender in the current room: its generation -> the visit.
  std::unordered_map<int32_t, std::map<uint32_t, Visit>> senders_;
  // Outlives the service in the scene manager's listener list (the scenes go first).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace net
