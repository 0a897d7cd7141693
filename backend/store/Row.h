#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace backend {

// One result row, read by column index in the order of the SELECT (or RETURNING) list. The
// readers accept what either engine hands back: SQLite's typed integers and PostgreSQL's text.
class Row {
 public:
  using Cell = std::variant<std::monostate, int64_t, std::string>;

  explicit Row(std::vector<Cell> cells) : cells_(std::move(cells)) {}

  bool IsNull(size_t column) const;
  // Throws StoreError when the column is missing, NULL or not a whole number.
  int64_t Int(size_t column) const;
  // NULL reads as empty text.
  std::string Text(size_t column) const;
  bool Bool(size_t column) const;

 private:
  const Cell& At(size_t column) const;

  std::vector<Cell> cells_;
};

using Rows = std::vector<Row>;

}  // namespace backend
