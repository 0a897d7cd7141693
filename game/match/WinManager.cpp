/*
 * Runs the podium scene: it stands the finalists on their places, plays the celebration and waits
 * for the continue button. Start chooses between the names and characters carried over from a
 * match and a preview built from this component's own fields. From then on qualified_ gives the
 * order of places and Placed gives the living characters, and the two are matched by nickname.
 * Reporting the tournament comes before placing, since placing may remove a character.
 */
#include "game/match/WinManager.h"

#include <algorithm>
#include <chrono>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"
#include "game/match/TournamentReport.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerFall.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"
#include "net/view/NetworkService.h"
#include "net/view/RigidbodyView.h"
#include "net/view/TransformView.h"

namespace game {

namespace {

constexpr const char* kWinnerFields[] = {"winner1", "winner2", "winner3"};

// Covers all components of the type on the object itself, as there may be more than one.
template <class T>
void Switch(engine::GameObject& object, bool on) {
  for (T* component : object.GetComponents<T>()) component->SetEnabled(on);
}

}  // namespace

RunTimeManager* WinManager::Match() const {
  return RunTimeManager::Instance();
}

// Without a network service this is false, so a scene opened offline reports nothing.
bool WinManager::IsMasterClient() const {
  auto* network = app().Service<net::NetworkService>();
  return network && network->client().IsMasterClient();
}

void WinManager::Start() {
  RunTimeManager* match = Match();
  // A match that reached its final has qualified names; without them the scene was opened by
  // itself.
  carried_ = match && !match->qualifiedNames().empty();
  if (carried_) {
    qualified_ = match->qualifiedNames();
    // The form is taken before the podium changes the list of characters.
    if (IsMasterClient() && match->isTournament) StartTournamentReport();
  } else if (!previewNames.empty()) {
    BuildPreview();
  }
  int places = match ? match->maxPlayerWin : static_cast<int>(spawnPoints.size());
  // With fewer finalists than places, for example one name where maxPlayerWin is 3, the camera
  // moves to the first place.
  if (static_cast<int>(qualified_.size()) < places) LookAtFirstPlace();
  PlaceFinalists();
  engine::Input::Of(app()).SetCursorLocked(false);
  // CountCrown uses the match without a null check, which carried_ makes valid here. It also has
  // to follow PlaceFinalists, so that a dropped runner-up is no longer among the characters it
  // looks at.
  if (carried_) CountCrown();
  BindContinue();
}

// The names are taken whole before any character is built. If the template cannot be instantiated
// the loop stops there, and the remaining names simply have no character to place.
void WinManager::BuildPreview() {
  qualified_ = previewNames;
  for (size_t i = 0; i < previewNames.size(); ++i) {
    engine::GameObject* character = app().Instantiate(previewTemplate);
    if (!character) return;
    auto* tag = character->GetComponent<NameTag>();
    (tag ? *tag : character->AddComponent<NameTag>()).text = previewNames[i];
    if (auto* name = character->GetComponent<PlayerName>()) name->SetPlayerName(previewNames[i]);
    // Skins are paired with names by index; a name beyond the end of previewSkins keeps the look
    // of the template.
    if (auto* skin = character->GetComponent<PlayerSkin>(); skin && i < previewSkins.size()) {
      skin->SetItems(previewSkins[i], "", "");
      skin->ApplySkin();
    }
    preview_.push_back(character->ref());
  }
}

void WinManager::OnDestroy() {
  // The button is a separate object and may already be gone, and the listener id stays zero when
  // BindContinue found no button.
  if (engine::Button* button = continueButton.Get(); button && continueListener_) {
    button->onClick.RemoveListener(continueListener_);
  }
}

void WinManager::BindContinue() {
  engine::Button* button = continueButton.Get();
  if (!button) return;
  // The click handler holds a Ref instead of this, so a click after the manager is gone does
  // nothing.
  engine::Ref<WinManager> self = RefTo<WinManager>();
  continueListener_ = button->onClick.AddListener([self] {
    if (WinManager* manager = self.Get()) manager->ExitMatch();
  });
  // The one control of the screen has the keyboard focus, so Return continues at once.
  engine::EventSystem::Of(app()).SetSelected(&button->gameObject());
}

void WinManager::LookAtFirstPlace() {
  engine::GameObject* camera = mainCamera.Get();
  if (!camera) camera = app().FindWithTag("MainCamera");
  if (camera) camera->transform().SetPosition(cameraPos_1st);
}

// Needs a match, which Start has checked through carried_. The tournament flag alone is not
// enough, since the id in the request path comes from the record.
void WinManager::StartTournamentReport() {
  RunTimeManager* match = Match();
  if (!match->ActiveTournament) {
    app().log().Warning("tournament match without a tournament record: no result reported");
    return;
  }
  TournamentReport::Send(app(), match->ActiveTournament->id, TournamentForm(),
                         {reportFirstDelaySeconds, reportMaxDelaySeconds});
}

// Zero stands for an unknown winner: no match or room, an index past the finalists, or a property
// that is absent or not trusted. The caller sends that zero on as it is.
int32_t WinManager::GetWinnerPlayerId(size_t index) const {
  RunTimeManager* match = Match();
  if (!match || index >= match->qualifiedNames().size()) return 0;
  auto* network = app().Service<net::NetworkService>();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  if (!room) return 0;
  const std::string key = kAccountIdPrefix + match->qualifiedNames()[index];
  // A record written by someone other than its player says nothing about who won.
  if (!match->IsRecordTrusted(key)) return 0;
  auto it = room->options.properties.find(key);
  if (it == room->options.properties.end()) return 0;
  return static_cast<int32_t>(it->second.AsInt(0));
}

FormFields WinManager::TournamentForm() const {
  FormFields form;
  RunTimeManager* match = Match();
  size_t places = match ? match->qualifiedNames().size() : 0;
  // At least winner1 is sent and at most three winners: two finalists give winner1 and winner2,
  // and five still give three.
  places = std::clamp<size_t>(places, 1, std::size(kWinnerFields));
  for (size_t i = 0; i < places; ++i) {
    form.emplace_back(kWinnerFields[i], std::to_string(GetWinnerPlayerId(i)));
  }
  form.emplace_back("completed_time",
                    TournamentReport::FormatUtc(std::chrono::system_clock::now()));
  return form;
}

void WinManager::PlaceFinalists() {
  if (auto* music = musicSource.Get()) music->Play();
  // The drop has to come before the loop, which asks Placed for a fresh list and so no longer
  // meets the removed character.
  DropSecondWhenTwo();
  const auto& qualified = qualified_;
  for (engine::GameObject* character : Placed()) {
    const std::string& name = NicknameOf(*character);
    auto it = std::find(qualified.begin(), qualified.end(), name);
    if (it == qualified.end()) continue;
    // The place is the index in the qualified names, so the second name goes to spawnPoints[1]
    // whatever position its character has in the list.
    size_t place = static_cast<size_t>(it - qualified.begin());
    // Place dereferences the point without checking it, so a missing or empty one has to be caught
    // here.
    if (place >= spawnPoints.size() || !spawnPoints[place]) {
      app().log().Warning("WinManager: no podium place " + std::to_string(place) + " for " + name);
      continue;
    }
    // The label names the winner, whatever order the characters come in.
    if (auto* text = winnerNameText.Get(); text && place == 0) text->SetText(name);
    Place(*character, place);
  }
  StartRoutine(Celebrate());
}

// With two finalists only the winner is shown.
void WinManager::DropSecondWhenTwo() {
  auto characters = Placed();
  // Living characters are counted, not names. If A, B and C qualified and C has left, B is
  // removed; if B has left, no character carries the second name and both stay.
  if (characters.size() != 2 || qualified_.size() < 2) return;
  const std::string& second = qualified_[1];
  for (engine::GameObject* character : characters) {
    if (NicknameOf(*character) != second) continue;
    // The character is taken off the list it came from before the object is destroyed, because
    // later steps read that list again.
    if (carried_) {
      Match()->DropCharacter(*character);
    } else {
      std::erase_if(preview_, [&](const auto& ref) { return ref.Get() == character; });
    }
    app().Destroy(*character);
    return;
  }
}

// Returns a fresh list of plain pointers, so a caller can change the underlying list while
// looping. The pointers are for immediate use; code that waits, such as Celebrate, asks again
// afterwards.
std::vector<engine::GameObject*> WinManager::Placed() const {
  std::vector<engine::GameObject*> characters;
  RunTimeManager* match = Match();
  const auto& refs = carried_ && match ? match->currentPlayersObj() : preview_;
  // A finalist whose character went (its player left) leaves its place empty.
  for (const auto& ref : refs) {
    if (engine::GameObject* character = ref.Get()) characters.push_back(character);
  }
  return characters;
}

void WinManager::Place(engine::GameObject& character, size_t place) {
  engine::GameObject* point = spawnPoints[place].Get();
  character.SetActive(true);
  engine::Transform& t = character.transform();
  // The character becomes a child of the point and its local transform is reset, so it takes the
  // point's position and facing, with only the scale set separately.
  t.SetParent(&point->transform(), false);
  t.SetLocalPosition(engine::Vec3(0.0f));
  t.SetLocalRotation(engine::QuatIdentity());
  t.SetLocalScale(engine::Vec3(kPodiumScale));
  MakeStill(character);
  if (auto* anim = character.GetComponentInChildren<engine::Animator>(true)) {
    anim->SetEnabled(true);
    anim->speed = 1.0f;
    if (!playerWinAnim.empty()) anim->SetController(playerWinAnim);
  }
  // The crown goes to the first place alone and hangs on the head point, so it follows the head
  // through the win animation.
  if (place == 0 && !crown.empty()) {
    auto* skin = character.GetComponent<PlayerSkin>();
    engine::GameObject* head = skin ? skin->headTransfrom.Get() : nullptr;
    if (head) {
      app().Instantiate(crown, engine::Vec3(0.0f), engine::QuatIdentity(), head);
    } else {
      app().log().Warning("WinManager: " + NicknameOf(character) +
                          " has no head point for the crown");
    }
  }
  player.Set(&character);
}

// Shuts off whatever could still move or sound the character after a match: input, bot control,
// ragdoll, fall handling, network streaming and physics. Each part is optional, so preview
// characters with fewer components pass through as well.
void WinManager::MakeStill(engine::GameObject& character) {
  if (auto* name = character.GetComponent<PlayerName>()) name->SetEnabled(true);
  if (auto* movement = character.GetComponent<PlayerMovement>()) {
    // The walk effect is a separate object that would stay visible after the movement component is
    // disabled.
    if (engine::GameObject* walk = movement->walkEffect.Get()) walk->SetActive(false);
    movement->canMove = false;
    movement->SetEnabled(false);
  }
  for (auto* bot : character.GetComponents<BotController>()) app().Destroy(*bot);
  if (auto* ragdoll = character.GetComponent<PlayerRagdoll>()) {
    // The ragdoll is ended while its component is still enabled, so a finalist who arrives
    // mid-fall is not left in that state.
    ragdoll->StopRagdoll();
    ragdoll->SetEnabled(false);
  }
  Switch<PlayerFall>(character, false);
  // Every peer puts its own copy on the same place: nothing streamed may move it off.
  Switch<net::TransformView>(character, false);
  Switch<net::RigidbodyView>(character, false);
  for (auto* source : character.GetComponents<engine::AudioSource>()) source->mute = true;
  if (auto* body = character.GetComponent<engine::Rigidbody>()) {
    // Kinematic keeps forces and gravity from moving the body, and the frozen axes hold it on its
    // point as well.
    body->SetIsKinematic(true);
    body->SetConstraints(engine::kFreezeAll);
  }
}

void WinManager::SetWin(bool win) {
  for (engine::GameObject* character : Placed()) {
    auto* anim = character->GetComponentInChildren<engine::Animator>(true);
    // Animator controllers may differ between characters, so one without the win parameter is
    // passed over.
    if (anim && anim->HasParameter(kWinParameter)) anim->SetBool(kWinParameter, win);
  }
}

engine::Routine WinManager::Celebrate() {
  co_await engine::Seconds{kCelebrationDelaySeconds};
  // The effects are looked up after the delay, so one that was destroyed meanwhile is skipped.
  for (const auto& effect : confettiEffects) {
    if (auto* confetti = effect.Get()) confetti->Play();
  }
  SetWin(true);
  co_await engine::Seconds{kCelebrationSeconds};
  SetWin(false);
}

void WinManager::CountCrown() {
  RunTimeManager* match = Match();
  const std::string& me = match->LocalNickname();
  if (me.empty()) return;
  auto& store = app().store();
  int crowns = 0;
  // Each match adds one, so the stored total grows by the number of placed characters that carry
  // the local nickname. Without one, the store is neither changed nor saved.
  for (engine::GameObject* character : Placed()) crowns += NicknameOf(*character) == me;
  if (crowns == 0) return;
  store.SetInt(kCrownKey, store.GetInt(kCrownKey, 0) + crowns);
  store.Save();
}

void WinManager::ExitMatch() {
  app().scenes().LoadScene(kResultScene);
}

}  // namespace game
