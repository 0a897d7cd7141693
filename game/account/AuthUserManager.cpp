/*
 * Runs the sign-in screen through routines that wait for a backend reply and then act on it. Start
 * binds the controls and launches the check: game version, server status, then the stored session,
 * which leads to the next scene when accepted. Otherwise the player's buttons start sign-in,
 * registration or a reset. One handle guards sign-in and registration together, another the reset,
 * and a third lets a new check replace the old. Messages go through DisplayWarning, whose two
 * routines move a single banner.
 */
#include "game/account/AuthUserManager.h"

#include <algorithm>
#include <charconv>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/ui/Screen.h"
#include "game/account/AccountStore.h"
#include "game/account/InAppUpdateManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "game/account/backend/PlayerData.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"
#include "partyrun/Version.h"

namespace game {

namespace {

constexpr engine::Color kSuccessGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kSubmitWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Keeps empty pieces: "1.2." gives "1", "2" and "", and an empty text gives one empty piece. The
// pieces are views into the caller's text, which must outlive them.
std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t begin = 0;
  for (;;) {
    size_t dot = text.find('.', begin);
    pieces.push_back(text.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
    if (dot == std::string_view::npos) return pieces;
    begin = dot + 1;
  }
}

// A version piece as a number: decimal digits only; anything else (missing, blank, "rc1")
// counts as 0, so a malformed version can neither block the game nor crash the check.
long long PieceValue(const std::vector<std::string_view>& pieces, size_t index) {
  if (index >= pieces.size()) return 0;
  std::string_view piece = pieces[index];
  long long value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first character it cannot use, so "1rc" reads as 1 with end short of
  // the piece, and the comparison turns it into 0. A number too large for long long sets ec and
  // also counts as 0.
  if (ec != std::errc() || end != piece.data() + piece.size() || value < 0) return 0;
  return value;
}

}  // namespace

void AuthUserManager::DescribeFields(engine::Fields& f) {
  f("login_UsernameInput", login_UsernameInput)("login_PasswordInput", login_PasswordInput)(
      "register_UsernameInput", register_UsernameInput)(
      "register_PasswordInput", register_PasswordInput)("register_ConfirmPasswordInput",
                                                        register_ConfirmPasswordInput)(
      "register_EmailInput", register_EmailInput)("forgotPass_EmailInput", forgotPass_EmailInput);
  f("regPanel_Bt", regPanel_Bt)("loginPanel_Bt", loginPanel_Bt)("regPanel", regPanel)(
      "loginPanel", loginPanel)("forgotPassPanel", forgotPassPanel)(
      "forgotPass_submitBtn", forgotPass_submitBtn)("bannedWarningPopUp", bannedWarningPopUp)(
      "gameStatusPopUp", gameStatusPopUp)("internetConnectionPopUp", internetConnectionPopUp)(
      "gameVersion_Text", gameVersion_Text)("warningPanel", warningPanel)(
      "warningMessage", warningMessage)("exitGamePanel", exitGamePanel)(
      "warning_targetPos", warning_targetPos)("text_info", text_info)("forgotPass_btnText",
                                                                      forgotPass_btnText);
  f("loginButton", loginButton)("registerButton", registerButton)(
      "forgotPassOpenButton", forgotPassOpenButton)("forgotPassCloseButton", forgotPassCloseButton)(
      "gameStatusButton", gameStatusButton)("retryConnectionButton", retryConnectionButton)(
      "bannedCloseButton", bannedCloseButton)("exitQuitButton", exitQuitButton)("exitCancelButton",
                                                                                exitCancelButton);
}

// Prepares what Start relies on. When it gives way to Intro it returns before updateManager and
// appVersion_ are set, so Start and Update test leaving_ first. With no Intro scene to load it
// carries on, and ShowLoading may then have no overlay to switch.
void AuthUserManager::Awake() {
  auto& client = BackendClient::Of(app());
  login_apiUrl = client.Url(kLoginPath);
  reg_apiUrl = client.Url(kRegisterPath);
  forgotPass_apiUrl = client.Url(kForgotPath);
  // The run's lasting pieces are made in Intro, so the app always passes through it first.
  if (!RunTimeManager::Instance() && app().scenes().Exists(kIntroScene)) {
    leaving_ = true;
    app().scenes().LoadScene(kIntroScene);
    return;
  }
  updateManager = app().FindObjectOfType<InAppUpdateManager>();
  appVersion_ = app().settings().GetString(kVersionSetting, partyrun::kVersion);
}

void AuthUserManager::Start() {
  if (leaving_) return;
  if (engine::Input::Of(app()).handheld()) {
    engine::Screen::Of(app()).targetFrameRate = kHandheldFrameRate;
  }
  // A password kept by an earlier build is readable by anyone holding the app's key: it goes.
  AccountStore::DropStoredPassword(app().store(), app().log());
  if (auto* button = forgotPass_submitBtn.Get()) {
    // The spinner is looked up by name among the button's children. Without one the reference is
    // left as it was, and SetActive passes over an empty reference.
    if (engine::Transform* loading = button->gameObject().transform().Find("Loading_UI")) {
      forgotPass_loadingIndicator.Set(&loading->gameObject());
    }
    if (!forgotPass_btnText) {
      if (auto* text = button->gameObject().GetComponentInChildren<engine::Text>()) {
        forgotPass_btnText.Set(&text->gameObject());
      }
    }
  }
  BindControls();
  CheckLogin();
  // The banner's place at this point is its resting position: a slide in starts from it and a
  // slide out ends at it.
  if (auto* banner = warningPanel.Get()) warning_currentPos = banner->anchoredPosition;
  if (auto* text = gameVersion_Text.Get()) text->SetText("RELEASE_" + appVersion_);
  OpenLoginPanel();
}

void AuthUserManager::Update() {
  if (leaving_) return;
  if (engine::Input::Of(app()).GetKeyDown(engine::Key::Escape)) SetActive(exitGamePanel, true);
}

void AuthUserManager::BindControls() {
  Bind(loginButton, &AuthUserManager::Login);
  Bind(registerButton, &AuthUserManager::Register);
  Bind(forgotPass_submitBtn, &AuthUserManager::ForgotPassword);
  Bind(forgotPassOpenButton, &AuthUserManager::OpenForgotPassPanel);
  Bind(forgotPassCloseButton, &AuthUserManager::CloseForgotPassPanel);
  Bind(gameStatusButton, &AuthUserManager::ExitApplication);
  Bind(retryConnectionButton, &AuthUserManager::RetryConnection);
  Bind(bannedCloseButton, &AuthUserManager::CloseBannedWarning);
  Bind(exitQuitButton, &AuthUserManager::QuitGame);
  Bind(exitCancelButton, &AuthUserManager::CloseExitPanel);
  // The two panel switches are held as objects, not as buttons, so a temporary ComponentRef is
  // built for Bind. The listener captures nothing of it, so it may go at the end of the block.
  if (auto* object = regPanel_Bt.Get()) {
    if (object->GetComponent<engine::Button>()) {
      engine::ComponentRef<engine::Button> ref(object);
      Bind(ref, &AuthUserManager::OpenRegisterPanel);
    }
  }
  if (auto* object = loginPanel_Bt.Get()) {
    if (object->GetComponent<engine::Button>()) {
      engine::ComponentRef<engine::Button> ref(object);
      Bind(ref, &AuthUserManager::OpenLoginPanel);
    }
  }
  // Return in a field submits its panel, as the panel's button does.
  BindSubmit(login_UsernameInput, &AuthUserManager::Login);
  BindSubmit(login_PasswordInput, &AuthUserManager::Login);
  BindSubmit(register_UsernameInput, &AuthUserManager::Register);
  BindSubmit(register_EmailInput, &AuthUserManager::Register);
  BindSubmit(register_PasswordInput, &AuthUserManager::Register);
  BindSubmit(register_ConfirmPasswordInput, &AuthUserManager::Register);
  BindSubmit(forgotPass_EmailInput, &AuthUserManager::ForgotPassword);
}

// An absent button is skipped, so a scene may leave controls out. The listener holds a Ref and
// resolves it at each press, since a captured this would dangle if the button outlived this
// component.
void AuthUserManager::Bind(engine::ComponentRef<engine::Button>& button,
                           void (AuthUserManager::*operation)()) {
  engine::Button* control = button.Get();
  if (!control) return;
  engine::Ref<AuthUserManager> self = RefTo<AuthUserManager>();
  control->onClick.AddListener([self, operation] {
    if (AuthUserManager* manager = self.Get()) (manager->*operation)();
  });
}

// Works as Bind does and ignores the submitted text: the operation reads its fields through
// TextOf, so Return and the button follow one path.
void AuthUserManager::BindSubmit(engine::ComponentRef<engine::InputField>& field,
                                 void (AuthUserManager::*operation)()) {
  engine::InputField* input = field.Get();
  if (!input) return;
  engine::Ref<AuthUserManager> self = RefTo<AuthUserManager>();
  input->onSubmit.AddListener([self, operation](const std::string&) {
    if (AuthUserManager* manager = self.Get()) (manager->*operation)();
  });
}

void AuthUserManager::ShowLoading(bool show) {
  if (auto* match = RunTimeManager::Instance()) match->ShowLoadingScreen(show);
}

void AuthUserManager::SetActive(engine::ObjectRef& object, bool active) {
  engine::GameObject* target = object.Get();
  if (!target) return;
  target->SetActive(active);
  // What is shown now goes over the rest, the loading overlay included, so it can be read and
  // its buttons pressed while the overlay stays.
  if (active) target->transform().SetAsLastSibling();
}

// A missing field reads as empty text, so the input checks in Login, Register and ForgotPassword
// turn it away before a request is made.
std::string AuthUserManager::TextOf(engine::ComponentRef<engine::InputField>& field) {
  engine::InputField* input = field.Get();
  return input ? input->text() : std::string();
}

// The first difference from the left decides. Pieces compare as numbers, not text: "1.10" against
// "1.9" gives 1, since 10 is greater than 9. "1.2.1" against "1.2" also gives 1, the missing piece
// being 0, while "1.2" against "1.2.1" gives 0 because the loop ends with versionA's pieces.
int AuthUserManager::CompareVersions(const std::string& versionA, const std::string& versionB) {
  auto a = SplitDots(versionA);
  auto b = SplitDots(versionB);
  // Pieces the backend's version has beyond the app's are not looked at.
  for (size_t i = 0; i < a.size(); ++i) {
    long long pieceA = PieceValue(a, i);
    long long pieceB = PieceValue(b, i);
    if (pieceB < pieceA) return 1;
    if (pieceA < pieceB) return -1;
  }
  return 0;
}

// --- Status check and session resume.

void AuthUserManager::CheckLogin() {
  ShowLoading(true);
  // A check still waiting for its reply is stopped first; otherwise two could run at once and both
  // open pop-ups or switch the scene.
  if (checkRoutine_.Running()) StopRoutine(checkRoutine_);
  checkRoutine_ = StartRoutine(RunCheck());
}

// Wraps the check so that the count rises whichever way CheckGameStatus ends, its early returns
// included. A check that CheckLogin stops does not reach the increment.
engine::Routine AuthUserManager::RunCheck() {
  co_await CheckGameStatus();
  ++checksCompleted_;
}

void AuthUserManager::RetryConnection() {
  SetActive(internetConnectionPopUp, false);
  CheckLogin();
}

void AuthUserManager::ShowGameStatus(const std::string& text) {
  SetActive(gameStatusPopUp, true);
  ShowLoading(false);
  if (auto* info = text_info.Get()) info->SetText(text);
}

// First half of the check. The version is judged before the server's status, so an outdated game
// is told to update even during maintenance. On a failed connection the overlay stays up, and the
// pop-up raised above it leads on through its retry button.
engine::Routine AuthUserManager::CheckGameStatus() {
  engine::HttpHandle request = BackendClient::Of(app()).Get(kGameSettingPath);
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Get, reply);
  if (reply.Failed()) {
    DisplayWarning("No internet connection!");
    SetActive(internetConnectionPopUp, true);
    co_return;
  }
  if (!body) {
    // Reached, but not the backend this game speaks to: said as plainly as a lost connection.
    DisplayWarning("No internet connection!");
    SetActive(internetConnectionPopUp, true);
    co_return;
  }
  CheckLoginResponse status = CheckLoginResponse::FromJson(*body);
  int order = CompareVersions(appVersion_, status.settings.version);
  if (order > 0) {
    app().log().Info("Versi game di atas versi di backend.");
    DisplayWarning("Welcome Testers!!");
  } else if (order == 0) {
    app().log().Info("Versi game sama dengan versi di backend.");
  } else {
    app().log().Info("Versi game di bawah versi di backend.");
    // ExitApplication reads this flag: on a handheld it turns the status pop-up's button from
    // quitting into updating.
    isGameUpdate = true;
    ShowGameStatus("Please update your game in playstore");
    co_return;
  }
  if (status.success && status.settings.server_status != kRunningStatus) {
    ShowGameStatus(status.settings.maintenance_message);
    co_return;
  }
  // Google sign-in is not offered on this platform, so every start resumes the session here.
  co_await CheckLoginRequestAPI();
}

