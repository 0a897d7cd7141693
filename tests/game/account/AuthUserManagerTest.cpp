// The sign-in scene as a player meets it: the real scene file, driven through the UI's event
// routing (clicks, taps, typing, Tab and Return) against a backend on loopback.
#include "game/account/AuthUserManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDriver.h"
#include "game/account/IntroManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/PlayerData.h"
#include "tests/game/account/AccountFixture.h"

namespace game {
namespace {

using account_testing::AccountApp;
using account_testing::FakeAccounts;

// The panel prefixes end in a slash so that At can put a child's name straight after them. kBanner
// has none, because BannerPos looks up the banner object itself and BannerText adds its own
// "/WarningMessage".
constexpr const char* kLogin = "Canvas/LoginPanel/Body/";
constexpr const char* kRegister = "Canvas/RegPanel/Body/";
constexpr const char* kForgot = "Canvas/ForgotPassPanel/Panel/Body/";
constexpr const char* kBanner = "Canvas/WarningPanel";

std::string At(const char* panel, const char* name) {
  return std::string(panel) + name;
}

// The backend and the user directory belong to the fixture while the app can be replaced, so one
// test can start the game several times against the same accounts and saved files. Tests set up
// the backend first, then call Start, then act through Type, Click and Key, which go through the
// UI. Work that waits on the backend needs Until, as its result shows up only some ticks later.
class SignInScene : public ::testing::Test {
 protected:
  // Starts the game as a window does: Intro, then the sign-in scene, until its checks are done.
  void Start() {
    // The capture is attached to the app's log, so it goes first. The old app must also be gone
    // before a new one opens the same user directory.
    log_.reset();
    app_.reset();
    app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
    // Attached before Intro loads, so the lines logged by the first checks are captured too.
    log_ = std::make_unique<engine::LogCapture>(app().log());
    ASSERT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
    // There is no sign-in manager while Intro is still the active scene, so the pointer is tested
    // before the count is read. A check that fails for lack of a connection counts as completed
    // too, so this wait also ends in the tests where the backend is down.
    ASSERT_TRUE(app_->Until([&] { return Manager() && Manager()->checksCompleted() > 0; }));
    Settle();
  }
  // The loading overlay takes half a second to close.
  void Settle() {
    // The condition is never true, so Until uses up its whole limit of 30, and the false it
    // returns is of no interest.
    app_->Until([] { return false; }, 30);
  }
  engine::App& app() { return app_->app(); }
  AuthUserManager* Manager() { return app().FindObjectOfType<AuthUserManager>(); }
  // A missing object and an inactive one both give false, so a check that something is not shown
  // does not tell the two apart.
  bool Shown(const std::string& path) {
    auto* object = app().Find(path);
    return object && object->activeInHierarchy();
  }
  std::string BannerText() {
    return app().Find(std::string(kBanner) + "/WarningMessage")->GetComponent<engine::Text>()->text;
  }
  engine::Vec2 BannerPos() {
    return app().Find(kBanner)->GetComponent<engine::RectTransform>()->anchoredPosition;
  }
  // Unlike Shown, this asks whether the overlay exists at all; an overlay that was found but
  // inactive would still count.
  bool Overlay() { return app().Find("Canvas/LoadingOverlay") != nullptr; }
  // HasKey is asked first so that a missing key gives nullopt and not some default text. The value
  // is read through PlayerData because the session keys are not kept as plain text in the store.
  std::optional<std::string> Stored(const char* key) {
    if (!app().store().HasKey(key)) return std::nullopt;
    return PlayerData::For(app()).GetString(key);
  }
  void Type(const std::string& path, const std::string& text) {
    ASSERT_TRUE(engine::TypeInto(app(), path, text)) << path;
  }
  void Click(const std::string& path) { ASSERT_TRUE(engine::ClickButton(app(), path)) << path; }
  // Sets the text directly instead of sending key presses, so it works whichever field is
  // selected.
  void Clear(const std::string& path) {
    app().Find(path)->GetComponent<engine::InputField>()->SetText("");
  }
  // The ticks after the tap let the scene handle the key before the caller checks the result.
  void Key(engine::Key key) {
    engine::Input::Of(app()).Scripted().TapKey(key);
    app().Tick(2);
  }
  // Gives false when the wait runs out, so callers wrap it in ASSERT_TRUE.
  bool Reaches(const char* scene) {
    return app_->Until([&] { return app().scenes().activeSceneName() == scene; });
  }
  void Register(const std::string& name, const std::string& password) {
    Click("Canvas/RegPanelButton");
    Type(At(kRegister, "Username"), name);
    Type(At(kRegister, "Email"), name + "@example.org");
    Type(At(kRegister, "Password"), password);
    Type(At(kRegister, "ConfirmPassword"), password);
    Click(At(kRegister, "RegisterButton"));
    ASSERT_TRUE(app_->Until([&] { return BannerText() == "Account Created!"; }));
  }

