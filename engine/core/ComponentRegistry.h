#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

class Component;

// Maps the type names used in scene and template files to component factories. Each program
// fills one at start-up (engine, net and game each add theirs) and hands it to its Apps.
class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  template <class T>
  void Register(const std::string& name) {
    Add(name, std::type_index(typeid(T)), [] { return std::make_shared<T>(); });
  }
  void Add(const std::string& name, std::type_index type, Factory factory);

  std::shared_ptr<Component> Create(const std::string& name) const;
  bool Has(const std::string& name) const { return factories_.count(name) > 0; }
  // The registered name of a component's type, or empty.
  std::string NameOf(const Component& component) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::type_index, std::string> names_;
};

}  // namespace engine
