/*
 * Turns command lines into a queue of steps and plays them against the live UI, writing JSON lines
 * as it goes. Run queues without touching the UI; Pump, called once a frame, waits for the head
 * step's element and then hands the step to Do. Waits are measured in simulated time, so they pass
 * only while the App is ticked. ReportChanges prints a fresh State only when it differs from the
 * last one printed.
 */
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
constexpr const char* kUser = "Canvas/LoginPanel/Body/Username";
constexpr const char* kPassword = "Canvas/LoginPanel/Body/Password";
constexpr const char* kSignIn = "Canvas/LoginPanel/Body/LoginButton";
constexpr const char* kRegisterPanel = "Canvas/RegPanelButton";
constexpr const char* kRegUser = "Canvas/RegPanel/Body/Username";
constexpr const char* kRegEmail = "Canvas/RegPanel/Body/Email";
constexpr const char* kRegPassword = "Canvas/RegPanel/Body/Password";
constexpr const char* kRegConfirm = "Canvas/RegPanel/Body/ConfirmPassword";
constexpr const char* kRegister = "Canvas/RegPanel/Body/RegisterButton";
constexpr const char* kLoginPanel = "Canvas/LoginPanelButton";
constexpr double kPressAgainSeconds = 1.0;
constexpr double kSettleSeconds = 0.5;

// Takes up to `most` - 1 single words, then the rest of the line as one, so typed text keeps its
// inner blanks: with most 2, "type A b c" gives "type" and "A b c". A blank line gives no words.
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

void ScreenClient::Report(nlohmann::json line) {
  // endl flushes each line, so a program reading through a pipe gets it at once.
  out_ << line.dump() << std::endl;
}

// Leaves the queue alone: after an error inside Do the steps behind it still run, while Pump
// clears the queue itself when a wait times out.
void ScreenClient::Error(const std::string& message) {
  Report({{"event", "error"}, {"message", message}});
  if (errorSeen) errorSeen(message);
}

// Empty stands alike for a missing object, one hidden by itself or a parent, one without a Text
// component and a text that is empty.
std::string ScreenClient::TextAt(const std::string& path) const {
  engine::GameObject* object = app_.Find(path);
  if (!object || !object->activeInHierarchy()) return {};
  auto* text = object->GetComponent<engine::Text>();
  return text ? text->text : std::string();
}

// Keys, text reports and pictures need no element to aim at, so they are not held back: a text
// report on a missing path answers with an empty text.
bool ScreenClient::Ready(const Step& step) const {
  if (step.kind == Step::Kind::Key || step.kind == Step::Kind::Text ||
      step.kind == Step::Kind::Picture) {
    return true;
  }
  return engine::ScreenCenterOf(app_, step.path).has_value();
}

void ScreenClient::Do(const Step& step) {
  switch (step.kind) {
    case Step::Kind::Click:
      engine::ClickButton(app_, step.path);
      return;
    case Step::Kind::OpenPanel:
      // Pump handles this kind itself, as it can take several presses over many frames.
      return;
    case Step::Kind::Type: {
      engine::GameObject* object = app_.Find(step.path);
      auto* field = object ? object->GetComponent<engine::InputField>() : nullptr;
      if (!field) return Error("no input field at " + step.path);
      // Emptied first, so the typed text replaces the old one instead of joining it.
      field->SetText("");
      engine::TypeInto(app_, step.path, step.text);
      return;
    }
    case Step::Kind::Switch: {
      engine::GameObject* object = app_.Find(step.path);
      auto* toggle = object ? object->GetComponent<engine::Toggle>() : nullptr;
      if (!toggle) return Error("no switch at " + step.path);
      // A click flips the toggle, so it is pressed only when its state differs: asking for "bots
      // on" twice leaves it on.
      if (toggle->isOn() != step.on) engine::ClickButton(app_, step.path);
      return;
    }
    case Step::Kind::Key: {
      auto key = engine::KeyFromName(step.text);
      if (!key) return Error("no key named " + step.text);
      engine::Input::Of(app_).Scripted().PressKey(*key);
      app_.Tick(2);
      return;
    }
    case Step::Kind::Text:
      Report({{"event", "text"}, {"path", step.path}, {"text", TextAt(step.path)}});
      return;
    case Step::Kind::Picture:
      if (!takePicture) return Error("no window to take a picture of");
      takePicture(step.path);
      Report({{"event", "screenshot"}, {"path", step.path}});
      return;
  }
}