// Second half of the check: asks the backend whether the stored session still stands. With no
// usable cookie the request goes out all the same, and the reply decides. It ends with the retry
// pop-up, the banned pop-up, the next scene, or the sign-in screen left open for the player.
engine::Routine AuthUserManager::CheckLoginRequestAPI() {
  PlayerData data = PlayerData::For(app());
  engine::HttpHeaders headers;
  if (auto cookie = AccountStore::SessionCookie(data, app().log())) {
    headers.emplace_back("Cookie", *cookie);
  }
  engine::HttpHandle request = BackendClient::Of(app()).Get(kCheckLoginPath, std::move(headers));
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Get, reply);
  if (reply.Failed() || !body) {
    DisplayWarning("No internet connection!");
    SetActive(internetConnectionPopUp, true);
    co_return;
  }
  CheckLoginResponse session = CheckLoginResponse::FromJson(*body);
  // Tested before success, so a message holding "banned" stops the resume even if the reply also
  // reports success.
  if (session.message.find("banned") != std::string::npos) {
    DisplayBannedWarning();
    ShowLoading(false);
    co_return;
  }
  if (session.success) {
    if (auto* network = app().Service<net::NetworkService>()) {
      // The name comes from the store, where RecordSignIn put it at the last sign-in, not from
      // this reply.
      network->client().SetNickname(app().store().GetString(AccountKeys::kAccountUsername));
    }
    SwitchScene();
    ShowLoading(false);
    co_return;
  }
  // The overlay goes so that the login panel opened by Start can be used. A session that was not
  // accepted is reported only when the backend sent a message.
  ShowLoading(false);
  if (!session.message.empty()) DisplayWarning(session.message);
}

