/*
 * Declares the registration of item components without pulling in their headers.
 */
#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterItemComponents(engine::ComponentRegistry& registry);

}  // namespace game
