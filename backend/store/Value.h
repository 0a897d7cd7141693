#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace backend {

// One value bound to a statement's parameter: never spliced into the SQL text. Text is only
// viewed, so it must outlive the call that binds it.
class Value {
 public:
  using Variant = std::variant<std::nullptr_t, int64_t, bool, std::string_view>;

  Value(std::nullptr_t) : value_(nullptr) {}
  Value(int number) : value_(int64_t{number}) {}
  Value(int64_t number) : value_(number) {}
  Value(bool flag) : value_(flag) {}
  Value(std::string_view text) : value_(text) {}
  Value(const std::string& text) : value_(std::string_view(text)) {}
  Value(const char* text) : value_(std::string_view(text)) {}

  const Variant& Get() const { return value_; }

 private:
  Variant value_;
};

}  // namespace backend
