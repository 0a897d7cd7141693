#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// The components of the "Loading" and "Lobby" scenes, by the names scene files use.
void RegisterLobbyComponents(engine::ComponentRegistry& registry);

}  // namespace game
