#pragma once

#include "engine//ui/LayoutGroup.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// Children in cells of one size, filled along startAxis from startCorner; the number of columns
// (or rows) is fixed by constraint or follows from the width (height) available.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  void DescribeFields(Fields& f) override;
  void ApplyLayout() override;
  Vec2 PreferredSize() const override;

  Vec2 cellSize{100.0f, 100.0f};
  Vec2 spacing{0.0f};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  // Columns and rows for n children in the space available.
  std::pair<int, int> GridShape(int n) const;
};

PARTYRUN_JSON_ENUM(GridLayoutGroup::Corner, {{GridLayoutGroup::Corner::UpperLeft, "UpperLeft"},
                                             {GridLayoutGroup::Corner::UpperRight, "UpperRight"},
                                             {GridLayoutGroup::Corner::LowerLeft, "LowerLeft"},
                                             {GridLayoutGroup::Corner::LowerRight, "LowerRight"}})
PARTYRUN_JSON_ENUM(GridLayoutGroup::Axis, {{GridLayoutGroup::Axis::Horizontal, "Horizontal"},
                                           {GridLayoutGroup::Axis::Vertical, "Vertical"}})
PARTYRUN_JSON_ENUM(GridLayoutGroup::Constraint,
                   {{GridLayoutGroup::Constraint::Flexible, "Flexible"},
                    {GridLayoutGroup::Constraint::FixedColumnCount, "FixedColumnCount"},
                    {GridLayoutGroup::Constraint::FixedRowCount, "FixedRowCount"}})

}  // namespace engine
