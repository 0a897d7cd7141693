#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class App;
class Component;
class GameObject;
class RefResolver;

// A scene or template file that cannot be loaded. The message names the file, the object path and
// the field, so a designer can find the mistake.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns scene and template documents into trees of objects that are not yet in any scene (so
// nothing has been woken), resolving object references once everything is built. A failure throws
// SceneError and leaves nothing behind.
//
// An object entry: {"name", "tag", "layer", "active", "position", "rotation" (Euler degrees),
// "scale", "components": [{"type", "enabled", "fields": {...}}], "children": [...]}; or
// {"template": "Name", ...} to place a template, with the same keys overriding its root.
class ObjectBuilder {
 public:
  ObjectBuilder(App& app, std::string fileLabel);

  // A scene document: {"objects": [...]}. Builds one root entry; call ResolveReferences after the
  // last one.
  std::shared_ptr<GameObject> BuildRoot(const nlohmann::json& entry, size_t index);
  // Scene references are paths from a root name ("Canvas/Timer/Text").
  void ResolveSceneReferences(const std::vector<std::shared_ptr<GameObject>>& roots);
  // A template document: {"object": {...}}; references are paths below its root.
  std::shared_ptr<GameObject> BuildTemplate(const nlohmann::json& document);

  static const nlohmann::json& SceneObjects(const nlohmann::json& document,
                                            const std::string& fileLabel);

 private:
  struct Pending {
    std::shared_ptr<Component> component;
    std::string objectPath;
    std::string typeName;
  };
  std::shared_ptr<GameObject> BuildObject(const nlohmann::json& entry,
                                          const std::string& parentPath,
                                          std::vector<Pending>& pending);
  void ApplyObjectKeys(GameObject& object, const nlohmann::json& entry, const std::string& path);
  void AddComponents(GameObject& object, const nlohmann::json& list, const std::string& path,
                     std::vector<Pending>& pending);
  // References are resolved once the whole file is built, so they can point anywhere in it.
  void Resolve(std::vector<Pending>& pending, RefResolver& resolver);
  [[noreturn]] void Fail(const std::string& objectPath, const std::string& detail) const;

  App& app_;
  std::string file_;
  std::vector<Pending> scenePending_;
  int templateDepth_ = 0;
};

}  // namespace engine
