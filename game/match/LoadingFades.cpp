/*
 * Turns elapsed time into the opacity or volume for one frame; the clamp keeps a late frame from
 * overshooting.
 */
#include "game/match/LoadingFades.h"

#include <algorithm>

namespace game {

namespace {
// A fade of no length is over at once.
float Fraction(float t, float d) {
  if (d <= 0.0f) return 1.0f;
  return std::clamp(t / d, 0.0f, 1.0f);
}
}  // namespace

float LoadingFades::ViewIn(float t, float d) {
  return Fraction(t, d);
}

float LoadingFades::ViewOut(float t, float d) {
  if (ViewOutDone(t, d)) return 0.0f;
  // With d = 2, t = 0.5 gives 0.875, and t = 1 gives 0.
  return 1.0f - Fraction(t, d) * 0.5f;
}

float LoadingFades::Card(float t, float d) {
  return Fraction(t, d / 1.5f);
}

float LoadingFades::Music(float v, float t, float d) {
  if (MusicDone(t, d)) return 0.0f;
  return v * (1.0f - Fraction(2.0f * t, d));
}

}  // namespace game
