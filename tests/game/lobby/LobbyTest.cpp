// The "Loading" and "Lobby" scenes of real content over an in-memory room service, driven through
// the UI's event routing as a player would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/lobby/ConnectAndLoad.h"
#include "game/lobby/RoomCode.h"
#include "game/lobby/RoomManager.h"
#include "game/lobby/RoomPlayerList.h"
#include "game/match/RunTimeManager.h"
#include "tests/support/RoomHarness.h"

namespace {

// Drives one or two simulated players through connecting, entering the lobby, creating and joining
// rooms, and leaving again. Each test starts from the fixture, which gives every peer its own app
// and room client on one shared harness. Input goes in through clicks, typed text and keys, and
// results are read back from labels, active flags and the client's room. Effects on another peer
// need harness ticks to arrive, so the tests wait with a tick budget before they check. Most tests
// must bring a peer to the lobby first, since the panels they use exist only there.
constexpr const char* kCanvas = "Canvas";
constexpr const char* kRoom = "Canvas/RoomPanel";

class Lobby : public ::testing::Test {
 protected:
  // Two peers unless a derived fixture asks for another number. A peer stays unconnected until a
  // test opens a scene on it.
  explicit Lobby(int peers = 2) {
    testing_support::RoomHarness::Options options;
    options.peers.peers = peers;
    options.peers.registry = game::MakeGameRegistry();
    // Any value of the variable turns console logging on, even an empty one, because only its
    // presence is checked.
    options.peers.logToConsole = getenv("LOBBY_LOG") != nullptr;
    // The only region with an address. The retry test relies on this: a stored region of "mars"
    // finds nothing to connect to.
    options.service.client.regions = {{"asia", testing_support::RoomHarness::kAddress}};
    options.peers.setUp = [](engine::App& app, int) {
      engine::Input::Of(app);
      engine::InstallUi(app);
    };
    harness_ = std::make_unique<testing_support::RoomHarness>(std::move(options));
  }

  // The same index picks the app and the room client of one player, so app(1) and client(1) belong
  // together.
  engine::App& app(size_t i) { return harness_->app(i); }
  net::RoomClient& client(size_t i) { return harness_->client(i); }

  void Open(size_t i, const std::string& scene) {
    harness_->peers().With(i, [&](engine::App& a) { a.scenes().LoadSceneImmediately(scene); });
  }
  // The name alone is not enough: the scene must also have finished loading before its objects are
  // used.
  bool InScene(size_t i, const std::string& scene) {
    return app(i).scenes().activeSceneName() == scene && !app(i).scenes().loading();
  }
  // The result is taken before the two settling ticks, so it tells whether the lobby came up
  // within the budget. The ticks run in either case.
  bool ReachLobby(size_t i, int ticks = 600) {
    Open(i, "Loading");
    bool reached = harness_->RunUntil([&] { return InScene(i, "Lobby"); }, ticks);
    harness_->Tick(2);  // the new scene's objects start
    return reached;
  }
  // A missing object or a missing text component gives a string with the path in it. A failed
  // comparison then says which label was absent, and nothing dereferences null.
  std::string TextAt(size_t i, const std::string& path) {
    engine::GameObject* object = app(i).Find(path);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<none at " + path + ">";
  }
  // False for a path that is not found as well as for a hidden object, so an expectation of false
  // does not prove that the object exists.
  bool Active(size_t i, const std::string& path) {
    engine::GameObject* object = app(i).Find(path);
    return object && object->activeInHierarchy();
  }
  // The result says whether the click reached the button, not whether the game acted on it. The
  // START test clicks successfully while its start count stays at 0.
  bool Click(size_t i, const std::string& path) {
    bool clicked = false;
    harness_->peers().With(i, [&](engine::App& a) { clicked = engine::ClickButton(a, path); });
    return clicked;
  }
  bool Type(size_t i, const std::string& path, const std::string& text) {
    bool typed = false;
    harness_->peers().With(i, [&](engine::App& a) { typed = engine::TypeInto(a, path, text); });
    return typed;
  }
  // Copies the rows out while the peer's app is in use. Without a player list the result is empty,
  // so waiting for a row count also waits for the list to appear.
  std::vector<std::string> Rows(size_t i) {
    std::vector<std::string> rows;
    harness_->peers().With(i, [&](engine::App& a) {
      if (auto* list = a.FindObjectOfType<game::RoomPlayerList>()) rows = list->RowTexts();
    });
    return rows;
  }
  // Returns false when the budget runs out before the condition holds. Tests also pass a condition
  // that is always false, simply to let a number of ticks go by.
  bool Until(const std::function<bool()>& done, int ticks = 300) {
    return harness_->RunUntil(done, ticks);
  }
  // Peer 0 creates a room by its button; returns the code shown.
  std::string CreateRoom() {
    // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot stand
    // in a function that returns a string. After a failure the function still runs on and returns
    // whatever the label shows.
    EXPECT_TRUE(Click(0, "Canvas/MainPanel/CreateButton"));
    EXPECT_TRUE(Until([&] { return Active(0, kRoom) && client(0).InRoom(); }));
    // The panel can be active before its labels are filled, so a few more ticks pass before the
    // code is read.
    Until([] { return false; }, 5);
    return TextAt(0, "Canvas/RoomPanel/RoomCode");
  }
  // Presses Join but does not wait for the answer, which lets callers check refusals as well as
  // successes. A failed ASSERT leaves only this helper, and the calling test goes on.
  void JoinByCode(size_t i, const std::string& code) {
    // The field keeps what was typed before, as a field should; the player clears it.
    app(i).Find("Canvas/MainPanel/RoomCode")->GetComponent<engine::InputField>()->SetText("");
    ASSERT_TRUE(Type(i, "Canvas/MainPanel/RoomCode", code));
    ASSERT_TRUE(Click(i, "Canvas/MainPanel/JoinButton"));
  }

