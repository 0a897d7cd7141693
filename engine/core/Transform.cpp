/*
 * Stores only the local pose and works out world values by recursing through the parents on each
 * call, with nothing cached. World setters convert into the parent's space and end in the local
 * setters, which raise version_. The hierarchy itself lives in GameObject's parent_ and children_,
 * which SetParent and SetAsLastSibling edit directly.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  ++version_;
}

void Transform::SetLocalRotation(Quat q) {
  // Normalizing keeps rounding errors from building up when rotations are multiplied again and
  // again, as Rotate does.
  localRotation_ = glm::normalize(q);
  ++version_;
}

void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  ++version_;
}

Transform* Transform::parent() const {
  return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}

Mat4 Transform::LocalToWorldMatrix() const {
  Mat4 local = TRS(localPosition_, localRotation_, localScale_);
  if (Transform* p = parent()) return p->LocalToWorldMatrix() * local;
  return local;
}

Mat4 Transform::WorldToLocalMatrix() const {
  return glm::inverse(LocalToWorldMatrix());
}

Vec3 Transform::position() const {
  // Goes through the parent's full matrix, so its scale and rotation act on the offset: under an
  // unrotated parent at x = 10 with scale 2, local x = 3 is world x = 16.
  if (Transform* p = parent()) return p->TransformPoint(localPosition_);
  return localPosition_;
}

Quat Transform::rotation() const {
  if (Transform* p = parent()) return glm::normalize(p->rotation() * localRotation_);
  return localRotation_;
}

Vec3 Transform::lossyScale() const {
  // Multiplies axis by axis and ignores rotation, so it is only approximate when a rotated object
  // sits under an unevenly scaled parent.
  if (Transform* p = parent()) return p->lossyScale() * localScale_;
  return localScale_;
}

void Transform::SetPosition(Vec3 p) {
  if (Transform* parent = this->parent()) {
    SetLocalPosition(parent->InverseTransformPoint(p));
  } else {
    SetLocalPosition(p);
  }
}

void Transform::SetRotation(Quat q) {
  if (Transform* parent = this->parent()) {
    // World rotation is parent * local, so local is inverse(parent) * world, in that order.
    SetLocalRotation(glm::inverse(parent->rotation()) * q);
  } else {
    SetLocalRotation(q);
  }
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 Transform::TransformPoint(Vec3 p) const {
  return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f));
}

Vec3 Transform::InverseTransformPoint(Vec3 p) const {
  return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f));
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  Vec3 direction = target - position();
  // A target at this position gives no direction to face, so the rotation is kept.
  if (glm::length(direction) < 1e-6f) return;
  SetRotation(LookRotation(direction, up));
}

size_t Transform::childCount() const {
  return owner_.children_.size();
}

Transform& Transform::GetChild(size_t index) const {
  if (index >= owner_.children_.size()) throw std::out_of_range("Transform::GetChild");
  return owner_.children_[index]->transform_;
}

// An empty path returns this transform. The first child with a matching name is taken with no
// going back: if two children are called "a" and only the second has a "b", "a/b" gives null.
Transform* Transform::Find(std::string_view path) const {
  const Transform* node = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (auto& child : node->owner_.children_) {
      if (child->name() == part) {
        next = &child->transform_;
        break;
      }
    }
    if (!next) return nullptr;
    node = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(node);
}

// Counts a transform as a child of itself, which also lets SetParent refuse an object as its own
// parent.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent()) {
    if (t == &ancestor) return true;
  }
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (Transform* p = t->parent()) t = p;
  return *t;
}

int Transform::GetSiblingIndex() const {
  if (!owner_.parent_) return 0;
  auto& siblings = owner_.parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == &owner_) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetAsLastSibling() {
  GameObject* parent = owner_.parent_;
  if (!parent) return;
  auto& list = parent->children_;
  auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &owner_; });
  if (it == list.end()) return;
  // Moves one element to the end and keeps the order of the rest: moving A in A, B, C gives B, C,
  // A.
  std::rotate(it, it + 1, list.end());
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* target = newParent ? &newParent->owner_ : nullptr;
  // Setting the same parent again changes nothing, not even the place among the siblings.
  if (target == owner_.parent_) return;
  if (newParent && newParent->IsChildOf(*this)) {
    throw std::logic_error("cannot parent \"" + owner_.name() + "\" under its own child");
  }
  // The world pose and the active state must be read before the parent link changes, since they
  // depend on the old parents.
  Vec3 worldPosition = position();
  Quat worldRotation = rotation();
  Vec3 worldScale = lossyScale();
  bool wasActive = owner_.activeInHierarchy();
  Scene* scene = owner_.scene();

  // Take ownership away from the old holder.
  std::shared_ptr<GameObject> self;
  if (GameObject* old = owner_.parent_) {
    auto& list = old->children_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->get() == &owner_) {
        // Copied before the erase, because the list may hold the last reference and erasing it
        // would destroy this object in the middle of the move.
        self = *it;
        list.erase(it);
        break;
      }
    }
  } else if (scene) {
    self = scene->ReleaseRoot(owner_);
  } else {
    self = owner_.shared_from_this();
  }
  owner_.parent_ = target;
  if (target) {
    target->children_.push_back(self);
  } else if (scene) {
    scene->AdoptRoot(self);
  }

  if (worldPositionStays) {
    // The setters convert through parent(), so they must run after parent_ has been switched.
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    Vec3 parentScale = newParent ? newParent->lossyScale() : Vec3(1.0f);
    Vec3 local = worldScale;
    for (int axis = 0; axis < 3; ++axis) {
      // World scale 6 under a parent scale of 2 becomes local 3. An axis where the parent's scale
      // is zero cannot be divided and keeps the world value.
      if (parentScale[axis] != 0.0f) local[axis] /= parentScale[axis];
    }
    SetLocalScale(local);
  }
  // Runs last, when the new parent and pose are in place, and is given the active state from
  // before the move.
  owner_.RefreshActivation(wasActive);
}

}  // namespace engine
