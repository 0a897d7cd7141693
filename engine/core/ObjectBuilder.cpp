/*
 * Builds object trees from JSON in two passes: the first creates objects and components and reads
 * their fields, the second turns reference paths into links once every possible target exists.
 * BuildObject and AddChildren recurse through the tree and queue components in a Pending list for
 * the second pass. Each placed template gets an inner builder with its own file label and queue,
 * so its references are resolved inside it before the placing file changes anything. For a scene,
 * call BuildRoot for each entry and then ResolveSceneReferences once with all the roots.
 */
#include "engine/core/ObjectBuilder.h"

#include <algorithm>
#include <functional>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneOrder.h"
#include "engine/core/Templates.h"

namespace engine {

namespace {
// Keys outside this list are rejected in BuildObject, so a misspelled key is an error and not a
// silent default. A new object key has to be added here as well as where it is read.
constexpr const char* kObjectKeys[] = {"name",     "tag",      "layer",    "active",
                                       "position", "rotation", "scale",    "components",
                                       "children", "template", "overrides"};
constexpr const char* kOverrideKeys[] = {"path",     "name",     "tag",    "layer",    "active",
                                         "position", "rotation", "scale",  "children", "component",
                                         "index",    "enabled",  "fields", "before"};
// Sixteen nested placements pass and the seventeenth fails. Without a limit, a template that
// places itself would recurse until the stack ran out.
constexpr int kMaxTemplateDepth = 16;

// Splits a path at its first slash: "Canvas/Timer/Text" looks for a root named "Canvas" and then
// "Timer/Text" below it. When several roots share the name, a bare name gives the first of them,
// while a longer path moves on to the next one if it is not found below the first. The list of
// roots is held by reference and must outlive the resolver.
class SceneResolver final : public RefResolver {
 public:
  explicit SceneResolver(const std::vector<std::shared_ptr<GameObject>>& roots) : roots_(roots) {}
  GameObject* Resolve(const std::string& path) override {
    size_t slash = path.find('/');
    std::string rootName = path.substr(0, slash);
    for (auto& root : roots_) {
      if (root->name() != rootName) continue;
      if (slash == std::string::npos) return root.get();
      if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
  }

 private:
  const std::vector<std::shared_ptr<GameObject>>& roots_;
};

// Paths start below the root, so the root's own name is not part of them and "." stands for the
// root itself. The search begins at the template's root, so a placed copy's references do not
// depend on the scene around it.
class TemplateResolver final : public RefResolver {
 public:
  explicit TemplateResolver(GameObject& root) : root_(root) {}
  GameObject* Resolve(const std::string& path) override {
    if (path == ".") return &root_;
    Transform* t = root_.transform().Find(path);
    return t ? &t->gameObject() : nullptr;
  }

 private:
  GameObject& root_;
};

std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}
}  // namespace

ObjectBuilder::ObjectBuilder(App& app, std::string fileLabel)
    : app_(app), file_(std::move(fileLabel)) {}

// Does not return, which is why ComponentToOverride and LoadTemplate can end in a call to it
// without a return value. When a template fails, the outer builder catches the inner message and
// wraps it in its own, so the text leads from the placing file down to the mistake.
void ObjectBuilder::Fail(const std::string& objectPath, const std::string& detail) const {
  throw SceneError(file_ + ": object \"" + objectPath + "\": " + detail);
}

// The result points into the document passed in, so that document must stay alive while the
// entries are read.
const nlohmann::json& ObjectBuilder::SceneObjects(const nlohmann::json& document,
                                                  const std::string& fileLabel) {
  if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
    throw SceneError(fileLabel + ": a scene file holds {\"objects\": [...]}");
  }
  return document["objects"];
}

std::vector<std::shared_ptr<GameObject>> ObjectBuilder::BuildRoot(const nlohmann::json& entry,
                                                                  size_t index) {
  if (!entry.is_object())
    Fail("#" + std::to_string(index), "an object entry must be a JSON object");
  // The template is loaded here just to see whether it is a group. If it has a single root, the
  // level is given back and BuildObject loads it again and counts it itself; otherwise one
  // placement would count twice.
  if (entry.contains("template")) {
    std::string templateName;
    const nlohmann::json& document =
        LoadTemplate(entry, entry.value("name", std::string()), templateName);
    if (document.is_object() && document.contains("objects")) {
      auto roots = PlaceGroup(entry, templateName, document, scenePending_);
      --templateDepth_;
      return roots;
    }
    --templateDepth_;
  }
  return {BuildObject(entry, "", scenePending_)};
}

