// What the customisation screen tells the backend: one request in flight per field, failures
// sent again after a growing pause with the latest value, refusals not repeated.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "game/GameComponents.h"
#include "game/account/backend/BackendConfig.h"
#include "game/customise/ActiveItemSender.h"
#include "tests/game/customise/BackendWait.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/ScriptedBackend.h"

namespace game {
namespace {

using testing_support::ScriptedBackend;

// Each derived fixture supplies the script the backend answers by; the rest, one peer whose
// settings point at that backend, is shared.
class ActiveItemSenderTest : public ::testing::Test {
 protected:
  explicit ActiveItemSenderTest(ScriptedBackend::Script script)
      : backend_(std::move(script)), peers_([this] {
          // These options are built while peers_ is being constructed. The setUp callback reads
          // the backend's address, which is available because backend_ is declared, and so
          // constructed, before peers_.
          testing_support::PeerHarness::Options options;
          options.peers = 1;
          options.registry = MakeGameRegistry();
          options.setUp = [this](engine::App& app, int) {
            app.settings().Set(BackendConfig::kBaseUrlKey, backend_.BaseUrl());
          };
          options.beforeTick = [this](int64_t) { AnswerRequestsInFlight(peers_); };
          return options;
        }()) {}

  engine::App& app() { return peers_.app(0); }
  // The reference stays good after With returns, since the App keeps one sender for its whole
  // life.
  ActiveItemSender& Sender() {
    ActiveItemSender* sender = nullptr;
    peers_.With(0, [&](engine::App& a) { sender = &ActiveItemSender::Of(a); });
    return *sender;
  }
  // Bodies come in the order the backend heard them, which the retry test relies on.
  std::vector<std::string> Bodies(const std::string& path = ActiveItemSender::kPath) {
    std::vector<std::string> bodies;
    for (const auto& request : backend_.Requests()) {
      if (request.path == path) bodies.push_back(request.body);
    }
    return bodies;
  }
  // Runs until the backend heard `count` setprofile requests.
  bool Heard(size_t count, int ticks = 600) {
    // The count is a minimum, and the tick limit makes a missing request fail the test instead of
    // hanging it.
    return peers_.RunUntil([&] { return Bodies().size() >= count; }, ticks);
  }

  ScriptedBackend backend_;
  testing_support::PeerHarness peers_;
};

// The first two setprofile requests fail with a server error, the rest are stored.
class FailingTwice : public ActiveItemSenderTest {
 protected:
  FailingTwice()
      : ActiveItemSenderTest([](const ScriptedBackend::Request&, int earlier) {
          ScriptedBackend::Reply reply;
          // earlier is 0 and 1 for the two requests that fail and 2 for the first that succeeds.
          if (earlier < 2) {
            reply.status = 500;
            reply.body = "oops";
          } else {
            reply.body = R"({"success":true,"message":"Profile updated"})";
          }
          return reply;
        }) {}
};

TEST_F(FailingTwice, FailuresAreSentAgainAfterADoublingPauseWithOnlyTheLatestValue) {
  ActiveItemSender& sender = Sender();
  std::vector<std::string> stored;
  sender.settled.AddListener([&](ItemType, const std::string& value, bool ok) {
    if (ok) stored.push_back(value);
  });
  sender.Send(ItemType::Skin, "3");
  // True at once, before any tick: Send marks the field busy itself.
  EXPECT_TRUE(sender.InFlight(ItemType::Skin));
  // Quick taps while the first is out: they wait, the last one replacing the one before.
  sender.Send(ItemType::Skin, "4");
  sender.Send(ItemType::Skin, "5");
  EXPECT_EQ(sender.Waiting(ItemType::Skin), "5");
  // Waiting is the value queued behind the request in flight, Unsettled the newest value without a
  // final answer. Here both are 5, although 3 is the one being sent.
  EXPECT_EQ(sender.Unsettled(ItemType::Skin), "5");
  ASSERT_TRUE(Heard(1));
  // Half a second is shorter than the first pause, so the retry must not have gone out yet.
  peers_.RunSeconds(0.5);
  EXPECT_EQ(Bodies().size(), 1u) << "one request in flight, and a pause after a failure";
  ASSERT_TRUE(Heard(2));
  double second = app().time().time();
  ASSERT_TRUE(Heard(3));
  double third = app().time().time();
  // The first pause is about one second, the second about two; 0.05 allows for the length of a
  // tick.
  EXPECT_GE(third - second, 2.0 - 0.05) << "the pause doubles";
  // Heard returns when the request arrives, but the field is settled only once the reply has been
  // handled.
  peers_.RunUntil([&] { return !sender.InFlight(ItemType::Skin); }, 300);
  // 3 fails while 5 waits, so the first retry already carries 5; that fails too and 5 is sent once
  // more.
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"activeSkin=3", "activeSkin=5", "activeSkin=5"}))
      << "4 was never sent: a newer value took its place";
  EXPECT_EQ(stored, std::vector<std::string>{"5"});
  EXPECT_EQ(sender.Unsettled(ItemType::Skin), std::nullopt) << "answered";
  // Longer than the 4 seconds a further doubling would give, so another retry would show up here.
  peers_.RunSeconds(5);
  EXPECT_EQ(Bodies().size(), 3u) << "nothing more once stored";
}

