#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/partyrun/BackendSetup.h"
#include "engine/core/App.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendConfig.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

class BackendSetupTest : public ::testing::Test {
 protected:
  // An App whose settings name `baseUrl` (empty: none), with the shipped defaults or without.
  void MakeApp(const std::string& baseUrl, bool withDefaults) {
    auto options = testing_support::TestAppOptions(dir_);
    if (withDefaults) {
      options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    }
    options.settings.Set(game::BackendConfig::kBaseUrlKey, baseUrl);
    app_ = std::make_unique<engine::App>(std::move(options));
    scope_ = std::make_unique<engine::AppScope>(*app_);
    capture_ = std::make_unique<engine::LogCapture>(app_->log());
    setup_.AddClient(*app_);
  }

  // Frames until the request settles; the cap only keeps a broken test from hanging.
  engine::HttpResponse Get(const std::string& path) {
    engine::HttpHandle request = game::BackendClient::Of(*app_).Get(path);
    for (int i = 0; i < 5000 && !request.IsDone(); ++i) {
      app_->Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(request.IsDone());
    return request.Result();
  }

  void TearDown() override {
    capture_.reset();
    scope_.reset();
    app_.reset();
  }

  testing_support::TempDir dir_;
  // Before the App, as the program holds it: the backend outlives the client.
  partyrun::BackendSetup setup_;
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<engine::AppScope> scope_;
  std::unique_ptr<engine::LogCapture> capture_;
};

TEST_F(BackendSetupTest, WithoutABaseAddressTheEmbeddedBackendAnswers) {
  MakeApp("", true);
  ASSERT_TRUE(setup_.Embedded());
  EXPECT_EQ(setup_.BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(game::BackendClient::Of(*app_).BaseUrl(), setup_.BaseUrl());
  EXPECT_TRUE(capture_->Contains("embedded backend at " + setup_.BaseUrl()));
  engine::HttpResponse reply = Get("/gamesetting");
  ASSERT_FALSE(reply.Failed()) << reply.error;
  auto body = nlohmann::json::parse(reply.body);
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["settings"]["server_status"], "Running");
  EXPECT_FALSE(body["settings"]["version"].get<std::string>().empty());
}

TEST_F(BackendSetupTest, AConfiguredBaseAddressStartsNoBackend) {
  MakeApp("http://backend.example.org:8080/", true);
  EXPECT_FALSE(setup_.Embedded());
  // The trailing "/" would double up with the paths appended to it.
  EXPECT_EQ(game::BackendClient::Of(*app_).BaseUrl(), "http://backend.example.org:8080");
  EXPECT_FALSE(capture_->Contains("embedded backend"));
}

TEST_F(BackendSetupTest, AnEmbeddedBackendThatCannotStartIsLoggedNotThrown) {
  MakeApp("", false);  // no default settings, so no seed separator: the service refuses to start
  EXPECT_FALSE(setup_.Embedded());
  EXPECT_TRUE(capture_->Contains(engine::LogLevel::Error, "embedded backend did not start"));
  engine::HttpResponse reply = Get("/gamesetting");
  EXPECT_TRUE(reply.transportFailed);
}

}  // namespace