void ScreenClient::Pump() {
  double now = app_.time().time();
  const std::string& scene = app_.scenes().activeSceneName();
  // While a load runs, sceneSince_ moves along with each call, so the settling time starts when
  // the load is over.
  if (scene != scene_ || app_.scenes().loading()) {
    scene_ = scene;
    sceneSince_ = now;
  }
  // A new screen gets a moment to set itself up, as a player's eye needs one too.
  if (now - sceneSince_ < kSettleSeconds) return;
  while (!steps_.empty()) {
    if (stepSince_ < 0.0) stepSince_ = now;
    const Step& step = steps_.front();
    // Checked before the button, so a panel already showing needs no press, even if the button is
    // gone by then.
    if (step.kind == Step::Kind::OpenPanel && engine::ScreenCenterOf(app_, step.text)) {
      steps_.pop_front();
      stepSince_ = lastPress_ = -1.0;
      continue;
    }
    if (!Ready(step)) {
      if (now - stepSince_ < kStepWaitSeconds) return;
      Error("nothing to use at " + step.path + " after " +
            std::to_string(static_cast<int>(kStepWaitSeconds)) + " s");
      // Everything behind the step goes too, since it may build on it: join's click is no use
      // without the code typed.
      steps_.clear();
      stepSince_ = -1.0;
      return;
    }
    if (step.kind == Step::Kind::OpenPanel) {
      // Pressed at once the first time, then at intervals: after a press at 3.0 s, 3.5 s is too
      // early and 4.0 s presses again. The step stays at the head until its panel shows.
      if (lastPress_ < 0.0 || now - lastPress_ >= kPressAgainSeconds) {
        lastPress_ = now;
        engine::ClickButton(app_, step.path);
      }
      if (now - stepSince_ < kStepWaitSeconds) return;
      Error("pressing " + step.path + " did not show " + step.text);
      steps_.clear();
      stepSince_ = -1.0;
      return;
    }
    lastPress_ = -1.0;
    // Copied because `step` refers into the deque and pop_front destroys it. The loop then goes
    // on, so several ready steps can run in one Pump.
    Step doing = step;
    steps_.pop_front();
    stepSince_ = -1.0;
    Do(doing);
  }
}

bool ScreenClient::Run(const std::string& line) {
  using Kind = Step::Kind;
  std::vector<std::string> words = Split(line, 2);
  if (words.empty()) return true;
  const std::string& command = words[0];
  std::string argument = words.size() > 1 ? words[1] : std::string();
  if (command == "quit") return false;
  if (command == "click") {
    Add({Kind::Click, argument, {}, false});
  } else if (command == "type") {
    auto parts = Split(argument, 2);
    // The comma runs Error and then returns true: a malformed command is reported and queues
    // nothing, but does not end the program.
    if (parts.size() < 2) return Error("type PATH TEXT"), true;
    Add({Kind::Type, parts[0], parts[1], false});
  } else if (command == "key") {
    Add({Kind::Key, {}, argument, false});
  } else if (command == "text") {
    Add({Kind::Text, argument, {}, false});
  } else if (command == "create") {
    Add({Kind::Click, kCreate, {}, false});
  } else if (command == "join") {
    Add({Kind::Type, kCode, argument, false});
    Add({Kind::Click, kJoin, {}, false});
  } else if (command == "bots" && (argument == "on" || argument == "off")) {
    Add({Kind::Switch, kBots, {}, argument == "on"});
  } else if (command == "size" && (argument == "10" || argument == "20")) {
    // On stands for 20 and off for 10. Another size, such as "size 15", matches no branch and is
    // reported as an unknown command.
    Add({Kind::Switch, kSize, {}, argument == "20"});
  } else if (command == "leave") {
    Add({Kind::Click, kLeave, {}, false});
  } else if (command == "logout") {
    Add({Kind::Click, kLogout, {}, false});
  } else if (command == "signin") {
    auto parts = Split(argument, 2);
    if (parts.size() < 2) return Error("signin USER PASSWORD"), true;
    // Makes sure the sign-in fields show; when they already do, this step ends without a press.
    Add({Kind::OpenPanel, kLoginPanel, kUser, false});
    Add({Kind::Type, kUser, parts[0], false});
    Add({Kind::Type, kPassword, parts[1], false});
    Add({Kind::Click, kSignIn, {}, false});
  } else if (command == "register") {
    auto parts = Split(argument, 3);
    if (parts.size() < 3) return Error("register USER EMAIL PASSWORD"), true;
    Add({Kind::OpenPanel, kRegisterPanel, kRegUser, false});
    Add({Kind::Type, kRegUser, parts[0], false});
    Add({Kind::Type, kRegEmail, parts[1], false});
    Add({Kind::Type, kRegPassword, parts[2], false});
    Add({Kind::Type, kRegConfirm, parts[2], false});
    Add({Kind::Click, kRegister, {}, false});
  } else if (command == "screenshot") {
    Add({Kind::Picture, argument, {}, false});
  } else if (command == "loginpanel") {
    Add({Kind::OpenPanel, kLoginPanel, kUser, false});
  } else {
    Error("unknown command: " + line);
  }
  return true;
}

// An element that a scene lacks gives an empty text, so the line keeps the same keys everywhere
// and states can be compared whole.
nlohmann::json ScreenClient::State() const {
  nlohmann::json state = {{"event", "state"}, {"scene", app_.scenes().activeSceneName()}};
  auto* network = app_.Service<net::NetworkService>();
  state["connected"] = network && network->client().IsConnectedAndReady();
  state["status"] = TextAt("Canvas/Card/Status");
  state["warning"] = TextAt("Canvas/WarningPanel/WarningMessage");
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
  // last_ begins as null, which no state equals, so the first call reports.
  if (state == last_) return;
  last_ = state;
  Report(state);
}

}  // namespace partyrun
