/*
 * Turns a URL-encoded body into decoded name and value pairs, or refuses the whole body with a
 * reason. Each pair is cut at '&' and '=' first and decoded afterwards, so an escaped separator
 * stays part of the text. The decoded text is then checked and stored in the order it came, and
 * the look-ups scan that list from the front.
 */
#include "backend/http/Form.h"

#include "backend/http/Text.h"

namespace backend {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lies outside 0 to 15, so the caller can tell a bad digit from a zero.
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsBlank) {
      out += ' ';
    } else if (c == '%') {
      // Both digits must exist: "%4" has size 2 and fails at i = 0, while "%41" passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2B" gives 2 * 16 + 11 = 43, a '+'. It is appended directly, so it is not turned into a
      // blank.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Form> Form::Parse(std::string_view body, std::string& error) {
  Form form;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) {
      // Empty pieces are allowed: "a=1&&b=2" skips the middle one, and an empty body gives a form
      // with no fields.
      if (end == body.size()) break;
      continue;
    }
    size_t equals = pair.find('=');
    auto name = PercentDecode(pair.substr(0, equals), true);
    // A name without '=' counts as a field with an empty value.
    auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                  : PercentDecode(pair.substr(equals + 1), true);
    if (!name || !value) {
      error = "malformed form encoding";
      return std::nullopt;
    }
    // The checks run on decoded text, since escapes can hide bad bytes or control characters.
    if (!IsValidUtf8(*name) || !IsValidUtf8(*value)) {
      error = "form text is not valid UTF-8";
      return std::nullopt;
    }
    if (HasControlCharacter(*name) || HasControlCharacter(*value)) {
      error = "form text holds a control character";
      return std::nullopt;
    }
    if (form.Find(*name)) {
      error = "field given twice: " + *name;
      return std::nullopt;
    }
    form.fields_.emplace_back(std::move(*name), std::move(*value));
  }
  return form;
}

const std::string* Form::Find(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    // Points into the form's own list, so the pointer is good only while the form lives and is
    // unchanged.
    if (key == name) return &value;
  }
  return nullptr;
}

const std::string* Form::Unknown(std::initializer_list<std::string_view> allowed) const {
  for (const auto& [key, value] : fields_) {
    bool known = false;
    for (auto name : allowed) known = known || key == name;
    if (!known) return &key;
  }
  return nullptr;
}

}  // namespace backend