void ObjectBuilder::ResolveSceneReferences(const std::vector<std::shared_ptr<GameObject>>& roots) {
  SceneResolver resolver(roots);
  // References come first, so that OnSceneBuilt finds them already linked. Clearing the queue then
  // drops its shared ownership of the components.
  Resolve(scenePending_, resolver);
  scenePending_.clear();
  SceneOrder order;
  // Visits an object's components, then its children depth first: root A with child B, followed by
  // root C, is told in the order A, B, C. One SceneOrder is passed to all of them.
  std::function<void(GameObject&)> tell = [&](GameObject& object) {
    for (const auto& component : object.components()) component->OnSceneBuilt(order);
    for (const auto& child : object.children()) tell(*child);
  };
  for (const auto& root : roots) tell(*root);
}

void ObjectBuilder::Resolve(std::vector<Pending>& pending, RefResolver& resolver) {
  for (auto& p : pending) {
    try {
      // An empty set stands for the whole component, as AddComponents queues it. An override lists
      // its fields, because the others hold references that were resolved against the template's
      // own paths and those paths may mean nothing in this file.
      auto fields =
          p.only.empty() ? Fields::Resolver(resolver) : Fields::Resolver(resolver, p.only);
      p.component->DescribeFields(fields);
    } catch (const FieldError& e) {
      Fail(p.objectPath,
           "component \"" + p.typeName + "\": field \"" + e.field() + "\": " + e.what());
    }
  }
}

// Accepts the object entry either under "object" or as the document itself. The queue is local and
// is emptied before the root is returned, while objects still have the names the template gave
// them, so a later rename by the placing file cannot break the template's own paths.
std::shared_ptr<GameObject> ObjectBuilder::BuildTemplate(const nlohmann::json& document) {
  if (document.is_object() && document.contains("objects")) {
    Fail("", "a group template (\"objects\") is placed at the top of a scene, not on its own");
  }
  const nlohmann::json* entry = &document;
  if (document.is_object() && document.contains("object")) entry = &document["object"];
  if (!entry->is_object()) Fail("", "a template file holds {\"object\": {...}}");
  std::vector<Pending> pending;
  auto root = BuildObject(*entry, "", pending);
  TemplateResolver resolver(*root);
  Resolve(pending, resolver);
  return root;
}

// Counts one more level of templates; the caller takes it back once the template is placed.
const nlohmann::json& ObjectBuilder::LoadTemplate(const nlohmann::json& entry,
                                                  const std::string& where,
                                                  std::string& templateName) {
  // Callers check that the key is present first, since operator[] on a const json object requires
  // it.
  if (!entry["template"].is_string()) Fail(where, "\"template\" must be text");
  templateName = entry["template"].get<std::string>();
  if (++templateDepth_ > kMaxTemplateDepth) {
    Fail(where.empty() ? templateName : where,
         "templates nest too deep (a template that holds itself?)");
  }
  try {
    return app_.templates().Load(templateName);
  } catch (const SceneError& e) {
    Fail(where.empty() ? templateName : where, "template \"" + templateName + "\": " + e.what());
  }
}

std::vector<std::shared_ptr<GameObject>> ObjectBuilder::PlaceGroup(const nlohmann::json& entry,
                                                                   const std::string& templateName,
                                                                   const nlohmann::json& document,
                                                                   std::vector<Pending>& pending) {
  // A group has no single root that a name, position or child list could apply to, so such keys
  // are refused.
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (it.key() != "template" && it.key() != "overrides") {
      Fail(templateName, "field \"" + it.key() + "\": template \"" + templateName +
                             "\" is a group of roots, placed with only \"overrides\"");
    }
  }
  std::vector<std::shared_ptr<GameObject>> roots;
  try {
    const nlohmann::json& entries =
        SceneObjects(document, app_.templates().FileLabel(templateName));
    ObjectBuilder inner(app_, app_.templates().FileLabel(templateName));
    // The count already includes this group, and passing it on makes the limit hold across nested
    // builders.
    inner.templateDepth_ = templateDepth_;
    for (size_t i = 0; i < entries.size(); ++i) {
      // One entry can give several roots, when it places another group.
      for (auto& root : inner.BuildRoot(entries[i], i)) roots.push_back(std::move(root));
    }
    SceneResolver resolver(roots);
    // Resolves the queue directly and not through ResolveSceneReferences, which would also send
    // OnSceneBuilt before the rest of the scene exists. The outermost builder sends it later, for
    // these roots too.
    inner.Resolve(inner.scenePending_, resolver);
  } catch (const SceneError& e) {
    Fail(templateName, "template \"" + templateName + "\": " + e.what());
  }
  // Override paths in a group begin with a root's name, so an override with no path finds no
  // target and fails. The caller's queue is passed on because references in overrides belong to
  // the placing file.
  SceneResolver find(roots);
  ApplyOverrides(
      entry, "", templateName, [&](const std::string& path) { return find.Resolve(path); },
      pending);
  return roots;
}

