/*
 * Edits one line of UTF-8 text, counted in code points. Typed characters and values set by code
 * are filtered by Validate and handed to Assign, which stores the result, refreshes the shown
 * objects and may raise onValueChanged. Typing and keys act only while the field is focused,
 * interactable and not read-only. Deselecting, Escape and submitting all end in EndEdit, which
 * raises onEndEdit once per edit.
 */
#include "engine/ui/InputField.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/RefUtil.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Splits UTF-8 into code points kept as their bytes; a broken sequence counts byte by byte.
std::vector<std::string> CodePoints(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    // A sequence cut off by the end of the string counts as one byte, which also keeps the loop
    // below inside s.
    if (i + len > s.size()) len = 1;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void InputField::DescribeFields(Fields& f) {
  Selectable::DescribeFields(f);
  f("text", text_)("contentType", contentType)("characterLimit", characterLimit)(
      "readOnly", readOnly)("textComponent", textComponent)("placeholder", placeholder);
}

void InputField::Awake() {
  Selectable::Awake();
  // DescribeFields passes text_ without going through Assign, so the shown objects are brought
  // into line here.
  Refresh();
}

// Each accepted character joins the result before the next is judged, so the rules see what
// precedes it: for IntegerNumber, "1-2a" typed into an empty field gives "12".
std::string InputField::Validate(std::string_view current, std::string_view typed) const {
  std::string result(current);
  size_t count = CodePoints(result).size();
  for (const std::string& cp : CodePoints(typed)) {
    // Only additions stop at the limit; a current text already longer is kept whole.
    if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
    char c = cp.size() == 1 ? cp[0] : '\0';
    bool multibyte = cp.size() > 1;
    if (!multibyte && static_cast<unsigned char>(c) < 0x20) continue;  // no control characters
    bool accept = true;
    switch (contentType) {
      case ContentType::Standard:
      case ContentType::Password:
        break;
      case ContentType::IntegerNumber:
        accept = !multibyte && (IsDigit(c) || (c == '-' && result.empty()));
        break;
      case ContentType::DecimalNumber:
        accept = !multibyte && (IsDigit(c) || (c == '-' && result.empty()) ||
                                (c == '.' && result.find('.') == std::string::npos));
        break;
      case ContentType::Alphanumeric:
        accept = !multibyte && (IsAsciiLetter(c) || IsDigit(c));
        break;
      case ContentType::Pin:
        accept = !multibyte && IsDigit(c);
        break;
      case ContentType::Name: {
        // Case follows the position in the word, so "anna LEE" becomes "Anna Lee"; a letter after
        // an apostrophe is not a word start.
        bool atWordStart = result.empty() || result.back() == ' ';
        if (!multibyte && IsAsciiLetter(c)) {
          c = static_cast<char>(atWordStart ? std::toupper(c) : std::tolower(c));
        } else if (c == ' ') {
          accept = !result.empty() && result.back() != ' ';
        } else if (c == '\'') {
          accept = !result.empty() && result.back() != '\'' && result.back() != ' ';
        } else {
          accept = multibyte;  // letters beyond ASCII
        }
        break;
      }
      case ContentType::EmailAddress: {
        static constexpr std::string_view kAllowed = "!#$%&'*+-/=?^_`{|}~";
        if (multibyte) {
          accept = false;
        } else if (c == '@') {
          // One @ at most, and not as the first character: "@a@@b" gives "a@b".
          accept = result.find('@') == std::string::npos && !result.empty();
        } else if (c == '.') {
          accept = !result.empty() && result.back() != '.' && result.back() != '@';
        } else {
          accept = IsAsciiLetter(c) || IsDigit(c) || kAllowed.find(c) != std::string_view::npos;
        }
        break;
      }
    }
    if (!accept) continue;
    if (multibyte) {
      result += cp;
    } else {
      result += c;
    }
    ++count;
  }
  return result;
}

void InputField::SetText(std::string_view value) {
  Assign(Validate("", value), true);
}

void InputField::SetTextWithoutNotify(std::string_view value) {
  Assign(Validate("", value), false);
}

void InputField::Assign(std::string value, bool notify) {
  // An unchanged value raises no event, for instance when every typed character was refused.
  if (value == text_) return;
  // Stored before the event, so listeners that read text() already get the new value.
  text_ = std::move(value);
  Refresh();
  if (notify) onValueChanged.Invoke(text_);
}

std::string InputField::displayText() const {
  if (contentType == ContentType::Password || contentType == ContentType::Pin) {
    // One star per code point, not per byte, so a two-byte letter shows as one.
    return std::string(CodePoints(text_).size(), '*');
  }
  return text_;
}

void InputField::Refresh() {
  if (auto* shown = ComponentOn<Text>(textComponent)) shown->text = displayText();
  if (GameObject* p = placeholder.Get()) p->SetActive(text_.empty());
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  if (IsInteractable()) focused_ = true;
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  EndEdit();
}

void InputField::EndEdit() {
  if (!focused_) return;
  // Cleared before the event, so a listener that causes a deselect does not raise onEndEdit again.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::OnTextInput(std::string_view typed) {
  if (!focused_ || readOnly || !IsInteractable()) return;
  Assign(Validate(text_, typed), true);
}

void InputField::OnKeyDown(Key key) {
  if (!focused_ || readOnly || !IsInteractable()) return;
  if (key == Key::Backspace && !text_.empty()) {
    // Removes a whole code point; dropping a single byte could leave a broken sequence.
    auto points = CodePoints(text_);
    points.pop_back();
    std::string shorter;
    for (auto& p : points) shorter += p;
    Assign(std::move(shorter), true);
  } else if (key == Key::Escape) {
    EndEdit();
  }
}

void InputField::OnSubmit() {
  if (!focused_) return;
  // Listeners get onSubmit before onEndEdit, while the field still counts as focused.
  onSubmit.Invoke(text_);
  EndEdit();
}

}  // namespace engine
