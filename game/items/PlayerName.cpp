#include "game/items/PlayerName.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

const std::string kNoName;

net::RoomClient* Room(engine::App& app) {
  auto* network = app.Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return nullptr;
  return &network->client();
}

}  // namespace

void PlayerName::Awake() {
  view_ = GetComponent<net::NetworkView>();
  playerMovement_ = GetComponent<PlayerMovement>();
  if (view_) view_->RegisterRpc("SetPlayerName", *this, &PlayerName::ReceiveName);
}

void PlayerName::OnEnable() {
  if (firstEnabled_) return;
  firstEnabled_ = true;
  engine::Text* tag = text.Get();
  if (!tag) return;
  fullFontSize_ = tag->fontSize;
  fullAlpha_ = tag->color.w;
  if (engine::Text* under = shadow.Get()) shadowAlpha_ = under->color.w;
  engine::Store& store = app().store();
  if (store.HasKey(kNamesSettingKey) && store.GetString(kNamesSettingKey) == "Off") {
    hiddenBySetting_ = true;
    tag->fontSize = 0.0f;
  }
}

void PlayerName::Start() {
  // After the frame that made the character, so a spawner that makes it a bot (and clears
  // useLocalName) right after creating it has done so: a bot never carries its owner's name.
  if (!useLocalName || !view_ || !view_->IsMine()) return;
  if (playerMovement_ && playerMovement_->isBot) return;
  net::RoomClient* room = Room(app());
  if (!room) return;
  // The name the relay knows this peer by, which every receiver checks the call against. The room
  // keeps the call for peers that join later, and every peer applies it in one order.
  const net::PlayerInfo* self = room->LocalPlayer();
  const std::string& nickname = self ? self->nickname : room->Nickname();
  view_->RPC("SetPlayerName", net::RpcMode::AllBufferedViaServer, nickname);
}

void PlayerName::ReceiveName(std::string name, const net::RPCInfo& info) {
  // Only the character's owner names it, and only with the nickname the relay knows it by: a
  // peer cannot pass its character off as someone else's.
  if (!view_ || !view_->SentByOwner(info)) {
    app().log().Warning("SetPlayerName for \"" + gameObject().name() + "\" from actor " +
                        std::to_string(info.sender) + ", who does not own it, ignored");
    return;
  }
  net::RoomClient* room = Room(app());
  const net::PlayerInfo* sender = room ? room->FindPlayer(info.sender) : nullptr;
  if (room && (!sender || sender->nickname != name)) {
    app().log().Warning("SetPlayerName \"" + name + "\" from actor " + std::to_string(info.sender) +
                        ", whose nickname differs, ignored");
    return;
  }
  SetPlayerName(name);
}

void PlayerName::SetPlayerName(const std::string& name) {
  if (engine::Text* tag = text.Get()) tag->SetText(name);
  if (playerMovement_) playerMovement_->prevName = name;
}

const std::string& PlayerName::Name() const {
  engine::Text* tag = text.Get();
  return tag ? tag->text : kNoName;
}

bool PlayerName::OwnerIsMaster() const {
  if (!view_ || (playerMovement_ && playerMovement_->isBot)) return false;
  net::RoomClient* room = Room(app());
  if (!room) return false;
  const net::CurrentRoomState* state = room->CurrentRoom();
  return state && state->master == view_->OwnerActor();
}

engine::Camera* PlayerName::FindCamera() {
  if (engine::GameObject* found = targetCam.Get(); found && found->activeInHierarchy()) {
    auto* camera = found->GetComponent<engine::Camera>();
    if (camera && camera->isActiveAndEnabled()) return camera;
  }
  // The camera drawn last is the one the player looks through (the intro flight over the main
  // camera, then the main camera).
  engine::Camera* best = nullptr;
  for (engine::Camera* camera : app().FindObjectsOfType<engine::Camera>()) {
    if (!camera->isActiveAndEnabled()) continue;
    if (!best || camera->depth >= best->depth) best = camera;
  }
  targetCam.Set(best ? &best->gameObject() : nullptr);
  return best;
}

void PlayerName::LateUpdate() {
  if (engine::GameObject* logo = masterClientLogo.Get()) {
    bool show = OwnerIsMaster();
    if (logo->activeSelf() != show) logo->SetActive(show);
  }
  engine::Camera* camera = FindCamera();
  if (camera && laidOutFrame_ != app().time().frameCount()) LayOutCrowd(*camera);
}

