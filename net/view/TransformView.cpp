/*
 * Writes the synced parts of a transform behind a flag byte; on the other peers it queues the
 * received samples and shows the pose for a moment slightly behind the shared clock. OnDeserialize
 * validates and stores, and Update picks its case by where that moment falls: up to the oldest
 * sample, between two samples, or past the newest. Update relies on the queue being in strictly
 * rising stamp order, which OnDeserialize keeps.
 */
#include "net/view/TransformView.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/StreamMath.h"

namespace net {

namespace {
enum Flags : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };
}  // namespace

void TransformView::Awake() {
  view_ = GetComponent<NetworkView>();
}

int64_t TransformView::ServerNow() const {
  return StreamClock(app());
}

void TransformView::OnSerialize(ByteWriter& out) {
  uint8_t flags =
      (syncPosition ? kPosition : 0) | (syncRotation ? kRotation : 0) | (syncScale ? kScale : 0);
  out.U8(flags);
  out.VarS(ServerNow());
  if (flags & kPosition) WriteVec(out, transform().position());
  if (flags & kRotation) {
    WriteQuat(out, transform().rotation());
  }
  if (flags & kScale) WriteVec(out, transform().localScale());
}

bool TransformView::OnDeserialize(ByteReader& in, int64_t /*serverMicros*/) {
  Sample sample;
  uint8_t flags = in.U8();
  sample.serverMicros = in.VarS();
  // Parts the sender left out keep the pose this object has now, so each sample is complete and
  // can be checked and blended as a whole.
  sample.position = transform().position();
  sample.rotation = transform().rotation();
  sample.scale = transform().localScale();
  if (flags & kPosition) sample.position = ReadVec(in);
  if (flags & kRotation) {
    sample.rotation = ReadQuat(in);
  }
  if (flags & kScale) sample.scale = ReadVec(in);
  if (!in.Ok() || !engine::IsFinite(sample.position) || !engine::IsFinite(sample.rotation) ||
      !engine::IsFinite(sample.scale) || glm::length(sample.rotation) < 1e-6f) {
    return false;
  }
  sample.rotation = glm::normalize(sample.rotation);
  // Out-of-order samples cannot reach us on the sequenced channel, but a restarted owner can
  // restart its clock: then the old history is worthless.
  if (!samples_.empty() && sample.serverMicros <= samples_.back().serverMicros) samples_.clear();
  samples_.push_back(sample);
  while (samples_.size() > kMaxSamples) samples_.pop_front();
  if (samples_.size() == 1) Apply(sample);  // a new object appears where it is
  return true;
}

// The local sync settings decide what is written, not the flags that came with the sample.
void TransformView::Apply(const Sample& sample) {
  if (syncPosition) transform().SetPosition(sample.position);
  if (syncRotation) transform().SetRotation(sample.rotation);
  if (syncScale) transform().SetLocalScale(sample.scale);
}

void TransformView::Update() {
  if (!view_ || view_->IsMine() || samples_.empty()) return;
  int64_t renderAt = ServerNow() - static_cast<int64_t>(interpolationDelay * 1e6f);
  if (samples_.size() == 1 || renderAt <= samples_.front().serverMicros) {
    // With one sample front and back are the same; with more, renderAt has not passed the front,
    // so the oldest is shown.
    Apply(samples_.front().serverMicros >= renderAt ? samples_.front() : samples_.back());
    return;
  }
  const Sample& last = samples_.back();
  if (renderAt >= last.serverMicros) {
    // Past the newest sample: carry on along the last motion, briefly.
    const Sample& before = samples_[samples_.size() - 2];
    double span = static_cast<double>(last.serverMicros - before.serverMicros);
    double ahead =
        std::min<double>(static_cast<double>(renderAt - last.serverMicros), maxExtrapolation * 1e6);
    // With samples 100 ms apart, 50 ms past the last gives 0.5, half the last step again; a
    // maxExtrapolation of 0.25 stops it at 2.5. Only position is carried on, while rotation and
    // scale hold.
    float t = span > 0 ? static_cast<float>(ahead / span) : 0.0f;
    Sample guess = last;
    guess.position = last.position + (last.position - before.position) * t;
    Apply(guess);
    return;
  }
  for (size_t i = 1; i < samples_.size(); ++i) {
    const Sample& b = samples_[i];
    if (b.serverMicros < renderAt) continue;
    const Sample& a = samples_[i - 1];
    // For samples at 1,000,000 and 1,100,000, a renderAt of 1,025,000 gives 0.25. The divisor
    // cannot be zero, as stamps in the queue strictly rise.
    float t = static_cast<float>(static_cast<double>(renderAt - a.serverMicros) /
                                 static_cast<double>(b.serverMicros - a.serverMicros));
    Sample mix;
    mix.position = glm::mix(a.position, b.position, t);
    mix.rotation = glm::slerp(a.rotation, b.rotation, t);
    mix.scale = glm::mix(a.scale, b.scale, t);
    Apply(mix);
    return;
  }
}

}  // namespace net
