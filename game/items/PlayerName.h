#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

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
// setting hides every tag on this device.
class PlayerName : public engine::Component {
 public:
  // Local store key of the names setting; "Off" hides the tags.
  static constexpr const char* kNamesSettingKey = "PlayerNamesSettings";

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void LateUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("text", text)("useLocalName", useLocalName)("masterClientLogo", masterClientLogo)(
        "tagHeight", tagHeight)("maxDistance", maxDistance);
  }

  // Receiver of the owner's announcement: the tag text and the character's name.
  void SetPlayerName(const std::string& name);
  const std::string& Name() const;

  engine::ComponentRef<engine::Text> text;
  bool useLocalName = true;
  engine::ObjectRef masterClientLogo;
  engine::ObjectRef targetCam;
  // Metres above the character's origin the tag floats at; beyond maxDistance it is not drawn.
  float tagHeight = 1.1f;
  float maxDistance = 80.0f;
  // The App's fixed-step tick when the round started for this character.
  int64_t startTime = 0;

 private:
  void ReceiveName(std::string name, const net::RPCInfo& info);
  bool OwnerIsMaster() const;
  engine::Camera* FindCamera();
  void Place(engine::Camera& camera);

  net::NetworkView* view_ = nullptr;
  PlayerMovement* playerMovement_ = nullptr;
  bool firstEnabled_ = false;
};

}  // namespace game
