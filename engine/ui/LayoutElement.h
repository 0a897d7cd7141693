#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

// What a child asks of the layout group that places it. Negative values are unset.
class LayoutElement : public Component {
 public:
  void DescribeFields(Fields& f) override {
    f("ignoreLayout", ignoreLayout)("minWidth", minWidth)("minHeight", minHeight)(
        "preferredWidth", preferredWidth)("preferredHeight", preferredHeight)(
        "flexibleWidth", flexibleWidth)("flexibleHeight", flexibleHeight);
  }

  bool ignoreLayout = false;
  float minWidth = -1.0f;
  float minHeight = -1.0f;
  float preferredWidth = -1.0f;
  float preferredHeight = -1.0f;
  float flexibleWidth = -1.0f;
  float flexibleHeight = -1.0f;
};

}  // namespace engine
