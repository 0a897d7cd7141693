/*
 * Keeps one sending loop per item kind. Send records the value as both `latest` and `waiting`;
 * SendField takes `waiting`, posts it, and on failure puts it back unless a newer value has
 * arrived. `latest` is cleared only by an answer to that same value, which is what Unsettled
 * reports.
 */
#include "game/customise/ActiveItemSender.h"

#include <algorithm>
#include <utility>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Singleton.h"
#include "engine/http/HttpResponse.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"

namespace game {

ActiveItemSender& ActiveItemSender::Of(engine::App& app) {
  if (auto* sender = app.FindObjectOfType<ActiveItemSender>()) return *sender;
  engine::GameObject& object = app.CreateObject(kObjectName);
  app.DontDestroyOnLoad(object);
  return object.AddComponent<ActiveItemSender>();
}

void ActiveItemSender::Awake() {
  engine::ClaimInstance(*this);
}

std::string ActiveItemSender::FieldName(ItemType type) {
  return std::string("active") + ItemTypeName(type);
}

void ActiveItemSender::Send(ItemType type, std::string value) {
  Field& field = FieldOf(type);
  field.latest = value;
  field.waiting = std::move(value);
  // The running loop checks `waiting` again after each attempt, so storing the value above is
  // enough.
  if (field.routine.Running()) return;
  field.routine = StartRoutine(SendField(type));
}

bool ActiveItemSender::InFlight(ItemType type) const {
  return FieldOf(type).routine.Running();
}

const std::optional<std::string>& ActiveItemSender::Waiting(ItemType type) const {
  return FieldOf(type).waiting;
}

const std::optional<std::string>& ActiveItemSender::Unsettled(ItemType type) const {
  return FieldOf(type).latest;
}

engine::Routine ActiveItemSender::SendField(ItemType type) {
  const std::string name = FieldName(type);
  double pause = firstRetrySeconds;
  while (FieldOf(type).waiting) {
    std::string value = std::move(*FieldOf(type).waiting);
    // Moving the string out leaves the optional engaged, so it is reset to mark the value as
    // taken.
    FieldOf(type).waiting.reset();
    engine::HttpHandle request = BackendClient::Of(app()).PostForm(kPath, {{name, value}});
    engine::HttpResponse reply = co_await request;
    auto body = HandleReply(app().log(), engine::HttpMethod::Post, reply);
    if (body && reply.status == 200) {
      pause = firstRetrySeconds;
      BackendResponse answer = BackendResponse::FromJson(*body);
      if (!answer.success) {
        app().log().Warning(name + "=" + value + " refused: " + answer.message);
      }
      // If "5" is asked for while "3" is in flight, the answer to "3" leaves `latest` at "5".
      if (!FieldOf(type).waiting && FieldOf(type).latest == value) FieldOf(type).latest.reset();
      settled.Invoke(type, value, answer.success);
      continue;
    }
    if (!reply.Failed()) {
      app().log().Warning(name + ": status " + std::to_string(reply.status) +
                          (body ? "" : " and no JSON object") + "; sending again");
    }
    // A newer value asked for meanwhile goes in this one's place.
    if (!FieldOf(type).waiting) FieldOf(type).waiting = std::move(value);
    co_await engine::Seconds{pause};
    // With the default settings the pauses run 1, 2, 4, 8, 16 and then 30 seconds; an answer sets
    // them back to the first.
    pause = std::min(pause * 2.0, maxRetrySeconds);
  }
}

}  // namespace game
