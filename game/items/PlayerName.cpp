#include "game/items/PlayerName.h"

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
  engine::Store& store = app().store();
  if (engine::Text* tag = text.Get();
      tag && store.HasKey(kNamesSettingKey) && store.GetString(kNamesSettingKey) == "Off") {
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
  if (engine::Camera* camera = FindCamera()) Place(*camera);
}

void PlayerName::Place(engine::Camera& camera) {
  engine::Text* tag = text.Get();
  if (!tag) return;
  auto* rect = tag->GetComponent<engine::RectTransform>();
  auto* canvas = engine::Canvas::RootCanvasOf(tag->gameObject());
  if (!rect || !canvas) return;
  engine::Screen& screen = engine::Screen::Of(app());
  engine::Camera::PixelRect viewport = camera.PixelViewport(screen.width(), screen.height());
  engine::Vec3 world = transform().position() + engine::Vec3(0.0f, tagHeight, 0.0f);
  float aspect = viewport.height > 0 ? static_cast<float>(viewport.width) / viewport.height : 1.0f;
  engine::Vec4 clip =
      camera.ProjectionMatrix(aspect) * camera.ViewMatrix() * engine::Vec4(world, 1.0f);
  float distance = glm::length(world - camera.transform().position());
  bool visible = !tag->text.empty() && viewport.width > 0 && clip.w > camera.nearClipPlane &&
                 distance <= maxDistance && std::abs(clip.x) <= clip.w * 1.2f &&
                 std::abs(clip.y) <= clip.w * 1.2f;
  if (tag->gameObject().activeSelf() != visible) tag->gameObject().SetActive(visible);
  if (!visible) return;
  // Pixels from the lower left of the window, then canvas units.
  float px = viewport.x + (clip.x / clip.w * 0.5f + 0.5f) * viewport.width;
  float py = viewport.y + (clip.y / clip.w * 0.5f + 0.5f) * viewport.height;
  float scale = canvas->scaleFactor();
  rect->anchorMin = engine::Vec2(0.0f);
  rect->anchorMax = engine::Vec2(0.0f);
  rect->anchoredPosition = engine::Vec2(px / scale, py / scale);
}

}  // namespace game
