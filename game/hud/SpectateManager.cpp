/*
 * Lets the player watch others through the player camera. At the countdown's first step Searching
 * collects one anchor per character into playerCameras, keyed by view id, and targetCameras, the
 * ordered list that currentIndex walks. The two must change together, so additions go through
 * AddPlayerCamera and removals through RemovePlayerCamera or DropGone. StartSpectating picks a
 * target and opens the panel, whose active state is the only record that spectating is on. Update
 * then drops vanished targets, moves off hidden ones and reads the keys.
 */
#include "game/hud/SpectateManager.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/match/FinishManager.h"
#include "game/match/RunTimeManager.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerCamera.h"
#include "game/round/Round.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

// The event is held by reference and must still exist when the returned function runs; ListenTo
// covers events whose owner may go first.
template <class... Args, class F>
std::function<void()> Listen(engine::Event<Args...>& event, F callback) {
  int id = event.AddListener(std::move(callback));
  return [&event, id] { event.RemoveListener(id); };
}

// Acts only on a real change, as ShowControls calls it every frame.
void Show(engine::GameObject* object, bool shown) {
  if (object && object->activeSelf() != shown) object->SetActive(shown);
}

// The camera follows the character's first child, or the character itself when it has none.
// CharacterOf goes the other way.
engine::GameObject* AnchorOf(engine::GameObject& character) {
  engine::Transform& t = character.transform();
  return t.childCount() > 0 ? &t.GetChild(0).gameObject() : &character;
}

// The character an anchor belongs to (its parent), or the anchor itself.
engine::GameObject* CharacterOf(engine::GameObject& anchor) {
  engine::Transform* parent = anchor.transform().parent();
  return parent ? &parent->gameObject() : &anchor;
}

void Label(engine::Button* button, const char* text) {
  if (!button) return;
  if (auto* label = button->gameObject().GetComponentInChildren<engine::Text>(true)) {
    label->SetText(text);
  }
}

}  // namespace

void SpectateManager::Awake() {
  Round& round = Round::Of(app());
  unsubscribe_ = {
      // The first step of the countdown comes once the round's characters are collected.
      Listen(round.countdownTick,
             [this](const std::string& label) {
               if (label == "3") Searching();
             }),
      Listen(round.phaseChanged,
             [this](RoundPhase phase) {
               if (phase == RoundPhase::RoundOver) Show(spectatePanel.Get(), false);
             }),
  };
  Show(spectatePanel.Get(), false);
}

// Listens to an event of another component; the unsubscription is skipped when that component
// went first (its event went with it).
template <class T, class... Args, class F>
static std::function<void()> ListenTo(T& owner, engine::Event<Args...>& event, F callback) {
  int id = event.AddListener(std::move(callback));
  engine::Ref<T> alive = owner.template RefTo<T>();
  return [alive, &event, id] {
    if (alive.Get()) event.RemoveListener(id);
  };
}

void SpectateManager::Start() {
  if (auto* camera = app().FindObjectOfType<PlayerCamera>()) {
    playerCamera = camera->RefTo<PlayerCamera>();
    // When the camera asks for a target it gets a random one, without the panel being opened.
    unsubscribe_.push_back(ListenTo(*camera, camera->targetWanted,
                                    [this](PlayerCamera&) { SetTargetCamera(RandomStart()); }));
  }
  if (auto* finish = app().FindObjectOfType<FinishManager>()) {
    unsubscribe_.push_back(
        ListenTo(*finish, finish->cameraRemoved, [this](int32_t id) { RemovePlayerCamera(id); }));
  }
  if (auto* network = app().Service<net::NetworkService>()) {
    unsubscribe_.push_back(Listen(network->playerLeft, [this](const net::PlayerInfo& player, bool) {
      app().log().Info("Player left the room: " + player.nickname);
      DropPlayer(player.nickname);
    }));
  }
}

void SpectateManager::OnDestroy() {
  // The callbacks capture `this`, so they must be gone before this component is.
  for (auto& unsubscribe : unsubscribe_) unsubscribe();
  unsubscribe_.clear();
}

void SpectateManager::AddPlayerCamera(int32_t playerID, engine::GameObject& camera) {
  // A known id is ignored, which keeps the same character from entering targetCameras twice.
  if (playerCameras.contains(playerID)) return;
  playerCameras[playerID].Set(&camera);
  targetCameras.emplace_back().Set(&camera);
}

