/*
 * Runs a controller's state machine and poses the object tree from it. Update advances the clocks
 * of current_ and, during a fade, of next_, samples both through the AnimationSampler and then
 * tests the transitions. Parameters of all types are kept as floats in values_, which the setters
 * write and ConditionsHold reads. While next_ is set, current_ is the state being faded out. A
 * controller has to be set before parameters, Play or CrossFade have any effect.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/anim/AnimationLibrary.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Frame times add up in floats: a wait of 0.2 s over ten 0.02 s frames must end on the tenth.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

using ParameterType = AnimatorController::ParameterType;
using ConditionMode = AnimatorController::ConditionMode;

void Animator::Awake() {
  sampler_ = std::make_unique<AnimationSampler>(gameObject());
  // A controller that code has already set wins over the name in the field.
  if (!controller.empty() && !controller_) SetController(controller);
}

void Animator::OnEnable() {
  // Enabling starts over: parameters return to their defaults and the machine to its default
  // state.
  if (controller_) Rebind();
}

bool Animator::SetController(const std::string& name) {
  ControllerPtr c = AnimationLibrary::Of(app()).Controller(name);
  // On failure the previous controller stays in place and keeps running.
  if (!c) return false;
  controller = name;
  SetController(std::move(c));
  return true;
}

void Animator::SetController(ControllerPtr c) {
  controller_ = std::move(c);
  if (controller_) controller = controller_->name;
  // Keyed by state index, which means another state under another controller, so old entries would
  // play the wrong clips.
  clips_.clear();
  Rebind();
}

void Animator::Rebind() {
  values_.clear();
  next_.reset();
  if (sampler_) sampler_->Rebind();
  if (!controller_) return;
  for (const auto& p : controller_->parameters) values_[p.name] = p.defaultValue;
  // Set directly rather than through Begin, so entering the default state does not invoke
  // onStateEnter.
  current_ = {controller_->defaultState, 0.0f};
  Sample();
}

float* Animator::FindValue(const std::string& name, ParameterType type) {
  const auto* p = controller_ ? controller_->FindParameter(name) : nullptr;
  if (!p || p->type != type) {
    MissingParameter(name);
    return nullptr;
  }
  return &values_[name];
}

const float* Animator::FindValue(const std::string& name, ParameterType type) const {
  const auto* p = controller_ ? controller_->FindParameter(name) : nullptr;
  if (!p || p->type != type) {
    MissingParameter(name);
    return nullptr;
  }
  // Looks up without operator[], which would insert an entry and cannot be used in a const method.
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void Animator::MissingParameter(const std::string& name) const {
  app().log().Warning("Animator on \"" + gameObject().Path() + "\": parameter \"" + name +
                      "\" does not exist (or has another type)");
}

bool Animator::HasParameter(const std::string& name) const {
  return controller_ && controller_->FindParameter(name);
}

void Animator::SetFloat(const std::string& name, float value) {
  if (float* v = FindValue(name, ParameterType::Float)) *v = value;
}
void Animator::SetInteger(const std::string& name, int value) {
  if (float* v = FindValue(name, ParameterType::Int)) *v = static_cast<float>(value);
}
void Animator::SetBool(const std::string& name, bool value) {
  if (float* v = FindValue(name, ParameterType::Bool)) *v = value ? 1.0f : 0.0f;
}
void Animator::SetTrigger(const std::string& name) {
  if (float* v = FindValue(name, ParameterType::Trigger)) *v = 1.0f;
}
void Animator::ResetTrigger(const std::string& name) {
  if (float* v = FindValue(name, ParameterType::Trigger)) *v = 0.0f;
}
float Animator::GetFloat(const std::string& name) const {
  const float* v = FindValue(name, ParameterType::Float);
  return v ? *v : 0.0f;
}
int Animator::GetInteger(const std::string& name) const {
  const float* v = FindValue(name, ParameterType::Int);
  return v ? static_cast<int>(*v) : 0;
}
bool Animator::GetBool(const std::string& name) const {
  const float* v = FindValue(name, ParameterType::Bool);
  return v && *v != 0.0f;
}

ClipPtr Animator::ClipOf(int state) const {
  if (!controller_ || state < 0 || state >= static_cast<int>(controller_->states.size())) {
    return nullptr;
  }
  auto it = clips_.find(state);
  if (it != clips_.end()) return it->second;
  const std::string& name = controller_->states[static_cast<size_t>(state)].clip;
  ClipPtr clip = name.empty() ? nullptr : AnimationLibrary::Of(app()).Clip(name);
  // Null is stored too, so a state without a usable clip is not looked up again until the
  // controller is set anew.
  clips_[state] = clip;
  return clip;
}

float Animator::ClipLength(int state) const {
  ClipPtr clip = ClipOf(state);
  return clip ? clip->length : 0.0f;
}

// Multiplies the authored speed by the state's speed parameter: 2 with a parameter at 0.5 gives 1.
// A parameter that has no value counts as 1.
float Animator::StateSpeed(int state) const {
  const auto& s = controller_->states[static_cast<size_t>(state)];
  float factor = 1.0f;
  if (!s.speedParameter.empty()) {
    auto it = values_.find(s.speedParameter);
    if (it != values_.end()) factor = it->second;
  }
  return s.speed * factor;
}

bool Animator::ConditionsHold(const AnimatorController::Transition& t, float normalizedTime) const {
  // The time is not wrapped, so on a looping clip played forwards an exit time stays passed once
  // reached. With a 0.5 s clip, exit time 0.9 and 0.02 s frames, 0.44 s (0.88) is too early and
  // 0.46 s (0.92) passes.
  if (t.hasExitTime && normalizedTime < t.exitTime - kTimeEpsilon) return false;
  for (const auto& c : t.conditions) {
    auto it = values_.find(c.parameter);
    // An unknown parameter reads as 0, so If fails and IfNot holds.
    float v = it == values_.end() ? 0.0f : it->second;
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::If:
        ok = v != 0.0f;
        break;
      case ConditionMode::IfNot:
        ok = v == 0.0f;
        break;
      case ConditionMode::Greater:
        ok = v > c.threshold;
        break;
      case ConditionMode::Less:
        ok = v < c.threshold;
        break;
      case ConditionMode::Equals:
        ok = v == c.threshold;
        break;
      case ConditionMode::NotEqual:
        ok = v != c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// A positive duration keeps current_ and starts a fade, replacing one already running; otherwise
// the state changes at once. onStateEnter is invoked in both cases here, so for a fade it comes at
// the start, not the end.
void Animator::Begin(int state, float time, float duration) {
  if (duration > 0.0f) {
    next_ = Fade{{state, time}, 0.0f, duration};
  } else {
    next_.reset();
    current_ = {state, time};
  }
  onStateEnter.Invoke(controller_->states[static_cast<size_t>(state)].name);
}

bool Animator::CheckTransitions() {
  // No transition starts during a fade. A trigger set meanwhile keeps its value and can be taken
  // afterwards.
  if (!controller_ || next_) return false;
  float length = ClipLength(current_.state);
  // A state with no clip or a zero-length one counts as finished, so exit times up to 1 pass at
  // once.
  float normalized = length > 0.0f ? current_.time / length : 1.0f;
  // Transitions from any state are tried first, then the current state's, in authored order.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& t : controller_->transitions) {
      bool fromAny = t.from == -1;
      if (pass == 0 ? !fromAny : t.from != current_.state) continue;
      if (fromAny && !t.canTransitionToSelf && t.to == current_.state) continue;
      if (!ConditionsHold(t, normalized)) continue;
      // Only triggers tested by the transition being taken are used up; others stay set.
      for (const auto& c : t.conditions) {
        const auto* p = controller_->FindParameter(c.parameter);
        if (p && p->type == ParameterType::Trigger) values_[c.parameter] = 0.0f;
      }
      Begin(t.to, 0.0f, t.duration);
      return true;
    }
  }
  return false;
}

void Animator::Update() {
  // At speed 0 nothing is sampled and no transition is tested, so the pose and the triggers stay
  // as they are.
  if (!controller_ || speed == 0.0f) return;
  float dt = app().time().deltaTime() * speed;
  current_.time += dt * StateSpeed(current_.state);
  if (next_) {
    next_->target.time += dt * StateSpeed(next_->target.state);
    // The fade follows the Animator's speed but not the states' speeds: at speed 2 a 0.3 s fade
    // takes 0.15 s.
    next_->elapsed += dt;
    if (next_->elapsed >= next_->duration - kTimeEpsilon) {
      // The target keeps the time it gathered while fading in, so its clip does not jump back to
      // the start.
      current_ = next_->target;
      next_.reset();
    }
  }
  // The state that ends is shown at its last time before the next one takes over.
  Sample();
  // After an immediate change this shows the new state in the same frame. After the start of a
  // fade the new state still has weight 0.
  if (CheckTransitions()) Sample();
}

void Animator::Sample() {
  if (!controller_ || !sampler_) return;
  // Weight of the incoming state: 0.05 s into a 0.2 s fade it is 0.25, leaving 0.75 for the
  // outgoing one. Without a fade current_ gets the full weight.
  float w =
      next_ && next_->duration > 0.0f ? std::min(1.0f, next_->elapsed / next_->duration) : 0.0f;
  if (ClipPtr clip = ClipOf(current_.state)) sampler_->Add(*clip, current_.time, 1.0f - w);
  if (next_) {
    if (ClipPtr clip = ClipOf(next_->target.state)) sampler_->Add(*clip, next_->target.time, w);
  }
  sampler_->Apply();
}

bool Animator::Play(const std::string& state, float normalizedTime) {
  auto index = controller_ ? controller_->StateIndex(state) : std::nullopt;
  if (!index) {
    app().log().Warning("Animator on \"" + gameObject().Path() + "\": no state \"" + state + "\"");
    return false;
  }
  // The start is given as a fraction of the clip: 0.5 of a 0.8 s clip is 0.4 s. Sampling right
  // after makes the pose visible without waiting for Update.
  Begin(*index, normalizedTime * ClipLength(*index), 0.0f);
  Sample();
  return true;
}

bool Animator::CrossFade(const std::string& state, float seconds) {
  auto index = controller_ ? controller_->StateIndex(state) : std::nullopt;
  if (!index) {
    app().log().Warning("Animator on \"" + gameObject().Path() + "\": no state \"" + state + "\"");
    return false;
  }
  // With seconds at 0 or below this is an immediate change, but unlike Play it does not sample, so
  // the pose follows at the next Update.
  Begin(*index, 0.0f, seconds);
  return true;
}

Animator::StateInfo Animator::currentState() const {
  if (!controller_) return {};
  // During a fade this still describes the outgoing state. The normalized time can exceed 1, as in
  // 1.25 after one and a quarter loops, and is 0 without a clip, where CheckTransitions uses 1.
  float length = ClipLength(current_.state);
  return {controller_->states[static_cast<size_t>(current_.state)].name,
          length > 0.0f ? current_.time / length : 0.0f, length, current_.time};
}

std::optional<Animator::StateInfo> Animator::nextState() const {
  if (!controller_ || !next_) return std::nullopt;
  float length = ClipLength(next_->target.state);
  return StateInfo{controller_->states[static_cast<size_t>(next_->target.state)].name,
                   length > 0.0f ? next_->target.time / length : 0.0f, length, next_->target.time};
}

}  // namespace engine
