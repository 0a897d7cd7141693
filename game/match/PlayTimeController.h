#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace engine {
class App;
}

namespace game {

// Reports play time: one request at once and then one every interval, from its creation until
// the App ends, whatever scene is shown. One per App: it survives scene loads, and a later copy
// removes itself. It also builds the `seed` header that proves a request fresh.
class PlayTimeController : public engine::Component {
 public:
  static constexpr const char* kPath = "/api/user/playtime";
  static constexpr const char* kDefaultSeparator = "::";

  void Awake() override;
  void Start() override;
  void DescribeFields(engine::Fields& f) override { f("intervalSeconds", intervalSeconds); }

  // The App's instance, or null.
  static PlayTimeController* Instance();
  // The `seed` value for the signed-in account (the store's Account_Username, the empty text
  // when there is none) at the current UTC time.
  static std::string CalculateSeed(engine::App& app);
  static std::string CalculateMD5(const std::string& input);

  double intervalSeconds = 60.0;
  // Reports sent so far.
  int reports() const { return reports_; }

 private:
  engine::Routine Report();

  bool owner_ = false;
  int reports_ = 0;
};

}  // namespace game
