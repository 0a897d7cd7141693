#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace game {

// A full-screen circular wipe over a still picture of the screen: OpenTransition waits for the
// frame to be fully drawn, takes its picture into the first child's image (one texture, reused by
// every opening), switches the background on and plays "OpenCircle"; CloseTransition plays
// "CloseCircle". On a keyboard T opens and Y closes.
class CircleTransition : public engine::Component {
 public:
  static constexpr const char* kOpenClip = "OpenCircle";
  static constexpr const char* kCloseClip = "CloseCircle";
  // The sprite name the screen picture is kept under.
  static constexpr const char* kPictureSprite = "@CircleTransition";

  void DescribeFields(engine::Fields& f) override { f("anim", anim)("imageBg", imageBg); }
  void Update() override;

  void OpenTransition();
  void CloseTransition();
  bool opening() const { return opening_.Running(); }

  engine::ObjectRef anim;  // the clip player with the two clips (default: this object)
  engine::ObjectRef imageBg;

 private:
  engine::Routine Open();
  void Play(const char* clip);

  engine::RoutineHandle opening_;
};

}  // namespace game
