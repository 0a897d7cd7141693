#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;

// A designer-set reference to another object of the same scene or template, written as a path
// of names from its root ("Canvas/Timer/Text"). Resolved once the whole file is built.
class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(std::string path) : path_(std::move(path)) {}
  ObjectRef(GameObject* object);

  const std::string& path() const { return path_; }
  GameObject* Get() const { return object_.Get(); }
  GameObject* operator->() const { return Get(); }
  explicit operator bool() const { return object_.Alive(); }
  void Set(GameObject* object);
  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
  Ref<GameObject> object_;
};

// As ObjectRef, naming the component of type T on that object.
template <class T>
class ComponentRef : public ObjectRef {
 public:
  using ObjectRef::ObjectRef;
  T* Get() const;
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
};

// A field problem found while loading; the loader adds the file and object path.
class FieldError : public std::runtime_error {
 public:
  FieldError(std::string field, const std::string& problem)
      : std::runtime_error(problem), field_(std::move(field)) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// Resolves a path found in a file to an object of the same file.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  virtual GameObject* Resolve(const std::string& path) = 0;
};

// The one declaration of a component's designer-set fields (name -> member). The same
// declaration reads a file, resolves references, writes a dump and lists the names.
class Fields {
 public:
  enum class Mode { Read, Resolve, Write, List };

  static Fields Reader(const nlohmann::json& in) { return Fields(Mode::Read, &in, nullptr); }
  static Fields Writer(nlohmann::json& out) { return Fields(Mode::Write, nullptr, &out); }
  static Fields Resolver(RefResolver& resolver) {
    Fields f(Mode::Resolve, nullptr, nullptr);
    f.resolver_ = &resolver;
    return f;
  }
  // Resolves only the named fields (those an override set), leaving the others as they are.
  static Fields Resolver(RefResolver& resolver, const std::set<std::string>& only) {
    Fields f = Resolver(resolver);
    f.only_ = &only;
    return f;
  }
  static Fields Lister() { return Fields(Mode::List, nullptr, nullptr); }

  Mode mode() const { return mode_; }

  template <class T>
  Fields& operator()(const char* name, T& member) {
    names_.emplace_back(name);
    switch (mode_) {
      case Mode::Read:
        Read(name, member);
        break;
      case Mode::Resolve:
        Resolve(name, member);
        break;
      case Mode::Write:
        Write(name, member);
        break;
      case Mode::List:
        break;
    }
    return *this;
  }

  const std::vector<std::string>& names() const { return names_; }
  // After reading: a key of the file that no declared field took.
  void CheckNoUnknownKeys() const;

 private:
  Fields(Mode mode, const nlohmann::json* in, nlohmann::json* out)
      : mode_(mode), in_(in), out_(out) {}

  template <class T>
  static constexpr bool kIsRef = std::is_base_of_v<ObjectRef, T>;
  template <class T>
  struct IsRefVector : std::false_type {};
  template <class T>
  struct IsRefVector<std::vector<T>> : std::bool_constant<std::is_base_of_v<ObjectRef, T>> {};

  template <class T>
  void Read(const char* name, T& member) {
    auto it = in_->find(name);
    if (it == in_->end()) return;
    try {
      if constexpr (kIsRef<T>) {
        member.SetPath(it->template get<std::string>());
      } else if constexpr (IsRefVector<T>::value) {
        member.clear();
        for (const auto& path : *it) member.emplace_back(path.template get<std::string>());
      } else {
        member = it->template get<T>();
      }
    } catch (const nlohmann::json::exception& e) {
      throw FieldError(name, e.what());
    }
  }

  template <class T>
  void Resolve(const char* name, T& member) {
    if (only_ && !only_->count(name)) return;
    if constexpr (kIsRef<T>) {
      ResolveOne(name, member);
    } else if constexpr (IsRefVector<T>::value) {
      for (auto& ref : member) ResolveOne(name, ref);
    }
  }

  void ResolveOne(const char* name, ObjectRef& ref);

  template <class T>
  void Write(const char* name, T& member) {
    if constexpr (kIsRef<T>) {
      (*out_)[name] = member.path();
    } else if constexpr (IsRefVector<T>::value) {
      nlohmann::json paths = nlohmann::json::array();
      for (auto& ref : member) paths.push_back(ref.path());
      (*out_)[name] = paths;
    } else {
      (*out_)[name] = member;
    }
  }

  Mode mode_;
  const nlohmann::json* in_;
  nlohmann::json* out_;
  RefResolver* resolver_ = nullptr;
  const std::set<std::string>* only_ = nullptr;
  std::vector<std::string> names_;
};

}  // namespace engine

// Vectors and rotations are written as arrays: [x, y, z]; rotations as Euler degrees.
namespace glm {
void to_json(nlohmann::json& j, const vec2& v);
void from_json(const nlohmann::json& j, vec2& v);
void to_json(nlohmann::json& j, const vec3& v);
void from_json(const nlohmann::json& j, vec3& v);
void to_json(nlohmann::json& j, const vec4& v);
void from_json(const nlohmann::json& j, vec4& v);
void to_json(nlohmann::json& j, const quat& q);
void from_json(const nlohmann::json& j, quat& q);
}  // namespace glm

// ComponentRef<T>::Get needs the whole GameObject; GameObject.h does not include this header, so
// including it here closes no cycle.
#include "engine/core/GameObject.h"

namespace engine {
template <class T>
T* ComponentRef<T>::Get() const {
  GameObject* object = ObjectRef::Get();
  return object ? object->GetComponent<T>() : nullptr;
}
}  // namespace engine
