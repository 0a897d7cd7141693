#pragma once

#include <string>
#include <vector>

#include "game/match/MapData.h"
#include "net/protocol/Value.h"

namespace game {

// The maps a room's match plays: the room's own list (the "customMaps" property, map names
// joined with ","), or every active map. Names are matched exactly against the active maps, in
// the property's order; a name no active map has is left out. A list that leaves nothing (every
// name missed, or the property is there but empty) plays every active map, as a match without
// one would: a match must never start on an empty or inactive list.
struct MatchMapList {
  std::vector<MapData> maps;
  // The maps are the room's own choice (it changes how the rotation draws and what is reported).
  bool custom = false;
  // The names the room asked for that no active map has.
  std::vector<std::string> missing;

  static MatchMapList Choose(const std::vector<MapData>& active, const net::ValueMap& properties);
};

}  // namespace game
