#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "game/items/ItemType.h"

namespace engine {
class App;
}

namespace game {

// Tells the backend what the player wears (POST /api/user/setprofile, one "active" + kind field a
// request). It lives on an object of its own that outlives the lobby, so a change made just
// before a match starts still arrives.
//
// One request is in flight per field. A change asked for while one is in flight waits and
// replaces any change waiting before it: only the latest value is sent next. A request that fails
// (no connection, an error status, a body that is not JSON) is sent again after a pause that
// starts at firstRetrySeconds and doubles up to maxRetrySeconds, with the latest value asked for
// by then. A refusal (success false) is logged as a warning and not repeated: the same value
// would be refused again.
class ActiveItemSender : public engine::Component {
 public:
  static constexpr const char* kPath = "/api/user/setprofile";
  static constexpr const char* kObjectName = "ActiveItemSender";

  // The App's sender, made (and kept across scene loads) on first use.
  static ActiveItemSender& Of(engine::App& app);

  void Awake() override;

  // The form field of a kind: "active" + the kind's name ("activeSkin").
  static std::string FieldName(ItemType type);

  // Sends `value` for the kind's field, or keeps it as the next value when a request for that
  // field is in flight.
  void Send(ItemType type, std::string value);
  bool InFlight(ItemType type) const;
  // The value that goes after the one in flight, when there is one.
  const std::optional<std::string>& Waiting(ItemType type) const;
  // The newest value asked for that the backend has not answered yet (in flight, waiting or
  // between attempts): a profile read meanwhile is older than the player's choice.
  const std::optional<std::string>& Unsettled(ItemType type) const;

  double firstRetrySeconds = 1.0;
  double maxRetrySeconds = 30.0;
  // A value the backend stored (true) or refused (false).
  engine::Event<ItemType, const std::string&, bool> settled;

 private:
  struct Field {
    std::optional<std::string> waiting;
    std::optional<std::string> latest;
    engine::RoutineHandle routine;
  };
  engine::Routine SendField(ItemType type);
  Field& FieldOf(ItemType type) { return fields_[static_cast<size_t>(type)]; }
  const Field& FieldOf(ItemType type) const { return fields_[static_cast<size_t>(type)]; }

  std::array<Field, 5> fields_;
};

}  // namespace game
