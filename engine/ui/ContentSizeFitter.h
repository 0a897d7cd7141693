#pragma once

#include "engine//core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/LayoutController.h"

namespace engine {

// Sizes its element to what the element's layout group needs (scroll view content that grows
// with its rows).
class ContentSizeFitter : public Component, public LayoutController {
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };

  void DescribeFields(Fields& f) override {
    f("horizontalFit", horizontalFit)("verticalFit", verticalFit);
  }
  void ApplyLayout() override;
  int layoutPriority() const override { return 0; }

  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

PARTYRUN_JSON_ENUM(ContentSizeFitter::FitMode,
                   {{ContentSizeFitter::FitMode::Unconstrained, "Unconstrained"},
                    {ContentSizeFitter::FitMode::MinSize, "MinSize"},
                    {ContentSizeFitter::FitMode::PreferredSize, "PreferredSize"}})

}  // namespace engine
