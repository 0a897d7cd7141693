#pragma once

namespace game {

// The loading view's fades as numbers of the time since a fade began (t) and the fade's length
// (d, the view's fadeDuration), so each frame only applies them.
struct LoadingFades {
  // View fade-in: from 0 to 1 over d.
  static float ViewIn(float t, float d);
  // From half way on, the moving backdrop and the music come in.
  static bool ViewInBackdropDue(float t, float d) { return t >= d * 0.5f; }
  static bool ViewInDone(float t, float d) { return t >= d; }
  // View fade-out: from 1 down to 0.75 over the first half of d; then the round label takes over
  // and the view is gone at once.
  static float ViewOut(float t, float d);
  static bool ViewOutDone(float t, float d) { return t >= d * 0.5f; }
  // Map card fade-in: from 0 to 1 over d / 1.5.
  static float Card(float t, float d);
  static bool CardDone(float t, float d) { return t >= d / 1.5f; }
  // Music fade from the volume v the fade began with: silent after d / 2, stopped at 2 d.
  static float Music(float v, float t, float d);
  static bool MusicDone(float t, float d) { return t >= 2.0f * d; }
};

}  // namespace game
