/*
 * Does the parts of field handling that need no templates: binding references to objects,
 * rejecting stray keys, and converting glm vectors and rotations to and from JSON arrays. A
 * reference is read as a path first and bound through the resolver in a later pass, when its
 * target exists. The converters sit in namespace glm so that the JSON library finds them by
 * argument-dependent lookup.
 */
#include "engine/core/Fields.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

ObjectRef::ObjectRef(GameObject* object) {
  Set(object);
}

void ObjectRef::Set(GameObject* object) {
  object_ = object ? object->ref() : Ref<GameObject>();
}

// Works from names_, which grows as each field is declared, so call it after the last declaration;
// a field declared later would be reported as unknown.
void Fields::CheckNoUnknownKeys() const {
  if (!in_ || !in_->is_object()) return;
  for (auto it = in_->begin(); it != in_->end(); ++it) {
    if (std::find(names_.begin(), names_.end(), it.key()) == names_.end()) {
      throw FieldError(it.key(), "unknown field");
    }
  }
}

void Fields::ResolveOne(const char* name, ObjectRef& ref) {
  if (ref.path().empty()) {
    ref.Set(nullptr);
    return;
  }
  GameObject* target = resolver_->Resolve(ref.path());
  if (!target) throw FieldError(name, "no object at path \"" + ref.path() + "\"");
  ref.Set(target);
}

}  // namespace engine

namespace glm {

namespace {
// Throws a JSON exception so that Fields::Read can catch it and rethrow it as a FieldError naming
// the field.
void ExpectArray(const nlohmann::json& j, size_t size) {
  if (!j.is_array() || j.size() != size) {
    throw nlohmann::json::type_error::create(
        302, "expected an array of " + std::to_string(size) + " numbers", &j);
  }
}
}  // namespace

void to_json(nlohmann::json& j, const vec2& v) {
  j = {v.x, v.y};
}
void from_json(const nlohmann::json& j, vec2& v) {
  ExpectArray(j, 2);
  v = vec2(j[0].get<float>(), j[1].get<float>());
}
void to_json(nlohmann::json& j, const vec3& v) {
  j = {v.x, v.y, v.z};
}
void from_json(const nlohmann::json& j, vec3& v) {
  ExpectArray(j, 3);
  v = vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
}
void to_json(nlohmann::json& j, const vec4& v) {
  j = {v.x, v.y, v.z, v.w};
}
void from_json(const nlohmann::json& j, vec4& v) {
  ExpectArray(j, 4);
  v = vec4(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>());
}
void to_json(nlohmann::json& j, const quat& q) {
  to_json(j, engine::EulerAngles(q));
}
void from_json(const nlohmann::json& j, quat& q) {
  vec3 euler;
  from_json(j, euler);
  q = engine::Euler(euler);
}

}  // namespace glm
