#pragma once

namespace engine {

// A component that sets rectangles of its own object or of its children (layout groups, size
// fitters, sliders placing their handle). Canvas::UpdateLayout calls them parents first; on one
// object, lower priorities first (a size fitter before the group that places the children).
class LayoutController {
 public:
  virtual ~LayoutController() = default;
  virtual void ApplyLayout() = 0;
  virtual int layoutPriority() const { return 1; }
};

}  // namespace engine