void SpectateManager::RemovePlayerCamera(int32_t playerID) {
  auto it = playerCameras.find(playerID);
  if (it == playerCameras.end()) return;
  // Read before the erase, which invalidates the iterator; the anchor is what finds the matching
  // entry in targetCameras.
  engine::GameObject* camera = it->second.Get();
  playerCameras.erase(it);
  for (size_t i = 0; i < targetCameras.size(); ++i) {
    if (targetCameras[i].Get() == camera) {
      RemoveAt(i);
      return;
    }
  }
}

void SpectateManager::RemoveAt(size_t index) {
  // Worked out before the index moves. Watching 2 and removing 0 makes the index 1, the same
  // character. Removing 2 itself from a list of three clamps it to 1, and as the watched one is
  // gone a new target is picked.
  bool watched = static_cast<int>(index) == currentIndex;
  targetCameras.erase(targetCameras.begin() + static_cast<long>(index));
  // The same character stays watched when one before it goes.
  if (static_cast<int>(index) < currentIndex) --currentIndex;
  // With an empty list the upper bound is held at 0, so the index never becomes negative.
  currentIndex =
      std::clamp(currentIndex, 0, std::max(0, static_cast<int>(targetCameras.size()) - 1));
  if (watched && spectating()) StartSpectating();
}

void SpectateManager::DropGone() {
  // Runs backwards, so an erase shifts only entries already checked.
  for (size_t i = targetCameras.size(); i-- > 0;) {
    if (!targetCameras[i].Get()) RemoveAt(i);
  }
  for (auto it = playerCameras.begin(); it != playerCameras.end();) {
    it = it->second.Get() ? std::next(it) : playerCameras.erase(it);
  }
}

void SpectateManager::DropPlayer(const std::string& nickname) {
  // The ids are collected first, because RemovePlayerCamera erases from the map this loop walks.
  std::vector<int32_t> leaving;
  for (const auto& [id, anchor] : playerCameras) {
    engine::GameObject* camera = anchor.Get();
    if (!camera) continue;
    engine::GameObject* character = CharacterOf(*camera);
    auto* view = character->GetComponent<net::NetworkView>();
    // A character's own nickname decides; the creator's name counts only when the character has
    // none, so characters created by one player but named for another stay.
    bool theirs = NicknameOf(*character) == nickname ||
                  (view && view->CreatorNickname() == nickname && NicknameOf(*character).empty());
    if (theirs) leaving.push_back(id);
  }
  for (int32_t id : leaving) RemovePlayerCamera(id);
}

void SpectateManager::Searching() {
  app().log().Info("spectate: searching for characters to watch");
  auto* match = RunTimeManager::Instance();
  if (!match) return;
  for (const auto& ref : match->currentPlayersObj()) {
    engine::GameObject* character = ref.Get();
    auto* view = character ? character->GetComponent<net::NetworkView>() : nullptr;
    // Characters without a network view have no id to be removed by later, so they are not
    // collected.
    if (view) AddPlayerCamera(view->ViewId(), *AnchorOf(*character));
  }
  const auto& names = match->currentNames();
  // A local player on the current list is playing this round. One who is not has nothing to play
  // and watches from the start.
  if (std::find(names.begin(), names.end(), match->LocalNickname()) != names.end()) return;
  EnableSpectating();
  StartSpectating();
}

void SpectateManager::EnableSpectating() {
  // Called both from Searching and after a banner; connecting twice would move two targets per
  // click.
  if (connected_) return;
  connected_ = true;
  engine::Ref<SpectateManager> self = RefTo<SpectateManager>();
  if (auto* next = nextBtn.Get())
    next->onClick.AddListener([self] {
      if (auto* spectator = self.Get()) spectator->NextPlayer();
    });
  if (auto* prev = prevBtn.Get())
    prev->onClick.AddListener([self] {
      if (auto* spectator = self.Get()) spectator->PrevPlayer();
    });
}

int SpectateManager::RandomStart() {
  int count = static_cast<int>(targetCameras.size());
  // The last target is never the first one watched.
  return count > 1 ? pick_.Range(0, count - 1) : 0;
}

