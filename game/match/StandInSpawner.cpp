/*
 * Spawns the networked walkers this peer is responsible for, once, when the scene starts. Start
 * walks the match list shared by the peers and picks out the local player's entry, plus the bots'
 * entries on the master. Position and speed both follow from an entry's index, so peers holding
 * the same list need no further agreement.
 */
#include "game/match/StandInSpawner.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

float StandInSpawner::SpeedFor(size_t index, size_t names) const {
  if (names == 0) return baseSpeed;
  // 7 shares no factor with the list sizes a match has (up to 20), so every rank is used once.
  size_t rank = (index * 7 + 3) % names;
  // With four names the ranks run 3, 2, 1, 0, so at the default fields the speeds are 4.75, 4.5,
  // 4.25 and 4.0.
  return baseSpeed + speedStep * static_cast<float>(rank);
}

void StandInSpawner::Start() {
  auto* match = RunTimeManager::Instance();
  auto* network = app().Service<net::NetworkService>();
  if (!match || !network || !network->client().InRoom()) return;
  auto& client = network->client();
  std::vector<std::string> humans;
  for (const auto& player : client.PlayerList()) humans.push_back(player.nickname);
  engine::Vec3 goal = finish.Get() ? finish->transform().position() : engine::Vec3(0, 0, 40);
  const auto& names = match->currentNames;
  for (size_t i = 0; i < names.size(); ++i) {
    bool isHuman = std::find(humans.begin(), humans.end(), names[i]) != humans.end();
    bool mine = isHuman ? names[i] == client.Nickname() : client.IsMasterClient();
    if (!mine) continue;
    if (!isHuman && !match->includeBots) continue;
    // Centres the row on this object: four names at spacing 2 stand at x offsets -3, -1, 1 and 3.
    float x = (static_cast<float>(i) - static_cast<float>(names.size() - 1) * 0.5f) * spacing;
    engine::Vec3 at = transform().position() + engine::Vec3(x, 0.0f, 0.0f);
    engine::Vec3 target(at.x, goal.y, goal.z);
    net::ValueList data{net::Value(names[i]), net::Value(!isHuman),
                        net::Value(SpeedFor(i, names.size())),
                        net::Value(net::Vec3{target.x, target.y, target.z})};
    network->Instantiate(characterTemplate, at, engine::QuatIdentity(), std::move(data));
  }
}

}  // namespace game