// Creates the object or takes it from a template, then applies its keys, components, children and
// overrides in that order. On a placed template, components and children are added to those the
// template already has. Overrides come last, so they can also reach children that this same entry
// added.
std::shared_ptr<GameObject> ObjectBuilder::BuildObject(const nlohmann::json& entry,
                                                       const std::string& parentPath,
                                                       std::vector<Pending>& pending) {
  std::string name = entry.value("name", std::string());
  std::shared_ptr<GameObject> object;
  std::string templateName;

  if (entry.contains("template")) {
    const nlohmann::json& doc = LoadTemplate(entry, Join(parentPath, name), templateName);
    try {
      if (doc.is_object() && doc.contains("objects")) {
        throw SceneError("a group of roots is placed only at the top of a scene");
      }
      ObjectBuilder inner(app_, app_.templates().FileLabel(templateName));
      inner.templateDepth_ = templateDepth_;
      object = inner.BuildTemplate(doc);
    } catch (const SceneError& e) {
      Fail(Join(parentPath, name.empty() ? templateName : name),
           "template \"" + templateName + "\": " + e.what());
    }
    --templateDepth_;
    // Without a name of its own, the placed object keeps the name of the template's root, which
    // then also appears in paths.
    if (name.empty()) name = object->name();
  } else {
    if (entry.contains("overrides")) {
      Fail(Join(parentPath, name.empty() ? "?" : name),
           "field \"overrides\": only a placed template has overrides");
    }
    if (name.empty()) Fail(Join(parentPath, "?"), "every object needs a \"name\"");
    object = std::make_shared<GameObject>(app_, name);
  }

  std::string path = Join(parentPath, name);
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), it.key()) ==
        std::end(kObjectKeys)) {
      Fail(path, "field \"" + it.key() + "\": unknown field");
    }
  }
  object->SetName(name);
  ApplyObjectKeys(*object, entry, path);
  if (entry.contains("components")) AddComponents(*object, entry["components"], path, pending);
  if (entry.contains("children")) AddChildren(*object, entry["children"], path, pending);
  if (!templateName.empty()) {
    GameObject& root = *object;
    ApplyOverrides(
        entry, path, templateName,
        [&root](const std::string& at) -> GameObject* {
          if (at.empty() || at == ".") return &root;
          Transform* t = root.transform().Find(at);
          return t ? &t->gameObject() : nullptr;
        },
        pending);
  }
  return object;
}

// The child is finished, with its whole subtree, before it is linked. The parent's list takes the
// shared pointer and the child gets the parent's address. New children go at the end, which
// ApplyOverride relies on to tell them from the old ones.
void ObjectBuilder::AddChildren(GameObject& object, const nlohmann::json& children,
                                const std::string& path, std::vector<Pending>& pending) {
  if (!children.is_array()) Fail(path, "field \"children\": must be an array");
  for (const auto& child : children) {
    if (!child.is_object()) Fail(path, "field \"children\": entries must be objects");
    auto built = BuildObject(child, path, pending);
    built->parent_ = &object;
    object.children_.push_back(std::move(built));
  }
}

void ObjectBuilder::ApplyOverrides(const nlohmann::json& entry, const std::string& placedPath,
                                   const std::string& templateName, const FindTarget& find,
                                   std::vector<Pending>& pending) {
  if (!entry.contains("overrides")) return;
  const auto& list = entry["overrides"];
  if (!list.is_array()) Fail(placedPath, "field \"overrides\": must be an array");
  // Applied in file order, each on the result of the one before: once an override renames a
  // group's root "A" to "B", later paths must start with "B".
  for (const auto& item : list) ApplyOverride(item, placedPath, templateName, find, pending);
}

