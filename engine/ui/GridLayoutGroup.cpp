/*
 * Arranges children in equal cells. GridShape picks the number of columns and rows; PreferredSize
 * turns that shape into a size, and ApplyLayout uses it to place each child, so both agree on the
 * grid.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

void GridLayoutGroup::DescribeFields(Fields& f) {
  LayoutGroup::DescribeFields(f);
  f("cellSize", cellSize)("spacing", spacing)("startCorner", startCorner)("startAxis", startAxis)(
      "constraint", constraint)("constraintCount", constraintCount);
}

std::pair<int, int> GridLayoutGroup::GridShape(int n) const {
  if (n <= 0) return {0, 0};
  int fixed = std::max(1, constraintCount);
  // Integer division rounded up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
  auto rowsFor = [n](int columns) { return (n + columns - 1) / columns; };
  if (constraint == Constraint::FixedColumnCount) return {std::min(fixed, n), rowsFor(fixed)};
  if (constraint == Constraint::FixedRowCount) {
    int columns = (n + fixed - 1) / fixed;
    return {columns, std::min(fixed, n)};
  }
  Vec2 inner = InnerSize();
  auto fit = [](float space, float cell, float gap) {
    if (cell + gap <= 0.0f) return 1;
    // A row of k cells has k - 1 gaps, so adding one gap to the space makes the division come out
    // even: 320 wide with cells of 100 and gaps of 10 gives 330 / 110 = 3. The small extra keeps
    // rounding from losing a cell that fits exactly.
    return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
  };
  if (startAxis == Axis::Horizontal) {
    int columns = std::min(n, fit(inner.x, cellSize.x, spacing.x));
    return {columns, rowsFor(columns)};
  }
  int rows = std::min(n, fit(inner.y, cellSize.y, spacing.y));
  return {(n + rows - 1) / rows, rows};
}

Vec2 GridLayoutGroup::PreferredSize() const {
  auto [columns, rows] = GridShape(static_cast<int>(LayoutChildren().size()));
  auto extent = [](int count, float cell, float gap) {
    return count > 0 ? count * cell + (count - 1) * gap : 0.0f;
  };
  return {extent(columns, cellSize.x, spacing.x) + padding.x + padding.y,
          extent(rows, cellSize.y, spacing.y) + padding.z + padding.w};
}

void GridLayoutGroup::ApplyLayout() {
  auto children = LayoutChildren();
  int n = static_cast<int>(children.size());
  // An empty grid has zero columns and rows, which would be divisors below.
  if (n == 0) return;
  auto [columns, rows] = GridShape(n);
  Vec2 inner = InnerSize();
  Vec2 block(columns * cellSize.x + (columns - 1) * spacing.x,
             rows * cellSize.y + (rows - 1) * spacing.y);
  // Alignment shares out leftover space; a block larger than the inner area starts at the padding.
  Vec2 start(padding.x + std::max(0.0f, inner.x - block.x) * AlignmentX(childAlignment),
             padding.z + std::max(0.0f, inner.y - block.y) * AlignmentY(childAlignment));
  bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
  bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
  for (int i = 0; i < n; ++i) {
    int column = startAxis == Axis::Horizontal ? i % columns : i / rows;
    int row = startAxis == Axis::Horizontal ? i / columns : i % rows;
    // Mirrors the index: of 3 columns, 0 becomes 2.
    if (fromRight) column = columns - 1 - column;
    if (fromBottom) row = rows - 1 - row;
    Vec2 upperLeft(start.x + column * (cellSize.x + spacing.x),
                   start.y + row * (cellSize.y + spacing.y));
    Place(*children[i], upperLeft, cellSize);
  }
}

}  // namespace engine
