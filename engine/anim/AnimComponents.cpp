/*
 * Gives each animation component type the string under which the registry knows it, and creates
 * the App's AnimationLibrary at setup by asking for it once and dropping the returned reference.
 */
#include "engine/anim/AnimComponents.h"

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"
#include "engine/anim/CameraPathPlayer.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/ComponentRegistry.h"

namespace engine {

void RegisterAnimComponents(ComponentRegistry& registry) {
  registry.Register<Animator>("Animator");
  registry.Register<ClipPlayer>("ClipPlayer");
  registry.Register<CameraPathPlayer>("CameraPathPlayer");
  registry.Register<Skeleton>("Skeleton");
}

void InstallAnimation(App& app) {
  AnimationLibrary::Of(app);
}

}  // namespace engine