void ObjectBuilder::ApplyOverride(const nlohmann::json& item, const std::string& placedPath,
                                  const std::string& templateName, const FindTarget& find,
                                  std::vector<Pending>& pending) {
  if (!item.is_object()) Fail(placedPath, "field \"overrides\": entries must be objects");
  std::string at;
  if (item.contains("path")) {
    if (!item["path"].is_string()) Fail(placedPath, "override: \"path\" must be text");
    at = item["path"].get<std::string>();
  }
  GameObject* target = find(at);
  if (!target) {
    Fail(Join(placedPath, at),
         "override: template \"" + templateName + "\" has no object at path \"" + at + "\"");
  }
  // Used for messages, and fixed before any rename so that errors show the path as the file wrote
  // it.
  std::string path = at.empty() || at == "." ? placedPath : Join(placedPath, at);
  for (auto it = item.begin(); it != item.end(); ++it) {
    if (std::find(std::begin(kOverrideKeys), std::end(kOverrideKeys), it.key()) ==
        std::end(kOverrideKeys)) {
      Fail(path, "override: field \"" + it.key() + "\": unknown field");
    }
  }
  if (item.contains("name")) {
    if (!item["name"].is_string() || item["name"].get<std::string>().empty()) {
      Fail(path, "override: field \"name\": must be text that is not empty");
    }
    target->SetName(item["name"].get<std::string>());
  }
  ApplyObjectKeys(*target, item, path);
  OverrideComponent(*target, item, path, pending);
  if (!item.contains("children")) {
    if (item.contains("before")) Fail(path, "override: field \"before\" needs \"children\"");
    return;
  }
  // Taken before adding: with three children already there, the new ones start at index 3, which
  // is what MoveAddedChildren needs to know.
  size_t end = target->children_.size();
  AddChildren(*target, item["children"], path, pending);
  if (item.contains("before")) MoveAddedChildren(*target, end, item["before"], path);
}

// Children added by an override go in front of a named child (a kit's catch-all volume stays last,
// where the course's own come before it), so the built order is the one a file written out in
// full would have.
void ObjectBuilder::MoveAddedChildren(GameObject& target, size_t firstAdded,
                                      const nlohmann::json& before, const std::string& path) {
  auto& children = target.children_;
  // Searches only the children that were there before, so an added child with the same name is
  // never matched. If "before" is not text, nothing matches and the failure below reports it.
  auto at = std::find_if(children.begin(), children.begin() + firstAdded, [&](const auto& child) {
    return before.is_string() && child->name() == before.get<std::string>();
  });
  if (at == children.begin() + firstAdded) {
    Fail(path, "override: field \"before\": " +
                   (before.is_string() ? "no child named \"" + before.get<std::string>() + "\""
                                       : std::string("must be the name of a child")));
  }
  // Moves the added block as a whole and keeps the order on both sides. With A, B, C present, X
  // and Y added and "before" set to "B", the list A, B, C, X, Y becomes A, X, Y, B, C.
  std::rotate(at, children.begin() + firstAdded, children.end());
}

void ObjectBuilder::OverrideComponent(GameObject& target, const nlohmann::json& item,
                                      const std::string& path, std::vector<Pending>& pending) {
  if (!item.contains("component")) {
    // These keys mean nothing without a component to apply to, so they are an error and not
    // ignored.
    for (const char* key : {"index", "enabled", "fields"}) {
      if (item.contains(key)) {
        Fail(path, std::string("override: field \"") + key + "\" needs a \"component\"");
      }
    }
    return;
  }
  if (!item["component"].is_string()) Fail(path, "override: \"component\" must be text");
  std::string type = item["component"].get<std::string>();
  auto component = ComponentToOverride(target, item, path, type);
  ReadComponentKeys(*component, item, path, type);
  if (!item.contains("fields")) return;
  // Only the fields written here are resolved in this file; the others keep their resolution.
  Pending written{component, path, type, {}};
  // ReadComponentKeys has already refused anything but an object here, so the keys are field
  // names.
  for (const auto& [key, value] : item["fields"].items()) written.only.insert(key);
  pending.push_back(std::move(written));
}

