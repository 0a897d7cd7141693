/*
 * Keeps the room panel in step with the room held by the network client. Listeners wired in Start
 * send the master client's choices as room properties and options; while the panel is visible,
 * UpdatePanel reads them back each frame into the widgets and RunTimeManager. CanStart judges from
 * that state whether START works, and StartGame raises startRequested. Settings thus take the same
 * path on the master and on the other clients: through the room, then into the local match.
 */
#include "game/lobby/RoomManager.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/lobby/RoomCode.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {
// Null when there is no network service or no current room. A non-null result therefore proves the
// service exists, which is why CanStart and UpdatePanel use it afterwards without a test.
const net::CurrentRoomState* Room(engine::App& app) {
  auto* network = app.Service<net::NetworkService>();
  return network ? network->client().CurrentRoom() : nullptr;
}
}  // namespace

bool RoomManager::IsRoomTournament(const std::string& input) {
  return RoomCode::IsTournament(input);
}

void RoomManager::Start() {
  if (auto* button = startButton.Get()) {
    // The START button's own label doubles as the tournament countdown text.
    if (auto* label = button->GetComponentInChildren<engine::Text>(true)) {
      tournamentCoundown_text.Set(&label->gameObject());
    }
  }
  // Remembers the scene's wording, since UpdatePanel overwrites it in a tournament room and puts
  // it back in others.
  if (auto* info = ComponentOf<engine::Text>(roomInfo_Txt)) prevRoomInfo_txt = info->text;
  // Bots are on until UpdatePanel finds the room's own setting.
  if (auto* match = RunTimeManager::Instance()) match->includeBots = true;
  engine::Ref<RoomManager> self = RefTo<RoomManager>();
  if (auto* start = ComponentOf<engine::Button>(startButton)) {
    start->onClick.AddListener([self] {
      if (auto* room = self.Get()) room->StartGame();
    });
  }
  if (auto* bots = ComponentOf<engine::Toggle>(includeBotsSet)) {
    bots->onValueChanged.AddListener([self](bool on) {
      if (auto* room = self.Get()) room->IncludeBots(on);
    });
  }
  if (auto* size = ComponentOf<engine::Toggle>(maxPlayerSet)) {
    size->onValueChanged.AddListener([self](bool on) {
      if (auto* room = self.Get()) room->SetMaxPlayer(on ? kDefaultRoomSize : kSmallRoomSize);
    });
  }
}

// Only the master client may change the room. The match's own flag is not touched here; it follows
// when UpdatePanel reads the property.
void RoomManager::IncludeBots(bool value) {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().IsMasterClient()) return;
  network->client().SetRoomProperties({{kIncludeBotsKey, net::Value(value)}});
}

void RoomManager::SetMaxPlayer(int maxPlayer) {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().IsMasterClient()) return;
  // The option is a single byte, so the size is clamped before the cast: 300 becomes 255 rather
  // than wrapping to 44.
  network->client().SetRoomOptions(static_cast<uint8_t>(std::clamp(maxPlayer, 1, 255)));
}

// Resets the room, the local match flags and the widgets together. The first two calls do nothing
// unless this client is the master, while the local resets happen regardless.
void RoomManager::DefaultRoomSettings() {
  SetMaxPlayer(kDefaultRoomSize);
  IncludeBots(true);
  if (auto* match = RunTimeManager::Instance()) {
    match->includeBots = true;
    match->customMaps = false;
  }
  // Set without notifying, or the toggles' listeners would send the same settings to the room
  // again.
  if (auto* bots = ComponentOf<engine::Toggle>(includeBotsSet)) bots->SetIsOnWithoutNotify(true);
  if (auto* size = ComponentOf<engine::Toggle>(maxPlayerSet)) size->SetIsOnWithoutNotify(true);
  if (auto* maps = ComponentOf<engine::Toggle>(customMapSet)) maps->SetIsOnWithoutNotify(false);
  ShowObject(customMapUi, false);
  // Lets START work again; StartGame has no other way back once it has fired.
  matchStarted = false;
}

void RoomManager::StartGame() {
  if (matchStarted || !CanStart()) return;
  // Raised before the event, so a listener that leads back to StartGame cannot fire it twice.
  matchStarted = true;
  app().log().Info("room: START pressed");
  startRequested.Invoke();
}

