#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace game {

// Puts the local player on the demo course, which is played outside a match: the maps' gravity,
// a closed room of its own on the room service (so the character is a network object owned by
// this peer, as in a match, and its dive calls go out), and the character spawned where this
// object stands. No round controller holds it. Without a room service it plays a local copy.
// Its PLAY button leaves the course for the game itself: sign-in, the lobby and a match.
class DemoCourse : public engine::Component {
 public:
  void Start() override;
  void DescribeFields(engine::Fields& f) override {
    f("characterTemplate", characterTemplate)("gravity", gravity)("roomTimeout", roomTimeout)(
        "playButton", playButton)("playScene", playScene);
  }

  std::string characterTemplate = "Player";
  float gravity = -20.0f;
  // Simulated seconds to wait for the room before playing without one.
  float roomTimeout = 10.0f;
  engine::ObjectRef playButton;
  std::string playScene = "Intro";

  // Leaves the course's own room and opens playScene.
  void Play();

 private:
  engine::Routine Spawn();
  bool leaving_ = false;
  void SpawnLocalCopy(const std::string& why);
};

}  // namespace game
