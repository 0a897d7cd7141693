#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

namespace game {

class PlayerCamera;

// Lets a player who is not (or no longer) running watch the others: the player camera follows one
// character's anchor (its first child) at a time, and "next" and "previous" (E and Q on a
// desktop) switch along the targets in the order they were added. Targets come from the round's
// characters at the countdown; a character that finishes, is destroyed or whose player leaves is
// dropped, and the watched position is kept on the same character, or a new one is picked when
// the watched one went.
class SpectateManager : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("spectatePanel", spectatePanel)("nextBtn", nextBtn)("prevBtn", prevBtn)("watchedName",
                                                                              watchedName);
  }

  // Records a character's anchor under its network object id, once.
  void AddPlayerCamera(int32_t playerID, engine::GameObject& camera);
  // Forgets the anchor of that character, if known.
  void RemovePlayerCamera(int32_t playerID);
  // The countdown began: every character of the round becomes a target; a watcher (not in the
  // match list) starts watching at once.
  void Searching();
  // Connects the next and previous controls.
  void EnableSpectating();
  // Watches a random target (never the last one first) and shows the panel.
  void StartSpectating();
  void NextPlayer();
  void PrevPlayer();
  // Watches the target at `index`; a position outside the list watches a random character
  // tagged "Player" instead.
  void SetTargetCamera(int index);
  bool spectating() const;

  engine::ObjectRef spectatePanel;
  engine::ComponentRef<engine::Button> nextBtn;
  engine::ComponentRef<engine::Button> prevBtn;
  // Shows the watched character's name.
  engine::ComponentRef<engine::Text> watchedName;
  int currentIndex = 0;
  std::vector<engine::ObjectRef> targetCameras;
  std::map<int32_t, engine::ObjectRef> playerCameras;
  engine::Ref<PlayerCamera> playerCamera;

 private:
  int RandomStart();
  void RemoveAt(size_t index);
  void DropGone();
  void DropPlayer(const std::string& nickname);
  void FollowFallback();
  void ShowControls();
  bool AnyoneRunning() const;
  void ShowName(engine::GameObject& anchor);

  // Who is watched is this peer's own business: its draws never move the simulation's.
  engine::Random pick_{0x5bec7a7e};
  bool connected_ = false;
  std::vector<std::function<void()>> unsubscribe_;
};

}  // namespace game