class Refusing : public ActiveItemSenderTest {
 protected:
  Refusing()
      : ActiveItemSenderTest([](const ScriptedBackend::Request& request, int) {
          ScriptedBackend::Reply reply;
          // Both answers have a normal HTTP status, and only the success field tells them apart.
          // That makes a refusal different from a server error, which is tried again.
          reply.body = request.body.rfind("activeSkin", 0) == 0
                           ? R"({"success":false,"message":"You do not own this item"})"
                           : R"({"success":true,"message":"Profile updated"})";
          return reply;
        }) {}
};

TEST_F(Refusing, OneSenderPerAppThatOutlivesSceneLoads) {
  ActiveItemSender& first = Sender();
  peers_.With(0, [](engine::App& a) {
    a.scenes().AddSceneDocument("Empty", nlohmann::json{{"objects", nlohmann::json::array()}});
    // Replaces the scene, so a sender living in it would be gone and Of would have to create
    // another.
    a.scenes().LoadSceneImmediately("Empty");
  });
  peers_.Tick(2);
  EXPECT_EQ(&Sender(), &first);
  EXPECT_EQ(app().FindObjectsOfType<ActiveItemSender>().size(), 1u);
}

TEST_F(Refusing, ARefusalIsNotRepeatedAndFieldsDoNotWaitForEachOther) {
  ActiveItemSender& sender = Sender();
  std::vector<std::pair<std::string, bool>> settled;
  sender.settled.AddListener([&](ItemType type, const std::string& value, bool ok) {
    settled.emplace_back(ActiveItemSender::FieldName(type) + "=" + value, ok);
  });
  sender.Send(ItemType::Skin, "12");
  sender.Send(ItemType::Emote, "7,3,5,0");
  EXPECT_TRUE(sender.InFlight(ItemType::Skin));
  EXPECT_TRUE(sender.InFlight(ItemType::Emote)) << "each field has its own request";
  ASSERT_TRUE(peers_.RunUntil(
      [&] { return !sender.InFlight(ItemType::Skin) && !sender.InFlight(ItemType::Emote); }, 300));
  // Time enough for a first retry, had the refusal been treated as a failure.
  peers_.RunSeconds(5);
  auto bodies = Bodies();
  // The two fields are sent independently, so the order of arrival is not fixed and both lists are
  // sorted before comparing.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"activeEmote=7%2C3%2C5%2C0", "activeSkin=12"}));
  std::sort(settled.begin(), settled.end());
  // Listeners get the value as it was passed to Send; the %2C form exists in the request body
  // alone.
  EXPECT_EQ(settled, (std::vector<std::pair<std::string, bool>>{{"activeEmote=7,3,5,0", true},
                                                                {"activeSkin=12", false}}));
}

}  // namespace
}  // namespace game
