#pragma once

#include <string>

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace game {

class PlayerMovement;

// The nickname this peer plays under ("" without a network).
std::string LocalNickname(const engine::App& app);
// The nickname of the player who owns the character now (its creator when the room does not list
// the owner).
std::string OwnerNickname(const engine::App& app, const engine::GameObject& character);
// The character tagged "Player" that the local player owns, or null.
PlayerMovement* FindLocalCharacter(const engine::App& app);

}  // namespace game
