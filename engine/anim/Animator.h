#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/anim/AnimationSampler.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"

namespace engine {

// Runs an AnimatorController on its object: named parameters (float, int, bool, trigger), the
// current state's clip in simulated time, and transitions when their conditions hold (a trigger
// is used up by the transition it fires). speed scales everything; 0 freezes the object.
// The controller is named in data and can be swapped while running.
class Animator : public Component {
 public:
  struct StateInfo {
    std::string name;
    float normalizedTime = 0.0f;  // 1 per clip length (keeps growing while a clip loops)
    float length = 0.0f;
    float time = 0.0f;  // seconds in the state
  };

  void DescribeFields(Fields& f) override { f("controller", controller)("speed", speed); }
  void Awake() override;
  // An animator that comes back starts over from its default state, as it was authored.
  void OnEnable() override;
  void Update() override;

  // Swaps the controller (parameters and state start over).
  bool SetController(const std::string& name);
  void SetController(ControllerPtr controller);
  const AnimatorController* runtimeController() const { return controller_.get(); }
  // Back to the default state with the parameters' defaults, finding the animated objects anew.
  void Rebind();

  void SetFloat(const std::string& name, float value);
  void SetInteger(const std::string& name, int value);
  void SetBool(const std::string& name, bool value);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  float GetFloat(const std::string& name) const;
  int GetInteger(const std::string& name) const;
  bool GetBool(const std::string& name) const;
  bool HasParameter(const std::string& name) const;

  // Jumps to a state, or fades into it over seconds.
  bool Play(const std::string& state, float normalizedTime = 0.0f);
  bool CrossFade(const std::string& state, float seconds);

  StateInfo currentState() const;
  std::optional<StateInfo> nextState() const;
  bool IsInTransition() const { return next_.has_value(); }
  bool IsName(const std::string& state) const { return currentState().name == state; }

  std::string controller;
  float speed = 1.0f;
  Event<const std::string&> onStateEnter;

 private:
  struct Playing {
    int state = 0;
    float time = 0.0f;
  };
  struct Fade {
    Playing target;
    float elapsed = 0.0f;
    float duration = 0.0f;
  };

  float* FindValue(const std::string& name, AnimatorController::ParameterType type);
  const float* FindValue(const std::string& name, AnimatorController::ParameterType type) const;
  void MissingParameter(const std::string& name) const;
  float StateSpeed(int state) const;
  float ClipLength(int state) const;
  ClipPtr ClipOf(int state) const;
  bool ConditionsHold(const AnimatorController::Transition& t, float normalizedTime) const;
  bool CheckTransitions();
  void Begin(int state, float time, float duration);
  void Sample();

  ControllerPtr controller_;
  std::map<std::string, float> values_;
  mutable std::map<int, ClipPtr> clips_;  // what each state's clip name gives, found once
  std::unique_ptr<AnimationSampler> sampler_;
  Playing current_;
  std::optional<Fade> next_;
};

}  // namespace engine
