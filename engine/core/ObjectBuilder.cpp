#include "engine/core/ObjectBuilder.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"

namespace engine {

namespace {
constexpr const char* kObjectKeys[] = {"name",     "tag",   "layer",      "active",   "position",
                                       "rotation", "scale", "components", "children", "template"};
constexpr int kMaxTemplateDepth = 16;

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

void ObjectBuilder::Fail(const std::string& objectPath, const std::string& detail) const {
  throw SceneError(file_ + ": object \"" + objectPath + "\": " + detail);
}

const nlohmann::json& ObjectBuilder::SceneObjects(const nlohmann::json& document,
                                                  const std::string& fileLabel) {
  if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
    throw SceneError(fileLabel + ": a scene file holds {\"objects\": [...]}");
  }
  return document["objects"];
}

std::shared_ptr<GameObject> ObjectBuilder::BuildRoot(const nlohmann::json& entry, size_t index) {
  if (!entry.is_object())
    Fail("#" + std::to_string(index), "an object entry must be a JSON object");
  return BuildObject(entry, "", scenePending_);
}

void ObjectBuilder::ResolveSceneReferences(const std::vector<std::shared_ptr<GameObject>>& roots) {
  SceneResolver resolver(roots);
  Resolve(scenePending_, resolver);
  scenePending_.clear();
}

void ObjectBuilder::Resolve(std::vector<Pending>& pending, RefResolver& resolver) {
  for (auto& p : pending) {
    try {
      auto fields = Fields::Resolver(resolver);
      p.component->DescribeFields(fields);
    } catch (const FieldError& e) {
      Fail(p.objectPath,
           "component \"" + p.typeName + "\": field \"" + e.field() + "\": " + e.what());
    }
  }
}

std::shared_ptr<GameObject> ObjectBuilder::BuildTemplate(const nlohmann::json& document) {
  const nlohmann::json* entry = &document;
  if (document.is_object() && document.contains("object")) entry = &document["object"];
  if (!entry->is_object()) Fail("", "a template file holds {\"object\": {...}}");
  std::vector<Pending> pending;
  auto root = BuildObject(*entry, "", pending);
  TemplateResolver resolver(*root);
  Resolve(pending, resolver);
  return root;
}

std::shared_ptr<GameObject> ObjectBuilder::BuildObject(const nlohmann::json& entry,
                                                       const std::string& parentPath,
                                                       std::vector<Pending>& pending) {
  std::string name = entry.value("name", std::string());
  std::shared_ptr<GameObject> object;

  if (entry.contains("template")) {
    if (!entry["template"].is_string()) Fail(Join(parentPath, name), "\"template\" must be text");
    std::string templateName = entry["template"].get<std::string>();
    if (++templateDepth_ > kMaxTemplateDepth) {
      Fail(Join(parentPath, name), "templates nest too deep (a template that holds itself?)");
    }
    try {
      const nlohmann::json& doc = app_.templates().Load(templateName);
      ObjectBuilder inner(app_, app_.templates().FileLabel(templateName));
      inner.templateDepth_ = templateDepth_;
      object = inner.BuildTemplate(doc);
    } catch (const SceneError& e) {
      Fail(Join(parentPath, name.empty() ? templateName : name),
           "template \"" + templateName + "\": " + e.what());
    }
    --templateDepth_;
    if (name.empty()) name = object->name();
  } else {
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
  if (entry.contains("children")) {
    const auto& children = entry["children"];
    if (!children.is_array()) Fail(path, "field \"children\": must be an array");
    for (const auto& child : children) {
      if (!child.is_object()) Fail(path, "field \"children\": entries must be objects");
      auto built = BuildObject(child, path, pending);
      built->parent_ = object.get();
      object->children_.push_back(std::move(built));
    }
  }
  return object;
}

void ObjectBuilder::ApplyObjectKeys(GameObject& object, const nlohmann::json& entry,
                                    const std::string& path) {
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
    auto component = app_.registry().Create(type);
    if (!component) Fail(path, "component \"" + type + "\": no such component type");
    std::string where = "component \"" + type + "\": ";
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields") {
        Fail(path, where + "field \"" + it.key() + "\": unknown field");
      }
    }
    if (entry.contains("enabled")) {
      if (!entry["enabled"].is_boolean())
        Fail(path, where + "field \"enabled\": must be true/false");
      component->enabled_ = entry["enabled"].get<bool>();
    }
    if (entry.contains("fields")) {
      const auto& values = entry["fields"];
      if (!values.is_object()) Fail(path, where + "\"fields\" must be an object");
      try {
        auto reader = Fields::Reader(values);
        component->DescribeFields(reader);
        reader.CheckNoUnknownKeys();
      } catch (const FieldError& e) {
        Fail(path, where + "field \"" + e.field() + "\": " + e.what());
      }
    }
    // Not woken: the object is not in a scene yet, so adding runs no lifecycle.
    object.AddComponent(component);
    pending.push_back({component, path, type});
  }
}

}  // namespace engine
