#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
}
namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class GameManager;
class Participant;
class RunTimeManager;

// The finish line of a map (in Survival rounds, the elimination zone): the owner of a character
// that enters decides and tells every peer, and every peer keeps the same lists. Entry is a
// trigger volume on this object, or, for characters without bodies, a box around it (extents
// `size`, from the object's position plus `center`; none while `size` is zero), checked each
// frame.
class FinishManager : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void DescribeFields(engine::Fields& f) override { f("center", center)("size", size); }

  // RPC receivers. A qualification or elimination counts only from the character's owner (the
  // master client for bots, and for the survivors of a Survival round) and under the character's
  // own name. A peer without the character still records the name and stamp, so every peer's
  // lists stay the same.
  void AddQualifiedPlayers(std::string name, int32_t playerId, int64_t matchDuration,
                           const net::RPCInfo& info);
  void DeactivePlayer(int32_t playerId, int64_t matchDuration, const net::RPCInfo& info);
  void RemoveCameraFromSpectate(int32_t playerId, const net::RPCInfo& info);

  // Master client, Survival rounds: everyone not eliminated qualifies.
  void SurvivalAddQualified();

  // A character's anchor leaves the spectators' targets (its player finished): its object id.
  engine::Event<int32_t> cameraRemoved;

  engine::Vec3 center{0.0f};
  engine::Vec3 size{0.0f};
  bool storeQualified = false;

 private:
  GameManager* Round() const;
  Participant* ParticipantOf(const engine::GameObject& character) const;
  net::NetworkView* View() const;
  bool Inside(const engine::GameObject& object) const;
  void Enter(engine::GameObject& candidate);
  void CheckQualified();
  engine::GameObject* Character(int32_t playerId) const;
  std::string MissingCharacterName(const net::RPCInfo& info) const;
  bool FromOwner(const char* call, int32_t playerId, const net::RPCInfo& info,
                 bool masterMay) const;

  engine::Ref<GameManager> gameManager_;
  engine::Ref<RunTimeManager> match_;
  std::set<int32_t> entered_;
};

}  // namespace game