// --- Sign-in.

void AuthUserManager::Login() {
  std::string username = TextOf(login_UsernameInput);
  std::string password = TextOf(login_PasswordInput);
  if (username.empty() || password.empty()) {
    DisplayWarning("Empty Field");
    return;
  }
  if (username.find('@') != std::string::npos && username.find(".com") != std::string::npos) {
    DisplayWarning("Input must be Username not email!");
    return;
  }
  // Register uses the same handle, so a sign-in cannot start while a registration is waiting, nor
  // the reverse.
  if (requestRoutine_.Running()) return;  // one press, one request
  requestRoutine_ = StartRoutine(LoginRequest(std::move(username), std::move(password)));
}

// Takes the strings by value because the routine outlives Login's locals across the wait. The
// account is recorded before the scene changes, and a refusal leaves the player on the panel, free
// to try again.
engine::Routine AuthUserManager::LoginRequest(std::string username, std::string password) {
  app().log().Info(login_apiUrl);
  engine::HttpHandle request = BackendClient::Of(app()).PostForm(
      kLoginPath, {{"login", std::move(username)}, {"password", std::move(password)}});
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Post, reply);
  if (!body) {
    // Inputs keep their text, so trying again is one press.
    DisplayWarning("No internet connection!");
    co_return;
  }
  LoginResponse login = LoginResponse::FromJson(*body);
  PlayerData data = PlayerData::For(app());
  AccountStore::CaptureCookies(reply, data);
  if (login.message.find("banned") != std::string::npos) DisplayBannedWarning();
  if (!login.success) {
    DisplayWarning("Wrong Password/Username");
    co_return;
  }
  AccountStore::RecordSignIn(app().store(), login.profile);
  if (auto* network = app().Service<net::NetworkService>()) {
    network->client().SetNickname(login.profile.username);
  }
  // The password field does not keep what was typed once it has served.
  if (auto* field = login_PasswordInput.Get()) field->SetTextWithoutNotify("");
  SwitchScene();
}

