#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationSampler.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"

namespace engine {

// Plays named clips ("Show", "Hide", "LoadingScreenOpen", ...) on its object, one at a time, in
// simulated time. Clips come from the App's AnimationLibrary by name, or are added by code.
class ClipPlayer : public Component {
 public:
  void DescribeFields(Fields& f) override;
  void Awake() override;
  // With playAutomatically, every activation starts the default clip again (a label that is
  // hidden and shown replays its pop).
  void OnEnable() override;
  void Update() override;

  // Starts a clip from its beginning (the default clip when name is empty) and applies its first
  // frame at once. False, with an error logged, when there is no such clip.
  bool Play(const std::string& name = "");
  // Stops and leaves the objects as they are.
  void Stop();
  // Back to the start of a clip (the one playing when name is empty), applied at once; it keeps
  // playing if it was.
  void Rewind(const std::string& name = "");
  bool IsPlaying(const std::string& name) const {
    return playing_ && current_ && current_->name == name;
  }
  bool isPlaying() const { return playing_; }
  // Seconds a clip lasts; 0, with an error logged, for an unknown clip.
  float ClipLength(const std::string& name) const;
  ClipPtr GetClip(const std::string& name) const;
  void AddClip(AnimationClip clip);
  float time() const { return time_; }
  const std::string& currentClip() const;

  std::vector<std::string> clips;
  std::string clip;  // the default clip
  bool playAutomatically = false;
  float speed = 1.0f;
  Event<const std::string&> onFinished;

 private:
  void Sample();
  std::map<std::string, ClipPtr> added_;
  std::unique_ptr<AnimationSampler> sampler_;
  ClipPtr current_;
  float time_ = 0.0f;
  bool playing_ = false;
};

}  // namespace engine