// Outside a room nothing blocks the start, and a tournament room refuses it outright. Otherwise
// bots or five players are enough, and failing both, the player's nickname must be in
// ALLOWEDPLAYERS.
bool RoomManager::CanStart() const {
  const auto* room = Room(app());
  if (!room) return true;
  if (IsRoomTournament(room->name)) return false;
  auto* match = RunTimeManager::Instance();
  if ((match && match->includeBots) || room->players.size() >= kPlayersToStart) return true;
  auto* network = app().Service<net::NetworkService>();
  const std::string& me = network->client().Nickname();
  return std::find(ALLOWEDPLAYERS.begin(), ALLOWEDPLAYERS.end(), me) != ALLOWEDPLAYERS.end();
}

// While players are lacking the label shows the count, such as "3/5". A tournament room would also
// get a count, but UpdatePanel does not ask for the label there.
std::string RoomManager::StartLabel() const {
  const auto* room = Room(app());
  if (CanStart() || !room) return "START";
  return std::to_string(room->players.size()) + "/" + std::to_string(kPlayersToStart);
}

void RoomManager::Update() {
  auto* match = RunTimeManager::Instance();
  bool crown = !match || match->CanRewardCrown();
  // Updated ahead of the panel test, so this notice stays right while the panel is hidden.
  ShowObject(noCrownUi2, !crown);
  engine::GameObject* panel = roomPanel.Get();
  if (!panel || !panel->activeInHierarchy()) return;
  ShowObject(noCrownUi, !crown);
  UpdatePanel();
}

void RoomManager::UpdatePanel() {
  const auto* room = Room(app());
  if (!room) return;
  auto* network = app().Service<net::NetworkService>();
  bool master = network->client().IsMasterClient();
  auto* match = RunTimeManager::Instance();
  const auto& properties = room->options.properties;
  // If the property is absent, the match keeps its present bot setting.
  if (auto it = properties.find(kIncludeBotsKey); it != properties.end()) {
    bool bots = it->second.AsBool(true);
    if (match) match->includeBots = bots;
    SetText(useBot_Text, std::string("Bot:") + (bots ? "True" : "False"));
    if (auto* toggle = ComponentOf<engine::Toggle>(includeBotsSet)) {
      // This runs each frame, so a notifying call could send the value just read back to the room.
      toggle->SetIsOnWithoutNotify(bots);
    }
  }
  if (auto* size = ComponentOf<engine::Toggle>(maxPlayerSet)) {
    // Only a size of exactly 10 shows as off; any other, 20 or 15 alike, shows as on.
    size->SetIsOnWithoutNotify(room->options.maxPlayers != kSmallRoomSize);
  }
  // An absent property turns custom maps off and a non-empty list turns them on. A property that
  // is there but empty leaves the flag as it was.
  if (match) {
    auto it = properties.find(kCustomMapsKey);
    if (it == properties.end()) {
      match->customMaps = false;
    } else if (const auto* maps = it->second.Get<std::string>(); maps && !maps->empty()) {
      match->customMaps = true;
    }
  }
  auto* start = ComponentOf<engine::Button>(startButton);
  if (IsRoomTournament(room->name)) {
    SetText(roomCode_Txt, "TOURNAMENT");
    SetText(roomInfo_Txt, "Tournament Game will be started after the time countdown is finished");
    ShowObject(roomSettingsButton, false);
    // In a tournament everyone sees the button, but it cannot be pressed. Its label is not written
    // in this branch, so a countdown shown there is not overwritten.
    ShowObject(startButton, true);
    if (start) start->interactable = false;
  } else {
    SetText(roomInfo_Txt, prevRoomInfo_txt);
    SetText(roomCode_Txt, room->name);
    if (start) start->interactable = CanStart();
    SetText(tournamentCoundown_text, StartLabel());
    // Other clients see neither START nor the settings, in line with the master checks in
    // IncludeBots and SetMaxPlayer.
    ShowObject(startButton, master);
    ShowObject(roomSettingsButton, master);
  }
  SetText(playerCount_Text, "Players : " + std::to_string(room->players.size()) + "/" +
                                std::to_string(room->options.maxPlayers));
}

void RoomManager::SetText(const engine::ObjectRef& ref, const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(ref)) label->SetText(text);
}

void RoomManager::ShowObject(const engine::ObjectRef& ref, bool show) {
  // SetActive is called only on a change, as this runs for several objects each frame.
  if (auto* object = ref.Get(); object && object->activeSelf() != show) object->SetActive(show);
}

}  // namespace game
