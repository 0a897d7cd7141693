#pragma once

namespace engine {
class ComponentRegistry;
}  // namespace engine

namespace game {

void RegisterShopComponents(engine::ComponentRegistry& registry);

}  // namespace game