// --- Registration.

void AuthUserManager::Register() {
  std::string username = TextOf(register_UsernameInput);
  std::string email = TextOf(register_EmailInput);
  std::string password = TextOf(register_PasswordInput);
  std::string confirm = TextOf(register_ConfirmPasswordInput);
  // Compared before the empty check, so a typed password with a blank confirmation is reported as
  // a mismatch; four blank fields match here and get the empty warning below.
  if (password != confirm) {
    DisplayWarning("Confirm Password Wrong");
    return;
  }
  if (username.empty() || email.empty() || password.empty() || confirm.empty()) {
    DisplayWarning("Empty Field");
    return;
  }
  if (requestRoutine_.Running()) return;
  requestRoutine_ =
      StartRoutine(RegisterRequest(std::move(username), std::move(email), std::move(password)));
}

engine::Routine AuthUserManager::RegisterRequest(std::string username, std::string email,
                                                 std::string password) {
  // Register has already found both entries equal, so a copy serves as the confirmation. It must
  // be made before the form is built, since that moves password away.
  std::string confirm = password;
  engine::HttpHandle request =
      BackendClient::Of(app()).PostForm(kRegisterPath, {{"username", std::move(username)},
                                                        {"email", std::move(email)},
                                                        {"password", std::move(password)},
                                                        {"pass_confirm", std::move(confirm)}});
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Post, reply);
  if (!body) {
    DisplayWarning("No internet connection!");
    co_return;
  }
  RegisterResponse registered = RegisterResponse::FromJson(*body);
  if (registered.success) {
    DisplayWarning("Account Created!");
    // The new account signs in with the name just chosen.
    if (auto* field = login_UsernameInput.Get())
      field->SetTextWithoutNotify(TextOf(register_UsernameInput));
    for (auto* field : {register_PasswordInput.Get(), register_ConfirmPasswordInput.Get()}) {
      if (field) field->SetTextWithoutNotify("");
    }
    OpenLoginPanel();
  } else {
    DisplayWarning(registered.message.username);
  }
  app().log().Info(std::string("Success: ") + (registered.success ? "True" : "False"));
}

