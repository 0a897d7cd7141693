/*
 * Creates components by name through one map and finds the registered name of a live component
 * through another, keyed by its dynamic type. Add fills both; a lookup that misses returns null or
 * an empty string.
 */
#include "engine/core/ComponentRegistry.h"

#include <stdexcept>

#include "engine/core/Component.h"

namespace engine {

void ComponentRegistry::Add(const std::string& name, std::type_index type, Factory factory) {
  if (factories_.count(name)) throw std::logic_error("component type registered twice: " + name);
  factories_[name] = std::move(factory);
  // emplace keeps an existing entry: a type added as "A" and then "B" can be created by both
  // names, but NameOf gives "A".
  names_.emplace(type, name);
}

std::shared_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
  auto it = factories_.find(name);
  if (it == factories_.end()) return nullptr;
  return it->second();
}

std::string ComponentRegistry::NameOf(const Component& component) const {
  auto it = names_.find(std::type_index(typeid(component)));
  return it == names_.end() ? std::string() : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (auto& [name, factory] : factories_) names.push_back(name);
  return names;
}

}  // namespace engine
