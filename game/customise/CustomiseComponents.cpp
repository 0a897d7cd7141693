/*
 * Registers the customisation screen's component classes, each under its own class name; a string
 * changed here would no longer match the scene files that use it.
 */
#include "game/customise/CustomiseComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/customise/ActiveItemSender.h"
#include "game/customise/CustomizeItemPanel.h"
#include "game/customise/CustomizeManager.h"
#include "game/customise/DragRotate.h"

namespace game {

void RegisterCustomiseComponents(engine::ComponentRegistry& registry) {
  registry.Register<ActiveItemSender>("ActiveItemSender");
  registry.Register<CustomizeItemPanel>("CustomizeItemPanel");
  registry.Register<CustomizeManager>("CustomizeManager");
  registry.Register<DragRotate>("DragRotate");
}

}  // namespace game
