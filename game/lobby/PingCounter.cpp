/*
 * Writes the room client's round-trip time into the Text on the same object, once at Start and
 * then at intervals.
 */
#include "game/lobby/PingCounter.h"

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "net/view/NetworkService.h"

namespace game {

void PingCounter::Start() {
  lastUpdate = app().time().time();
  Refresh();
}

void PingCounter::Update() {
  double now = app().time().time();
  // The next interval counts from the frame that refreshed, so a long frame causes one refresh,
  // not several to catch up.
  if (now - lastUpdate <= updateFrequency) return;
  lastUpdate = now;
  Refresh();
}

void PingCounter::Refresh() {
  auto* pingText = GetComponent<engine::Text>();
  auto* network = app().Service<net::NetworkService>();
  if (!pingText || !network) return;
  pingText->SetText("Ping: " + std::to_string(network->client().RoundTripMs()) + " ms");
}

}  // namespace game