std::shared_ptr<Component> ObjectBuilder::ComponentToOverride(const GameObject& target,
                                                              const nlohmann::json& item,
                                                              const std::string& path,
                                                              const std::string& type) const {
  std::string where = "component \"" + type + "\": ";
  size_t index = 0;
  if (item.contains("index")) {
    if (!item["index"].is_number_integer() || item["index"].get<long long>() < 0) {
      Fail(path, where + "field \"index\": must be a whole number from 0");
    }
    index = item["index"].get<size_t>();
  }
  // Counts only components of the wanted type: on an object with Light, Sound, Light, index 1 of
  // "Light" is the third component. If the loop runs out, seen holds the total for the message.
  size_t seen = 0;
  for (const auto& candidate : target.components()) {
    if (app_.registry().NameOf(*candidate) != type) continue;
    if (seen++ == index) return candidate;
  }
  Fail(path, where + "the object has " + std::to_string(seen) + " of this type, so " +
                 (seen == 0 ? "none" : "not number " + std::to_string(index)) + " to override");
}

// "enabled" and "fields" of a component entry or of an override, read into the component.
void ObjectBuilder::ReadComponentKeys(Component& component, const nlohmann::json& entry,
                                      const std::string& path, const std::string& type) {
  // Serves both new components and overrides: a missing "enabled" leaves the current state, which
  // for an override is what the template set.
  std::string where = "component \"" + type + "\": ";
  if (entry.contains("enabled")) {
    if (!entry["enabled"].is_boolean()) Fail(path, where + "field \"enabled\": must be true/false");
    component.enabled_ = entry["enabled"].get<bool>();
  }
  if (!entry.contains("fields")) return;
  const auto& values = entry["fields"];
  if (!values.is_object()) Fail(path, where + "\"fields\" must be an object");
  try {
    auto reader = Fields::Reader(values);
    // DescribeFields is called here to read values and again in Resolve to link references, so a
    // component's version of it must cope with being run more than once.
    component.DescribeFields(reader);
    reader.CheckNoUnknownKeys();
  } catch (const FieldError& e) {
    Fail(path, where + "field \"" + e.field() + "\": " + e.what());
  }
}

void ObjectBuilder::ApplyObjectKeys(GameObject& object, const nlohmann::json& entry,
                                    const std::string& path) {
  // Names the key being read, so the catch below can report it; it has to be set before each read.
  // Keys that are absent change nothing, which lets one function serve new objects, template roots
  // and overrides.
  const char* field = "";
  try {
    field = "tag";
    if (entry.contains(field)) object.SetTag(entry[field].get<std::string>());
    field = "layer";
    if (entry.contains(field)) object.SetLayer(entry[field].get<int>());
    field = "active";
    if (entry.contains(field)) object.activeSelf_ = entry[field].get<bool>();
    field = "position";
    if (entry.contains(field)) object.transform().SetLocalPosition(entry[field].get<Vec3>());
    field = "rotation";
    if (entry.contains(field)) object.transform().SetLocalRotation(entry[field].get<Quat>());
    field = "scale";
    if (entry.contains(field)) object.transform().SetLocalScale(entry[field].get<Vec3>());
  } catch (const nlohmann::json::exception& e) {
    Fail(path, "field \"" + std::string(field) + "\": " + e.what());
  }
}

void ObjectBuilder::AddComponents(GameObject& object, const nlohmann::json& list,
                                  const std::string& path, std::vector<Pending>& pending) {
  if (!list.is_array()) Fail(path, "field \"components\": must be an array");
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      Fail(path, "field \"components\": each entry needs a \"type\"");
    }
    std::string type = entry["type"].get<std::string>();
    // Create gives null for a type name the registry does not know.
    auto component = app_.registry().Create(type);
    if (!component) Fail(path, "component \"" + type + "\": no such component type");
    std::string where = "component \"" + type + "\": ";
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields") {
        Fail(path, where + "field \"" + it.key() + "\": unknown field");
      }
    }
    ReadComponentKeys(*component, entry, path, type);
    // Not woken: the object is not in a scene yet, so adding runs no lifecycle.
    object.AddComponent(component);
    // Queued even without "fields", with an empty set so that Resolve covers the whole component.
    pending.push_back({component, path, type, {}});
  }
}

}  // namespace engine
