#pragma once

#include "game/round/GameModeType.h"

namespace game {

// The rules of one round kind: how big the quota is, what crossing the finish means, how the
// lists are settled and how the round reads on screen. One object per kind, registered under its
// GameModeType (game/rounds); stateless, so every round of the kind shares it.
class RoundRules {
 public:
  // What crossing the finish (or the elimination zone) does to a character.
  enum class Crossing { Qualifies, Eliminates };

  virtual ~RoundRules() = default;
  virtual GameModeType kind() const = 0;

  // How many names decide the round: qualifiers, or eliminations when crossing eliminates.
  virtual int Quota(int names, int maxPlayerWin) const = 0;
  virtual Crossing crossing() const { return Crossing::Qualifies; }
  bool Eliminates() const { return crossing() == Crossing::Eliminates; }
  // Everyone not eliminated qualifies once the round's end is due.
  virtual bool SurvivorsQualify() const { return Eliminates(); }
  // A qualifier's character leaves the course at the finish.
  virtual bool HidesQualifier() const { return false; }
  // The place the backend is told for a qualifier at 1-based `place` in the qualified list.
  virtual int ResultPlace(int place) const { return place > 0 ? 1 : 0; }
  // The round loads no next scene by itself: once its result is reported the master moves it on.
  virtual bool MovesOnAfterReport() const { return false; }
  // The round's counter, as shown: its label (eliminations are counted where crossing eliminates).
  virtual const char* CounterLabel() const { return Eliminates() ? "Eliminated" : "Qualified"; }
};

// The shared shape of every quota: half the field in a big match, one in a match no bigger than
// the winners' count, and `between` in the narrow band just above it.
int HalfTheField(int names, int maxPlayerWin, int between);

}  // namespace game
