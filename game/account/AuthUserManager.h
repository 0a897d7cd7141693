#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/account/AccountReplies.h"

namespace game {

class InAppUpdateManager;

// The sign-in scene: checks the game's status and version with the backend, resumes the stored
// session, or lets the player sign in, register or ask for a password reset; a sign-in moves on
// to "Loading". Messages slide in on the warning banner for 3 s.
class AuthUserManager : public engine::Component {
 public:
  static constexpr const char* kGameSettingPath = "/gamesetting";
  static constexpr const char* kCheckLoginPath = "/api/user/checklogin";
  static constexpr const char* kLoginPath = "/api/user/attemptlogin";
  static constexpr const char* kRegisterPath = "/api/user/attemptregister";
  static constexpr const char* kForgotPath = "/api/user/attemptforgot";
  static constexpr const char* kIntroScene = "Intro";
  static constexpr const char* kNextScene = "Loading";
  static constexpr const char* kRunningStatus = "Running";
  static constexpr double kSlideSeconds = 0.1;
  static constexpr double kWarningSeconds = 3.0;
  static constexpr double kForgotDelaySeconds = 1.5;
  static constexpr int kHandheldFrameRate = 120;
  // Where the app's version comes from (the program sets it from the build).
  static constexpr const char* kVersionSetting = "app.version";

  void DescribeFields(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  // Bound to the scene's controls.
  void CheckLogin();
  void Login();
  void Register();
  void ForgotPassword();
  void OpenForgotPassPanel();
  void CloseForgotPassPanel();
  void OpenLoginPanel();
  void OpenRegisterPanel();
  void DisplayWarning(const std::string& message);
  void DisplayBannedWarning();
  void SwitchScene();
  void ExitApplication();
  // The no-connection pop-up's button: the pop-up closes and the status check runs again.
  void RetryConnection();
  void CloseBannedWarning();
  void CloseExitPanel();
  void QuitGame();

  // 1 when versionA is newer, -1 when older, 0 when equal. versionA's pieces are compared in
  // order as decimal numbers with versionB's; a piece versionB lacks, or one that is not a
  // number, counts as 0; pieces versionB has beyond versionA's are not looked at.
  static int CompareVersions(const std::string& versionA, const std::string& versionB);

  // What the scene's flow has reached, for tests and for whoever shows it.
  bool checking() const { return checkRoutine_.Running(); }
  // How many status checks (with the session check that follows) have run to their end.
  int checksCompleted() const { return checksCompleted_; }
  bool requestRunning() const { return requestRoutine_.Running(); }
  const std::string& appVersion() const { return appVersion_; }

  std::string login_apiUrl;
  std::string reg_apiUrl;
  std::string forgotPass_apiUrl;

  engine::ComponentRef<engine::InputField> login_UsernameInput;
  engine::ComponentRef<engine::InputField> login_PasswordInput;
  engine::ComponentRef<engine::InputField> register_UsernameInput;
  engine::ComponentRef<engine::InputField> register_PasswordInput;
  engine::ComponentRef<engine::InputField> register_ConfirmPasswordInput;
  engine::ComponentRef<engine::InputField> register_EmailInput;
  engine::ComponentRef<engine::InputField> forgotPass_EmailInput;

  engine::ObjectRef regPanel_Bt;
  engine::ObjectRef loginPanel_Bt;
  engine::ObjectRef regPanel;
  engine::ObjectRef loginPanel;
  engine::ObjectRef forgotPassPanel;
  engine::ComponentRef<engine::Button> forgotPass_submitBtn;
  engine::ObjectRef bannedWarningPopUp;
  engine::ObjectRef gameStatusPopUp;
  engine::ObjectRef internetConnectionPopUp;
  engine::ComponentRef<engine::Text> gameVersion_Text;
  engine::ComponentRef<engine::RectTransform> warningPanel;
  engine::ComponentRef<engine::Text> warningMessage;
  engine::ObjectRef exitGamePanel;
  engine::Vec2 warning_currentPos{0.0f};
  engine::Vec2 warning_targetPos{0.0f};
  bool isGameUpdate = false;
  InAppUpdateManager* updateManager = nullptr;
  engine::ObjectRef forgotPass_loadingIndicator;
  engine::ComponentRef<engine::Text> forgotPass_btnText;
  engine::RoutineHandle moveRectTransfrom;
  engine::RoutineHandle closeWarningNotification;

  // The controls each operation is bound to.
  engine::ComponentRef<engine::Button> loginButton;
  engine::ComponentRef<engine::Button> registerButton;
  engine::ComponentRef<engine::Button> forgotPassOpenButton;
  engine::ComponentRef<engine::Button> forgotPassCloseButton;
  engine::ComponentRef<engine::Button> gameStatusButton;
  engine::ComponentRef<engine::Button> retryConnectionButton;
  engine::ComponentRef<engine::Button> bannedCloseButton;
  engine::ComponentRef<engine::Button> exitQuitButton;
  engine::ComponentRef<engine::Button> exitCancelButton;
  // The text of the game status pop-up's message.
  engine::ComponentRef<engine::Text> text_info;

 private:
  engine::Routine RunCheck();
  engine::Routine CheckGameStatus();
  engine::Routine CheckLoginRequestAPI();
  engine::Routine LoginRequest(std::string username, std::string password);
  engine::Routine RegisterRequest(std::string username, std::string email, std::string password);
  engine::Routine ForgotPasswordRequest(std::string email);
  engine::Routine Slide(engine::Vec2 from, engine::Vec2 to);
  engine::Routine CloseWarning();

  void BindControls();
  void Bind(engine::ComponentRef<engine::Button>& button, void (AuthUserManager::*operation)());
  void BindSubmit(engine::ComponentRef<engine::InputField>& field,
                  void (AuthUserManager::*operation)());
  void ShowLoading(bool show);
  void SetActive(engine::ObjectRef& object, bool active);
  void ShowGameStatus(const std::string& text);
  void SetForgotButtonBusy(bool busy);
  static std::string TextOf(engine::ComponentRef<engine::InputField>& field);

  std::string appVersion_;
  int checksCompleted_ = 0;
  bool leaving_ = false;  // this scene gave way to Intro before it started
  engine::RoutineHandle checkRoutine_;
  engine::RoutineHandle requestRoutine_;
  engine::RoutineHandle forgotRoutine_;
};

}  // namespace game
