/*
 * Resolves a match's map pool from the room's properties, noting the names that matched nothing
 * and whether the result is the room's own choice.
 */
#include "game/lobby/MatchMapList.h"

#include <algorithm>

#include "engine/core/SplitText.h"
#include "game/lobby/RoomManager.h"

namespace game {

MatchMapList MatchMapList::Choose(const std::vector<MapData>& active,
                                  const net::ValueMap& properties) {
  MatchMapList list;
  auto it = properties.find(RoomManager::kCustomMapsKey);
  const std::string* text = it == properties.end() ? nullptr : it->second.Get<std::string>();
  if (text && !text->empty()) {
    for (const std::string& name : engine::SplitAt(*text, ',')) {
      auto map = std::find_if(active.begin(), active.end(),
                              [&](const MapData& m) { return m.isActive && m.mapName == name; });
      if (map == active.end()) {
        list.missing.push_back(name);
        continue;
      }
      // A copy is stored, and a name listed twice adds its map twice.
      list.maps.push_back(*map);
    }
    // Set before the fallback below fills maps, which would otherwise count as the room's choice.
    // With "A,X" and X unknown, maps holds A, missing holds X and custom is true.
    list.custom = !list.maps.empty();
  }
  if (list.maps.empty()) {
    std::copy_if(active.begin(), active.end(), std::back_inserter(list.maps),
                 [](const MapData& m) { return m.isActive; });
  }
  return list;
}

}  // namespace game
