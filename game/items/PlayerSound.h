#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class AudioSource;
}
namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class PlayerMovement;

// The character's jump and dive sounds, played on every peer when its owner jumps or dives: flat
// (2-D) for the local player's own character, placed in the world (3-D) for everyone else's and
// for bots.
class PlayerSound : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void DescribeFields(engine::Fields& f) override {
    f("source", source)("jumpClip", jumpClip)("diveClip", diveClip);
  }

  void JumpSound();
  void DiveSound();
  void PunJumpSound();
  void PunDiveSound();
  // Whether this peer hears the character in the world rather than as its own.
  bool Spatial() const;

  engine::ComponentRef<engine::AudioSource> source;
  std::string jumpClip;  // clip names under audio/
  std::string diveClip;

 private:
  void ReceiveJump(const net::RPCInfo& info);
  void ReceiveDive(const net::RPCInfo& info);
  void Play(const std::string& clip);

  net::NetworkView* view_ = nullptr;
  PlayerMovement* movement_ = nullptr;
};

}  // namespace game
