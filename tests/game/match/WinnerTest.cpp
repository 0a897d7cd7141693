#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/items/PlayerSkin.h"
#include "game/match/TournamentReport.h"
#include "game/match/WinManager.h"
#include "game/player/BotController.h"
#include "game/player/PlayerFall.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"
#include "tests/game/match/MatchRoom.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/ScriptedBackend.h"
#include "tests/support/TempDir.h"

namespace {

using game::TournamentReport;
using game::WinManager;
using match_testing::CharacterOf;
using match_testing::ComponentFields;
using match_testing::MatchRoom;
using match_testing::Post;
using nlohmann::json;
using State = game::GameManager::RoundState;

constexpr int kRoundTicks = 60 * 50;
constexpr int kTournamentId = 42;
// Ends with kTournamentId. The two must change together, or Reports would filter out the posts the
// tests wait for.
constexpr const char* kCompletePath = "/api/tournaments/complete/42";
// The index is the place, 0 for the winner; Podium looks these names up below the object called
// Podium.
const char* const kPlaces[] = {"PlaceFirst", "PlaceSecond", "PlaceThird"};

// A final of three players (peers 0 to 2) and two bots in which the test decides who finishes;
// the round's timer ends it when fewer than three do. Peer i's account id is 100 + i.
struct Final {
  explicit Final(match_testing::BackendScript backend = {}, bool tournament = false)
      : room([&] {
          auto options = match_testing::Options(3, 5, [](json& scene) {
            match_testing::StandStill(scene);
            // A short round time, because with one or two finishers nothing but the timer ends the
            // round and the podium would be long in coming.
            ComponentFields(scene, "GameManager", "GameManager")["totalTime"] = 3;
          });
          options.backend = std::move(backend);
          return options;
        }()),
        tournament_(tournament) {}

  // Plays the round with these finishers (indices into the match list) and waits for the podium.
  bool Play(const std::vector<size_t>& finishers) {
    // The order matters: account ids, the tournament and the scene listeners are put in place
    // after SetUp has made the peers and before the course loads, so the whole match runs with
    // them. A false return leaves the podium unreached, hence the ASSERT_TRUE around each call.
    if (!room.SetUp()) return false;
    for (size_t i = 0; i < room.h.size(); ++i) {
      room.h.app(i).store().SetInt("Account_Id", 100 + static_cast<int>(i));
      auto* match = room.Match(i);
      match->isTournament = tournament_;
      if (tournament_) {
        game::TournamentItem tournament;
        tournament.id = kTournamentId;
        match->ActiveTournament = tournament;
      }
      // The listener keeps a pointer to this Final, so the object must stay where it is for as
      // long as the apps can load scenes.
      room.h.app(i).scenes().sceneLoaded.AddListener([this, i](engine::Scene&) {
        if (room.Scene(i) == "Winner") podiumStart[i] = room.Now(i);
      });
    }
    room.LoadCourse();
    if (!room.RunUntilAll(State::Running, kRoundTicks)) return false;
    auto names = room.Names();
    // An index must be below 5, the number of names in the match. The order given here is the
    // finishing order, which later decides places and report fields.
    for (size_t index : finishers) qualified.push_back(names[index]);
    match_testing::Qualify(room, qualified);
    if (!room.RunUntilScene("Winner", kRoundTicks)) return false;
    room.h.Tick(2);  // the podium's Start
    return true;
  }

  // The account id a name was recorded with: its player's peer's, 0 for a bot.
  std::string AccountOf(const std::string& name) {
    // Peer 1's player gives "101". A name that matches no peer's nickname belongs to a bot and
    // gives "0".
    for (size_t i = 0; i < room.h.size(); ++i) {
      if (room.Nickname(i) == name) return std::to_string(100 + i);
    }
    return "0";
  }

  // The room keeps the posts of all peers in one list. This picks those to the completion path in
  // the order they were recorded, and the post's peer field still tells who sent it.
  std::vector<Post> Reports() const {
    std::vector<Post> reports;
    for (const auto& post : *room.posts) {
      if (post.path == kCompletePath) reports.push_back(post);
    }
    return reports;
  }

