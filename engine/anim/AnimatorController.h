#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// The states, parameters and transitions an Animator runs, authored as data:
// {"name": "Player",
//  "parameters": [{"name": "Speed", "type": "Float", "default": 0}, {"name": "Jump", "type":
//  "Trigger"}], "defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle", "speed": 1},
//  {"name": "Run", "clip": "Run"}], "transitions": [{"from": "Idle", "to": "Run", "duration": 0.1,
//                   "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}]},
//                  {"from": "Any", "to": "Jump", "conditions": [{"parameter": "Jump", "mode":
//                  "If"}]},
//                  {"from": "Jump", "to": "Idle", "hasExitTime": true, "exitTime": 1}]}
// A transition from "Any" can start in every state. A transition without conditions leaves at
// its exit time (1, the end of the clip, unless given).
struct AnimatorController {
  enum class ParameterType { Float, Int, Bool, Trigger };
  enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultValue = 0.0f;  // bools and triggers: non-zero is set
  };
  struct Condition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
  };
  struct State {
    std::string name;
    std::string clip;  // may be empty: a state that animates nothing
    float speed = 1.0f;
    std::string speedParameter;  // a float parameter multiplying the speed
  };
  struct Transition {
    int from = -1;  // -1: any state
    int to = 0;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;            // normalised time of the source state
    float duration = 0.0f;            // seconds of cross-fade
    bool canTransitionToSelf = true;  // for transitions from any state
  };

  std::string name;
  std::vector<Parameter> parameters;
  std::vector<State> states;
  std::vector<Transition> transitions;
  int defaultState = 0;

  // Throws std::runtime_error naming what is wrong.
  static AnimatorController FromJson(const nlohmann::json& document);
  std::optional<int> StateIndex(const std::string& stateName) const;
  const Parameter* FindParameter(const std::string& parameterName) const;
};

using ControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace engine
