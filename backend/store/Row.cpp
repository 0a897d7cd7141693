/*
 * Turns the cells of one result row into numbers, text and truth values, whichever form the engine
 * delivered. Every reader goes through At, so a wrong column index raises StoreError instead of
 * reading past the cells.
 */
#include "backend/store/Row.h"

#include <charconv>

#include "backend/store/StoreError.h"

namespace backend {

const Row::Cell& Row::At(size_t column) const {
  if (column >= cells_.size()) {
    throw StoreError("a statement read column " + std::to_string(column) + " of " +
                     std::to_string(cells_.size()));
  }
  return cells_[column];
}

bool Row::IsNull(size_t column) const {
  return std::holds_alternative<std::monostate>(At(column));
}

int64_t Row::Int(size_t column) const {
  const Cell& cell = At(column);
  if (auto* number = std::get_if<int64_t>(&cell)) return *number;
  auto* text = std::get_if<std::string>(&cell);
  if (!text) throw StoreError("NULL where a number was expected");
  int64_t number = 0;
  // The whole text must be consumed: "42" gives 42, while "12.5" stops at the point and throws, as
  // do empty text and a value beyond 64 bits.
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size()) {
    throw StoreError("not a whole number in a numeric column");
  }
  return number;
}

// Callers that must tell NULL from empty text ask IsNull first.
std::string Row::Text(size_t column) const {
  const Cell& cell = At(column);
  if (auto* number = std::get_if<int64_t>(&cell)) return std::to_string(*number);
  if (auto* text = std::get_if<std::string>(&cell)) return *text;
  return {};
}

// Text other than the three forms accepted below reads as false, not as an error.
bool Row::Bool(size_t column) const {
  const Cell& cell = At(column);
  if (auto* number = std::get_if<int64_t>(&cell)) return *number != 0;
  auto* text = std::get_if<std::string>(&cell);
  if (!text) throw StoreError("NULL where a truth value was expected");
  // PostgreSQL's text form of a boolean is "t" or "f".
  return *text == "t" || *text == "true" || *text == "1";
}

}  // namespace backend
