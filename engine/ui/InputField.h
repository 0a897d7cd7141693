#pragma once

#include <string>
#include <string_view>

#include "engine//core/Event.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A one-line text entry. Pressing it gives it focus; typed characters that its content type
// accepts are added up to characterLimit characters (0: no limit); Backspace removes the last
// one; Return submits and ends the edit, as does losing focus. Password and Pin are shown masked.
class InputField : public Selectable {
 public:
  enum class ContentType {
    Standard,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin
  };

  void DescribeFields(Fields& f) override;
  void Awake() override;

  unsigned HandledEvents() const override {
    return Selectable::HandledEvents() | kPointerClick | kTextInput | kKeyDown | kSubmit;
  }
  void OnSelect() override;
  // A press on a field that already has focus (after a submit) starts editing again.
  void OnPointerClick(PointerEventData&) override {
    if (IsInteractable()) focused_ = true;
  }
  void OnDeselect() override;
  void OnTextInput(std::string_view typed) override;
  void OnKeyDown(Key key) override;
  void OnSubmit() override;

  const std::string& text() const { return text_; }
  // Sets the text through the same rules as typing (content type, limit).
  void SetText(std::string_view value);
  void SetTextWithoutNotify(std::string_view value);
  // What is shown: the text, masked for passwords, or empty.
  std::string displayText() const;
  bool isFocused() const { return focused_; }
  // The text that typing the characters would give, from the current text.
  std::string Validate(std::string_view current, std::string_view typed) const;

  ContentType contentType = ContentType::Standard;
  int characterLimit = 0;
  bool readOnly = false;
  ObjectRef textComponent;  // an object with the Text that shows the value
  ObjectRef placeholder;    // shown while the text is empty
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  Event<const std::string&> onSubmit;

 private:
  void Assign(std::string value, bool notify);
  void EndEdit();
  void Refresh();
  std::string text_;
  bool focused_ = false;
};

PARTYRUN_JSON_ENUM(InputField::ContentType,
                   {{InputField::ContentType::Standard, "Standard"},
                    {InputField::ContentType::IntegerNumber, "IntegerNumber"},
                    {InputField::ContentType::DecimalNumber, "DecimalNumber"},
                    {InputField::ContentType::Alphanumeric, "Alphanumeric"},
                    {InputField::ContentType::Name, "Name"},
                    {InputField::ContentType::EmailAddress, "EmailAddress"},
                    {InputField::ContentType::Password, "Password"},
                    {InputField::ContentType::Pin, "Pin"}})

}  // namespace engine
