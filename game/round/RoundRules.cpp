/*
 * Picks a quota by field size: with maxPlayerWin 3, seven names give 3, four give `between` and
 * three give 1.
 */
#include "game/round/RoundRules.h"

namespace game {

int HalfTheField(int names, int maxPlayerWin, int between) {
  if (names > maxPlayerWin + 2) return names / 2;
  if (names <= maxPlayerWin) return 1;
  return between;
}

}  // namespace game
