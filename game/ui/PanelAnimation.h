#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace engine {
class ClipPlayer;
}

namespace game {

// Opens a panel with its pop-up clip and closes it with the pop-down clip, hiding the panel once
// that clip has played (the panel's object holds the clip player).
class PanelAnimation : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("anim", anim)("openAnim", openAnim)("closeAnim", closeAnim);
  }

  void OpenPanel(bool value);

  engine::ComponentRef<engine::ClipPlayer> anim;
  std::string openAnim = "UI PopUp";
  std::string closeAnim = "UI PopDown";

 private:
  engine::Routine HideAfter(float seconds);
  engine::RoutineHandle closing_;
};

}  // namespace game
