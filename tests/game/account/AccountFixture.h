#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/App.h"
#include "tests/support/ScriptedBackend.h"
#include "tests/support/TempDir.h"

namespace account_testing {

// A backend that knows accounts as the game's sign-in scene and profile holder speak to it:
// registration, sign-in with two cookies, the session check by cookie, statistics, profile,
// logout, reset. Knobs change its answers; every request is recorded by the scripted server.
class FakeAccounts {
 public:
  using Reply = testing_support::ScriptedBackend::Reply;
  using Request = testing_support::ScriptedBackend::Request;

  FakeAccounts();
  std::string BaseUrl() const { return server_->BaseUrl(); }
  std::vector<Request> Requests() const { return server_->Requests(); }
  std::vector<Request> RequestsTo(const std::string& path) const;
  void Stop() { server_->Stop(); }

  // Knobs, set before or between requests.
  void Set(const std::function<void(FakeAccounts&)>& change);
  std::string version = "0.1.0";
  std::string serverStatus = "Running";
  bool statusSuccess = true;
  bool banned = false;
  bool statsSuccess = true;
  bool profileSuccess = true;
  int failStats = 0;  // the next N statistics requests answer 500
  std::string items = R"(["Skin_6","Accessory_2","Emote_10"])";
  std::string gameCoins = "\"250\"";
  // Overrides every answer to a path when set.
  std::map<std::string, Reply> fixed;

 private:
  Reply Answer(const Request& request);
  bool SignedIn(const Request& request) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> passwords_;  // user name -> password
  std::map<std::string, std::string> sessions_;   // cookie pair -> user name
  int nextSession_ = 1;
  std::unique_ptr<testing_support::ScriptedBackend> server_;
};

// One game App with the game's components and content, its backend at a base address.
class AccountApp {
 public:
  explicit AccountApp(const std::string& baseUrl, const testing_support::TempDir& user);
  ~AccountApp();
  engine::App& app() { return *app_; }
  // Frames (each one tick of simulated time) until `done`, sleeping a little between them so
  // replies from the server's threads arrive. False when it did not happen within maxFrames.
  bool Until(const std::function<bool()>& done, int maxFrames = 3000);
  // Frames without waiting for anything.
  void Run(double seconds);
  std::string Scene() const;

 private:
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<engine::AppScope> scope_;
};

}  // namespace account_testing
