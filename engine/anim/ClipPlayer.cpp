/*
 * Advances one clip at a time and writes its values to the object through a sampler. Play and
 * Rewind choose the clip in current_ and reset time_, Update moves time_ on, and all three apply
 * the result through Sample. Clips added by code are found before library clips of the same name.
 */
#include "engine/anim/ClipPlayer.h"

#include "engine/anim/AnimationLibrary.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Frame times add up in floats: a wait of 0.2 s over ten 0.02 s frames must end on the tenth.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void ClipPlayer::DescribeFields(Fields& f) {
  f("clips", clips)("clip", clip)("playAutomatically", playAutomatically)("speed", speed);
}

void ClipPlayer::Awake() {
  sampler_ = std::make_unique<AnimationSampler>(gameObject());
}

void ClipPlayer::OnEnable() {
  if (playAutomatically && !clip.empty()) Play(clip);
}

void ClipPlayer::AddClip(AnimationClip c) {
  std::string name = c.name;
  // Replaces an earlier clip of that name; if that one is playing it runs on, because current_
  // shares ownership of it.
  added_[name] = std::make_shared<const AnimationClip>(std::move(c));
}

ClipPtr ClipPlayer::GetClip(const std::string& name) const {
  if (auto it = added_.find(name); it != added_.end()) return it->second;
  return AnimationLibrary::Of(app()).Clip(name);
}

float ClipPlayer::ClipLength(const std::string& name) const {
  ClipPtr c = GetClip(name);
  return c ? c->length : 0.0f;
}

const std::string& ClipPlayer::currentClip() const {
  static const std::string kNone;
  return current_ ? current_->name : kNone;
}

void ClipPlayer::Sample() {
  if (!current_) return;
  // Covers a Play or Rewind that gets here before Awake has made the sampler.
  if (!sampler_) sampler_ = std::make_unique<AnimationSampler>(gameObject());
  sampler_->Add(*current_, time_);
  sampler_->Apply();
}

bool ClipPlayer::Play(const std::string& name) {
  const std::string& wanted = name.empty() ? clip : name;
  ClipPtr c = GetClip(wanted);
  // A missing clip leaves whatever was playing untouched.
  if (!c) {
    app().log().Error("\"" + gameObject().Path() + "\" has no clip \"" + wanted + "\" to play");
    return false;
  }
  current_ = c;
  time_ = 0.0f;
  playing_ = true;
  Sample();
  return true;
}

void ClipPlayer::Stop() {
  playing_ = false;
}

void ClipPlayer::Rewind(const std::string& name) {
  if (!name.empty() && (!current_ || current_->name != name)) {
    ClipPtr c = GetClip(name);
    if (!c) return;
    current_ = c;
    // Switching to another clip shows its first frame but does not start it.
    playing_ = false;
  }
  time_ = 0.0f;
  Sample();
}

void ClipPlayer::Update() {
  if (!playing_ || !current_) return;
  time_ += app().time().deltaTime() * speed;
  bool finished = !current_->loop && time_ >= current_->length - kTimeEpsilon;
  // Pins the time to the end, so the last frame is applied exactly and before listeners hear of
  // it.
  if (finished) time_ = current_->length;
  Sample();
  if (finished) {
    playing_ = false;
    onFinished.Invoke(current_->name);
  }
}

}  // namespace engine
