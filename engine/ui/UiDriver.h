#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

class App;

// Drives an App's UI the way a player would, through its scripted input, the real hit testing and
// event routing: for tests and bots. Each call steps the App (it needs a manual clock) so that the
// events are routed before it returns.

// The centre of an element's screen rectangle, if the element exists and is active.
std::optional<Vec2> ScreenCenterOf(App& app, std::string_view path);
// A mouse press and release at a screen point, one frame each.
void ClickAt(App& app, Vec2 screenPoint);
// Clicks the centre of the element at a path ("Canvas/Panel/Play"). False when the element does not
// exist or is not active; whether a button under the pointer then clicks is up to the routing.
bool ClickButton(App& app, std::string_view path);
// A finger goes down at from, moves there in steps (one frame each) and lifts if told to.
void DragTouch(App& app, int fingerId, Vec2 from, Vec2 to, int steps = 4, bool release = true);
// Focuses the field at path with a click and types text into it (one frame).
bool TypeInto(App& app, std::string_view path, const std::string& text);

}  // namespace engine
