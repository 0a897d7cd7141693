/*
 * Runs the loading view as coroutines that read the clock each frame and apply the matching
 * LoadingFades value. ShowScreen and HideScreen share one view fade handle, so starting either
 * stops the other, while the card and the music have handles of their own. Hiding also starts the
 * music fade, which the next fade-in stops before it restores the volume. Widgets are looked up
 * through their references at each use, and a missing one is skipped.
 */
#include "game/match/LoadingMapScreen.h"

#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Singleton.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/LoadingFades.h"
#include "game/match/MapData.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

LoadingMapScreen* LoadingMapScreen::Instance() {
  return engine::Instance<LoadingMapScreen>();
}

void LoadingMapScreen::Awake() {
  // A screen that cannot claim the instance stops here with lostListener_ still 0, so its
  // OnDestroy has no listener to remove.
  if (!engine::ClaimInstance(*this)) return;
  app().DontDestroyOnLoad(gameObject());
  // Read before any fade touches the source; a finished music fade leaves the volume at 0, which
  // would be useless as a default.
  if (auto* music = ComponentOf<engine::AudioSource>(source)) defaultVolume = music->volume;
  if (auto* network = app().Service<net::NetworkService>()) {
    // Without the room the view has nothing left to show; the next scene brings its own.
    lostListener_ = network->disconnected.AddListener(
        [this](net::DisconnectCause, const std::string&) { app().Destroy(gameObject()); });
  }
}

void LoadingMapScreen::OnDestroy() {
  auto* network = app().Service<net::NetworkService>();
  // The listener captures this, so it must not outlive the component.
  if (network && lostListener_) network->disconnected.RemoveListener(lostListener_);
  lostListener_ = 0;
}

double LoadingMapScreen::Now() const {
  return app().time().time();
}

void LoadingMapScreen::SetOpacity(float alpha) {
  if (auto* group = ComponentOf<engine::CanvasGroup>(canvasGroup)) {
    group->alpha = alpha;
    // At opacity 0 the group must let clicks through, or the invisible view would block the HUD
    // below it.
    group->blocksRaycasts = alpha > 0.0f;
  }
}

void LoadingMapScreen::SetCardOpacity(float alpha) {
  if (auto* group = ComponentOf<engine::CanvasGroup>(mapInfoCanvasGroup)) group->alpha = alpha;
}

void LoadingMapScreen::SetText(const engine::ObjectRef& ref, const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(ref)) label->SetText(text);
}

void LoadingMapScreen::SetPicture(const engine::ObjectRef& ref, const std::string& sprite) {
  if (auto* image = ComponentOf<engine::Image>(ref)) image->sprite = sprite;
}

void LoadingMapScreen::SetActive(const engine::ObjectRef& ref, bool active) {
  if (auto* object = ref.Get()) object->SetActive(active);
}

RunTimeManager* LoadingMapScreen::Match() {
  // The match state may come after this screen, which survives every scene; found once.
  if (!match_) {
    if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  }
  return match_.Get();
}

void LoadingMapScreen::ShowScreen() {
  if (auto* canvas = app().Find("Canvas")) canvas->SetActive(false);
  auto* network = app().Service<net::NetworkService>();
  auto* match = Match();
  if (network && network->client().InRoom() && match) {
    SetPlayerInMatch("0/" + std::to_string(match->currentNames().size()));
  }
  SetActive(warningText, false);
  shown_ = true;
  StopRoutine(viewFade_);
  viewFade_ = StartRoutine(ViewFadeIn());
}

void LoadingMapScreen::HideScreen() {
  auto* match = Match();
  // Returning before anything changes keeps shown_ true and leaves a running fade alone.
  if (match && match->qualifiedNames().size() == 1) return;
  shown_ = false;
  StopRoutine(viewFade_);
  viewFade_ = StartRoutine(ViewFadeOut());
  // Without a target map the view still fades out; only the label keeps its earlier content.
  if (!match || !match->targetMap) return;
  const MapData& map = *match->targetMap;
  SetText(labelObjectiveText, map.instruction);
  SetText(labelMapNameText, map.mapName);
  SetPicture(labelIcon, map.labelLogo);
}

void LoadingMapScreen::ShowInfo() {
  StopRoutine(cardFade_);
  cardFade_ = StartRoutine(CardFadeIn());
}

