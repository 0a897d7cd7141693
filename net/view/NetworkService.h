#pragma once

#include <cstdint>
#include <deque>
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
};

// An App's link to the room relay: the room client, the App's network objects by id, and the
// routing of calls, instantiations and streamed state to them. Received traffic is handled in the
// frame's delivery phase. While a scene loads, traffic for objects other than those that survive
// scene loads is held, and handed over once the new scene's objects are enabled.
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
  size_t PendingCount() const { return pending_.size(); }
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
    int64_t arrivedMicros = 0;
    std::variant<RpcEvent, InstantiateEvent, std::pair<int32_t, StreamEntry>> what;
  };

  void Register(NetworkView& view);
  void Unregister(NetworkView& view);
  std::optional<Identity> TakeIdentity();
  void Wire();
  int64_t NowMicros() const;
  bool Holding(int32_t objectId) const;
  bool InPersistentScene(const NetworkView& view) const;
  void Hold(Pending pending);
  void RetryPending();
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
  std::optional<Identity> identity_;
  bool sceneLoading_ = false;
  int loadingListener_ = 0;
  int loadedListener_ = 0;
};

}  // namespace net
