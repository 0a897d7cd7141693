/*
 * Turns a JSON description of a state machine into a checked AnimatorController, and looks up its
 * states and parameters by name. FromJson reads parameters first, then states, then the default
 * state and transitions, because the later parts name entries of the earlier ones and are checked
 * against them. State names become indices into states on the way, while conditions keep their
 * parameter's name. Failures leave as exceptions, so a caller gets a complete controller or none.
 */
#include "engine/anim/AnimatorController.h"

#include <stdexcept>

namespace engine {

namespace {

// The spelling must match exactly, case included: "Float" is accepted, "float" throws.
AnimatorController::ParameterType ParseType(const std::string& s) {
  using T = AnimatorController::ParameterType;
  if (s == "Float") return T::Float;
  if (s == "Int") return T::Int;
  if (s == "Bool") return T::Bool;
  if (s == "Trigger") return T::Trigger;
  throw std::runtime_error("unknown parameter type \"" + s + "\"");
}

AnimatorController::ConditionMode ParseMode(const std::string& s) {
  using M = AnimatorController::ConditionMode;
  if (s == "If") return M::If;
  if (s == "IfNot") return M::IfNot;
  if (s == "Greater") return M::Greater;
  if (s == "Less") return M::Less;
  if (s == "Equals") return M::Equals;
  if (s == "NotEqual") return M::NotEqual;
  throw std::runtime_error("unknown condition mode \"" + s + "\"");
}

}  // namespace

// Transitions and defaultState store this index, so states must keep its order once they are set.
std::optional<int> AnimatorController::StateIndex(const std::string& stateName) const {
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == stateName) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The pointer refers into parameters and holds only while that vector is unchanged.
const AnimatorController::Parameter* AnimatorController::FindParameter(
    const std::string& parameterName) const {
  for (const auto& p : parameters) {
    if (p.name == parameterName) return &p;
  }
  return nullptr;
}

AnimatorController AnimatorController::FromJson(const nlohmann::json& document) {
  if (!document.is_object()) throw std::runtime_error("a controller must be a JSON object");
  AnimatorController c;
  try {
    c.name = document.value("name", std::string());
    for (const auto& p : document.value("parameters", nlohmann::json::array())) {
      Parameter parameter;
      parameter.name = p.at("name").get<std::string>();
      parameter.type = ParseType(p.value("type", std::string("Float")));
      const auto& d = p.value("default", nlohmann::json(0));
      // Defaults are stored as floats, so an authored true becomes 1 and false 0. Text here raises
      // a JSON exception, which is rethrown below as a runtime_error.
      parameter.defaultValue = d.is_boolean() ? (d.get<bool>() ? 1.0f : 0.0f) : d.get<float>();
      if (c.FindParameter(parameter.name)) {
        throw std::runtime_error("parameter \"" + parameter.name + "\" is declared twice");
      }
      c.parameters.push_back(parameter);
    }
    for (const auto& s : document.at("states")) {
      State state;
      state.name = s.at("name").get<std::string>();
      state.clip = s.value("clip", std::string());
      state.speed = s.value("speed", 1.0f);
      state.speedParameter = s.value("speedParameter", std::string());
      if (c.StateIndex(state.name)) {
        throw std::runtime_error("state \"" + state.name + "\" is declared twice");
      }
      c.states.push_back(state);
    }
    if (c.states.empty()) throw std::runtime_error("a controller needs at least one state");
    auto stateOf = [&](const std::string& name) {
      auto index = c.StateIndex(name);
      if (!index) throw std::runtime_error("no state \"" + name + "\"");
      return *index;
    };
    // Without a defaultState entry the first listed state is used, so the check for an empty list
    // has to come before this.
    c.defaultState = stateOf(document.value("defaultState", c.states.front().name));
    for (const auto& t : document.value("transitions", nlohmann::json::array())) {
      Transition transition;
      std::string from = t.at("from").get<std::string>();
      // "Any" is tested before the state names, so a state with that name can be a target but not
      // a source of its own.
      transition.from = from == "Any" ? -1 : stateOf(from);
      transition.to = stateOf(t.at("to").get<std::string>());
      for (const auto& cond : t.value("conditions", nlohmann::json::array())) {
        Condition condition;
        condition.parameter = cond.at("parameter").get<std::string>();
        condition.mode = ParseMode(cond.value("mode", std::string("If")));
        condition.threshold = cond.value("threshold", 0.0f);
        if (!c.FindParameter(condition.parameter)) {
          throw std::runtime_error("condition on undeclared parameter \"" + condition.parameter +
                                   "\"");
        }
        transition.conditions.push_back(condition);
      }
      // Read after the conditions, as their absence sets the default: no conditions give true, one
      // or more give false. An authored value wins either way.
      transition.hasExitTime = t.value("hasExitTime", transition.conditions.empty());
      transition.exitTime = t.value("exitTime", 1.0f);
      transition.duration = std::max(0.0f, t.value("duration", 0.0f));
      transition.canTransitionToSelf = t.value("canTransitionToSelf", true);
      c.transitions.push_back(std::move(transition));
    }
  } catch (const nlohmann::json::exception& e) {
    // Only the JSON library's exceptions are wrapped; the runtime_errors thrown above pass through
    // with their own message.
    throw std::runtime_error(std::string("bad controller: ") + e.what());
  }
  return c;
}

}  // namespace engine
