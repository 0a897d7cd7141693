#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "game/items/NameTagLayout.h"

namespace engine {
class Camera;
class Text;
}  // namespace engine
namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class PlayerMovement;

// The floating name tag over a character: the nickname its owner announces, kept by the room for
// peers that join later, drawn over the character's head facing the camera, with the master
// client's logo beside a player's name when that player's peer is the master client. The names
// setting hides every tag on this device. The tags of a crowd are laid out together each frame
// (NameTagLayout): one size on the screen up close, shrinking only to a readable floor, faded
// out with distance, stacked where they would cover each other.
class PlayerName : public engine::Component {
 public:
  // Local store key of the names setting; "Off" hides the tags.
  static constexpr const char* kNamesSettingKey = "PlayerNamesSettings";

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void LateUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("text", text)("shadow", shadow)("useLocalName", useLocalName)(
        "masterClientLogo", masterClientLogo)("tagHeight", tagHeight)(
        "fullSizeDistance", fullSizeDistance)("minScale", minScale)("fadeDistance", fadeDistance)(
        "maxDistance", maxDistance);
  }

  // Receiver of the owner's announcement: the tag text and the character's name.
  void SetPlayerName(const std::string& name);
  const std::string& Name() const;

  engine::ComponentRef<engine::Text> text;
  // A dark copy of the text just below and to the right of it, drawn first, so that a light
  // name stays readable over a light character or sky.
  engine::ComponentRef<engine::Text> shadow;
  bool useLocalName = true;
  engine::ObjectRef masterClientLogo;
  engine::ObjectRef targetCam;
  // Metres above the character's origin the tag floats at.
  float tagHeight = 1.1f;
  // The crowd's layout, in metres from the camera: full size nearer than fullSizeDistance, never
  // smaller than minScale of it, fading from fadeDistance, not drawn beyond maxDistance.
  float fullSizeDistance = 8.0f;
  float minScale = 0.75f;
  float fadeDistance = 30.0f;
  float maxDistance = 40.0f;
  // The App's fixed-step tick when the round started for this character.
  int64_t startTime = 0;

 private:
  void ReceiveName(std::string name, const net::RPCInfo& info);
  bool OwnerIsMaster() const;
  engine::Camera* FindCamera();
  void LayOutCrowd(engine::Camera& camera);
  // Where this tag would stand before the crowd's layout; false when it is not to be drawn.
  bool Spot(engine::Camera& camera, NameTagSpot& spot) const;
  void Show(const NameTagPlace& place);

  net::NetworkView* view_ = nullptr;
  PlayerMovement* playerMovement_ = nullptr;
  bool firstEnabled_ = false;
  bool hiddenBySetting_ = false;
  // The template's size and opacity, which the layout scales.
  float fullFontSize_ = 0.0f;
  float fullAlpha_ = 1.0f;
  float shadowAlpha_ = 1.0f;
  int64_t laidOutFrame_ = -1;
};

}  // namespace game
