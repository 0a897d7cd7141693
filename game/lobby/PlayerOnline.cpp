/*
 * Copies the client's player or room count, as dataType selects, into the Text on the same object
 * each frame, doing nothing without the label or the service.
 */
#include "game/lobby/PlayerOnline.h"

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "net/view/NetworkService.h"

namespace game {

void PlayerOnline::Update() {
  auto* text = GetComponent<engine::Text>();
  auto* network = app().Service<net::NetworkService>();
  if (!text || !network) return;
  const auto& client = network->client();
  uint32_t shown =
      dataType == StatisticType::Players ? client.PlayersOnline() : client.RoomsOnline();
  text->SetText(std::to_string(shown));
}

}  // namespace game
