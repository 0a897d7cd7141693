/*
 * Drives a tree of bone objects with poses sampled from named clips. Build makes or adopts one
 * object per entry of bones, and boneObjects_ shares that order, so an index means the same bone
 * in both lists and in a Pose. Play picks a clip; Update advances it, samples it, blends while a
 * fade runs and hands the result to ApplyPose. Until Build has run, bone lookups find nothing and
 * poses are empty.
 */
#include "engine/anim/Skeleton.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Frame times add up in floats: a wait of 0.2 s over ten 0.02 s frames must end on the tenth.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void to_json(nlohmann::json& j, const BoneDefinition& b) {
  j = {{"name", b.name},
       {"parent", b.parent},
       {"position", b.position},
       {"rotation", b.rotation},
       {"scale", b.scale}};
}

void from_json(const nlohmann::json& j, BoneDefinition& b) {
  b.name = j.at("name").get<std::string>();
  b.parent = j.value("parent", std::string());
  b.position = j.value("position", Vec3(0.0f));
  b.rotation = j.value("rotation", Vec3(0.0f));
  b.scale = j.value("scale", Vec3(1.0f));
}

void Skeleton::Awake() {
  Build();
}

void Skeleton::Build() {
  boneObjects_.clear();
  for (const auto& def : bones) {
    GameObject* parent = &gameObject();
    if (!def.parent.empty()) {
      // BoneIndex sees only bones already built by this loop, so a parent must be listed before
      // its children. Otherwise the error is logged and the bone hangs from the skeleton's own
      // object.
      int p = BoneIndex(def.parent);
      if (p < 0) {
        app().log().Error("skeleton \"" + gameObject().Path() + "\": bone \"" + def.name +
                          "\" names the unknown parent \"" + def.parent + "\"");
      } else if (GameObject* o = Bone(static_cast<size_t>(p))) {
        parent = o;
      }
    }
    GameObject* bone = nullptr;
    // A child that already has the bone's name is reused, so building again does not duplicate it.
    // If several match, the last is taken.
    for (auto& child : parent->children()) {
      if (child->name() == def.name) bone = child.get();
    }
    if (!bone) {
      bone = &app().CreateObject(def.name);
      bone->transform().SetParent(&parent->transform(), false);
    }
    bone->transform().SetLocalPosition(def.position);
    bone->transform().SetLocalRotation(Euler(def.rotation));
    bone->transform().SetLocalScale(def.scale);
    boneObjects_.push_back(bone->ref());
  }
}

int Skeleton::BoneIndex(const std::string& name) const {
  for (size_t i = 0; i < bones.size() && i < boneObjects_.size(); ++i) {
    if (bones[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

GameObject* Skeleton::Bone(size_t index) const {
  return index < boneObjects_.size() ? boneObjects_[index].Get() : nullptr;
}

Pose Skeleton::BindPose() const {
  Pose pose;
  for (size_t i = 0; i < boneObjects_.size(); ++i) {
    // bones is indexed by the number of built objects, so it must not shrink after Build.
    pose.push_back({bones[i].position, Euler(bones[i].rotation), bones[i].scale});
  }
  return pose;
}

Pose Skeleton::CurrentPose() const {
  Pose pose;
  for (size_t i = 0; i < boneObjects_.size(); ++i) {
    GameObject* o = Bone(i);
    if (!o) {
      // A bone whose object is gone keeps its slot with the authored placement, so later indices
      // do not shift.
      pose.push_back({bones[i].position, Euler(bones[i].rotation), bones[i].scale});
      continue;
    }
    pose.push_back({o->transform().localPosition(), o->transform().localRotation(),
                    o->transform().localScale()});
  }
  return pose;
}

void Skeleton::ApplyPose(const Pose& pose) {
  for (size_t i = 0; i < pose.size() && i < boneObjects_.size(); ++i) {
    GameObject* o = Bone(i);
    if (!o) continue;
    o->transform().SetLocalPosition(pose[i].position);
    o->transform().SetLocalRotation(pose[i].rotation);
    o->transform().SetLocalScale(pose[i].scale);
  }
}

Mat4 Skeleton::BoneToSkeleton(size_t index) const {
  GameObject* o = Bone(index);
  if (!o) return Mat4(1.0f);
  // The rightmost matrix acts first: bone space to world, then world to this object's space.
  return transform().WorldToLocalMatrix() * o->transform().LocalToWorldMatrix();
}

void Skeleton::AddClip(PoseClip clip) {
  std::string name = clip.name;
  clips_[name] = std::make_shared<const PoseClip>(std::move(clip));
}

bool Skeleton::Play(const std::string& clip, float fadeSeconds) {
  auto it = clips_.find(clip);
  if (it == clips_.end()) {
    app().log().Error("skeleton \"" + gameObject().Path() + "\" has no clip \"" + clip + "\"");
    return false;
  }
  if (fadeSeconds > 0.0f) {
    // Takes the bones as they stand, so a fade begun during another one starts from the mixed pose
    // without a jump.
    fading_ = CurrentPose();
    fadeElapsed_ = 0.0f;
    fadeDuration_ = fadeSeconds;
  } else {
    fading_.reset();
  }
  playing_ = Playback{it->second, 0.0f};
  ApplyPose(fading_ ? *fading_ : Sample(*playing_));
  return true;
}

Pose Skeleton::Sample(const Playback& p) const {
  // Starting from the bind pose returns bones without a track to their authored placement, instead
  // of leaving them where the previous clip put them.
  Pose pose = BindPose();
  p.clip->Sample(p.time, pose, [this](const std::string& name) { return BoneIndex(name); });
  return pose;
}

void Skeleton::Update() {
  if (!playing_ || speed == 0.0f) return;
  // speed scales the fade as well as the clip.
  float dt = app().time().deltaTime() * speed;
  playing_->time += dt;
  Pose pose = Sample(*playing_);
  if (fading_) {
    fadeElapsed_ += dt;
    float w = fadeDuration_ > 0.0f ? fadeElapsed_ / fadeDuration_ : 1.0f;
    // With a 0.2 s fade and 0.05 s steps, the weights run 0.25, 0.5, 0.75; on the fourth step the
    // snapshot is dropped and the clip's pose is used whole.
    if (fadeElapsed_ >= fadeDuration_ - kTimeEpsilon) {
      fading_.reset();
    } else {
      pose = BlendPoses(*fading_, pose, w);
    }
  }
  ApplyPose(pose);
}

}  // namespace engine
