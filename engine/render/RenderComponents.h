#pragma once

namespace engine {

class ComponentRegistry;

// Names the drawing components (MeshRenderer, Camera, Light, RenderSettings,
// PostProcessVolume) for scene files.
// They load and keep their fields headless too; only a window draws them.
void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace engine
