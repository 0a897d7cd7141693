// An item bought on the real backend program, equipped on the lobby's customisation screen
// through the UI's event routing, and worn in the next match as another peer sees it: two game
// peers in this process over an in-memory relay, the backend `partyrun-backend` on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/http/HttpResponse.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendConfig.h"
#include "game/customise/ActiveItemSender.h"
#include "game/customise/CustomizeItemPanel.h"
#include "game/customise/CustomizeManager.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"
#include "game/player/NameTag.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/RoomHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::RoomHarness;

// Path prefix of the entries in the item list; the test appends names such as "Skin_3".
constexpr const char* kList = "CustomizeCanvas/Screen/Sheet/List/Viewport/Content/";

// The shipped settings with coins enough for two purchases.
std::filesystem::path WriteSettings(const std::filesystem::path& folder) {
  std::filesystem::path data = testing_support::SourceDataDir();
  std::ifstream in(data / "config" / "default-settings.json");
  json settings = json::parse(in);
  // Set before the backend starts, so that the account registered later can pay for both items.
  settings["server"]["accounts"]["startingBalances"]["zumCoin"] = 2000;
  // The settings file is written to another folder, so the data folders are named in full from the
  // source data directory.
  settings["server"]["itemDataDir"] = (data / "resources" / "DATA").string();
  settings["server"]["mapDataDir"] = (data / "resources" / "DATA" / "Map Data").string();
  std::filesystem::path file = folder / "settings.json";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path reaches the backend.
  std::ofstream(file) << settings.dump();
  return file;
}

// Builds the match scene as a document. nlohmann turns a braced list of pairs that each start with
// a string into an object and other lists into arrays, so the brace depth matters here.
json Track() {
  json points = json::array();
  // The two points are (-2, 1, 0) and (2, 1, 0). The ground box is 1 high and centred at y = -0.5,
  // so its top is at 0 and players spawn 1 above it.
  for (int i = 0; i < 2; ++i) points.push_back({{"position", {-2 + 4 * i, 1, 0}}});
  json spawner = {{"type", "SpawnPlayers"},
                  {"fields", {{"spawnPoints", points}, {"spawnWaitSeconds", 3.0}}}};
  // Both peers load this same document, so the spawner has view id 12 on each of them.
  return {{"objects",
           {{{"name", "Ground"},
             {"position", {0, -0.5, 0}},
             {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {60, 1, 60}}}}}}}},
            {{"name", "FirstPoint"}, {"tag", "BotDirPoint"}, {"position", {0, 0, 100}}},
            {{"name", "Spawner"},
             {"components", {{{"type", "NetworkView"}, {"fields", {{"viewId", 12}}}}, spawner}}}}}};
}

