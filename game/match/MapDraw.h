#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "game/match/MapData.h"

namespace engine {
class Random;
}

namespace game {

// The rules of the master client's choice of the next map, apart from the scene that runs it.
struct MapDraw {
  // Matches of this many names or fewer race: only FinishLine maps are drawn.
  static constexpr size_t kRaceOnlyNames = 5;
  // A match of exactly this many names never plays a Half map.
  static constexpr size_t kFullMatchNames = 20;

  // The list the draw uses: the catalogue itself, or only its FinishLine maps, in catalogue
  // order, for a small match. A hand-picked list is played as it is, whatever the match's size.
  static std::vector<MapData> DrawList(const std::vector<MapData>& catalogue, size_t names,
                                       bool customMaps);
  // Whether the map may be drawn for a match of this many names.
  static bool Suits(const MapData& map, size_t names);
  // The position in `list` of the next map. A hand-picked list plays its first map; otherwise a
  // uniform draw among the maps that suit the match, or, when none does, among all of them.
  // Nothing for an empty list.
  static std::optional<size_t> Pick(const std::vector<MapData>& list, size_t names, bool customMaps,
                                    engine::Random& random);
};

}  // namespace game
