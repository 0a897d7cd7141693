/*
 * Binds each drawing component class to the text name scene files use for it, so changing a string
 * here stops existing scenes from finding that component.
 */
#include "engine/render/RenderComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderSettings.h"

namespace engine {

void RegisterRenderComponents(ComponentRegistry& registry) {
  registry.Register<MeshRenderer>("MeshRenderer");
  registry.Register<Camera>("Camera");
  registry.Register<Light>("Light");
  registry.Register<RenderSettings>("RenderSettings");
  registry.Register<PostProcessVolume>("PostProcessVolume");
}

}  // namespace engine
