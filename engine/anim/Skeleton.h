#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Pose.h"
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace engine {

struct BoneDefinition {
  std::string name;
  std::string parent;  // empty: the skeleton's own object
  Vec3 position{0.0f};
  Vec3 rotation{0.0f};  // Euler degrees
  Vec3 scale{1.0f};
};
void to_json(nlohmann::json& j, const BoneDefinition& b);
void from_json(const nlohmann::json& j, BoneDefinition& b);

// A small hierarchy of bones as child objects of the character (made when missing, so attached
// items can hang from them), with poses read from and written to them, and pose clips played and
// cross-faded in simulated time.
class Skeleton : public Component {
 public:
  void DescribeFields(Fields& f) override { f("bones", bones)("speed", speed); }
  void Awake() override;
  void Update() override;

  // Makes (or finds) the bone objects and puts them in their rest pose.
  void Build();
  int BoneIndex(const std::string& name) const;
  GameObject* Bone(size_t index) const;
  size_t boneCount() const { return boneObjects_.size(); }

  Pose BindPose() const;
  Pose CurrentPose() const;
  void ApplyPose(const Pose& pose);
  // A bone's placement relative to the skeleton's object.
  Mat4 BoneToSkeleton(size_t index) const;

  void AddClip(PoseClip clip);
  // Plays a clip, fading from what is shown over fadeSeconds. False for an unknown clip.
  bool Play(const std::string& clip, float fadeSeconds = 0.0f);
  void Stop() {
    playing_.reset();
    fading_.reset();
  }
  const PoseClip* playingClip() const { return playing_ ? playing_->clip.get() : nullptr; }
  bool fading() const { return fading_.has_value(); }

  std::vector<BoneDefinition> bones;
  float speed = 1.0f;

 private:
  struct Playback {
    PoseClipPtr clip;
    float time = 0.0f;
  };
  Pose Sample(const Playback& p) const;

  std::vector<Ref<GameObject>> boneObjects_;
  std::map<std::string, PoseClipPtr> clips_;
  std::optional<Playback> playing_;
  std::optional<Pose> fading_;  // what was shown when the fade began
  float fadeElapsed_ = 0.0f;
  float fadeDuration_ = 0.0f;
};

}  // namespace engine
