#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class Toggle;

// At most one toggle of the group is on; with allowSwitchOff false, exactly one once any is.
class ToggleGroup : public Component {
 public:
  void DescribeFields(Fields& f) override { f("allowSwitchOff", allowSwitchOff); }

  bool allowSwitchOff = false;

  // The toggles that name this group, wherever they are in the App.
  std::vector<Toggle*> Toggles() const;
  Toggle* ActiveToggle() const;
  void SetAllTogglesOff();
  // Called by a toggle that turns on.
  void NotifyToggleOn(Toggle& toggle);
};

}  // namespace engine
