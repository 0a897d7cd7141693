#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/MapData.h"
#include "net/protocol/Value.h"

namespace engine {
class App;
}
namespace net {
struct PlayerInfo;
struct RPCInfo;
}  // namespace net

namespace game {

class LoadingMapScreen;
class MasterRole;
class RunTimeManager;

// The scene between rounds ("MapLoader"): once every participant is counted ready, the master
// client draws the next map (MapDraw), publishes its name as the room property Match_MapName and,
// a second later, names it in a call to every peer. Each peer then shows the map's card on the
// loading view, reports the map to the backend and loads the map's scene; the map leaves the
// catalogue, so a match never plays a map twice. A published name is only ever looked up among this
// peer's own map records: nothing a peer sends names a scene or a path by itself.
class MapLoader : public engine::Component {
 public:
  static constexpr double kReadyDelaySeconds = 0.5;
  static constexpr double kReadyFallbackSeconds = 7.0;
  static constexpr double kPublishDelaySeconds = 1.0;
  static constexpr double kCardSeconds = 4.0;
  static constexpr float kArrivalMinSeconds = 0.2f;
  static constexpr float kArrivalMaxSeconds = 0.5f;
  static constexpr const char* kLastMapKey = "LastMap";
  static constexpr const char* kPlayMapPath = "/api/user/playmap/";

  MapLoader();
  ~MapLoader() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override { f("mapnameKey", mapnameKey); }

  // RPC receivers.
  void PlayerReady(const net::RPCInfo& info);
  void PunRandomMap(const std::string& name, const net::RPCInfo& info);

  // The backend is told that this peer plays the map: a form post whose path ends in the map's
  // name, percent-encoded. Run by a component that outlives the scene load.
  static engine::Routine PlayReport(engine::App& app, std::string mapName);

  // The list the draw uses (the catalogue, or its races for a small match).
  std::vector<MapData> mapsData;
  int playerReady = 0;
  int playerIncrementCount = 0;  // the on-screen arrival counter
  std::string mapnameKey = "Match_MapName";
  std::string targetMapName;  // empty until the master's choice is known
  // The map being loaded, until it has left the catalogue.
  std::optional<MapData> targetMap;

 private:
  int Names() const;
  bool LocalPlays() const;
  void SendReady(int times = 1, bool viaServer = false);
  static net::RPCInfo Alone();
  void PlayerLeft(const net::PlayerInfo& player);
  // Only the master client's writes of the name count; anyone in the room may write properties.
  void PropertiesChanged(const net::ValueMap& changes, int32_t sender);
  // Master: the next map, published for every peer.
  void DrawMap();
  // This peer's record of that name, or null: the draw list, the catalogue, the test map.
  const MapData* Resolve(const std::string& name);
  engine::Routine Loading();
  engine::Routine ReadyFallback();
  engine::Routine ArrivalCounter();
  engine::Routine AnnounceChoice();
  void LoadTarget();

  engine::Ref<RunTimeManager> match_;
  engine::Ref<LoadingMapScreen> screen_;
  std::unique_ptr<MasterRole> master_;
  std::vector<MapData> testMaps_;  // every record, read for the test map only
  engine::RoutineHandle fallback_;
  std::string published_;
  std::optional<std::string> masterName_;  // the name as the master wrote it while this scene ran
  bool drawn_ = false;
  bool loaded_ = false;
  int leftListener_ = 0;
  int propertiesListener_ = 0;
};

}  // namespace game