void LoadingMapScreen::ShowMap(const MapData& map) {
  SetPicture(mapThumbnail, map.thumbnail);
  SetText(mapNameText, map.mapName);
  SetText(instructionText, map.instruction);
  ShowInfo();
}

void LoadingMapScreen::ShowWarning(const std::string& text) {
  auto* warning = warningText.Get();
  if (!warning) return;
  warning->SetActive(true);
  if (auto* label = warning->GetComponentInChildren<engine::Text>(true)) {
    label->SetText(text);
    label->color = engine::kWhite;
  }
}

void LoadingMapScreen::SetPlayerInMatch(const std::string& text) {
  SetText(playerInMatch, text);
}

engine::Routine LoadingMapScreen::ViewFadeIn() {
  // A view that is shown again stops any music fade of the last hide.
  StopRoutine(musicFade_);
  SetActive(background, true);
  // The start stays a double and only the difference becomes a float, so fades remain smooth after
  // hours of running time.
  const double start = Now();
  bool backdrop = false;
  for (;;) {
    float t = static_cast<float>(Now() - start);
    SetOpacity(LoadingFades::ViewIn(t, fadeDuration));
    // The flag makes the half-way step happen once; otherwise every later frame would set the
    // volume and the backdrop again.
    if (!backdrop && LoadingFades::ViewInBackdropDue(t, fadeDuration)) {
      backdrop = true;
      SetActive(backgroundVFX, true);
      if (auto* music = ComponentOf<engine::AudioSource>(source)) {
        music->volume = defaultVolume;
        // Music still playing from an interrupted fade carries on instead of starting over.
        if (!music->isPlaying()) music->Play();
      }
    }
    // Tested after the opacity is applied, so a fade of length 0 still reaches full opacity before
    // it ends.
    if (LoadingFades::ViewInDone(t, fadeDuration)) break;
    co_await engine::NextFrame{};
  }
  SetActive(background, false);
  SetOpacity(1.0f);
}

engine::Routine LoadingMapScreen::ViewFadeOut() {
  // Two music fades at once would both write the volume each frame.
  StopRoutine(musicFade_);
  musicFade_ = StartRoutine(MusicFade());
  SetActive(background, true);
  SetActive(backgroundVFX, false);
  const double start = Now();
  for (;;) {
    float t = static_cast<float>(Now() - start);
    if (LoadingFades::ViewOutDone(t, fadeDuration)) break;
    SetOpacity(LoadingFades::ViewOut(t, fadeDuration));
    co_await engine::NextFrame{};
  }
  // No frame passes between starting the label and clearing the view, so the label takes over
  // without a gap.
  if (auto* clips = ComponentOf<engine::ClipPlayer>(anim)) {
    clips->speed = 1.0f;
    clips->Play(kShowMapLabel);
  }
  SetOpacity(0.0f);
  // ViewFadeIn does not touch the card, so without this the last map's card would be visible in
  // the next loading view.
  SetCardOpacity(0.0f);
}

engine::Routine LoadingMapScreen::CardFadeIn() {
  const double start = Now();
  for (;;) {
    float t = static_cast<float>(Now() - start);
    SetCardOpacity(LoadingFades::Card(t, fadeDuration));
    if (LoadingFades::CardDone(t, fadeDuration)) co_return;
    co_await engine::NextFrame{};
  }
}

engine::Routine LoadingMapScreen::MusicFade() {
  auto* music = ComponentOf<engine::AudioSource>(source);
  if (!music) co_return;
  // Fading from the current volume avoids a jump when the view is hidden before its music reached
  // the default.
  const float from = music->volume;
  const double start = Now();
  for (;;) {
    float t = static_cast<float>(Now() - start);
    // Looked up again after each wait, because the source may have gone in the meantime.
    if (!(music = ComponentOf<engine::AudioSource>(source))) co_return;
    // With fadeDuration 1 the music is silent from 0.5 s but stops only at 2 s; a view shown in
    // between finds it still playing.
    music->volume = LoadingFades::Music(from, t, fadeDuration);
    if (LoadingFades::MusicDone(t, fadeDuration)) break;
    co_await engine::NextFrame{};
  }
  music->volume = 0.0f;
  music->Stop();
}

}  // namespace game
