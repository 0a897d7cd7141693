#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/items/AccessoryData.h"
#include "game/items/SkinData.h"
#include "net/protocol/Messages.h"

namespace engine {
class AudioSource;
class ParticleSystem;
class Text;
}  // namespace engine
namespace net {
class NetworkService;
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class RunTimeManager;

// The qualification between two rounds: every participant of the round just played stands on a
// platform as a local display character dressed in the look the room recorded for it; after a
// drum roll the platforms of the eliminated break one by one and they fall, the qualified dance
// under confetti. Once every participant's peer has seen the show the master client has every
// peer narrow the match list to the qualified and load the map loader. Needs a network view on
// its object.
class QualifiedManager : public engine::Component {
 public:
  static constexpr const char* kNextScene = "MapLoader";
  static constexpr const char* kDisplayTag = "Player";
  // The state the local player's own animation item plays; the others dance "Dance 1" or "Dance 2".
  static constexpr const char* kOwnAnimationState = "ActiveAnimation";

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("PATH_SKIN", pathSkin)("PATH_ACCESSORY", pathAccessory)("spawnPoints", spawnPoints)(
        "confettiEffects", confettiEffects)("qualifiedCountText", qualifiedCountText)(
        "audioSource", audioSource)("drumRollClip", drumRollClip)("yeayClip", yeayClip)(
        "fallClip", fallClip)("characterPrefab", characterPrefab)("waitSeconds", waitSeconds)(
        "fallInterval", fallInterval)("explosionForce", explosionForce)(
        "explosionRadius", explosionRadius)("previewNames", previewNames)("previewQualified",
                                                                          previewQualified);
  }

  // Receivers of the calls, on every peer.
  void PlayerReady();
  void StartCheck();
  void ReadyToLoad();
  void LoadMap();
  // The scene's leave control: the leaving player counts as having seen the show.
  void ExitMatch();
  void RemovePlayerList(const std::string& name);

  // The catalogue folders ("PATH_SKIN", "PATH_ACCESSORY" in content).
  std::string pathSkin = "DATA/Skin Data";
  std::string pathAccessory = "DATA/Accessory Data";
  std::vector<std::shared_ptr<const SkinData>> skinsData;
  std::vector<std::shared_ptr<const AccessoryData>> accessorysData;
  // One stand position per participant slot, each on its own platform (its parent as authored).
  std::vector<engine::ObjectRef> spawnPoints;
  std::vector<engine::ObjectRef> spawnPlatforms;
  std::vector<engine::ComponentRef<engine::ParticleSystem>> confettiEffects;
  engine::ComponentRef<engine::Text> qualifiedCountText;
  engine::ComponentRef<engine::AudioSource> audioSource;
  std::string drumRollClip = "DrumRoll";
  std::string yeayClip = "Yeay";
  std::string fallClip = "Fall";
  std::string characterPrefab = "DisplayCharacter";
  // How long a peer waits for the arrivals, then for the others' end of the show.
  double waitSeconds = 7.0;
  double fallInterval = 0.2;
  float explosionForce = 300.0f;
  float explosionRadius = 20.0f;
  // Played on its own, outside any room (a preview of the scene): these names stand and the ones
  // also in previewQualified stay up; no scene follows.
  std::vector<std::string> previewNames;
  std::vector<std::string> previewQualified;

  int playerReady = 0;
  int readyToLoad = 0;

  // What the scene went through, for whoever follows it.
  engine::Event<> showStarted;
  // An eliminated participant's platform broke: the name and its stand's index.
  engine::Event<const std::string&, int> platformBroken;
  // The number of characters still standing changed (and once at the start).
  engine::Event<int> standingChanged;
  // The show is over on this peer.
  engine::Event<> showEnded;

 private:
  struct Display {
    engine::Ref<engine::GameObject> character;
    size_t stand = 0;
  };

  net::NetworkService* Network() const;
  bool InRoom() const;
  bool IsMaster() const;
  bool Preview() const;
  const std::vector<std::string>& Names() const;
  bool IsQualified(const std::string& name) const;
  bool LocalInMatch() const;
  int BotCount() const;
  void Send(const char* operation, net::RpcMode mode, int times = 1);
  void LoadCatalogues();
  void TakePlatforms();
  void DestroySpareStands(size_t used);
  void PlaceCharacters();
  engine::GameObject* PlaceCharacter(const std::string& name, size_t stand);
  void Dress(engine::GameObject& character, const std::string& skinName,
             const std::string& accessoryName);
  const std::string* RoomText(const std::string& key) const;
  void CheckArrivals();
  void CheckSeen();
  void BreakPlatform(size_t stand);
  void Dance(engine::GameObject& character, int dance);
  float ClipSeconds(const std::string& clip) const;
  void PlayOnce(const std::string& clip);
  void PlayerLeft(const std::string& nickname);
  void ReceiveStartCheck(const net::RPCInfo& info);
  void ReceiveLoadMap(const net::RPCInfo& info);
  engine::Routine ArrivalFallback();
  engine::Routine Show();
  engine::Routine SeenFallback();

  net::NetworkView* view_ = nullptr;
  engine::Ref<RunTimeManager> match_;
  std::vector<Display> displays_;
  engine::RoutineHandle arrivalFallback_;
  engine::RoutineHandle seenFallback_;
  bool startSent_ = false;
  bool placed_ = false;
  bool showBegun_ = false;
  bool watchingSeen_ = false;
  bool loadSent_ = false;
  bool mapLoaded_ = false;
  int standing_ = -1;
  int leftListener_ = 0;
  int lostListener_ = 0;
  int masterListener_ = 0;
};

}  // namespace game