  std::unique_ptr<testing_support::RoomHarness> harness_;
};

TEST_F(Lobby, WithNoStoredRegionTheGameConnectsToAsiaAndOpensTheLobby) {
  // Guards the premise: with a region already stored, the test would not exercise the default
  // choice.
  ASSERT_FALSE(app(0).store().HasKey(game::ConnectAndLoad::kRegionKey));
  ASSERT_TRUE(ReachLobby(0));
  EXPECT_EQ(client(0).Region(), "asia");
  EXPECT_TRUE(Active(0, "Canvas/MainPanel"));
  EXPECT_FALSE(Active(0, kRoom));
  EXPECT_EQ(TextAt(0, "Canvas/RegionPanel/RegionInfo"), "Server Region (asia)");
  EXPECT_NE(app(0).Find("Canvas/RegionPanel/Buttons/Region_asia"), nullptr);
  // The ping label needs time to get its first measurement. Its number varies, so only the "Ping:
  // " part is looked for.
  Until([] { return false; }, 80);
  EXPECT_NE(TextAt(0, "Canvas/Ping").find("Ping: "), std::string::npos);
  // The harness holds two peers, but only peer 0 has connected, so one player is online.
  EXPECT_EQ(TextAt(0, "Canvas/Online/Players"), "1");
}

TEST_F(Lobby, AnUnknownRegionOffersARetryAndBacksOffInsteadOfHanging) {
  app(0).store().SetString(game::ConnectAndLoad::kRegionKey, "mars");
  // The capture must start before the scene opens, or the first failed attempt would be missing
  // from the count below.
  engine::LogCapture log(app(0).log());
  Open(0, "Loading");
  ASSERT_TRUE(Until([&] { return Active(0, "Canvas/Card/RetryButton"); }, 50));
  EXPECT_NE(TextAt(0, "Canvas/Card/Status").find("Cannot reach the game server"),
            std::string::npos);
  EXPECT_NE(TextAt(0, "Canvas/Card/Status").find("Retrying in 1 s"), std::string::npos);
  // By itself it tries again after the backoff, and doubles the next wait.
  ASSERT_TRUE(Until(
      [&] { return TextAt(0, "Canvas/Card/Status").find("Retrying in 2 s") != std::string::npos; },
      200));
  EXPECT_FALSE(client(0).IsConnected());
  // Attempts wait for the backoff (1 s, then 2 s), not every 0.2 s as long as the gate is open.
  int attempts = 0;
  for (const auto& line : log.Lines()) {
    attempts += line.text.find("no room service for the region \"mars\"") != std::string::npos;
  }
  // One attempt is made at once and one after the 1 s wait. The "Retrying in 2 s" text appears
  // when the second has failed, so a third cannot have happened yet.
  EXPECT_EQ(attempts, 2);
  // The player picks a region that exists and presses Retry: the game goes on at once.
  app(0).store().SetString(game::ConnectAndLoad::kRegionKey, "asia");
  // The region is read again on Retry, so the value just stored replaces "mars" without reopening
  // the scene.
  ASSERT_TRUE(Click(0, "Canvas/Card/RetryButton"));
  ASSERT_TRUE(Until([&] { return InScene(0, "Lobby"); }, 300));
  EXPECT_EQ(client(0).Region(), "asia");
}

TEST_F(Lobby, BackFromAMatchStillConnectedItShowsLoadingDataAndOpensTheLobbyOnce) {
  ASSERT_TRUE(ReachLobby(0));
  // Starting after the first arrival keeps that connection's log line out of the capture, so a
  // match below could only mean a second connection.
  engine::LogCapture log(app(0).log());
  Open(0, "Loading");
  harness_->Tick(2);
  EXPECT_EQ(TextAt(0, "Canvas/Card/Status"), "Loading Data...");
  ASSERT_TRUE(Until([&] { return InScene(0, "Lobby"); }, 200));
  EXPECT_FALSE(log.Contains("Connected to the room service")) << "it reconnected";
}

TEST_F(Lobby, TwoPlayersMeetInAPrivateRoomByItsCode) {
  ASSERT_TRUE(ReachLobby(0));
  ASSERT_TRUE(ReachLobby(1));
  std::string code = CreateRoom();
  ASSERT_EQ(code.size(), 5u) << code;
  // A room code never uses the digit 9, so a 9 here would mean that the code came from somewhere
  // else.
  EXPECT_EQ(code.find('9'), std::string::npos);
  EXPECT_EQ(client(0).CurrentRoom()->name, code);
  EXPECT_FALSE(client(0).CurrentRoom()->options.visible);
  EXPECT_TRUE(client(0).CurrentRoom()->options.keepObjects);
  EXPECT_FALSE(Active(0, "Canvas/MainPanel"));
  EXPECT_FALSE(Active(0, "Character"));

  JoinByCode(1, code);
  // Waits on both sides: peer 1 must show its room panel and peer 0 must list the newcomer. The
  // ticks after it let peer 1's own list fill.
  ASSERT_TRUE(Until([&] { return Active(1, kRoom) && Rows(0).size() == 2; }));
  Until([] { return false; }, 3);
  // The host comes first and carries the prefix, and both peers must show the same order whoever
  // is looking.
  std::vector<std::string> both = {"(Host) player0", "player1"};
  EXPECT_EQ(Rows(0), both);
  EXPECT_EQ(Rows(1), both);
  EXPECT_EQ(TextAt(1, "Canvas/RoomPanel/PlayerCount"), "Players : 2/20");
  EXPECT_EQ(TextAt(1, "Canvas/RoomPanel/UseBot"), "Bot:True");
  // Only the master sees START and the room settings.
  EXPECT_TRUE(Active(0, "Canvas/RoomPanel/StartButton"));
  EXPECT_FALSE(Active(1, "Canvas/RoomPanel/StartButton"));
  EXPECT_FALSE(Active(1, "Canvas/RoomPanel/RoomSettings"));

  // The host switches bots off: everyone sees it, and START now waits for five players.
  ASSERT_TRUE(Click(0, "Canvas/RoomPanel/RoomSettings/BotsToggle"));
  harness_->Tick(3);
  // Reads the property from the host's copy of the room first. Peer 1's label is waited for
  // separately, since the change has to travel to it.
  ASSERT_EQ(client(0).CurrentRoom()->options.properties.at("includeBots"), net::Value(false));
  ASSERT_TRUE(Until([&] { return TextAt(1, "Canvas/RoomPanel/UseBot") == "Bot:False"; }));
  Until([] { return false; }, 3);
  // With bots off the label counts players present against players needed: two of five, so the
  // button is disabled as well.
  EXPECT_EQ(TextAt(0, "Canvas/RoomPanel/StartButton/Label"), "2/5");
  EXPECT_FALSE(
      app(0).Find("Canvas/RoomPanel/StartButton")->GetComponent<engine::Button>()->interactable);

  // The room shrinks to ten seats: no crown, on both panels.
  ASSERT_TRUE(Click(0, "Canvas/RoomPanel/RoomSettings/SizeToggle"));
  ASSERT_TRUE(Until([&] { return TextAt(1, "Canvas/RoomPanel/PlayerCount") == "Players : 2/10"; }));
  Until([] { return false; }, 3);
  EXPECT_TRUE(Active(1, "Canvas/RoomPanel/NoCrown"));

  // The second player leaves: the host's list shrinks, the leaver is back in the lobby.
  ASSERT_TRUE(Click(1, "Canvas/RoomPanel/LeaveButton"));
  // The two sides of leaving are waited for separately, because the host's list and the leaver's
  // panels change on their own schedules.
  ASSERT_TRUE(Until([&] { return Rows(0).size() == 1; }));
  EXPECT_EQ(Rows(0), std::vector<std::string>{"(Host) player0"});
  ASSERT_TRUE(Until([&] { return Active(1, "Canvas/MainPanel") && !client(1).InRoom(); }));
  EXPECT_FALSE(Active(1, kRoom));
  EXPECT_TRUE(Active(1, "Character"));
}

TEST_F(Lobby, StartFollowsTheRoomsRulesAndIsPressedOnce) {
  ASSERT_TRUE(ReachLobby(0));
  CreateRoom();
  auto* room = app(0).FindObjectOfType<game::RoomManager>();
  ASSERT_NE(room, nullptr);
  int starts = 0;
  // Counts start requests at the room manager, so the test can tell a delivered click from an
  // accepted one.
  room->startRequested.AddListener([&] { ++starts; });
  const char* start = "Canvas/RoomPanel/StartButton";
  ASSERT_TRUE(Click(0, "Canvas/RoomPanel/RoomSettings/BotsToggle"));
  harness_->Tick(3);
  EXPECT_EQ(TextAt(0, "Canvas/RoomPanel/StartButton/Label"), "1/5");
  ASSERT_TRUE(Click(0, start));
  EXPECT_EQ(starts, 0) << "a room of one without bots cannot start";
  // A player on the allowed list may start alone.
  room->ALLOWEDPLAYERS = {"player0"};
  harness_->Tick(2);
  EXPECT_EQ(TextAt(0, "Canvas/RoomPanel/StartButton/Label"), "START");
  ASSERT_TRUE(Click(0, start));
  ASSERT_TRUE(Click(0, start));
  // The two clicks come with no tick between them, so the second must already be refused when it
  // arrives.
  EXPECT_EQ(starts, 1);
}

TEST_F(Lobby, ARoomNamedWithoutDigitsIsShownAsATournamentWithoutStart) {
  ASSERT_TRUE(ReachLobby(0));
  // Created straight through the client, because the lobby's button draws a code made of digits
  // and this case needs a name with none.
  client(0).CreateRoom("WINTER CUP", {});
  ASSERT_TRUE(Until([&] { return Active(0, kRoom); }));
  harness_->Tick(2);
  EXPECT_EQ(TextAt(0, "Canvas/RoomPanel/RoomCode"), "TOURNAMENT");
  EXPECT_EQ(TextAt(0, "Canvas/RoomPanel/RoomInfo"),
            "Tournament Game will be started after the time countdown is finished");
  EXPECT_FALSE(Active(0, "Canvas/RoomPanel/RoomSettings"));
  // The button stays visible but disabled here, unlike in a private room, where a player who is
  // not the master does not see it at all.
  ASSERT_TRUE(Active(0, "Canvas/RoomPanel/StartButton"));
  EXPECT_FALSE(
      app(0).Find("Canvas/RoomPanel/StartButton")->GetComponent<engine::Button>()->interactable);
}

TEST_F(Lobby, TheKeyboardJoinsWithEnterAndEscapeAsksBeforeQuitting) {
  ASSERT_TRUE(ReachLobby(0));
  ASSERT_TRUE(ReachLobby(1));
  std::string code = CreateRoom();
  ASSERT_TRUE(Type(1, "Canvas/MainPanel/RoomCode", code));
  // Both ticks run inside the callback on this app alone. The key press is thus handled by peer 1
  // before the harness moves the peers on together.
  harness_->peers().With(1, [](engine::App& a) {
    engine::Input::Of(a).Scripted().PressKey(engine::Key::Return);
    a.Tick(2);
  });
  ASSERT_TRUE(Until([&] { return client(1).InRoom(); }));
  EXPECT_EQ(client(1).CurrentRoom()->name, code);

  harness_->peers().With(0, [](engine::App& a) {
    engine::Input::Of(a).Scripted().PressKey(engine::Key::Escape);
    a.Tick(2);
  });
  EXPECT_TRUE(Active(0, "Canvas/ExitDialog"));
  ASSERT_TRUE(Click(0, "Canvas/ExitDialog/Panel/NoButton"));
  EXPECT_FALSE(Active(0, "Canvas/ExitDialog"));
  EXPECT_FALSE(app(0).quitRequested());
}

TEST_F(Lobby, TheShopOpensFromItsButtonAndTakesEscapeBeforeTheQuitDialog) {
  ASSERT_TRUE(ReachLobby(0));
  // Called twice in this test, so each call taps the key afresh. One press must close only one
  // thing: first the shop, then nothing is left but to ask about quitting.
  auto escape = [&] {
    harness_->peers().With(0, [](engine::App& a) {
      engine::Input::Of(a).Scripted().TapKey(engine::Key::Escape);
      a.Tick(2);
    });
  };
  ASSERT_TRUE(Click(0, "Canvas/Shop/OpenButton"));
  EXPECT_TRUE(Active(0, "Canvas/Shop/Panel"));
  escape();
  EXPECT_FALSE(Active(0, "Canvas/Shop/Panel"));
  EXPECT_FALSE(Active(0, "Canvas/ExitDialog"));
  escape();
  EXPECT_TRUE(Active(0, "Canvas/ExitDialog"));
  // In a room the shop's button goes with the lobby's other panels.
  ASSERT_TRUE(Click(0, "Canvas/ExitDialog/Panel/NoButton"));
  CreateRoom();
  EXPECT_FALSE(Active(0, "Canvas/Shop/OpenButton"));
}

TEST_F(Lobby, AWrongCodeShowsTheRefusalAndKeepsThePlayerInTheLobby) {
  ASSERT_TRUE(ReachLobby(0));
  ASSERT_TRUE(ReachLobby(1));
  std::string code = CreateRoom();
  // Peer 0's room is the only one, so any other code is sure to miss. If the code happens to be
  // "00000", "11111" is typed instead.
  std::string wrong = code == "00000" ? "11111" : "00000";
  JoinByCode(1, wrong);
  ASSERT_TRUE(Until([&] { return Active(1, "Canvas/MainPanel/Notice"); }));
  EXPECT_EQ(TextAt(1, "Canvas/MainPanel/Notice"),
            "No room has that code. Check the code and try again.");
  EXPECT_FALSE(client(1).InRoom());
  // The loading overlay closes (its close takes half a second).
  EXPECT_TRUE(Until([&] { return app(1).Find("Canvas/LoadingOverlay") == nullptr; }, 40));

  // Not a code at all: said at once, nothing is sent.
  JoinByCode(1, "12");
  // Two ticks are enough because the text is rejected locally. The refusals from the service are
  // waited for with a longer budget.
  harness_->Tick(2);
  EXPECT_EQ(TextAt(1, "Canvas/MainPanel/Notice"), "Type the room's five-digit code.");

  // A full room says so.
  client(0).SetRoomOptions(uint8_t{1});
  // The host alone fills the new limit of one seat. The ticks let the limit take hold before peer
  // 1 tries to join.
  harness_->Tick(5);
  JoinByCode(1, code);
  ASSERT_TRUE(Until([&] { return TextAt(1, "Canvas/MainPanel/Notice") == "That room is full."; }));
}

TEST_F(Lobby, ACreateThatMeetsATakenCodeDrawsAnother) {
  ASSERT_TRUE(ReachLobby(0));
  ASSERT_TRUE(ReachLobby(1));
  // Peer 1 takes the very code peer 0 will draw first.
  engine::Random next = app(0).random();
  // The generator here is a copy, so drawing from it leaves peer 0's own where it was. Peer 0 will
  // therefore draw this same code first.
  std::string taken = game::RoomCode::Generate(next);
  client(1).CreateRoom(taken, {});
  ASSERT_TRUE(Until([&] { return client(1).InRoom(); }));
  engine::LogCapture log(app(0).log());
  std::string code = CreateRoom();
  EXPECT_NE(code, taken);
  EXPECT_EQ(code.size(), 5u);
  // The log line shows that the collision really took place. A different code alone could also
  // mean that peer 0 had drawn something else from the start.
  EXPECT_TRUE(log.Contains("room code " + taken + " is taken; drawing another"));
}

TEST_F(Lobby, ALostConnectionInTheLobbyGoesBackToLoadingAndReconnects) {
  ASSERT_TRUE(ReachLobby(0));
  harness_->peers().With(
      0, [](engine::App& a) { a.Service<net::NetworkService>()->client().Disconnect(); });
  // The loss must send the player to the loading scene by itself, as nothing here opens it. The
  // larger budget below covers connecting again.
  ASSERT_TRUE(Until([&] { return InScene(0, "Loading"); }, 100));
  ASSERT_TRUE(Until([&] { return InScene(0, "Lobby"); }, 600));
  EXPECT_TRUE(client(0).IsConnectedAndReady());
}

}  // namespace
