#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

// An application/x-www-form-urlencoded body, fields in their order.
class Form {
 public:
  // Empty with `error` set for a malformed escape, text that is not UTF-8 once decoded, a
  // control character, or a field that appears twice.
  static std::optional<Form> Parse(std::string_view body, std::string& error);

  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
  const std::string* Find(std::string_view name) const;
  // The first field whose name is not among `allowed`, if any.
  const std::string* Unknown(std::initializer_list<std::string_view> allowed) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Decodes %XX escapes and "+" (when plusIsBlank); empty for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsBlank);

}  // namespace backend
