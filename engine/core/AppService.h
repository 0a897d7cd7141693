#pragma once

namespace engine {

// A per-App service that takes part in the frame (the HTTP client, the room client, physics,
// input, drawing). The App calls the hooks in frame order.
class AppService {
 public:
  virtual ~AppService() = default;
  virtual void OnFrameStart() {}  // before anything else: input, polling
  virtual void OnFixedStep() {}   // after FixedUpdate in each fixed step: physics and contacts
  virtual void OnDeliver() {}     // after the fixed steps: received calls and properties
  virtual void OnFrameEnd() {}    // after LateUpdate, destruction and scene changes
  virtual void OnRender() {}      // last: drawing
};

}  // namespace engine
