/*
 * Declares the single entry point that registers the HUD's components.
 */
#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterHudComponents(engine::ComponentRegistry& registry);

}  // namespace game
