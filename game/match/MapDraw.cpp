#include "game/match/MapDraw.h"

#include "engine/core/Random.h"

namespace game {

std::vector<MapData> MapDraw::DrawList(const std::vector<MapData>& catalogue, size_t names,
                                       bool customMaps) {
  if (customMaps || names > kRaceOnlyNames) return catalogue;
  std::vector<MapData> races;
  for (const auto& map : catalogue) {
    if (map.mapType == GameModeType::FinishLine) races.push_back(map);
  }
  return races;
}

bool MapDraw::Suits(const MapData& map, size_t names) {
  return !(names == kFullMatchNames && map.maxPlayers == MapData::MaxPlayers::Half);
}

std::optional<size_t> MapDraw::Pick(const std::vector<MapData>& list, size_t names, bool customMaps,
                                    engine::Random& random) {
  if (list.empty()) return std::nullopt;
  if (customMaps) return 0;
  std::vector<size_t> suited;
  for (size_t i = 0; i < list.size(); ++i) {
    if (Suits(list[i], names)) suited.push_back(i);
  }
  // Drawing until a suited map comes up is a uniform draw among the suited ones; with none left
  // that would never end, so any map is better than no round.
  if (suited.empty()) {
    for (size_t i = 0; i < list.size(); ++i) suited.push_back(i);
  }
  int at = random.Range(0, static_cast<int>(suited.size()));
  return suited[static_cast<size_t>(at)];
}

}  // namespace game
