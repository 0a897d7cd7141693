/*
 * Connects a component to its owner's App: enabling is reported to the lifecycle and routines go
 * to the scheduler. The accessors and routine calls go through owner_, so the component must be
 * attached first.
 */
#include "engine/core/Component.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"

namespace engine {

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before it is attached, only the flag is stored.
  if (owner_) owner_->app().lifecycle().ComponentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
  return owner_ && enabled_ && onEnableCalled_ && !destroying_ && owner_->activeInHierarchy();
}

bool Component::destroying() const {
  return destroying_ || !owner_ || owner_->destroying();
}

Transform& Component::transform() const {
  return owner_->transform();
}

App& Component::app() const {
  return owner_->app();
}

const std::string& Component::name() const {
  return owner_->name();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (!isActiveAndEnabled()) {
    app().log().Warning("routine not started: \"" + name() + "\" is not active and enabled");
    return {};
  }
  // Finished routines are dropped here, which keeps the list from growing with each start.
  std::erase_if(routines_, [](const auto& s) { return s->done || s->stopped; });
  auto state = app().routines().Start(
      std::move(routine), this, [this](const auto& started) { routines_.push_back(started); });
  return RoutineHandle(state);
}

void Component::StopRoutine(const RoutineHandle& handle) {
  auto state = handle.Lock();
  // An expired handle, or one for another component's routine, is ignored.
  if (!state || state->owner != this) return;
  app().routines().Stop(state);
  std::erase(routines_, state);
}

void Component::StopAllRoutines() {
  // The list is moved out first, so the loop is not disturbed if stopping a routine changes
  // routines_.
  auto routines = std::move(routines_);
  routines_.clear();
  for (auto& state : routines) {
    if (owner_) app().routines().Stop(state);
  }
}

}  // namespace engine