void SpectateManager::StartSpectating() {
  auto* match = RunTimeManager::Instance();
  // With a single name on the current list there is no one else to watch, so neither the camera
  // nor the panel changes.
  if (match && match->currentNames().size() == 1) return;
  SetTargetCamera(RandomStart());
  if (!engine::Input::Of(app()).handheld()) {
    // The labels name the keys that Update reads; handheld devices keep their own button text.
    Label(nextBtn.Get(), "E");
    Label(prevBtn.Get(), "Q");
  }
  Show(spectatePanel.Get(), true);
  ShowControls();
}

void SpectateManager::NextPlayer() {
  // Stops at the last target without wrapping round, in step with ShowControls, which hides the
  // control there.
  if (currentIndex + 1 < static_cast<int>(targetCameras.size())) SetTargetCamera(currentIndex + 1);
}

void SpectateManager::PrevPlayer() {
  if (currentIndex > 0) SetTargetCamera(currentIndex - 1);
}

void SpectateManager::SetTargetCamera(int index) {
  // Stored even if there is no camera to move, so the panel's controls still match the selection.
  currentIndex = index;
  PlayerCamera* camera = playerCamera.Get();
  if (!camera) return;
  engine::GameObject* anchor = index >= 0 && index < static_cast<int>(targetCameras.size())
                                   ? targetCameras[index].Get()
                                   : nullptr;
  // Covers an index outside the list as well as an anchor that has been destroyed.
  if (!anchor) {
    FollowFallback();
    return;
  }
  camera->Follow(*anchor);
  ShowName(*anchor);
}

void SpectateManager::ShowName(engine::GameObject& anchor) {
  if (auto* label = watchedName.Get()) label->SetText(NicknameOf(*CharacterOf(anchor)));
}

void SpectateManager::FollowFallback() {
  std::vector<engine::GameObject*> running;
  for (auto* character : app().FindObjectsWithTag("Player")) {
    // Finished characters are hidden, so only active ones are candidates; if none is left the
    // camera keeps what it had.
    if (character->activeInHierarchy()) running.push_back(character);
  }
  if (running.empty()) return;
  engine::GameObject* character = running[pick_.Range(0, static_cast<int>(running.size()))];
  // Uses playerCamera unchecked: SetTargetCamera, the only caller, has already made sure it is
  // there.
  playerCamera->Follow(*AnchorOf(*character));
  ShowName(*AnchorOf(*character));
}

bool SpectateManager::AnyoneRunning() const {
  return std::any_of(targetCameras.begin(), targetCameras.end(), [](const engine::ObjectRef& ref) {
    engine::GameObject* anchor = ref.Get();
    return anchor && CharacterOf(*anchor)->activeInHierarchy();
  });
}

bool SpectateManager::spectating() const {
  engine::GameObject* panel = spectatePanel.Get();
  return panel && panel->activeSelf();
}

void SpectateManager::ShowControls() {
  int count = static_cast<int>(targetCameras.size());
  if (auto* next = nextBtn.Get()) Show(&next->gameObject(), currentIndex < count - 1);
  // With a single target the previous control stays, as the first is also the last.
  if (auto* prev = prevBtn.Get()) Show(&prev->gameObject(), currentIndex > 0 || count == 1);
}

void SpectateManager::Update() {
  auto* network = app().Service<net::NetworkService>();
  // Being connected but out of the room stops everything here; without a network service the
  // update still runs.
  if (network && !network->client().InRoom()) return;
  // Must come before the index is used below, as it may shorten the list and move currentIndex.
  DropGone();
  if (!spectating()) return;
  if (!targetCameras.empty() && currentIndex < static_cast<int>(targetCameras.size())) {
    engine::GameObject* watched = targetCameras[currentIndex].Get();
    // A finished character is hidden: someone still running is watched instead.
    if (watched && !CharacterOf(*watched)->activeInHierarchy() && AnyoneRunning()) {
      StartSpectating();
    }
  }
  ShowControls();
  // Handheld players have only the on-screen buttons; the keys are for the desktop.
  if (engine::Input::Of(app()).handheld()) return;
  auto& input = engine::Input::Of(app());
  if (input.GetKeyDown(engine::Key::Q)) PrevPlayer();
  if (input.GetKeyDown(engine::Key::E)) NextPlayer();
}

}  // namespace game
