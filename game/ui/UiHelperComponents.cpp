/*
 * Registers the UI helper components with the engine's registry, pairing each class with a string
 * key. The keys currently match the class names, but they are separate literals: renaming a class
 * leaves its key alone, while changing a key affects scene and template files that use it. A new
 * helper needs its include and its Register call here.
 */
#include "game/ui/UiHelperComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/ui/ButtonOpenLink.h"
#include "game/ui/DraggableUI.h"
#include "game/ui/FogSettings.h"
#include "game/ui/IfAndroid.h"
#include "game/ui/IfDesktop.h"
#include "game/ui/IfDesktopUI.h"
#include "game/ui/MatchScreenWidthHeight.h"
#include "game/ui/PanelAnimation.h"
#include "game/ui/ScreenshotCapture.h"
#include "game/ui/ShakeCamera.h"
#include "game/ui/TextureTilling.h"

namespace game {

void RegisterUiHelperComponents(engine::ComponentRegistry& registry) {
  registry.Register<PanelAnimation>("PanelAnimation");
  registry.Register<IfAndroid>("IfAndroid");
  registry.Register<IfDesktop>("IfDesktop");
  registry.Register<IfDesktopUI>("IfDesktopUI");
  registry.Register<MatchScreenWidthHeight>("MatchScreenWidthHeight");
  registry.Register<DraggableUI>("DraggableUI");
  registry.Register<ScreenshotCapture>("ScreenshotCapture");
  registry.Register<ShakeCamera>("ShakeCamera");
  registry.Register<FogSettings>("FogSettings");
  registry.Register<TextureTilling>("TextureTilling");
  registry.Register<ButtonOpenLink>("ButtonOpenLink");
}

}  // namespace game
