/*
 * Runs three simulated game peers over a delayed link and checks that a character's name, look,
 * jump sound and size come out right on the peers holding a copy of it. The fixture connects the
 * peers; a test then calls Join, with peer 0 first, spawns a character on its owner and runs
 * frames until the copies exist. The view id that Spawn returns is the shared key, which Copy
 * turns into the local object of whichever peer is asked. A change made on one peer needs some
 * ticks to travel before it is read on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/AnimComponents.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Text.h"
#include "game/GameComponents.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/items/PlayerSound.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vec3;
using testing_support::RoomHarness;

constexpr const char* kRoom = "look";
// The harness connects all three peers, but most tests put only two in the room. Their loops
// therefore stop at 2, because the third peer has no copies to look at.
constexpr int kPeers = 3;

RoomHarness::Options LookOptions(bool bigMode) {
  RoomHarness::Options options;
  options.peers.peers = kPeers;
  options.peers.registry = MakeGameRegistry();
  // 20'000 microseconds are 20 ms, so nothing sent is visible elsewhere at once and the tests must
  // tick before they look.
  options.link.latencyMicros = 20'000;
  // The lambda outlives this call, since the harness runs it later for its peers, so bigMode is
  // captured by value.
  options.peers.setUp = [bigMode](engine::App& app, int index) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    app.settings().Set("developer.bigMode", bigMode);
    engine::AppScope scope(app);
    GameObject& ground = app.CreateObject("Ground");
    // A box one unit high centred at y = -0.5 has its top face at y = 0, just below the height of
    // 0.9 at which the characters are created.
    ground.transform().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<engine::BoxCollider>().SetSize(Vec3(400, 1, 400));
    app.CreateObject("Input").AddComponent<InputManager>();
    (void)index;
  };
  return options;
}

struct Worn {
  std::string skin, accessory, effect;
};

// Three peers, each a player in the same room: peer 0 the master client.
class CharacterLookTest : public ::testing::Test {
 protected:
  explicit CharacterLookTest(bool bigMode = false) : h_(LookOptions(bigMode)) {}

  void SetUp() override { ASSERT_TRUE(h_.ConnectAll()); }

  // The nicknames the harness connects the peers with.
  static std::string Nickname(size_t peer) { return "player" + std::to_string(peer); }

  // Peer 0 has to join first, because it creates the room that the other peers then join by name.
  void Join(size_t peer) {
    if (peer == 0) {
      net::RoomOptions options;
      options.maxPlayers = 20;
      h_.client(0).CreateRoom(kRoom, options);
    } else {
      h_.client(peer).JoinRoom(kRoom);
    }
    // A fatal assertion leaves only Join, not the test that called it, so after a failure the test
    // runs on with a peer outside the room.
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(peer).InRoom(); }, 200));
  }

  // The peer's own character, dressed through its instantiation data.
  int32_t Spawn(size_t peer, const Worn& worn, const std::string& name = {}) {
    // Stays 0 when the instantiation fails, because the assertion below leaves only the lambda.
    int32_t id = 0;
    h_.peers().With(peer, [&](engine::App& app) {
      // Peers 0, 1 and 2 place their characters at x = 0, 3 and 6, so they do not start inside
      // each other. The data is positional: name, skin, accessory, effect.
      GameObject* own = app.Service<net::NetworkService>()->Instantiate(
          "Player", Vec3(3.0f * peer, 0.9f, 0), engine::QuatIdentity(),
          {net::Value(name.empty() ? Nickname(peer) : name), net::Value(worn.skin),
           net::Value(worn.accessory), net::Value(worn.effect)});
      ASSERT_NE(own, nullptr);
      id = own->GetComponent<net::NetworkView>()->ViewId();
    });
    return id;
  }

  // Gives null while this peer has no view with the id. TagOf and LogoShown use the result
  // unchecked, so a test has to wait for Everywhere before calling them.
  GameObject* Copy(size_t peer, int32_t id) {
    net::NetworkView* view = h_.network(peer).FindView(id);
    return view ? &view->gameObject() : nullptr;
  }
  // Looks at peers 0 to peers - 1 only. Counting a peer that has not joined would keep this false
  // until the wait runs out.
  bool Everywhere(int32_t id, size_t peers) {
    for (size_t i = 0; i < peers; ++i) {
      if (!Copy(i, id)) return false;
    }
    return true;
  }
  std::string TagOf(size_t peer, int32_t id) {
    return Copy(peer, id)->GetComponent<PlayerName>()->Name();
  }
  bool LogoShown(size_t peer, int32_t id) {
    // activeSelf is the logo's own switch, so the result does not depend on whether the tag above
    // it is active.
    return Copy(peer, id)->transform().Find("NameTag/Name/MasterLogo")->gameObject().activeSelf();
  }

  RoomHarness h_;
};

TEST_F(CharacterLookTest, EveryPeerShowsTheSameNameAndLookAlsoAPeerThatJoinsLate) {
  Join(0);
  Join(1);
  const std::vector<Worn> worn = {{"Tiger", "Crown", "Flames"}, {"Robot", "", "Bubbles"}};
  int32_t ids[] = {Spawn(0, worn[0]), Spawn(1, worn[1])};
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(ids[0], 2) && Everywhere(ids[1], 2); }, 100));
  h_.Tick(10);
  // Peer 2 enters only after both characters exist and have run for ten more frames, so it must
  // learn their names and looks from what the room kept, not from having been there.
  Join(2);
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(ids[0], 3) && Everywhere(ids[1], 3); }, 200));
  h_.Tick(10);
  for (size_t owner = 0; owner < 2; ++owner) {
    for (size_t peer = 0; peer < kPeers; ++peer) {
      GameObject* copy = Copy(peer, ids[owner]);
      EXPECT_EQ(TagOf(peer, ids[owner]), Nickname(owner)) << "peer " << peer;
      EXPECT_EQ(copy->GetComponent<PlayerMovement>()->prevName, Nickname(owner));
      auto* skin = copy->GetComponent<PlayerSkin>();
      EXPECT_EQ(skin->mySkinData->property.itemName, worn[owner].skin) << "peer " << peer;
      // The accessory pointer is null when nothing is worn, so an empty name stands in for it in
      // the comparison.
      EXPECT_EQ(skin->myAccessoryData ? skin->myAccessoryData->property.itemName : "",
                worn[owner].accessory);
    }
  }
}

TEST_F(CharacterLookTest, TheSkinsBonusHoldsFromTheCharactersFirstFrame) {
  Join(0);
  float speed = 0, jump = 0;
  // The values are read in the same call that creates the character, with no tick between, so a
  // bonus added only in a later frame would be missed here.
  h_.peers().With(0, [&](engine::App& app) {
    GameObject* own = app.Service<net::NetworkService>()->Instantiate(
        "Player", Vec3(0, 0.9f, 0), engine::QuatIdentity(),
        {net::Value(Nickname(0)), net::Value(std::string("Astronaut")),
         net::Value(std::string("Jetpack")), net::Value(std::string("Dust"))});
    ASSERT_NE(own, nullptr);
    // Before any frame has run for it.
    auto* movement = own->GetComponent<PlayerMovement>();
    speed = movement->maxSpeed;
    jump = movement->jumpForce;
  });
  // The template's 12 and 700, with the astronaut's 2 and 30 and the jetpack's 2 and 20.
  EXPECT_EQ(speed, 16.0f);
  EXPECT_EQ(jump, 750.0f);
}

TEST_F(CharacterLookTest, UnknownItemNamesFromThePeersFallBackToTheDefaults) {
  Join(0);
  Join(1);
  int32_t id = Spawn(1, {"Gold Suit", "Wings Of Fire", "Rainbow"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(id, 2); }, 100));
  for (size_t peer = 0; peer < 2; ++peer) {
    auto* skin = Copy(peer, id)->GetComponent<PlayerSkin>();
    EXPECT_EQ(skin->mySkinData->property.itemName, "Classic");
    // Skin and effect fall back to a default record, but accessories have none: an unknown name
    // leaves the character without one.
    EXPECT_EQ(skin->myAccessoryData, nullptr);
    EXPECT_EQ(skin->myEffectData->property.itemName, "Dust");
  }
}

// Two conditions guard a rename, and each call below breaks just one of them: the first comes from
// a peer that does not own the character, the second from the owner but with a nickname that is
// not its own.
TEST_F(CharacterLookTest, ANameIsTakenOnlyFromTheOwnerAndOnlyAsTheRelayKnowsIt) {
  Join(0);
  Join(1);
  int32_t id = Spawn(1, {"Frog", "", "Dust"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(id, 2); }, 100));
  h_.Tick(10);
  ASSERT_EQ(TagOf(0, id), Nickname(1));
  // Another peer renames the character; its owner claims another player's nickname.
  h_.peers().With(0, [&](engine::App&) {
    h_.network(0).FindView(id)->RPC("SetPlayerName", net::RpcMode::AllBufferedViaServer,
                                    std::string("Impostor"));
  });
  h_.peers().With(1, [&](engine::App&) {
    h_.network(1).FindView(id)->RPC("SetPlayerName", net::RpcMode::AllBufferedViaServer,
                                    Nickname(0));
  });
  // Gives both calls time to arrive, so an unchanged name means they were refused and not that
  // they are still on the way.
  h_.Tick(10);
  for (size_t peer = 0; peer < 2; ++peer) EXPECT_EQ(TagOf(peer, id), Nickname(1)) << peer;
}

TEST_F(CharacterLookTest, TheMastersOwnTagShowsTheLogoAndItsBotsDoNot) {
  Join(0);
  Join(1);
  int32_t master = Spawn(0, {"Classic", "", "Dust"});
  int32_t other = Spawn(1, {"Classic", "", "Dust"});
  int32_t bot = 0;
  h_.peers().With(0, [&](engine::App& app) {
    // The bot is instantiated without data, so it brings no name of its own. Its view belongs to
    // the master client just like the master's character, so ownership alone cannot decide about
    // the logo.
    GameObject* made = app.Service<net::NetworkService>()->Instantiate("Player", Vec3(-3, 0.9f, 0),
                                                                       engine::QuatIdentity());
    ASSERT_NE(made, nullptr);
    bot = made->GetComponent<net::NetworkView>()->ViewId();
    // As the spawner makes it a bot, in the frame that created it.
    made->GetComponent<PlayerMovement>()->isBot = true;
  });
  ASSERT_TRUE(h_.RunUntil(
      [&] { return Everywhere(master, 2) && Everywhere(other, 2) && Everywhere(bot, 2); }, 100));
  // The test sets isBot by hand on each peer's copy, since the assignment above touched only peer
  // 0's object.
  for (size_t peer = 0; peer < 2; ++peer)
    Copy(peer, bot)->GetComponent<PlayerMovement>()->isBot = true;
  h_.Tick(5);
  for (size_t peer = 0; peer < 2; ++peer) {
    EXPECT_TRUE(LogoShown(peer, master)) << peer;
    EXPECT_FALSE(LogoShown(peer, other)) << peer;
    EXPECT_FALSE(LogoShown(peer, bot)) << peer;
    EXPECT_EQ(TagOf(peer, bot), "") << "a bot never takes its owner's name";
  }
}

TEST_F(CharacterLookTest, TheNamesSettingHidesTheTagsOnThisDeviceOnly) {
  // Written to peer 1's store before any character exists, so its tags start with the setting in
  // place. Peer 0 keeps its own store and serves as the comparison.
  h_.app(1).store().SetString(PlayerName::kNamesSettingKey, "Off");
  Join(0);
  Join(1);
  int32_t id = Spawn(0, {"Classic", "", "Dust"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(id, 2); }, 100));
  h_.Tick(5);
  auto fontSize = [&](size_t peer) {
    return Copy(peer, id)->GetComponent<PlayerName>()->text.Get()->fontSize;
  };
  // Hiding works through a font size of 0 and leaves the name itself alone, which is why TagOf
  // still finds it.
  EXPECT_EQ(fontSize(1), 0.0f);
  EXPECT_GT(fontSize(0), 0.0f);
  EXPECT_EQ(TagOf(1, id), Nickname(0)) << "hidden, still named";
}

TEST_F(CharacterLookTest, AJumpIsHeardFlatByItsOwnerAndInTheWorldByTheOthers) {
  Join(0);
  Join(1);
  int32_t id = Spawn(0, {"Classic", "", "Dust"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(id, 2); }, 100));
  h_.Tick(30);  // landed
  h_.peers().With(0, [&](engine::App&) { Copy(0, id)->GetComponent<PlayerMovement>()->Jump(); });
  h_.Tick(4);  // delivered everywhere, and the 0.18 s clip still plays
  for (size_t peer = 0; peer < 2; ++peer) {
    // The cast is unchecked, so the harness's apps must be running on the silent backend.
    auto& backend =
        static_cast<engine::SilentAudioBackend&>(engine::Audio::Of(h_.app(peer)).backend());
    // Exactly one start on each peer: the owner must not hear its jump a second time when the call
    // goes round the network.
    ASSERT_EQ(backend.started(), 1) << "peer " << peer;
    ASSERT_EQ(backend.voices().size(), 1u);
    const auto& voice = backend.voices().begin()->second;
    EXPECT_EQ(voice.clip->name(), "PlayerJump");
    // A blend of 0 plays without a position, for the owner on peer 0; 1 places the sound fully in
    // the world, for peer 1.
    EXPECT_EQ(voice.params.spatialBlend, peer == 0 ? 0.0f : 1.0f) << "peer " << peer;
  }
}

// The same fixture with developer.bigMode switched on for all peers. The flag has to go through
// the constructor because the harness options are built there, before SetUp connects anyone.
class BigModeTest : public CharacterLookTest {
 protected:
  BigModeTest() : CharacterLookTest(true) {}
};

TEST_F(CharacterLookTest, KeyBDoesNothingWhileTheDeveloperSettingIsOff) {
  Join(0);
  Join(1);
  int32_t id = Spawn(0, {"Classic", "", "Dust"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(id, 2); }, 100));
  engine::Input::Of(h_.app(0)).Scripted().TapKey(engine::Key::B);
  h_.Tick(10);
  // Read on peer 1 although the key was tapped on peer 0, so a resize sent over the network would
  // show up here.
  EXPECT_EQ(Copy(1, id)->transform().localScale(), Vec3(1.0f));
}

TEST_F(BigModeTest, KeyBTogglesTheOwnersCharacterBetweenTheTwoSizesOnEveryPeer) {
  Join(0);
  Join(1);
  int32_t own = Spawn(0, {"Classic", "", "Dust"});
  int32_t other = Spawn(1, {"Classic", "", "Dust"});
  ASSERT_TRUE(h_.RunUntil([&] { return Everywhere(own, 2) && Everywhere(other, 2); }, 100));
  engine::Input::Of(h_.app(0)).Scripted().TapKey(engine::Key::B);
  h_.Tick(10);
  for (size_t peer = 0; peer < 2; ++peer) {
    EXPECT_EQ(Copy(peer, own)->transform().localScale(), Vec3(4.0f)) << peer;
    EXPECT_EQ(Copy(peer, other)->transform().localScale(), Vec3(1.0f)) << "not peer 0's";
  }
  // A size the toggle does not know, or a resize from another peer, is refused.
  h_.peers().With(0, [&](engine::App&) {
    // The owner is a permitted sender, but 40 is neither of the two sizes, 1 and 4.
    h_.network(0).FindView(own)->RPC("GetBig", net::RpcMode::All, 40);
    // Here the size is a valid one but the sender is not the owner. Peer 0 is also the master
    // client, and that gives it no right to resize another peer's character.
    h_.network(0).FindView(other)->RPC("GetBig", net::RpcMode::All, 4);
  });
  h_.Tick(10);
  EXPECT_EQ(Copy(1, own)->transform().localScale(), Vec3(4.0f));
  EXPECT_EQ(Copy(1, other)->transform().localScale(), Vec3(1.0f));
  // The second tap goes back from 4 to 1, which also shows that the refused calls did not disturb
  // the toggle.
  engine::Input::Of(h_.app(0)).Scripted().TapKey(engine::Key::B);
  h_.Tick(10);
  EXPECT_EQ(Copy(1, own)->transform().localScale(), Vec3(1.0f));
}

}  // namespace
}  // namespace game
