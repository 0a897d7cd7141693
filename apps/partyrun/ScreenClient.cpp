#include "apps/partyrun/ScreenClient.h"

#include <ostream>
#include <sstream>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiDriver.h"
#include "game/lobby/RoomPlayerList.h"
#include "net/view/NetworkService.h"

namespace partyrun {

namespace {

// Where the lobby keeps what the commands press.
constexpr const char* kCreate = "Canvas/MainPanel/CreateButton";
constexpr const char* kCode = "Canvas/MainPanel/RoomCode";
constexpr const char* kJoin = "Canvas/MainPanel/JoinButton";
constexpr const char* kLogout = "Canvas/MainPanel/LogoutButton";
constexpr const char* kLeave = "Canvas/RoomPanel/LeaveButton";
constexpr const char* kBots = "Canvas/RoomPanel/RoomSettings/BotsToggle";
constexpr const char* kSize = "Canvas/RoomPanel/RoomSettings/SizeToggle";
// The sign-in scene's fields.
constexpr const char* kUser = "Canvas/LoginPanel/Username";
constexpr const char* kPassword = "Canvas/LoginPanel/Password";
constexpr const char* kSignIn = "Canvas/LoginPanel/LoginButton";

std::vector<std::string> Split(const std::string& line, size_t most) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; words.size() + 1 < most && in >> word;) words.push_back(word);
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (!rest.empty()) words.push_back(rest);
  return words;
}

}  // namespace

void ScreenClient::Report(nlohmann::json line) { out_ << line.dump() << std::endl; }

void ScreenClient::Error(const std::string& message) {
  Report({{"event", "error"}, {"message", message}});
}

std::string ScreenClient::TextAt(const std::string& path) const {
  engine::GameObject* object = app_.Find(path);
  if (!object || !object->activeInHierarchy()) return {};
  auto* text = object->GetComponent<engine::Text>();
  return text ? text->text : std::string();
}

bool ScreenClient::Click(const std::string& path) {
  if (engine::ClickButton(app_, path)) return true;
  Error("nothing to press at " + path);
  return false;
}

bool ScreenClient::Type(const std::string& path, const std::string& text) {
  engine::GameObject* object = app_.Find(path);
  auto* field = object ? object->GetComponent<engine::InputField>() : nullptr;
  if (!field) {
    Error("no input field at " + path);
    return false;
  }
  field->SetText("");
  if (engine::TypeInto(app_, path, text)) return true;
  Error("cannot type into " + path);
  return false;
}

void ScreenClient::SetSwitch(const std::string& path, bool on) {
  engine::GameObject* object = app_.Find(path);
  auto* toggle = object ? object->GetComponent<engine::Toggle>() : nullptr;
  if (!toggle) return Error("no switch at " + path);
  if (toggle->isOn() != on) Click(path);
}

bool ScreenClient::Run(const std::string& line) {
  std::vector<std::string> words = Split(line, 2);
  if (words.empty()) return true;
  const std::string& command = words[0];
  std::string argument = words.size() > 1 ? words[1] : std::string();
  if (command == "quit") return false;
  if (command == "click") {
    Click(argument);
  } else if (command == "type") {
    auto parts = Split(argument, 2);
    if (parts.size() < 2) return Error("type PATH TEXT"), true;
    Type(parts[0], parts[1]);
  } else if (command == "key") {
    auto key = engine::KeyFromName(argument);
    if (!key) return Error("no key named " + argument), true;
    engine::Input::Of(app_).Scripted().PressKey(*key);
    app_.Tick(2);
  } else if (command == "text") {
    Report({{"event", "text"}, {"path", argument}, {"text", TextAt(argument)}});
  } else if (command == "create") {
    Click(kCreate);
  } else if (command == "join") {
    if (Type(kCode, argument)) Click(kJoin);
  } else if (command == "bots" && (argument == "on" || argument == "off")) {
    SetSwitch(kBots, argument == "on");
  } else if (command == "size" && (argument == "10" || argument == "20")) {
    SetSwitch(kSize, argument == "20");
  } else if (command == "leave") {
    Click(kLeave);
  } else if (command == "logout") {
    Click(kLogout);
  } else if (command == "signin") {
    auto parts = Split(argument, 2);
    if (parts.size() < 2) return Error("signin USER PASSWORD"), true;
    if (Type(kUser, parts[0]) && Type(kPassword, parts[1])) Click(kSignIn);
  } else {
    Error("unknown command: " + line);
  }
  return true;
}

nlohmann::json ScreenClient::State() const {
  nlohmann::json state = {{"event", "state"}, {"scene", app_.scenes().activeSceneName()}};
  auto* network = app_.Service<net::NetworkService>();
  state["connected"] = network && network->client().IsConnectedAndReady();
  state["status"] = TextAt("Canvas/Card/Status");
  state["profile"] = TextAt("Canvas/ProfileName");
  state["notice"] = TextAt("Canvas/MainPanel/Notice");
  state["room"] = TextAt("Canvas/RoomPanel/RoomCode");
  state["bots"] = TextAt("Canvas/RoomPanel/UseBot");
  state["count"] = TextAt("Canvas/RoomPanel/PlayerCount");
  nlohmann::json players = nlohmann::json::array();
  if (auto* list = app_.FindObjectOfType<game::RoomPlayerList>()) {
    for (const auto& row : list->RowTexts()) players.push_back(row);
  }
  state["players"] = players;
  return state;
}

void ScreenClient::ReportChanges() {
  nlohmann::json state = State();
  if (state == last_) return;
  last_ = state;
  Report(state);
}

}  // namespace partyrun
