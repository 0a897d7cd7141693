/*
 * Shows the room's active players as rows under content. Start subscribes to players entering or
 * leaving and to a change of master, and each of these events rebuilds the whole list through
 * UpdatePlayerList instead of patching single rows. Old rows are hidden at once but destroyed
 * later, so code that reads the rows has to skip inactive ones, as RowTexts does.
 */
#include "game/lobby/RoomPlayerList.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "game/lobby/LobbyManager.h"
#include "game/match/BotNameList.h"
#include "net/view/NetworkService.h"

namespace game {

void RoomPlayerList::Start() {
  LoadBotNames();
  auto* network = app().Service<net::NetworkService>();
  if (!network) return;
  enteredListener_ =
      network->playerEntered.AddListener([this](const net::PlayerInfo&) { UpdatePlayerList(); });
  leftListener_ =
      network->playerLeft.AddListener([this](const net::PlayerInfo&, bool) { UpdatePlayerList(); });
  masterListener_ = network->masterSwitched.AddListener([this](int32_t) { UpdatePlayerList(); });
  // Players who entered before the listeners existed raised no event here, so a room already
  // joined is listed now.
  if (network->client().InRoom()) UpdatePlayerList();
}

// The listeners capture this directly, so they must be removed before the component goes, or the
// next event would call into a destroyed object.
void RoomPlayerList::OnDestroy() {
  auto* network = app().Service<net::NetworkService>();
  if (!network) return;
  network->playerEntered.RemoveListener(enteredListener_);
  network->playerLeft.RemoveListener(leftListener_);
  network->masterSwitched.RemoveListener(masterListener_);
}

void RoomPlayerList::LoadBotNames() {
  botNames = BotNameList::Load(app()).names();
}

void RoomPlayerList::ClearPlayerListLocal() {
  engine::GameObject* parent = content.Get();
  if (!parent) return;
  auto& transform = parent->transform();
  // Testing before decrementing lets an unsigned index run down to 0: three children are visited
  // as 2, 1, 0, and none skips the loop.
  for (size_t i = transform.childCount(); i-- > 0;) {
    engine::GameObject& row = transform.GetChild(i).gameObject();
    // Destroyed at the end of the frame: hidden now so a rebuild in the same frame shows alone.
    row.SetActive(false);
    app().Destroy(row);
  }
}

void RoomPlayerList::UpdatePlayerList() {
  // Cleared before the room test, so a call made outside a room leaves an empty list, not stale
  // rows.
  ClearPlayerListLocal();
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return;
  const auto& client = network->client();
  std::vector<net::PlayerInfo> players = client.PlayerList();
  // Sorting by actor number gives a fixed order whatever order the client returns: 4, 1, 3 is
  // listed as 1, 3, 4.
  std::stable_sort(players.begin(), players.end(),
                   [](const auto& a, const auto& b) { return a.actor < b.actor; });
  // The InRoom test above is what allows CurrentRoom to be used without a null check.
  int32_t master = client.CurrentRoom()->master;
  for (const auto& player : players) {
    // A player can still be in the client's list while inactive; such a player gets no row.
    if (!player.active) continue;
    engine::GameObject* row = app().Instantiate(playerNameItem, engine::Vec3(0.0f),
                                                engine::QuatIdentity(), content.Get());
    // The remaining rows use the same prefab, so one failure ends the build.
    if (!row) return;
    row->SetName("Player_" + std::to_string(player.actor));
    row->SetActive(true);
    if (auto* label = row->GetComponentInChildren<engine::Text>()) {
      // The prefix is worked out at each rebuild, so a master switch moves it to the new host.
      label->SetText((player.actor == master ? kHostPrefix : "") + player.nickname);
    }
  }
}

std::vector<std::string> RoomPlayerList::RowTexts() const {
  std::vector<std::string> texts;
  engine::GameObject* parent = content.Get();
  if (!parent) return texts;
  auto& transform = parent->transform();
  for (size_t i = 0; i < transform.childCount(); ++i) {
    engine::GameObject& row = transform.GetChild(i).gameObject();
    // Rows from an earlier build may still be children until the frame ends; being hidden, they
    // are left out.
    if (!row.activeSelf()) continue;
    if (auto* label = row.GetComponentInChildren<engine::Text>()) texts.push_back(label->text);
  }
  return texts;
}

// Empties and hides the panel at once, without waiting for the network, then asks the lobby to
// leave the room. With no LobbyManager in the scene only the display changes.
void RoomPlayerList::RemovePlayerList() {
  ClearPlayerListLocal();
  if (auto* panel = roomPanel.Get()) panel->SetActive(false);
  if (auto* lobby = app().FindObjectOfType<LobbyManager>()) lobby->LeaveRoom();
}

}  // namespace game
