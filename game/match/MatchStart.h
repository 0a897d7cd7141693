#pragma once

namespace game {

class RunTimeManager;

// Where every peer's match begins once its match list is set (the room's players and the
// master's bots through UpdateMaxPlayers, or a list of bots): the catalogue of active maps read
// afresh, no one qualified yet, the loading view shown and the map loader loaded, which draws the
// first map.
class MatchStart {
 public:
  static constexpr const char* kFirstScene = "MapLoader";

  // False (logged) when the catalogue holds no active map, so no round could be drawn.
  static bool Begin(RunTimeManager& match);
  // As Begin, on the map list the match state already holds (a room's own maps); an empty list
  // is refilled from the catalogue rather than leaving the loader nothing to draw.
  static bool Enter(RunTimeManager& match);
};

}  // namespace game