// --- Password reset.

void AuthUserManager::OpenForgotPassPanel() {
  SetActive(forgotPassPanel, true);
}

void AuthUserManager::ForgotPassword() {
  std::string email = TextOf(forgotPass_EmailInput);
  if (email.empty()) {
    DisplayWarning("Input cannot be empty!");
    return;
  }
  if (email.find('@') == std::string::npos) {
    DisplayWarning("Input must be correct!");
    return;
  }
  if (forgotRoutine_.Running()) return;
  SetForgotButtonBusy(true);
  forgotRoutine_ = StartRoutine(ForgotPasswordRequest(std::move(email)));
}

// Busy shows the spinner in place of the label and blocks presses. ForgotPasswordRequest does not
// undo it through this method, because success brings the label back while the button stays off.
void AuthUserManager::SetForgotButtonBusy(bool busy) {
  SetActive(forgotPass_loadingIndicator, busy);
  if (auto* button = forgotPass_submitBtn.Get()) button->interactable = !busy;
  if (auto* text = forgotPass_btnText.Get()) text->gameObject().SetActive(!busy);
}

// A success writes its word in green and leaves the button off until the panel is closed; a
// refusal restores the label and turns the button on for another try.
engine::Routine AuthUserManager::ForgotPasswordRequest(std::string email) {
  std::vector<std::pair<std::string, std::string>> form{{"email", std::move(email)}};
  // Keeps the spinner up for at least 1.5 s. Closing the panel within that time stops the routine
  // here, so no request is sent.
  co_await engine::Seconds{kForgotDelaySeconds};
  engine::HttpHandle request = BackendClient::Of(app()).PostForm(kForgotPath, std::move(form));
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Post, reply);
  if (!body) {
    // The button stays busy until the panel is closed; the banner says why.
    DisplayWarning("No internet connection!");
    co_return;
  }
  ForgotPasswordResponse forgot = ForgotPasswordResponse::FromJson(*body);
  SetActive(forgotPass_loadingIndicator, false);
  engine::Text* text = forgotPass_btnText.Get();
  if (text) text->gameObject().SetActive(true);
  if (forgot.success) {
    if (text) {
      text->SetText("SUCCESS");
      text->color = kSuccessGreen;
    }
  } else {
    DisplayWarning(forgot.message);
    if (text) {
      text->SetText("SUBMIT");
      text->color = kSubmitWhite;
    }
    if (auto* button = forgotPass_submitBtn.Get()) button->interactable = true;
  }
  app().log().Info(std::string("Success: ") + (forgot.success ? "True" : "False"));
}

