/*
 * Converts the backend's JSON replies into plain records. Every FromJson starts from a default
 * record and fills it field by field, leaving it to the caller to look at success. Messages vary
 * in shape, so they go through MessageText, which flattens text, objects and lists into one
 * string.
 */
#include "game/account/AccountReplies.h"

namespace game {

// Calls itself on nested values and skips empty parts, so no double spaces appear. Objects are
// visited in key order: {"username": "Taken", "email": ["Bad", "Used"]} gives "Bad Used Taken".
// Numbers, booleans and null give an empty string.
std::string MessageText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() && !value.is_array()) return {};
  std::string joined;
  for (const auto& entry : value) {
    std::string part = MessageText(entry);
    if (part.empty()) continue;
    if (!joined.empty()) joined += " ";
    joined += part;
  }
  return joined;
}

void ReadMessage(const nlohmann::json& object, std::string& field) {
  if (!object.is_object()) return;
  auto found = object.find("message");
  // An absent message leaves the field as it was, while one that is present but holds no text
  // empties it.
  if (found != object.end()) field = MessageText(*found);
}

CheckLoginGameStatus CheckLoginGameStatus::FromJson(const nlohmann::json& object) {
  CheckLoginGameStatus record;
  ReadField(object, "version", record.version);
  ReadField(object, "server_status", record.server_status);
  ReadField(object, "maintenance_message", record.maintenance_message);
  return record;
}

CheckLoginResponse CheckLoginResponse::FromJson(const nlohmann::json& object) {
  CheckLoginResponse record;
  ReadField(object, "success", record.success);
  ReadMessage(object, record.message);
  ReadField(object, "settings", record.settings);
  return record;
}

// This is the small profile nested in the sign-in reply, a different type from game::ProfileData
// further down.
LoginResponse::ProfileData LoginResponse::ProfileData::FromJson(const nlohmann::json& object) {
  ProfileData record;
  ReadField(object, "email", record.email);
  ReadField(object, "avatar_id", record.avatar_id);
  ReadField(object, "user_id", record.user_id);
  ReadField(object, "username", record.username);
  return record;
}

LoginResponse LoginResponse::FromJson(const nlohmann::json& object) {
  LoginResponse record;
  ReadField(object, "success", record.success);
  ReadMessage(object, record.message);
  ReadField(object, "input_username", record.input_username);
  ReadField(object, "profile", record.profile);
  return record;
}

RegisterMessage RegisterMessage::FromJson(const nlohmann::json& value) {
  RegisterMessage record;
  // The username entry wins even when other fields have complaints: {"username": "Taken", "email":
  // "Bad"} gives "Taken", while {"email": "Bad", "phone": "Short"} gives "Bad Short". The contains
  // check must come first, because operator[] on a const object requires the key to exist.
  if (value.is_object() && value.contains("username")) {
    record.username = MessageText(value["username"]);
    return record;
  }
  record.username = MessageText(value);
  return record;
}

RegisterResponse RegisterResponse::FromJson(const nlohmann::json& object) {
  RegisterResponse record;
  ReadField(object, "success", record.success);
  if (object.is_object() && object.contains("message")) {
    record.message = RegisterMessage::FromJson(object["message"]);
  }
  return record;
}

ForgotPasswordResponse ForgotPasswordResponse::FromJson(const nlohmann::json& object) {
  ForgotPasswordResponse record;
  ReadField(object, "success", record.success);
  ReadMessage(object, record.message);
  return record;
}

UserData UserData::FromJson(const nlohmann::json& object) {
  UserData record;
  ReadField(object, "success", record.success);
  ReadMessage(object, record.message);
  ReadField(object, "username", record.username);
  ReadField(object, "crown", record.crown);
  ReadField(object, "golds", record.golds);
  return record;
}

ProfilePreference ProfilePreference::FromJson(const nlohmann::json& object) {
  ProfilePreference record;
  ReadField(object, "activeSkin", record.activeSkin);
  ReadField(object, "activeAccessory", record.activeAccessory);
  ReadField(object, "activeEmote", record.activeEmote);
  ReadField(object, "activeAnimation", record.activeAnimation);
  ReadField(object, "activeEffect", record.activeEffect);
  ReadField(object, "gameCoins", record.gameCoins);
  // The balance is text on the wire; a backend that sends it as a number means the same.
  if (object.is_object() && object.contains("gameCoins") &&
      object["gameCoins"].is_number_integer()) {
    // Runs after the plain read so that it has the last word: the number 1200 becomes "1200". A
    // number with a fraction is not an integer and does not get here.
    record.gameCoins = std::to_string(object["gameCoins"].get<int64_t>());
  }
  return record;
}

ProfileData ProfileData::FromJson(const nlohmann::json& object) {
  ProfileData record;
  ReadField(object, "success", record.success);
  ReadMessage(object, record.message);
  ReadField(object, "referral_code", record.referral_code);
  ReadField(object, "data", record.data);
  // The array check matters because this JSON library also iterates over objects, and over a
  // single value as if it were a list of one, so a lone string would otherwise be taken as an
  // item.
  if (object.is_object() && object.contains("items") && object["items"].is_array()) {
    for (const auto& entry : object["items"]) {
      if (entry.is_string()) record.items.push_back(entry.get<std::string>());
    }
  }
  return record;
}

}  // namespace game
