#pragma once

#include <functional>
#include <memory>
#include <set>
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
// {"template": "Name", ...} to place a template, with the same keys overriding its root, and
// "overrides": [...] changing objects inside it.
//
// An override: {"path": "Finish/Trigger"} names an object below the placed template's root ("" or
// no path: the root itself) and changes it with any of
//   "name", "tag", "layer", "active", "position", "rotation", "scale"   (as on an object entry)
//   "component": "Type", "index": n, "enabled": bool, "fields": {...}   (the n-th, by default the
//                                                                         first, "Type" on it)
//   "children": [...], "before": "Child"                                (objects added under it,
//                                                                         after the last child or
//                                                                         in front of "Child")
// References written in an override's fields or added children are paths of the file that holds
// the override, as every reference in that file is.
//
// A template file is {"object": {...}} (one root), or {"objects": [...]} (a group of roots, such
// as a map's kit). A group is placed at the top of a scene (or of another group) with only
// "template" and "overrides": its roots join the scene's roots, and override paths start at one of
// their names ("GameManager", "Volumes/FallZone").
class ObjectBuilder {
 public:
  ObjectBuilder(App& app, std::string fileLabel);

  // A scene document: {"objects": [...]}. Builds one entry (several roots for a group template);
  // call ResolveSceneReferences after the last one.
  std::vector<std::shared_ptr<GameObject>> BuildRoot(const nlohmann::json& entry, size_t index);
  // Scene references are paths from a root name ("Canvas/Timer/Text"). Then tells every component,
  // in build order, that the scene is built (Component::OnSceneBuilt).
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
    // Set when only some fields were written here (an override): only those are resolved here.
    std::set<std::string> only;
  };
  using FindTarget = std::function<GameObject*(const std::string& path)>;

  std::shared_ptr<GameObject> BuildObject(const nlohmann::json& entry,
                                          const std::string& parentPath,
                                          std::vector<Pending>& pending);
  std::vector<std::shared_ptr<GameObject>> PlaceGroup(const nlohmann::json& entry,
                                                      const std::string& templateName,
                                                      const nlohmann::json& document,
                                                      std::vector<Pending>& pending);
  const nlohmann::json& LoadTemplate(const nlohmann::json& entry, const std::string& where,
                                     std::string& templateName);
  void ApplyObjectKeys(GameObject& object, const nlohmann::json& entry, const std::string& path);
  void AddComponents(GameObject& object, const nlohmann::json& list, const std::string& path,
                     std::vector<Pending>& pending);
  void AddChildren(GameObject& object, const nlohmann::json& children, const std::string& path,
                   std::vector<Pending>& pending);
  void ApplyOverrides(const nlohmann::json& entry, const std::string& placedPath,
                      const std::string& templateName, const FindTarget& find,
                      std::vector<Pending>& pending);
  void ApplyOverride(const nlohmann::json& item, const std::string& placedPath,
                     const std::string& templateName, const FindTarget& find,
                     std::vector<Pending>& pending);
  void MoveAddedChildren(GameObject& target, size_t firstAdded, const nlohmann::json& before,
                         const std::string& path);
  void OverrideComponent(GameObject& target, const nlohmann::json& item, const std::string& path,
                         std::vector<Pending>& pending);
  std::shared_ptr<Component> ComponentToOverride(const GameObject& target,
                                                 const nlohmann::json& item,
                                                 const std::string& path,
                                                 const std::string& type) const;
  void ReadComponentKeys(Component& component, const nlohmann::json& entry, const std::string& path,
                         const std::string& type);
  // References are resolved once the whole file is built, so they can point anywhere in it.
  void Resolve(std::vector<Pending>& pending, RefResolver& resolver);
  [[noreturn]] void Fail(const std::string& objectPath, const std::string& detail) const;

  App& app_;
  std::string file_;
  std::vector<Pending> scenePending_;
  int templateDepth_ = 0;
};

}  // namespace engine
