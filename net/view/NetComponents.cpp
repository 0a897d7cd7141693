/*
 * Registers three component types under fixed string names; a name must stay unchanged as long as
 * saved files use it.
 */
#include "net/view/NetComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "net/view/NetworkView.h"
#include "net/view/RigidbodyView.h"
#include "net/view/TransformView.h"

namespace net {

void RegisterNetComponents(engine::ComponentRegistry& registry) {
  registry.Register<NetworkView>("NetworkView");
  registry.Register<TransformView>("TransformView");
  registry.Register<RigidbodyView>("RigidbodyView");
}

}  // namespace net