// The first tag to run in a frame lays out every tag of the App, so that tags which would cover
// each other are stacked in one pass.
void PlayerName::LayOutCrowd(engine::Camera& camera) {
  std::vector<PlayerName*> tags;
  std::vector<NameTagSpot> spots;
  for (PlayerName* tag : app().FindObjectsOfType<PlayerName>()) {
    tag->laidOutFrame_ = app().time().frameCount();
    NameTagSpot spot;
    if (!tag->isActiveAndEnabled() || !tag->Spot(camera, spot)) {
      tag->Show(NameTagPlace{});
      continue;
    }
    tags.push_back(tag);
    spots.push_back(spot);
  }
  NameTagStyle style;
  style.fullSizeDistance = fullSizeDistance;
  style.minScale = minScale;
  style.fadeDistance = fadeDistance;
  style.maxDistance = maxDistance;
  std::vector<NameTagPlace> places = LayOutNameTags(spots, style);
  for (size_t i = 0; i < tags.size(); ++i) tags[i]->Show(places[i]);
}

bool PlayerName::Spot(engine::Camera& camera, NameTagSpot& spot) const {
  engine::Text* tag = text.Get();
  if (!tag || tag->text.empty() || hiddenBySetting_) return false;
  auto* canvas = engine::Canvas::RootCanvasOf(tag->gameObject());
  if (!canvas || !tag->GetComponent<engine::RectTransform>()) return false;
  engine::Screen& screen = engine::Screen::Of(app());
  engine::Camera::PixelRect viewport = camera.PixelViewport(screen.width(), screen.height());
  if (viewport.width <= 0 || viewport.height <= 0) return false;
  engine::Vec3 world = transform().position() + engine::Vec3(0.0f, tagHeight, 0.0f);
  float aspect = static_cast<float>(viewport.width) / viewport.height;
  engine::Vec4 clip =
      camera.ProjectionMatrix(aspect) * camera.ViewMatrix() * engine::Vec4(world, 1.0f);
  if (clip.w <= camera.nearClipPlane || std::abs(clip.x) > clip.w * 1.2f ||
      std::abs(clip.y) > clip.w * 1.2f) {
    return false;
  }
  // Pixels from the lower left of the window.
  spot.anchor = engine::Vec2(viewport.x + (clip.x / clip.w * 0.5f + 0.5f) * viewport.width,
                             viewport.y + (clip.y / clip.w * 0.5f + 0.5f) * viewport.height);
  spot.distance = glm::length(world - camera.transform().position());
  // The drawing layer measures glyphs; an average advance of 0.6 em is close enough (and errs
  // wide) for telling which tags would touch.
  size_t letters = 0;
  for (unsigned char c : tag->PlainText()) letters += (c & 0xC0) != 0x80;
  float pixels = fullFontSize_ * canvas->scaleFactor();
  spot.size =
      engine::Vec2(0.6f * pixels * static_cast<float>(letters) + pixels * 0.5f, pixels * 1.2f);
  return true;
}

namespace {

// Puts a label at a bottom-centre point given in pixels; false when it cannot be placed.
bool PlaceLabel(engine::Text& label, engine::Vec2 pixels, float fontSize, float alpha) {
  auto* rect = label.GetComponent<engine::RectTransform>();
  auto* canvas = engine::Canvas::RootCanvasOf(label.gameObject());
  if (!rect || !canvas) return false;
  label.fontSize = fontSize;
  label.color.w = alpha;
  rect->anchorMin = engine::Vec2(0.0f);
  rect->anchorMax = engine::Vec2(0.0f);
  rect->anchoredPosition = pixels / canvas->scaleFactor();
  return true;
}

void SetShown(engine::Text* label, bool shown) {
  if (label && label->gameObject().activeSelf() != shown) label->gameObject().SetActive(shown);
}

}  // namespace

void PlayerName::Show(const NameTagPlace& place) {
  engine::Text* tag = text.Get();
  if (!tag) return;
  engine::Text* under = shadow.Get();
  SetShown(tag, place.shown);
  SetShown(under, place.shown);
  if (!place.shown) return;
  float size = fullFontSize_ * place.scale;
  PlaceLabel(*tag, place.position, size, fullAlpha_ * place.alpha);
  if (!under) return;
  under->SetText(tag->text);
  // About a tenth of the letters' height, at least a pixel.
  float offset = std::max(1.0f, size * 0.08f);
  PlaceLabel(*under, place.position + engine::Vec2(offset, -offset), size,
             shadowAlpha_ * place.alpha);
}

}  // namespace game