  MatchRoom room;
  std::vector<std::string> qualified;
  // Simulated time at which each peer loaded the Winner scene, or -1 while it has not. The size
  // matches the three peers of the room.
  double podiumStart[3] = {-1, -1, -1};

 private:
  bool tournament_;
};

// Searches the direct children of the head only. A character without a skin, without a head or
// without a crown gives null alike.
engine::GameObject* CrownOn(engine::GameObject& character) {
  auto* skin = character.GetComponent<game::PlayerSkin>();
  engine::GameObject* head = skin ? skin->headTransfrom.Get() : nullptr;
  if (!head) return nullptr;
  for (const auto& child : head->children()) {
    if (child->name() == "WinnerCrown") return child.get();
  }
  return nullptr;
}

// `shape` with 'd' for any digit and every other character as it stands.
bool HasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // The cast is needed because isdigit has undefined behaviour for negative values, which a
    // plain char can hold.
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    // A 'd' in the shape asks for a digit, anything else for itself, so the shape cannot ask for a
    // literal letter d. The lengths are already equal here, which keeps text[i] in range.
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

engine::GameObject* Podium(engine::App& app, size_t place) {
  return app.Find(std::string("Podium/") + kPlaces[place]);
}

// finishers and shown differ when two players finish: case Two has finishers 1 and 3, but only 1
// stands on the podium.
struct PodiumCase {
  const char* label;
  std::vector<size_t> finishers;  // indices into the match list: 0-2 the peers' players, 3-4 bots
  std::vector<size_t> shown;      // who stands on places 0, 1, 2
  std::vector<int> crowns;        // CrownDataValue on peers 0, 1, 2
  bool firstPlaceCamera;
};

// googletest finds this overload by argument type and prints the label for a failing case instead
// of the struct's raw bytes.
void PrintTo(const PodiumCase& c, std::ostream* out) {
  *out << c.label;
}

class PodiumPlaces : public ::testing::TestWithParam<PodiumCase> {};

TEST_P(PodiumPlaces, FinalistsStandInQualificationOrderAndTheWinnerWearsTheCrown) {
  const auto& c = GetParam();
  Final final;
  ASSERT_TRUE(final.Play(c.finishers));
  auto names = final.room.Names();
  for (size_t peer = 0; peer < 3; ++peer) {
    auto& app = final.room.h.app(peer);
    SCOPED_TRACE("peer " + std::to_string(peer));
    for (size_t place = 0; place < 3; ++place) {
      engine::GameObject* spot = Podium(app, place);
      ASSERT_NE(spot, nullptr);
      // Places past the end of shown must have no children. In case Two that covers places 1 and
      // 2, so a second finalist put there by mistake is noticed.
      if (place >= c.shown.size()) {
        EXPECT_TRUE(spot->children().empty()) << "place " << place << " stays empty";
        continue;
      }
      engine::GameObject* character = CharacterOf(app, names[c.shown[place]]);
      ASSERT_NE(character, nullptr) << names[c.shown[place]];
      EXPECT_EQ(character->parent(), spot) << names[c.shown[place]] << " on place " << place;
      EXPECT_EQ(CrownOn(*character) != nullptr, place == 0) << names[c.shown[place]];
    }
    // With two finalists the second must have no character at all, not just a hidden one on its
    // place, and the match's list of characters holds the winner alone.
    if (c.finishers.size() == 2) {
      EXPECT_EQ(CharacterOf(app, names[c.finishers[1]]), nullptr) << "the second is not shown";
      EXPECT_EQ(final.room.Match(peer)->currentPlayersObj().size(), 1u);
    }
    glm::vec3 camera = app.Find("MainCamera")->transform().position();
    // Where the camera stands in the scene as authored. With three finalists it must still be
    // there; with fewer it has moved to cameraPos_1st.
    glm::vec3 authored(0, 3, -8.6f);
    glm::vec3 expected =
        c.firstPlaceCamera ? app.FindObjectOfType<WinManager>()->cameraPos_1st : authored;
    EXPECT_NEAR(glm::distance(camera, expected), 0.0f, 1e-4f);
    // The value depends on whether the peer's own player reached the podium, not on winning: in
    // case Three a bot wins, yet peers 0 and 1 have 1. The default of 0 makes a key that was never
    // written read the same as 0.
    EXPECT_EQ(app.store().GetInt(WinManager::kCrownKey, 0), c.crowns[peer]);
    EXPECT_EQ(app.Find("Canvas/WinnerName")->GetComponent<engine::Text>()->text, names[c.shown[0]])
        << "the label names the winner";
  }
  EXPECT_TRUE(final.Reports().empty()) << "not a tournament: nothing is reported";
}

INSTANTIATE_TEST_SUITE_P(Finalists, PodiumPlaces,
                         ::testing::Values(
                             // A bot alone in the final: nobody on this device reached the podium.
                             PodiumCase{"One", {3}, {3}, {0, 0, 0}, true},
                             // Peer 1's player wins; the second (a bot) is not shown.
                             PodiumCase{"Two", {1, 3}, {1}, {0, 1, 0}, true},
                             // A bot wins over peer 1's and peer 0's players; peer 2 only watches.
                             PodiumCase{"Three", {3, 1, 0}, {3, 1, 0}, {1, 1, 0}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Podium, FinalistsStandStillAndCelebrateAfterTheirFirstSecondsThenCalmDown) {
  Final final;
  ASSERT_TRUE(final.Play({3, 1, 0}));
  // Peer 2's player is not among the finishers, so the animations are checked on a peer that just
  // watches.
  auto& app = final.room.h.app(2);
  std::vector<std::pair<std::string, double>> entered;  // animator states, by simulated time
  std::vector<engine::GameObject*> finalists;
  for (size_t index : {3, 1, 0}) {
    engine::GameObject* character = CharacterOf(app, final.room.Names()[index]);
    ASSERT_NE(character, nullptr);
    finalists.push_back(character);
    auto* anim = character->GetComponentInChildren<engine::Animator>(true);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->controller, "Win");
    // The listeners are attached two ticks after the podium scene's load, well before the first
    // cheer at about 1.7 seconds, so no expected state is missed.
    anim->onStateEnter.AddListener(
        [&](const std::string& state) { entered.emplace_back(state, app.time().time()); });
  }
  std::vector<glm::vec3> placed;
  for (auto* character : finalists) placed.push_back(character->transform().position());
  auto* confetti = app.Find("Confetti/Gold")->GetComponent<engine::ParticleSystem>();
  EXPECT_FALSE(confetti->isPlaying());

  // Eight seconds go past the latest state change the test accepts, 6.7 + 0.35 = 7.05 seconds. The
  // 500 ticks are just the limit for the wait.
  final.room.h.RunUntil([&] { return app.time().time() > final.podiumStart[2] + 8.0; }, 10 * 50);

  ASSERT_EQ(entered.size(), 6u) << "each finalist cheers once, then stands again";
  // Three finalists with two states each make six entries: the first three are the cheers, the
  // next three the return to the podium pose five seconds later. Which finalist comes first within
  // a group does not matter.
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(entered[k].first, "Cheer");
    EXPECT_NEAR(entered[k].second - final.podiumStart[2], 1.7, 0.25);
    EXPECT_EQ(entered[3 + k].first, "Podium");
    EXPECT_NEAR(entered[3 + k].second - final.podiumStart[2], 6.7, 0.35);
  }
  EXPECT_GT(confetti->particleCount(), 0u) << "the confetti came down";
  for (size_t k = 0; k < finalists.size(); ++k) {
    engine::GameObject& character = *finalists[k];
    SCOPED_TRACE(character.name());
    EXPECT_NEAR(glm::distance(character.transform().position(), placed[k]), 0.0f, 1e-4f)
        << "nothing moved it off its place";
    EXPECT_NEAR(character.transform().localScale().x, WinManager::kPodiumScale, 1e-6f);
    // Movement, ragdoll and fall stay on the character but disabled, whereas the bot controller
    // must be gone, also from bot 3. Together with the kinematic body this is what keeps a
    // finalist on its place.
    EXPECT_FALSE(character.GetComponent<game::PlayerMovement>()->enabled());
    EXPECT_EQ(character.GetComponent<game::BotController>(), nullptr);
    EXPECT_FALSE(character.GetComponent<game::PlayerRagdoll>()->enabled());
    EXPECT_FALSE(character.GetComponent<game::PlayerFall>()->enabled());
    EXPECT_TRUE(character.GetComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_TRUE(character.GetComponent<engine::AudioSource>()->mute);
    engine::GameObject* walk = character.GetComponent<game::PlayerMovement>()->walkEffect.Get();
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(walk->activeSelf());
  }
}

TEST(Podium, ContinueLeadsToTheResultsAndTheFinalistsStayBehind) {
  Final final;
  ASSERT_TRUE(final.Play({3, 1, 0}));
  auto& app = final.room.h.app(2);
  auto* button = app.Find("Canvas/ContinueButton")->GetComponent<engine::Button>();
  EXPECT_EQ(engine::EventSystem::Of(app).selected(), &button->gameObject())
      << "Return continues at once";
  final.room.As(2, [&] { button->Press(); });
  // The last argument limits the wait to peer 2. The others are still on their podium and would
  // never satisfy a wait for the Result scene.
  ASSERT_TRUE(final.room.RunUntilScene("Result", 100, {2}));
  EXPECT_EQ(final.room.Scene(0), "Winner") << "each peer leaves when its player wants";
  // The same names are looked up on two peers: gone where the scene changed, still there on peer
  // 0, so leaving affects one device alone.
  for (size_t index : {3, 1, 0}) {
    EXPECT_EQ(CharacterOf(app, final.room.Names()[index]), nullptr)
        << "the podium's characters went with it";
    EXPECT_NE(CharacterOf(final.room.h.app(0), final.room.Names()[index]), nullptr);
  }
}

struct ReportCase {
  const char* label;
  std::vector<size_t> finishers;
  std::vector<const char*> winners;  // the form's winner fields, in order
};

void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << c.label;
}

class TournamentPodium : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TournamentPodium, TheMasterReportsOnePlaceForEachFinalistAndTheTime) {
  const auto& c = GetParam();
  Final final({}, true);
  // The stamp has whole seconds, so the lower bound is cut to whole seconds as well. A report made
  // at 09.9 is stamped 09 and would come before a bound of 09.8.
  auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ASSERT_TRUE(final.Play(c.finishers));
  auto after = std::chrono::system_clock::now();
  // Extra ticks after the podium's start, so that a report from another peer, or a second one from
  // the master, would be counted too.
  final.room.h.Tick(10);
  auto reports = final.Reports();
  ASSERT_EQ(reports.size(), 1u) << "the master client alone reports";
  EXPECT_EQ(reports[0].peer, 0u);
  const auto& form = reports[0].form;
  // One field for each finalist plus completed_time: four for three finalists, two for a single
  // one.
  ASSERT_EQ(form.size(), c.winners.size() + 1);
  for (size_t k = 0; k < c.winners.size(); ++k) {
    EXPECT_EQ(form[k].first, c.winners[k]);
    // The ids follow the finishing order. Finishers 3, 1, 0 give "0", "101", "100".
    EXPECT_EQ(form[k].second, final.AccountOf(final.qualified[k])) << c.winners[k];
  }
  EXPECT_EQ(form.back().first, "completed_time");
  const std::string& stamp = form.back().second;
  EXPECT_TRUE(HasShape(stamp, "dddd-dd-dd dd:dd:dd")) << stamp;
  // Comparing the strings compares the times, because the fields have a fixed width and run from
  // year to second.
  EXPECT_GE(stamp, TournamentReport::FormatUtc(before));
  EXPECT_LE(stamp, TournamentReport::FormatUtc(after));
}

