#pragma once

#include <cstdint>
#include <string>

namespace engine {
class GameObject;
}

namespace game {

struct MapSettings;

// A character taking part in a round, whatever drives it. The round drives its participants as
// its phases change; one that joins late gets the current phase applied on arrival.
class Participant {
 public:
  virtual ~Participant() = default;

  // The name the match lists know the character by ("" until it is known).
  virtual const std::string& Nickname() const = 0;
  // The App's fixed-step tick at which the round started for this character: finish time
  // stamps count from here in simulated time, so no device clock decides who came first.
  virtual int64_t StartTick() const = 0;
  virtual engine::GameObject& Character() = 0;

  // Placed and still (a kinematic body) until the countdown ends.
  virtual void Hold() = 0;
  // The round runs: the character moves under the map's settings from `startTick` on.
  virtual void Release(const MapSettings& settings, int64_t startTick) = 0;
  // The round is being decided: no more control.
  virtual void Stop() = 0;
  // The round is over: the character is fixed where it stands.
  virtual void Freeze() = 0;
};

}  // namespace game
