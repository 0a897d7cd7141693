#pragma once

namespace engine {
class App;
class GameObject;
class Rigidbody;
}  // namespace engine

namespace game {

class PlayerMovement;

// Who the moving pieces and surfaces act on, the same rules for every piece.

// The object a touching one belongs to as a rider: its nearest holder (itself included) of a
// character controller, else its root. Not simply the root: a character a carrier has taken as
// its child has the carrier's root above it.
engine::GameObject& RiderRoot(engine::GameObject& touched);
// The character a touching object belongs to (its root carries the character controller), or
// null: a limb, a capsule or the root itself all name the same character.
PlayerMovement* CharacterOf(engine::GameObject& touched);
// A character as the pieces see one: tagged "Player", or a root with a network object and a
// character controller.
bool IsCharacter(engine::GameObject& touched);
// This peer simulates the object: it has no network object, or this peer owns it. Only such
// riders are moved here; every other peer's characters come in through their streams.
bool OwnedHere(const engine::GameObject& object);
bool HasNetworkObject(const engine::GameObject& object);
// The character lies limp (its ragdoll is on).
bool IsLimp(const PlayerMovement& character);
// This App is in a room of the multiplayer service.
bool InRoom(engine::App& app);

}  // namespace game
