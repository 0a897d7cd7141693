// The sign-in flow in the game's window with its embedded backend, from an empty user data
// folder: register, "Account Created!", sign in and reach "Loading"; start again and land in
// "Loading" without typing; log out and land in "AuthUser". Driven through the UI's real event
// routing, with pictures of the sign-in and registration panels and of the banner. Pictures go
// to $PARTYRUN_SHOTS_DIR when it is set, else to a temporary folder.
#include <stb_image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apps/partyrun/GameSetup.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDriver.h"
#include "game/account/AuthUserManager.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kLogin = "Canvas/LoginPanel/Body/";
constexpr const char* kRegister = "Canvas/RegPanel/Body/";

// One run of the game in a window over a user data folder that outlives it.
class WindowedGame {
 public:
  WindowedGame(const testing_support::TempDir& user, std::filesystem::path shots)
      : shots_(std::move(shots)) {
    auto options = testing_support::TestAppOptions(user, partyrun::GameSetup::MakeRegistry());
    options.dataDir = testing_support::SourceDataDir();
    options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    app_ = std::make_unique<engine::App>(std::move(options));
    scope_ = std::make_unique<engine::AppScope>(*app_);
    ok_ = setup_.AddServices(*app_, {});
    std::string error;
    auto window = engine::Window::Create(*app_, engine::WindowOptions{}, &error);
    if (!window) {
      ok_ = false;
      return;
    }
    auto& added = app_->AddService(std::move(window));
    auto renderer = engine::GlRenderer::Create(*app_, added, &error);
    if (!renderer) {
      ok_ = false;
      return;
    }
    renderer_ = &app_->AddService(std::move(renderer));
    ok_ = ok_ && app_->scenes().LoadSceneImmediately("Intro");
  }
  ~WindowedGame() {
    app_->store().Save();
    scope_.reset();
    app_.reset();
  }

  bool ok() const { return ok_; }
  engine::App& app() { return *app_; }
  std::string Scene() const { return app_->scenes().activeSceneName(); }
  // Frames until done; a reply in flight is waited for in real time, not in game time.
  bool Until(const std::function<bool()>& done, int maxFrames = 2000) {
    auto& http = game::BackendClient::Of(*app_).Http();
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      for (int wait = 0; wait < 5000 && http.InFlight() > 0; ++wait) {
        http.Wait(std::chrono::milliseconds(2));
        http.Poll();
      }
      app_->Tick();
    }
    return done();
  }
  void Run(int frames) {
    Until([] { return false; }, frames);
  }
  std::string Banner() {
    return app_->Find("Canvas/WarningPanel/WarningMessage")->GetComponent<engine::Text>()->text;
  }
  // The next drawn frame as a PNG; gives its path.
  std::filesystem::path Picture(const std::string& name) {
    auto path = shots_ / name;
    renderer_->CaptureNextFrame(path.string());
    app_->Tick();
    return path;
  }

 private:
  std::filesystem::path shots_;
  partyrun::GameSetup setup_;
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<engine::AppScope> scope_;
  engine::GlRenderer* renderer_ = nullptr;
  bool ok_ = false;
};

// The share of a picture's pixels near a colour.
double ShareNear(const std::filesystem::path& file, int r, int g, int b) {
  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 3);
  if (!pixels) return -1;
  long near = 0;
  for (long i = 0; i < static_cast<long>(width) * height; ++i) {
    unsigned char* p = pixels + i * 3;
    near += std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
  }
  stbi_image_free(pixels);
  return static_cast<double>(near) / (static_cast<double>(width) * height);
}

void PlayTheFlow() {
  testing_support::TempDir user("partyrun-e2e-signin");
  testing_support::TempDir scratch("partyrun-e2e-signin-shots");
  const char* asked = std::getenv("PARTYRUN_SHOTS_DIR");
  std::filesystem::path shots = asked && *asked ? asked : scratch.path();
  std::filesystem::create_directories(shots);

  {
    WindowedGame game(user, shots);
    ASSERT_TRUE(game.ok());
    auto manager = [&] { return game.app().FindObjectOfType<game::AuthUserManager>(); };
    ASSERT_TRUE(game.Until([&] { return manager() && manager()->checksCompleted() > 0; }));
    EXPECT_EQ(game.Scene(), "AuthUser");
    game.Run(200);  // the first banner slides away and the overlay closes
    auto login = game.Picture("signin-login.png");
    // The sign-in button's pink is on screen.
    EXPECT_GT(ShareNear(login, 237, 51, 115), 0.005) << login;

    ASSERT_TRUE(engine::ClickButton(game.app(), "Canvas/RegPanelButton"));
    ASSERT_TRUE(engine::TypeInto(game.app(), std::string(kRegister) + "Username", "Ann"));
    ASSERT_TRUE(engine::TypeInto(game.app(), std::string(kRegister) + "Email", "ann@example.org"));
    ASSERT_TRUE(engine::TypeInto(game.app(), std::string(kRegister) + "Password", "secret-12"));
    ASSERT_TRUE(
        engine::TypeInto(game.app(), std::string(kRegister) + "ConfirmPassword", "secret-12"));
    game.Run(2);
    game.Picture("signin-register.png");
    ASSERT_TRUE(engine::ClickButton(game.app(), std::string(kRegister) + "RegisterButton"));
    ASSERT_TRUE(game.Until([&] { return game.Banner() == "Account Created!"; }))
        << "banner: " << game.Banner();
    game.Run(10);
    auto banner = game.Picture("signin-banner.png");
    // The banner's warning yellow is on screen.
    EXPECT_GT(ShareNear(banner, 255, 191, 26), 0.02) << banner;

    ASSERT_TRUE(engine::TypeInto(game.app(), std::string(kLogin) + "Password", "secret-12"));
    ASSERT_TRUE(engine::ClickButton(game.app(), std::string(kLogin) + "LoginButton"));
    ASSERT_TRUE(game.Until([&] { return game.Scene() == "Loading"; }))
        << "banner: " << game.Banner();
    EXPECT_EQ(game.app().store().GetString(game::AccountKeys::kAccountUsername), "Ann");
  }
  {
    WindowedGame game(user, shots);
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(game.Until([&] { return game.Scene() == "Loading"; }))
        << "the stored session resumes without typing";
    auto* data = game::GameDataManager::Instance();
    ASSERT_NE(data, nullptr);
    data->LogOut();
    ASSERT_TRUE(game.Until([&] { return game.Scene() == "AuthUser"; }));
    EXPECT_FALSE(game.app().store().HasKey(game::AccountKeys::kAccountSession));
    EXPECT_FALSE(game.app().store().HasKey(game::AccountKeys::kAccountCookie));
  }
  {
    WindowedGame game(user, shots);
    ASSERT_TRUE(game.ok());
    auto manager = [&] { return game.app().FindObjectOfType<game::AuthUserManager>(); };
    ASSERT_TRUE(game.Until([&] { return manager() && manager()->checksCompleted() > 0; }));
    game.Run(5);
    EXPECT_EQ(game.Scene(), "AuthUser") << "after logout the next start asks to sign in";
  }
}

TEST(SignInFlow, RegisterSignInResumeAndLogOutInTheWindow) {
  if (e2e::HasDisplay()) {
    PlayTheFlow();
    return;
  }
  if (!e2e::OnPath("xvfb-run")) GTEST_SKIP() << "no display and no xvfb-run (package xvfb)";
  EXPECT_TRUE(e2e::RunCurrentTestUnderXvfb()) << "failed on the virtual display (output above)";
}

}  // namespace
