#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/match/MatchBackend.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class ParticleSystem;
class Text;
}  // namespace engine

namespace game {

class RunTimeManager;

// The podium at the end of a match. Every peer builds it from its own copy of the match state:
// the finalists' characters, carried from the final round's scene, stand on the places in order
// of qualification (with two finalists only the winner is shown), the winner wears the crown, and
// the podium celebrates. A local player who reached the podium counts a crown on the device; in a
// tournament the master client reports the podium to the backend. The continue control leads to
// the results.
class WinManager : public engine::Component {
 public:
  // Local store key: crowns won on this device.
  static constexpr const char* kCrownKey = "CrownDataValue";
  // Room property prefix of a player's backend account id, followed by the nickname.
  static constexpr const char* kAccountIdPrefix = "PlayerAccount_Id";
  static constexpr const char* kWinParameter = "Win";
  static constexpr const char* kResultScene = "Result";
  static constexpr double kCelebrationDelaySeconds = 1.7;
  static constexpr double kCelebrationSeconds = 5.0;
  static constexpr float kPodiumScale = 0.7f;

  void Start() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("musicSource", musicSource)("spawnPoints", spawnPoints)("winnerNameText", winnerNameText)(
        "cameraPos_1st", cameraPos_1st)("mainCamera", mainCamera)("crown", crown)(
        "playerWinAnim", playerWinAnim)("confettiEffects", confettiEffects)(
        "continueButton", continueButton)("reportFirstDelaySeconds", reportFirstDelaySeconds)(
        "reportMaxDelaySeconds", reportMaxDelaySeconds)("previewTemplate", previewTemplate)(
        "previewNames", previewNames)("previewSkins", previewSkins);
  }

  // The backend account id of the qualifier at `index`: the room's record for that nickname, or
  // 0 for a bot, a place nobody took, or a record its player did not write.
  int32_t GetWinnerPlayerId(size_t index) const;
  // The form of the tournament report: one winner per place that exists, then the time.
  FormFields TournamentForm() const;
  // Bound to the continue control.
  void ExitMatch();

  engine::ComponentRef<engine::AudioSource> musicSource;
  // The places: entry 0 is the first place, then the second and the third.
  std::vector<engine::ObjectRef> spawnPoints;
  engine::ObjectRef player;                           // the last character placed
  engine::ComponentRef<engine::Text> winnerNameText;  // the winner's nickname
  engine::Vec3 cameraPos_1st{0.0f};
  // The camera moved to cameraPos_1st; the object tagged "MainCamera" when unset.
  engine::ObjectRef mainCamera;
  std::string crown;          // template put on the winner's head
  std::string playerWinAnim;  // animator controller with the bool parameter "Win"
  std::vector<engine::ComponentRef<engine::ParticleSystem>> confettiEffects;
  engine::ComponentRef<engine::Button> continueButton;
  double reportFirstDelaySeconds = 2.0;
  double reportMaxDelaySeconds = 60.0;
  // The scene opened by itself, outside a match (a designer's look at it): these
  // stand in for them, in this order of qualification, dressed in these skins.
  std::string previewTemplate = "Player";
  std::vector<std::string> previewNames;
  std::vector<std::string> previewSkins;

 private:
  RunTimeManager* Match() const;
  bool IsMasterClient() const;
  void StartTournamentReport();
  void LookAtFirstPlace();
  void BuildPreview();
  void PlaceFinalists();
  void DropSecondWhenTwo();
  void Place(engine::GameObject& character, size_t place);
  void MakeStill(engine::GameObject& character);
  void SetWin(bool win);
  void CountCrown();
  void BindContinue();
  engine::Routine Celebrate();

  std::vector<engine::GameObject*> Placed() const;

  // The qualified names the podium follows: the match's, or the preview's.
  std::vector<std::string> qualified_;
  std::vector<engine::Ref<engine::GameObject>> preview_;
  bool carried_ = false;  // the finalists came from the match
  int continueListener_ = 0;
};

}  // namespace game
