#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// A control that opens a web page (the scene's authored link) in the system browser. Only http
// and https links are ever handed on.
class ButtonOpenLink : public engine::Component {
 public:
  void OnEnable() override;
  void DescribeFields(engine::Fields& f) override { f("url", url); }

  bool Open() const;

  std::string url;

 private:
  bool connected_ = false;
};

}  // namespace game