// Returns the panel to its first state from whichever stage the reset had reached. The routine is
// stopped first, since a late reply would otherwise write its outcome onto the restored button.
void AuthUserManager::CloseForgotPassPanel() {
  if (forgotRoutine_.Running()) StopRoutine(forgotRoutine_);
  SetActive(forgotPass_loadingIndicator, false);
  if (auto* text = forgotPass_btnText.Get()) {
    text->gameObject().SetActive(true);
    text->SetText("SUBMIT");
    text->color = kSubmitWhite;
  }
  if (auto* button = forgotPass_submitBtn.Get()) button->interactable = true;
  SetActive(forgotPassPanel, false);
}

// --- Panels and pop-ups.

void AuthUserManager::OpenLoginPanel() {
  // SetActive moves what it shows behind its siblings in order, that is, on top; the switch button
  // follows the panel so that it lies over it where the two share a parent. OpenRegisterPanel
  // keeps the same order.
  SetActive(loginPanel, true);
  SetActive(regPanel_Bt, true);
  SetActive(loginPanel_Bt, false);
  SetActive(regPanel, false);
}

void AuthUserManager::OpenRegisterPanel() {
  SetActive(regPanel, true);
  SetActive(loginPanel_Bt, true);
  SetActive(loginPanel, false);
  SetActive(regPanel_Bt, false);
}

void AuthUserManager::DisplayBannedWarning() {
  SetActive(bannedWarningPopUp, true);
}

void AuthUserManager::CloseBannedWarning() {
  SetActive(bannedWarningPopUp, false);
}

void AuthUserManager::CloseExitPanel() {
  SetActive(exitGamePanel, false);
}

void AuthUserManager::QuitGame() {
  app().Quit();
}

void AuthUserManager::SwitchScene() {
  app().scenes().LoadScene(kNextScene);
}

void AuthUserManager::ExitApplication() {
  // On a handheld with an outdated build the press asks for the update and the game stays open;
  // with no updateManager it does nothing. In other cases, such as maintenance, it quits.
  if (isGameUpdate && engine::Input::Of(app()).handheld()) {
    if (updateManager) updateManager->CheckUpdate();
    return;
  }
  QuitGame();
}

// --- The warning banner.

void AuthUserManager::DisplayWarning(const std::string& message) {
  // A newer message replaces the one on show. The closing routine is stopped as well as the slide,
  // since it would start a slide of its own and pull the new message away early.
  if (moveRectTransfrom.Running() || closeWarningNotification.Running()) {
    StopRoutine(closeWarningNotification);
    StopRoutine(moveRectTransfrom);
    moveRectTransfrom.Reset();
  }
  if (auto* text = warningMessage.Get()) text->SetText(message);
  if (auto* banner = warningPanel.Get()) banner->gameObject().transform().SetAsLastSibling();
  moveRectTransfrom = StartRoutine(Slide(warning_currentPos, warning_targetPos));
  // Runs beside the slide: the 3 s count from here, so after a slide in of 0.1 s the banner stands
  // for about 2.9 s.
  closeWarningNotification = StartRoutine(CloseWarning());
}

// Starts the way back from where the banner is at that moment, and keeps the slide in
// moveRectTransfrom so that the next DisplayWarning can stop it.
engine::Routine AuthUserManager::CloseWarning() {
  co_await engine::Seconds{kWarningSeconds};
  engine::RectTransform* banner = warningPanel.Get();
  engine::Vec2 from = banner ? banner->anchoredPosition : warning_currentPos;
  moveRectTransfrom = StartRoutine(Slide(from, warning_currentPos));
}

engine::Routine AuthUserManager::Slide(engine::Vec2 from, engine::Vec2 to) {
  double elapsed = 0.0;
  while (elapsed < kSlideSeconds) {
    elapsed += app().time().deltaTime();
    float t = static_cast<float>(std::clamp(elapsed / kSlideSeconds, 0.0, 1.0));
    if (auto* banner = warningPanel.Get()) banner->anchoredPosition = from + (to - from) * t;
    co_await engine::NextFrame();
  }
  // Sets the exact end point, which float rounding in the steps above may miss slightly.
  if (auto* banner = warningPanel.Get()) banner->anchoredPosition = to;
}

}  // namespace game