// Holds one real backend process and two game peers that reach it over HTTP. The backend has to
// come up first, because its address goes into the settings of each peer.
class CustomiseProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose, so the real address is read from the backend's output. The
    // database lies in the temporary folder, so each test starts with its own accounts.
    backend_ = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{
        PARTYRUN_BACKEND_BIN, "--port", "0", "--bind", "127.0.0.1", "--metrics-port", "-1",
        "--config", WriteSettings(folder_.path()).string(), "--db",
        (folder_.path() / "backend.sqlite").string()});
    url_ = e2e::AwaitBaseUrl(*backend_, 20s);
    ASSERT_FALSE(url_.empty()) << backend_->Output();

    RoomHarness::Options options;
    options.peers.peers = 2;
    options.peers.registry = game::MakeGameRegistry();
    // The scene document is copied into the callback, since it is used after this statement ends.
    options.peers.setUp = [this, track = Track()](engine::App& app, int) {
      app.AddService(std::make_unique<engine::Physics>(app));
      engine::InstallAnimation(app);
      engine::Input::Of(app);
      engine::InstallUi(app);
      app.settings().Set(game::BackendConfig::kBaseUrlKey, url_);
      engine::AppScope scope(app);
      app.scenes().AddSceneDocument("Track", track);
    };
    // A reply takes no game time: requests in flight are answered before the clocks move on.
    options.peers.beforeTick = [this](int64_t) {
      for (size_t i = 0; i < h_->size(); ++i) {
        auto& http = game::BackendClient::Of(h_->app(i)).Http();
        for (int wait = 0; wait < 5000 && http.InFlight() > 0; ++wait) {
          http.Wait(std::chrono::milliseconds(2));
          http.Poll();
        }
      }
    };
    h_ = std::make_unique<RoomHarness>(std::move(options));
    ASSERT_TRUE(h_->ConnectAll());
    // The test later calls RunTimeManager::Instance() on both peers, so each needs its own.
    for (int i = 0; i < 2; ++i) {
      h_->peers().With(i, [](engine::App& app) { app.Instantiate("RunTimeManager"); });
    }
  }
  // Googletest calls this even after a failed assertion in SetUp, so either member may be empty.
  // The peers go before the backend they talk to.
  void TearDown() override {
    h_.reset();
    if (backend_) backend_->Stop(SIGTERM);
  }

  // A form post or GET of peer 0's backend client, answered.
  json Ask(const std::string& path, std::vector<std::pair<std::string, std::string>> form = {},
           bool post = true) {
    // Uses the game's own client on peer 0, so the test's sign-in and the game's later requests
    // share it. The client is polled here because no tick runs meanwhile.
    std::optional<engine::HttpResponse> reply;
    h_->peers().With(0, [&](engine::App& app) {
      auto& client = game::BackendClient::Of(app);
      engine::HttpHandle request = post ? client.PostForm(path, form) : client.Get(path);
      auto& http = client.Http();
      for (int wait = 0; wait < 5000 && !request.IsDone(); ++wait) {
        http.Wait(std::chrono::milliseconds(2));
        http.Poll();
      }
      if (request.IsDone()) reply = request.Result();
    });
    // No answer in time gives a null value; a body that is not JSON gives a discarded value
    // instead of an exception.
    if (!reply) return json();
    return json::parse(reply->body, nullptr, false);
  }

  engine::App& app(size_t i) { return h_->app(i); }
  game::CustomizeManager* Manager() { return app(0).FindObjectOfType<game::CustomizeManager>(); }
  bool Click(const std::string& path) {
    bool clicked = false;
    h_->peers().With(0, [&](engine::App& a) { clicked = engine::ClickButton(a, path); });
    // Two frames let the click take effect before the caller's next step.
    h_->Tick(2);
    return clicked;
  }
  // Finds a character by the text of its name tag as the given peer sees it. Null until such a
  // character exists there, which lets RunUntil poll it.
  const game::PlayerSkin* LookOf(size_t peer, const std::string& nickname) {
    for (auto* character : app(peer).FindObjectsWithTag("Player")) {
      auto* tag = character->GetComponent<game::NameTag>();
      if (tag && tag->text == nickname) return character->GetComponent<game::PlayerSkin>();
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the folder outlives the backend whose database is
  // in it.
  testing_support::TempDir folder_;
  std::unique_ptr<e2e::ChildProcess> backend_;
  std::string url_;
  std::unique_ptr<RoomHarness> h_;
};

// Peer 0 buys and equips, and peer 1 is the one checked, so the look has to travel from the screen
// to the backend's profile and on through the room to another peer's copy of the character.
TEST_F(CustomiseProgram, ABoughtSkinAndHatEquippedOnTheScreenAreWornOnAnotherPeer) {
  json registered = Ask("/api/user/attemptregister", {{"username", "Dresser"},
                                                      {"email", "dresser@example.com"},
                                                      {"password", "a-long-secret"},
                                                      {"pass_confirm", "a-long-secret"}});
  ASSERT_EQ(registered.value("success", false), true) << registered.dump();
  json signedIn =
      Ask("/api/user/attemptlogin", {{"login", "Dresser"}, {"password", "a-long-secret"}});
  ASSERT_EQ(signedIn.value("success", false), true) << signedIn.dump();
  // Skin 3 and accessory 2 are the items checked by name at the end as "Astronaut" and "Top Hat".
  for (auto [type, id] : {std::pair{"Skin", "3"}, std::pair{"Accessory", "2"}}) {
    json bought = Ask("/api/user/buyitem", {{"item_id", id}, {"item_type", type}});
    ASSERT_EQ(bought.value("success", false), true) << type << " " << bought.dump();
  }

  // The profile holder loads the account as the "Loading" scene does; then the lobby.
  h_->peers().With(0, [](engine::App& a) {
    auto& holder = a.CreateObject("GameDataManager");
    // The holder must survive two scene loads, "Lobby" and later "Track". Its data is loaded after
    // the purchases, so it can already include them.
    a.DontDestroyOnLoad(holder);
    holder.AddComponent<game::GameDataManager>().LoadUserData();
  });
  h_->peers().With(0, [](engine::App& a) { a.scenes().LoadSceneImmediately("Lobby"); });
  // The entries clicked below exist only once the list has been built.
  ASSERT_TRUE(h_->RunUntil([&] { return Manager() && Manager()->listBuilds() > 0; }, 600));
  h_->Tick(2);

  ASSERT_TRUE(Click("CustomizeCanvas/OpenButton"));
  ASSERT_TRUE(Click(std::string(kList) + "Skin_3"));
  // The skin was clicked on the tab shown at opening; accessories need a change of tab first.
  ASSERT_TRUE(Click("CustomizeCanvas/Screen/Sheet/Tabs/Tab1"));
  ASSERT_TRUE(Click(std::string(kList) + "Accessory_2"));
  ASSERT_TRUE(Click("CustomizeCanvas/Screen/Sheet/DoneButton"));
  // Both sends must have finished, or the profile could be read before the new choice is stored.
  ASSERT_TRUE(h_->RunUntil(
      [&] {
        auto& sender = game::ActiveItemSender::Of(app(0));
        return !sender.InFlight(game::ItemType::Skin) &&
               !sender.InFlight(game::ItemType::Accessory);
      },
      300));
  json profile = Ask("/api/user/getprofile", {}, false);
  EXPECT_EQ(profile["data"].value("activeSkin", ""), "3") << profile.dump();
  EXPECT_EQ(profile["data"].value("activeAccessory", ""), "2") << "stored on the backend";

  // The next match: both players in one room, the map's spawner on each peer.
  for (int i = 0; i < 2; ++i) {
    h_->peers().With(i, [](engine::App&) {
      // Both peers get the same list, and without bots only these two characters are expected.
      game::RunTimeManager::Instance()->UseMatchList({"player0", "player1"});
      game::RunTimeManager::Instance()->includeBots = false;
    });
  }
  net::RoomOptions room;
  room.maxPlayers = 20;
  h_->client(0).CreateRoom("match", room);
  // The room must exist before the second peer can join it by name.
  ASSERT_TRUE(h_->RunUntil([&] { return h_->client(0).InRoom(); }, 200));
  h_->client(1).JoinRoom("match");
  ASSERT_TRUE(h_->RunUntil([&] { return h_->client(1).InRoom(); }, 200));
  for (int i = 0; i < 2; ++i) {
    h_->peers().With(i, [](engine::App& a) { a.scenes().LoadSceneImmediately("Track"); });
  }
  // Waits on peer 1 alone, since only its view of the two characters is checked.
  ASSERT_TRUE(h_->RunUntil([&] { return LookOf(1, "player0") && LookOf(1, "player1"); }, 600));
  // Gives the look time to arrive after the character has appeared; the pointer is fetched
  // afterwards.
  h_->Tick(30);
  const game::PlayerSkin* seen = LookOf(1, "player0");
  ASSERT_NE(seen->mySkinData, nullptr);
  EXPECT_EQ(seen->mySkinData->property.itemName, "Astronaut");
  ASSERT_NE(seen->myAccessoryData, nullptr);
  EXPECT_EQ(seen->myAccessoryData->property.itemName, "Top Hat");
  // The other player bought nothing and must keep "Classic", which shows that the look went to the
  // right character only.
  EXPECT_EQ(LookOf(1, "player1")->mySkinData->property.itemName, "Classic");
}

}  // namespace