INSTANTIATE_TEST_SUITE_P(
    Podiums, TournamentPodium,
    ::testing::Values(
        // A bot winner is reported with account id 0.
        ReportCase{"BotWinsOverTwoPlayers", {3, 1, 0}, {"winner1", "winner2", "winner3"}},
        // Only the places that exist are sent, though the second is not shown.
        ReportCase{"TwoFinalists", {1, 3}, {"winner1", "winner2"}},
        ReportCase{"OneFinalist", {2}, {"winner1"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TournamentPodium, AServerErrorIsSentAgainLaterEvenAfterTheMasterLeftForTheResults) {
  // The counter is shared, so the backend callback can count down even though it is copied and its
  // captures are const.
  auto failures = std::make_shared<int>(2);
  Final final(
      [failures](size_t, const std::string& path, int) {
        // Requests to other paths always succeed and leave the counter alone, so exactly the first
        // two reports get a 503.
        if (path != kCompletePath || *failures == 0) return match_testing::Ok();
        --*failures;
        return match_testing::Status(503);
      },
      true);
  ASSERT_TRUE(final.Play({3, 1, 0}));
  final.room.As(0, [&] {
    final.room.h.app(0).Find("Canvas/ContinueButton")->GetComponent<engine::Button>()->Press();
  });
  ASSERT_TRUE(final.room.RunUntilScene("Result", 100, {0}));
  final.room.h.RunUntil([&] { return final.Reports().size() >= 3; }, 20 * 50);
  // A long stretch after the third report; one more attempt in that time would make the count
  // below four.
  final.room.h.Tick(30 * 50);
  auto reports = final.Reports();
  ASSERT_EQ(reports.size(), 3u) << "two failures, then the report went through and stopped";
  // Attempts are 2 and then 4 seconds apart, measured in simulated time: the wait doubles after
  // the second failure, and the scene change between them does not restart it.
  EXPECT_NEAR(reports[1].time - reports[0].time, 2.0, 0.05);
  EXPECT_NEAR(reports[2].time - reports[1].time, 4.0, 0.05);
  EXPECT_EQ(reports[2].form, reports[0].form) << "the same form each time";
  EXPECT_EQ(final.room.h.app(0).Find(TournamentReport::kObjectName), nullptr);
}

TEST(TournamentReport, TheTimeIsWrittenInUtc) {
  using namespace std::chrono;
  auto when =
      sys_days{year{2026} / 12 / 25} + hours{13} + minutes{5} + seconds{9} + milliseconds{870};
  // The 870 milliseconds are dropped, not rounded up to second 10.
  EXPECT_EQ(TournamentReport::FormatUtc(when), "2026-12-25 13:05:09");
}

// One App whose match flow reaches a backend at a base address or through a stand-in.
class OneApp {
 public:
  explicit OneApp(const std::string& baseUrl = "")
      : app_([&] {
          auto options = testing_support::TestAppOptions(user_);
          if (!baseUrl.empty()) options.settings.Set("backend.baseUrl", baseUrl);
          return options;
        }()),
        scope_(app_) {
    app_.scenes().AddSceneDocument("Winner", json{{"objects", json::array()}});
    app_.scenes().AddSceneDocument("Result", json{{"objects", json::array()}});
    app_.scenes().LoadSceneImmediately("Winner");
  }
  engine::App& app() { return app_; }
  // Frames until `done`, with real time for replies that come from another thread.
  bool Until(const std::function<bool()>& done) {
    // Each round sleeps at least a millisecond, so a reply gets five seconds or more of real time.
    // The condition is tested once more after the last frame, so its result still counts.
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      app_.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

 private:
  // The order of these members matters: app_ takes its options from user_, and scope_ refers to
  // app_. They are destroyed in reverse, so the scope ends before the app and the directory goes
  // last.
  testing_support::TempDir user_;
  engine::App app_;
  engine::AppScope scope_;
};

const game::FormFields kForm{
    {"winner1", "7"}, {"winner2", "0"}, {"completed_time", "2026-12-25 13:05:09"}};

TEST(TournamentReport, IsAFormPostToTheTournamentsPathAndOutlivesTheSceneChange) {
  testing_support::ScriptedBackend backend([](const auto&, int earlier) {
    testing_support::ScriptedBackend::Reply reply;
    if (earlier == 0) reply.status = 500;
    return reply;
  });
  OneApp one(backend.BaseUrl());
  engine::LogCapture log(one.app().log());
  // The braces hold the first wait and the longest one in seconds. The scene change follows at
  // once, while the report is still under way, so its object has to survive it.
  TournamentReport::Send(one.app(), kTournamentId, kForm, {1.0, 4.0});
  one.app().scenes().LoadScene("Result");
  // The report's object disappears when the report is finished, which makes its absence the signal
  // to wait for.
  ASSERT_TRUE(one.Until([&] { return !one.app().Find(TournamentReport::kObjectName); }));
  auto heard = backend.Requests();
  ASSERT_EQ(heard.size(), 2u);
  for (const auto& request : heard) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kCompletePath);
    // Form encoding: the space in the time becomes a plus sign and each colon %3A, while the
    // fields keep the order of kForm.
    EXPECT_EQ(request.body, "winner1=7&winner2=0&completed_time=2026-12-25+13%3A05%3A09");
  }
  EXPECT_EQ(one.app().scenes().activeSceneName(), "Result");
  EXPECT_TRUE(log.Contains("Post request complete! Response Code: 200"));
}

TEST(TournamentReport, ARefusalIsNotSentAgain) {
  testing_support::ScriptedBackend backend([](const auto&, int) {
    testing_support::ScriptedBackend::Reply reply;
    reply.status = 404;
    reply.body = R"({"success":false,"message":"no such tournament"})";
    return reply;
  });
  OneApp one(backend.BaseUrl());
  engine::LogCapture log(one.app().log());
  auto report = TournamentReport::Send(one.app(), kTournamentId, kForm, {1.0, 4.0});
  ASSERT_TRUE(one.Until([&] { return !report.Alive(); }));
  // Well past any retry delay.
  one.app().Tick(30 * 50);
  // Ticks advance simulated time only. A stray request would arrive on the server's side in real
  // time, so the test also sleeps briefly before it counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  one.app().Tick();
  EXPECT_EQ(backend.Requests().size(), 1u);
  EXPECT_EQ(one.app().Find(TournamentReport::kObjectName), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "refused with status 404"));
}

TEST(TournamentReport, TransportAndServerFailuresWaitTwiceAsLongEachTimeUpToTheCap) {
  OneApp one;
  auto posts = std::make_shared<std::vector<Post>>();
  one.app().AddService<game::MatchBackend>(std::make_unique<match_testing::ScriptedBackend>(
      one.app(), 0, posts, [](size_t, const std::string&, int earlier) {
        // Attempts 0, 2 and 4 fail in transport, 1 and 3 get a 502, and the sixth succeeds. Mixing
        // the two kinds shows that they share one growing wait.
        if (earlier >= 5) return match_testing::Ok();
        if (earlier % 2 == 1) return match_testing::Status(502);
        engine::HttpResponse unreachable;
        unreachable.transportFailed = true;
        unreachable.error = "Connection refused";
        return unreachable;
      }));
  TournamentReport::Send(one.app(), kTournamentId, kForm, {1.0, 3.0});
  one.app().Tick(60 * 50);
  ASSERT_EQ(posts->size(), 6u);
  // With a first wait of 1 and a cap of 3 the waits are 1, 2, then 3 instead of 4, and 3 from
  // there on. They add up to 12 seconds, and six posts have five gaps between them.
  const double gaps[] = {1.0, 2.0, 3.0, 3.0, 3.0};
  for (size_t k = 0; k < std::size(gaps); ++k) {
    EXPECT_NEAR((*posts)[k + 1].time - (*posts)[k].time, gaps[k], 0.03) << "gap " << k;
  }
  EXPECT_EQ(one.app().Find(TournamentReport::kObjectName), nullptr);
}

}  // namespace
