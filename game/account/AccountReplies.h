#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/account/backend/BackendReply.h"

namespace game {

// A backend `message` as text. Some replies send an object of complaints instead (field name to
// text); those read as their text values joined with " ", so neither shape is lost.
std::string MessageText(const nlohmann::json& value);
void ReadMessage(const nlohmann::json& object, std::string& field);

// The sign-in scene's replies, read by field name as every backend reply is.

struct CheckLoginGameStatus {
  std::string version;  // newest game version, decimal numbers joined by dots
  std::string server_status;
  std::string maintenance_message;

  static CheckLoginGameStatus FromJson(const nlohmann::json& object);
};

struct CheckLoginResponse {
  bool success = false;
  std::string message;            // holds "banned" for a banned account
  CheckLoginGameStatus settings;  // only from /gamesetting

  static CheckLoginResponse FromJson(const nlohmann::json& object);
};

struct LoginResponse {
  struct ProfileData {
    std::string email;
    std::string avatar_id;
    int32_t user_id = 0;
    std::string username;

    static ProfileData FromJson(const nlohmann::json& object);
  };

  bool success = false;
  std::string message;
  bool input_username = false;
  ProfileData profile;

  static LoginResponse FromJson(const nlohmann::json& object);
};

struct RegisterMessage {
  std::string username;  // the backend's complaint, shown as it stands

  // Text or an object: text is the complaint itself; an object gives its "username" entry, or
  // all its texts when it names other fields.
  static RegisterMessage FromJson(const nlohmann::json& value);
};

struct RegisterResponse {
  bool success = false;
  RegisterMessage message;

  static RegisterResponse FromJson(const nlohmann::json& object);
};

struct ForgotPasswordResponse {
  bool success = false;
  std::string message;

  static ForgotPasswordResponse FromJson(const nlohmann::json& object);
};

// The profile holder's replies.

struct UserData {
  bool success = false;
  std::string message;
  std::string username;
  int32_t crown = 0;
  int32_t golds = 0;

  static UserData FromJson(const nlohmann::json& object);
};

struct ProfilePreference {
  std::string activeSkin;
  std::string activeAccessory;  // "-1" for none
  std::string activeEmote;      // ids joined by commas in slot order
  std::string activeAnimation;
  std::string activeEffect;
  std::string gameCoins;  // premium coin balance, decimal

  static ProfilePreference FromJson(const nlohmann::json& object);
};

struct ProfileData {
  bool success = false;
  std::string message;
  std::string referral_code;
  ProfilePreference data;
  std::vector<std::string> items;  // "Skin_6", "Emote_3", …; entries that are not text are dropped

  static ProfileData FromJson(const nlohmann::json& object);
};

}  // namespace game
