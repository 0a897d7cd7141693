/*
 * Keeps an on/off state, its graphic and its group in agreement. Clicks and submits come through
 * Flip, code comes through the header's setters, and both end in Set, which updates state,
 * graphic, group and listeners in that order. A group stores no member list but searches the App
 * for toggles that name it.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RefUtil.h"

namespace engine {

void Toggle::DescribeFields(Fields& f) {
  Selectable::DescribeFields(f);
  f("isOn", isOn_)("group", group)("graphic", graphic);
}

void Toggle::Awake() {
  Selectable::Awake();
  ShowGraphic();
}

void Toggle::Flip() {
  if (!IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::Set(bool on, bool notify) {
  if (on == isOn_) return;
  ToggleGroup* g = ComponentOn<ToggleGroup>(group);
  // The last toggle on in a group that must keep one stays on.
  if (!on && g && !g->allowSwitchOff && g->ActiveToggle() == this) return;
  // Stored before anyone is told, so a nested call with the same value returns at the top.
  isOn_ = on;
  ShowGraphic();
  if (on && g) g->NotifyToggleOn(*this);
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (GameObject* g = graphic.Get()) g->SetActive(isOn_);
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> members;
  for (Toggle* t : app().FindObjectsOfType<Toggle>()) {
    if (ComponentOn<ToggleGroup>(t->group) == this) members.push_back(t);
  }
  return members;
}

Toggle* ToggleGroup::ActiveToggle() const {
  for (Toggle* t : Toggles()) {
    if (t->isOn()) return t;
  }
  return nullptr;
}

void ToggleGroup::SetAllTogglesOff() {
  bool keep = allowSwitchOff;
  allowSwitchOff = true;
  for (Toggle* t : Toggles()) t->SetIsOn(false);
  allowSwitchOff = keep;
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle) {
  bool keep = allowSwitchOff;
  // Lifted during the loop, since Set would otherwise refuse to turn off the toggle that
  // ActiveToggle still finds first.
  allowSwitchOff = true;
  for (Toggle* t : Toggles()) {
    if (t != &toggle) t->SetIsOn(false);
  }
  allowSwitchOff = keep;
}

}  // namespace engine