  // Members are destroyed in reverse order: the capture, then the app, and only then the directory
  // and the backend that the app uses.
  FakeAccounts backend_;
  testing_support::TempDir user_;
  std::unique_ptr<AccountApp> app_;
  std::unique_ptr<engine::LogCapture> log_;
};

TEST_F(SignInScene, AFirstStartChecksTheGameThenWaitsOnTheSignInPanel) {
  Start();
  EXPECT_EQ(app().scenes().activeSceneName(), "AuthUser");
  auto heard = backend_.Requests();
  // The play time reporter of the run reports from the first scene on, beside the sign-in.
  std::erase_if(heard, [](const auto& request) { return request.path == "/api/user/playtime"; });
  // An ASSERT, because the lines below index the first two entries. Their order is part of the
  // check: the game status is asked before the session.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0].path, "/gamesetting");
  EXPECT_EQ(heard[1].path, "/api/user/checklogin");
  EXPECT_EQ(heard[1].cookie, "") << "no session stored, no Cookie header";
  EXPECT_TRUE(Shown("Canvas/LoginPanel"));
  EXPECT_TRUE(Shown("Canvas/RegPanelButton"));
  EXPECT_FALSE(Shown("Canvas/RegPanel"));
  EXPECT_FALSE(Shown("Canvas/LoginPanelButton"));
  EXPECT_FALSE(Overlay());
  // With no session to resume, the session check ends in this message and the player stays on the
  // panel.
  EXPECT_EQ(BannerText(), "Not signed in");
  EXPECT_EQ(app().Find("Canvas/GameVersion")->GetComponent<engine::Text>()->text, "RELEASE_0.1.0");
  // The log line says that the game's version is the same as the backend's.
  EXPECT_TRUE(log_->Contains("Versi game sama dengan versi di backend."));
}

TEST_F(SignInScene, ButtonsValidateInTheirOwnOrderBeforeAnythingIsSent) {
  Start();
  struct Case {
    const char* user;
    const char* password;
    const char* banner;  // empty: the sign-in request is sent
  };
  const Case logins[] = {
      {"", "pw", "Empty Field"},
      {"ann", "", "Empty Field"},
      {"ann@mail.com", "pw", "Input must be Username not email!"},
      {"ann@mail.org", "pw", ""},  // an address at another domain is sent as a user name
  };
  for (const Case& c : logins) {
    Clear(At(kLogin, "Username"));
    Clear(At(kLogin, "Password"));
    // The backend counts requests over the whole test, so each row compares with the count just
    // before it: unchanged for a refused input, one more for a sent one.
    size_t before = backend_.RequestsTo("/api/user/attemptlogin").size();
    if (*c.user) Type(At(kLogin, "Username"), c.user);
    if (*c.password) Type(At(kLogin, "Password"), c.password);
    Click(At(kLogin, "LoginButton"));
    // A message from validation is there as soon as the click returns, so it is checked without
    // waiting. The other branch has to wait for the backend's answer.
    if (*c.banner) {
      EXPECT_EQ(BannerText(), c.banner) << c.user;
      EXPECT_EQ(backend_.RequestsTo("/api/user/attemptlogin").size(), before) << c.user;
    } else {
      EXPECT_TRUE(app_->Until([&] { return BannerText() == "Wrong Password/Username"; }));
      EXPECT_EQ(backend_.RequestsTo("/api/user/attemptlogin").size(), before + 1);
      // The inputs keep their text after a refusal.
      EXPECT_EQ(app().Find(At(kLogin, "Username"))->GetComponent<engine::InputField>()->text(),
                c.user);
    }
  }

  Click("Canvas/RegPanelButton");
  struct RegisterCase {
    const char* user;
    const char* email;
    const char* password;
    const char* confirm;
    const char* banner;
  };
  // The first row breaks two rules at once, an empty email and a wrong confirmation, so its banner
  // shows which check runs first. In the last row both passwords are empty and therefore equal, so
  // it passes the confirmation and is stopped by the emptiness check.
  const RegisterCase registrations[] = {
      // The confirmation is checked before emptiness.
      {"bob", "", "secret12", "secret13", "Confirm Password Wrong"},
      {"bob", "", "secret12", "secret12", "Empty Field"},
      {"", "b@x.org", "secret12", "secret12", "Empty Field"},
      {"bob", "b@x.org", "", "", "Empty Field"},
  };
  for (const RegisterCase& c : registrations) {
    // All four fields are emptied for each row, because typing adds to old text and the empty
    // values of a row are not typed at all.
    for (const char* field : {"Username", "Email", "Password", "ConfirmPassword"}) {
      Clear(At(kRegister, field));
    }
    if (*c.user) Type(At(kRegister, "Username"), c.user);
    if (*c.email) Type(At(kRegister, "Email"), c.email);
    if (*c.password) Type(At(kRegister, "Password"), c.password);
    if (*c.confirm) Type(At(kRegister, "ConfirmPassword"), c.confirm);
    Click(At(kRegister, "RegisterButton"));
    EXPECT_EQ(BannerText(), c.banner) << c.user << "/" << c.email;
  }
  // One check after the loop covers every row, since none of them may reach the backend.
  EXPECT_TRUE(backend_.RequestsTo("/api/user/attemptregister").empty());
}

TEST_F(SignInScene, RegisteringAndSigningInByKeyboardReachesLoadingAndKeepsOnlyTheSession) {
  Start();
  Register("ann", "secret12");
  EXPECT_TRUE(Shown("Canvas/LoginPanel")) << "the sign-in panel follows a registration";
  EXPECT_TRUE(log_->Contains("Success: True"));
  auto form = backend_.RequestsTo("/api/user/attemptregister").at(0).body;
  // The body is form-encoded, which turns the @ of the address into %40.
  EXPECT_EQ(form, "username=ann&email=ann%40example.org&password=secret12&pass_confirm=secret12");

  // The user name is filled in; Tab moves on to the password, Return signs in.
  auto* name = app().Find(At(kLogin, "Username"))->GetComponent<engine::InputField>();
  EXPECT_EQ(name->text(), "ann");
  // Tab moves on from the selected field, so the test selects the user name first.
  engine::EventSystem::Of(app()).SetSelected(&name->gameObject());
  Key(engine::Key::Tab);
  EXPECT_EQ(engine::EventSystem::Of(app()).selected(), app().Find(At(kLogin, "Password")));
  // No path is given here: the keys go to whichever field is selected, so the masked text below
  // also shows that Tab moved the typing to the password.
  engine::Input::Of(app()).Scripted().TypeText("secret12");
  app().Tick(1);
  auto* password = app().Find(At(kLogin, "Password"));
  // Eight typed characters give eight asterisks. The field's own display text and the Text child
  // drawn on screen are checked separately, as either one could show the password.
  EXPECT_EQ(password->GetComponent<engine::InputField>()->displayText(), "********");
  EXPECT_EQ(password->transform().Find("Text")->gameObject().GetComponent<engine::Text>()->text,
            "********")
      << "the password is masked on screen";
  Key(engine::Key::Return);
  ASSERT_TRUE(Reaches("Loading"));

  EXPECT_EQ(backend_.RequestsTo("/api/user/attemptlogin").at(0).body,
            "login=ann&password=secret12");
  // The two cookie pairs are read through PlayerData, the name, id and login type straight from
  // the store; a reader has to use the same way in as the writer.
  EXPECT_EQ(Stored(AccountKeys::kAccountSession), "ci_session=s1");
  EXPECT_EQ(Stored(AccountKeys::kAccountCookie), "remember_token=r1");
  EXPECT_EQ(app().store().GetString(AccountKeys::kAccountUsername), "ann");
  EXPECT_EQ(app().store().GetInt(AccountKeys::kAccountId), 42);
  EXPECT_EQ(app().store().GetString(AccountKeys::kLoginType), "manual");
  EXPECT_FALSE(app().store().HasKey(AccountKeys::kAccSession)) << "no password on the device";
  // Saving first makes the file hold the current values, so the search below runs over what really
  // ends up on disk.
  ASSERT_TRUE(app().store().Save());
  std::ifstream file(app().store().file());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().find("secret12"), std::string::npos);
  EXPECT_FALSE(log_->Contains("secret12")) << "the password is never logged";
}

TEST_F(SignInScene, TheNextStartResumesTheStoredSessionWithoutTyping) {
  Start();
  Register("ann", "secret12");
  Type(At(kLogin, "Password"), "secret12");
  Click(At(kLogin, "LoginButton"));
  ASSERT_TRUE(Reaches("Loading"));
  // Ends the first run completely, so the next one knows only what was saved in the user
  // directory.
  log_.reset();
  app_.reset();

  // Started by hand and not with Start, which waits for the sign-in manager's checks, while this
  // run goes on to Loading.
  app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
  ASSERT_TRUE(Reaches("Loading"));
  auto checks = backend_.RequestsTo("/api/user/checklogin");
  EXPECT_EQ(checks.back().cookie, "remember_token=r1; ci_session=s1") << "both stored pairs";
  // The single request is the typed sign-in from the first run, so the second run got in through
  // the session check alone.
  EXPECT_EQ(backend_.RequestsTo("/api/user/attemptlogin").size(), 1u);

  // A day later the session pair has run out: the remember token resumes, is used up, and the
  // new pair the backend sets is the one kept for the next start.
  backend_.ExpireSessions();
  log_.reset();
  app_.reset();
  app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
  ASSERT_TRUE(Reaches("Loading"));
  // Both numbers have moved on from s1 and r1, so the app replaced both stored pairs with those
  // the backend set when it accepted the remember token.
  EXPECT_EQ(Stored(AccountKeys::kAccountSession), "ci_session=s2");
  EXPECT_EQ(Stored(AccountKeys::kAccountCookie), "remember_token=r2");
  log_.reset();
  app_.reset();
  app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
  ASSERT_TRUE(Reaches("Loading"));
  // One more start shows that the new pairs are also the ones sent. Had the app kept r1, it would
  // now offer a token that is already used up.
  EXPECT_EQ(backend_.RequestsTo("/api/user/checklogin").back().cookie,
            "remember_token=r2; ci_session=s2");
}

TEST_F(SignInScene, AnOldStoredPasswordIsDeletedAndNeverSent) {
  {
    // The block ends this app before Start opens the same user directory, so the value reaches the
    // next run only through the saved files.
    AccountApp earlier(backend_.BaseUrl(), user_);
    PlayerData::For(earlier.app()).SetString(AccountKeys::kAccSession, "ann,secret12");
  }
  Start();
  EXPECT_FALSE(app().store().HasKey(AccountKeys::kAccSession));
  EXPECT_TRUE(backend_.RequestsTo("/api/user/attemptlogin").empty());
  EXPECT_EQ(app().scenes().activeSceneName(), "AuthUser");
}

TEST_F(SignInScene, AnUnreadableSessionValueCountsAsAbsent) {
  {
    AccountApp earlier(backend_.BaseUrl(), user_);
    // Written past PlayerData, so the later read through PlayerData cannot make sense of it. The
    // remember token below is written the proper way and stays readable.
    earlier.app().store().SetString(AccountKeys::kAccountSession, "ci_session=typed-in-clear");
    PlayerData::For(earlier.app()).SetString(AccountKeys::kAccountCookie, "remember_token=r9");
  }
  Start();
  // Only the readable pair is sent; the bad session leaves no empty ci_session entry in the
  // header.
  EXPECT_EQ(backend_.RequestsTo("/api/user/checklogin").at(0).cookie, "remember_token=r9");
}

TEST_F(SignInScene, TheStatusCheckStopsOnAnOlderAppOrMaintenance) {
  struct Case {
    const char* version;
    const char* status;
    bool success;
    const char* popUpText;  // empty: no pop-up, the session check follows
    bool update;
  };
  // The game itself is 0.1.0. A backend at 0.2.0 asks for an update, while one at 0.0.9 lets the
  // game go on. The two Maintenance rows differ only in the success flag: the status stops the
  // player only when the reply is a success.
  const Case cases[] = {
      {"0.2.0", "Running", true, "Please update your game in playstore", true},
      {"0.1.0", "Maintenance", true, "Closed for maintenance", false},
      {"0.1.0", "Maintenance", false, "", false},  // a refusal goes on whatever it says
      {"0.0.9", "Running", true, "", false},       // newer than the backend: a tester
  };
  for (const Case& c : cases) {
    // Every row sets all three values, so nothing carries over from the row before.
    backend_.Set([&](FakeAccounts& b) {
      b.version = c.version;
      b.serverStatus = c.status;
      b.statusSuccess = c.success;
    });
    // The backend outlives the restarts in this loop, so each row counts from here: one more
    // session check without a pop-up, none with one.
    size_t checks = backend_.RequestsTo("/api/user/checklogin").size();
    Start();
    bool popUp = *c.popUpText != '\0';
    EXPECT_EQ(Shown("Canvas/GameStatusPopUp"), popUp) << c.version << " " << c.status;
    EXPECT_EQ(Manager()->isGameUpdate, c.update) << c.version;
    EXPECT_FALSE(Overlay()) << c.version;
    EXPECT_EQ(backend_.RequestsTo("/api/user/checklogin").size(), checks + (popUp ? 0 : 1))
        << c.version << " " << c.status;
    if (popUp) {
      EXPECT_EQ(app()
                    .Find("Canvas/GameStatusPopUp/Panel/Body/text_info")
                    ->GetComponent<engine::Text>()
                    ->text,
                c.popUpText);
    }
    if (std::string(c.version) == "0.0.9") {
      // This line says that the game's version is above the backend's.
      EXPECT_TRUE(log_->Contains("Versi game di atas versi di backend."));
    }
  }
}

TEST_F(SignInScene, NoConnectionShowsThePopUpAndRetryRunsTheCheckAgain) {
  FakeAccounts::Reply down;
  down.status = 503;
  down.body = "unavailable";
  // The fixed reply replaces the normal answer for this path only, so the session check would
  // still work if the game asked for it.
  backend_.Set([&](FakeAccounts& b) { b.fixed["/gamesetting"] = down; });
  Start();
  EXPECT_EQ(BannerText(), "No internet connection!");
  EXPECT_TRUE(Shown("Canvas/InternetConnectionPopUp"));
  EXPECT_TRUE(Overlay()) << "the loading overlay stays while nothing is known";
  EXPECT_TRUE(backend_.RequestsTo("/api/user/checklogin").empty());
  EXPECT_TRUE(log_->Contains(engine::LogLevel::Error, "Error: "));

  // Dropping the fixed reply brings the normal answer back before the retry is clicked.
  backend_.Set([](FakeAccounts& b) { b.fixed.clear(); });
  Click("Canvas/InternetConnectionPopUp/Panel/Body/RetryButton");
  ASSERT_TRUE(app_->Until([&] { return !backend_.RequestsTo("/api/user/checklogin").empty(); }));
  // The failed check was the first to complete and the retry is the second. The request alone is
  // not enough to wait for, as its answer still has to be handled.
  ASSERT_TRUE(app_->Until([&] { return Manager()->checksCompleted() == 2; }));
  Settle();
  EXPECT_FALSE(Shown("Canvas/InternetConnectionPopUp"));
  EXPECT_FALSE(Overlay());
}

TEST_F(SignInScene, ABannedAccountSeesThePopUpAtTheSessionCheck) {
  backend_.Set([](FakeAccounts& b) { b.banned = true; });
  Start();
  EXPECT_TRUE(Shown("Canvas/BannedWarningPopUp"));
  // A ban is a definite answer, so the overlay closes here, unlike when there is no connection.
  EXPECT_FALSE(Overlay());
  Click("Canvas/BannedWarningPopUp/Panel/Body/OkButton");
  EXPECT_FALSE(Shown("Canvas/BannedWarningPopUp"));
}

TEST_F(SignInScene, ASecondMessageRestartsTheBannerSlide) {
  Start();
  // Both places are taken from the manager, so the test does not depend on the layout's numbers.
  engine::Vec2 hidden = Manager()->warning_currentPos;
  engine::Vec2 shown = Manager()->warning_targetPos;
  // Four seconds outlast the message that the start itself put on the banner, so the slides below
  // begin from rest.
  app_->Run(4.0);
  EXPECT_EQ(BannerPos(), hidden) << "the first message has slid out";

  // Counted from "first", the banner is in place at 0.2 s and "second" arrives at 1.0 s. The check
  // at about 3.5 s is past the first message's three seconds but only 2.5 s into the second's. The
  // last one is about 3.2 s after the second, so the banner is gone.
  Manager()->DisplayWarning("first");
  app_->Run(0.2);
  EXPECT_EQ(BannerPos(), shown);
  app_->Run(0.8);
  Manager()->DisplayWarning("second");
  EXPECT_EQ(BannerText(), "second") << "the text changes at once";
  app().Tick(1);
  EXPECT_NE(BannerPos(), shown) << "it slides in again from its hidden place";
  app_->Run(2.5);
  EXPECT_EQ(BannerPos(), shown) << "3 s after the first it is still there";
  app_->Run(0.7);
  EXPECT_EQ(BannerPos(), hidden) << "and gone 3 s after the second";
}

TEST_F(SignInScene, EscapeOpensTheExitPanelWhichCancelsOrQuits) {
  Start();
  Key(engine::Key::Escape);
  EXPECT_TRUE(Shown("Canvas/ExitGamePanel"));
  Click("Canvas/ExitGamePanel/Panel/Body/CancelButton");
  EXPECT_FALSE(Shown("Canvas/ExitGamePanel"));
  EXPECT_FALSE(app().quitRequested());
  // Escape has to work again after a cancel, so the panel is opened a second time and not reused.
  Key(engine::Key::Escape);
  Click("Canvas/ExitGamePanel/Panel/Body/QuitButton");
  // Quitting only raises a request that the app holds, which lets the test read it after the
  // click.
  EXPECT_TRUE(app().quitRequested());
}

TEST_F(SignInScene, APasswordResetShowsItsBusyButtonThenTheBackendsAnswer) {
  Start();
  Click(At(kLogin, "ForgotButton"));
  ASSERT_TRUE(Shown("Canvas/ForgotPassPanel"));
  Click(At(kForgot, "SubmitButton"));
  EXPECT_EQ(BannerText(), "Input cannot be empty!");
  Type(At(kForgot, "Email"), "ann");
  Click(At(kForgot, "SubmitButton"));
  EXPECT_EQ(BannerText(), "Input must be correct!");
  Type(At(kForgot, "Email"), "@example.org");
  Click(At(kForgot, "SubmitButton"));
  // The same button is read again after the answer, which works because the scene stays loaded
  // throughout.
  auto* submit = app().Find(At(kForgot, "SubmitButton"))->GetComponent<engine::Button>();
  EXPECT_FALSE(submit->interactable);
  EXPECT_TRUE(Shown(At(kForgot, "SubmitButton/Loading_UI")));
  EXPECT_FALSE(Shown(At(kForgot, "SubmitButton/Label")));
  // One second is still inside the 1.5 s pause, so nothing may have been sent yet.
  app_->Run(1.0);
  EXPECT_TRUE(backend_.RequestsTo("/api/user/attemptforgot").empty()) << "sent after 1.5 s";
  // The backend's refusal is shown word for word, and the button must become usable again after
  // it, so that the player can retry.
  ASSERT_TRUE(app_->Until([&] { return BannerText() == "No mail server is configured"; }));
  EXPECT_EQ(backend_.RequestsTo("/api/user/attemptforgot").at(0).body, "email=ann%40example.org");
  EXPECT_TRUE(submit->interactable);
  EXPECT_TRUE(Shown(At(kForgot, "SubmitButton/Label")));
  EXPECT_FALSE(Shown(At(kForgot, "SubmitButton/Loading_UI")));
  EXPECT_TRUE(log_->Contains("Success: False"));
  Click(At(kForgot, "CloseButton"));
  EXPECT_FALSE(Shown("Canvas/ForgotPassPanel"));
}

TEST_F(SignInScene, OnAHandheldDeviceTapsWorkTheSameAsClicks) {
  // The device kind has to be set before the scene loads, so the steps of Start are repeated here
  // with the setting in between. No log is captured in this test.
  app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
  app().settings().Set(engine::Input::kDeviceKindSetting, "handheld");
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
  ASSERT_TRUE(app_->Until([&] { return Manager() && Manager()->checksCompleted() > 0; }));
  Settle();
  auto tap = [&](const std::string& path) {
    auto centre = engine::ScreenCenterOf(app(), path);
    ASSERT_TRUE(centre) << path;
    // The touch starts and ends at the same point, so it counts as a tap and not as a drag.
    engine::DragTouch(app(), 1, *centre, *centre, 1, true);
    app().Tick(1);
  };
  tap("Canvas/RegPanelButton");
  EXPECT_TRUE(Shown("Canvas/RegPanel"));
  tap("Canvas/LoginPanelButton");
  EXPECT_TRUE(Shown("Canvas/LoginPanel"));
  // With both fields empty this gives the same message as a click, so taps go through the same
  // validation.
  tap(At(kLogin, "LoginButton"));
  EXPECT_EQ(BannerText(), "Empty Field");
}

}  // namespace
}  // namespace game
