// The results scene as one peer of a room sees it: the end-of-match report, the play reward claim
// and what the screen shows of its answer, leaving, and the play time reporter.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/crypto/Md5.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/items/PlayerSkin.h"
#include "game/match/FormReport.h"
#include "game/match/PlayTimeController.h"
#include "game/match/ResultManager.h"
#include "game/match/RewardClaim.h"
#include "tests/game/match/MatchRoom.h"

namespace {

using game::ResultManager;
using game::RewardClaim;
using match_testing::MatchRoom;
using Request = game::MatchBackend::Request;

// Stored as the signed-in account by Results::Open and hashed again by the seed test, so both must
// use this one value.
constexpr const char* kUser = "RewardUser";

// A status of 400 or more also sets the error text, as in "HTTP status 404", but keeps the body,
// so a test can pair a failed status with a body that looks like success.
engine::HttpResponse Reply(const std::string& body, long status = 200) {
  engine::HttpResponse response;
  response.status = status;
  response.body = body;
  if (status >= 400) response.error = "HTTP status " + std::to_string(status);
  return response;
}

// No answer at all: the transport flag is set and there is no body, unlike an error status, which
// is still an answer.
engine::HttpResponse Unreachable() {
  engine::HttpResponse response;
  response.transportFailed = true;
  response.error = "Connection refused";
  return response;
}

// The backend as this peer's match flow sees it: every request is heard (with its headers) and
// answered by the script at once, or held (the script gives nothing) until the test answers it.
class HeldBackend : public game::MatchBackend {
 public:
  using Script = std::function<std::optional<engine::HttpResponse>(const Request&, int earlier)>;
  // The reply kept here shares its answer with the copy given to the caller, so completing it
  // later is how a test answers a held request.
  struct Heard {
    Request request;
    game::BackendReply reply;
    double time;
  };

  HeldBackend(engine::App& app, Script script) : app_(app), script_(std::move(script)) {}

  // Goes through Send, so that forms and other requests land in the same list, in the order they
  // were made; a form has no headers.
  game::BackendReply PostForm(const std::string& path, game::FormFields fields) override {
    return Send({engine::HttpMethod::Post, path, std::move(fields), {}});
  }
  game::BackendReply Send(Request request) override {
    // Counted before this request is stored, so the script sees 0 for the first request to a path,
    // 1 for the second, and so on.
    int earlier = static_cast<int>(To(request.path).size());
    game::BackendReply reply;
    // An answer from the script is in place before the caller gets the reply. With no script set,
    // every request is held.
    if (auto answer = script_ ? script_(request, earlier) : std::nullopt) reply.Complete(*answer);
    // Stored last, because the request is moved away here and the script has to read it first.
    heard.push_back({std::move(request), reply, app_.time().time()});
    return reply;
  }
  // The pointers lead into the heard vector, which may move when another request arrives. Fetch
  // them again after running the room.
  std::vector<const Heard*> To(const std::string& path) const {
    std::vector<const Heard*> found;
    for (const Heard& h : heard) {
      if (h.request.path == path) found.push_back(&h);
    }
    return found;
  }

  std::vector<Heard> heard;

 private:
  engine::App& app_;
  Script script_;
};

// The marker keeps a field that was not sent apart from one sent empty.
std::string Field(const game::FormFields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "(absent)";
}

std::string Header(const engine::HttpHeaders& headers, const std::string& name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

// One peer in a room whose match list is the player and four bots, at the results.
class Results {
 public:
  explicit Results(HeldBackend::Script script, int names = 5)
      : room(match_testing::Options(1, names)), script_(std::move(script)) {}

  // The qualified list from these names (indices into the match list; 0 is the player), then
  // the results scene.
  bool Open(const std::vector<size_t>& qualified, bool handheld = false) {
    // SetUp builds the match state first, then this backend is put in as the app's MatchBackend,
    // and the scene is loaded last, so that its first request already reaches the script.
    if (!room.SetUp()) return false;
    engine::App& a = app();
    // Set before the scene loads, so the device kind holds from its first frame.
    if (handheld) a.settings().Set(engine::Input::kDeviceKindSetting, "handheld");
    a.store().SetString("Account_Username", kUser);
    room.As(0, [&] {
      // The app owns the backend; this is a plain pointer that is valid while the room lives. The
      // cast is sound because the object added is a HeldBackend.
      backend = &static_cast<HeldBackend&>(
          a.AddService<game::MatchBackend>(std::make_unique<HeldBackend>(a, script_)));
      // The order of these calls is the order of the places: {2, 1, 0} makes the player third.
      for (size_t index : qualified) room.Match(0)->AddQualified(room.Names().at(index));
      a.scenes().LoadScene("Result");
    });
    if (!room.RunUntilScene("Result", 50)) return false;
    room.h.Tick();  // the scene's first frame: its components have started
    return true;
  }
  engine::App& app() { return room.h.app(0); }
  ResultManager* Manager() { return app().FindObjectOfType<ResultManager>(); }
  // Asks for active in the hierarchy, so an object under a hidden panel does not count as shown;
  // neither does one that is missing.
  bool Shown(const std::string& path) {
    engine::GameObject* object = app().Find(path);
    return object && object->activeInHierarchy();
  }
  std::string TextOf(const std::string& path) {
    engine::GameObject* object = app().Find(path);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "(none)";
  }
  // The room ticks 50 times per simulated second. The added half rounds to the nearest tick, so
  // 0.24 s gives 12 ticks even if the product comes out just under 12.
  void Run(double seconds) { room.h.Tick(static_cast<int>(seconds * 50 + 0.5)); }
  // Presses the button component directly, with the peer's app current, as its frame code would
  // have it.
  void Press(const std::string& path) {
    room.As(0, [&] { app().Find(path)->GetComponent<engine::Button>()->Press(); });
  }

  MatchRoom room;
  HeldBackend* backend = nullptr;

 private:
  HeldBackend::Script script_;
};

constexpr const char* kGold = "Canvas/RewardPanel/GoldReward";
constexpr const char* kAmount = "Canvas/RewardPanel/GoldReward/Amount";
constexpr const char* kNoReward = "Canvas/RewardPanel/NoReward";
constexpr const char* kCrown = "Canvas/RewardPanel/CrownReward";
constexpr const char* kNoCrown = "Canvas/RewardPanel/NoCrown";
constexpr const char* kLeave = "Canvas/LeaveButton";

// Answers the claim with the balance before and after; the screen shows the difference, so "120"
// and "220" become "+100". Other paths get a plain success. The strings are captured by value
// because the script outlives this call.
HeldBackend::Script Paying(const std::string& before, const std::string& after) {
  return [=](const Request& request, int) -> std::optional<engine::HttpResponse> {
    if (request.path != RewardClaim::kPath) return Reply(R"({"success":true,"message":"ok"})");
    return Reply(R"({"success":true,"message":"Reward paid","golds_before":")" + before +
                 R"(","golds_after":")" + after + R"("})");
  };
}

// One finish and what must be sent for it. The qualified entries are indices into the match list,
// where 0 is the player; endPath is whichever of the two closing reports is expected.
struct PlaceCase {
  const char* label;
  std::vector<size_t> qualified;
  int names;
  const char* endPath;
  const char* position;  // of the end report; the claim's when the player is on the podium
  bool claims;
};

// GoogleTest picks this up to print a case by its label instead of its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.label;
}

class ResultPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ResultPlaces, ReportTheEndAndClaimOnlyFromThePodium) {
  const PlaceCase& c = GetParam();
  Results results(Paying("120", "220"), c.names);
  ASSERT_TRUE(results.Open(c.qualified));
  results.Run(1.5);
  auto ends = results.backend->To(c.endPath);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(Field(ends[0]->request.fields, "position"), c.position);
  // Picks the closing report that was not expected and checks that it was not sent, so a match is
  // reported either as ended or as canceled.
  EXPECT_EQ(results.backend
                ->To(c.endPath == std::string(game::FormReport::kGameEndPath)
                         ? game::FormReport::kGameCanceledPath
                         : game::FormReport::kGameEndPath)
                .size(),
            0u);
  auto claims = results.backend->To(RewardClaim::kPath);
  ResultManager* manager = results.Manager();
  ASSERT_NE(manager, nullptr);
  // Holds without a claim too: with nothing to wait for, the reward counts as settled.
  EXPECT_TRUE(manager->rewardCollected);
  if (!c.claims) {
    EXPECT_TRUE(claims.empty());
    EXPECT_TRUE(results.Shown(kNoReward));
    EXPECT_EQ(results.TextOf(kNoReward), "No Reward!");
    EXPECT_FALSE(results.Shown(kGold));
    EXPECT_FALSE(results.Shown(kCrown));
    EXPECT_FALSE(results.Shown(kNoCrown));
    return;
  }
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(Field(claims[0]->request.fields, "position"), c.position);
  EXPECT_EQ(Field(claims[0]->request.fields, "map_mode"), "normal");
  EXPECT_TRUE(results.Shown(kGold));
  EXPECT_EQ(results.TextOf(kAmount), "+100");
  EXPECT_FALSE(results.Shown(kNoReward));
  EXPECT_TRUE(results.Shown(kCrown));
  EXPECT_FALSE(results.Shown(kNoCrown));
}

// In "final of four" the match has just four names, so it is reported as canceled, yet the winner
// still claims first place. A player missing from the qualified list is reported at position 0.
INSTANTIATE_TEST_SUITE_P(
    Places, ResultPlaces,
    ::testing::Values(
        PlaceCase{"winner", {0, 1, 2}, 5, game::FormReport::kGameEndPath, "1", true},
        PlaceCase{"third", {2, 1, 0}, 5, game::FormReport::kGameEndPath, "3", true},
        PlaceCase{"off the podium", {1, 2, 3}, 5, game::FormReport::kGameEndPath, "0", false},
        PlaceCase{"final of four", {0, 2}, 4, game::FormReport::kGameCanceledPath, "1", true},
        PlaceCase{"nobody qualified", {}, 5, game::FormReport::kGameCanceledPath, "0", false}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        // GoogleTest allows just letters, digits and underscores in these names, so "off the
        // podium" becomes off_the_podium. The cast is needed because isalnum is undefined for a
        // negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(Result, TheClaimCarriesAFreshSeedOfTheSignedInAccount) {
  Results results(Paying("0", "100"));
  ASSERT_TRUE(results.Open({0}));
  results.Run(0.5);
  auto claims = results.backend->To(RewardClaim::kPath);
  ASSERT_EQ(claims.size(), 1u);
  std::string seed = Header(claims[0]->request.headers, "seed");
  // h2 (32 hex digits), the separator, then the time as yyyy-MM-dd HH:mm:ss.
  ASSERT_EQ(seed.size(), 32u + 2u + 19u) << seed;
  std::string hash = seed.substr(0, 32);
  // The time starts after 32 digits and the two character separator, at index 34. Its dashes,
  // space and colons are then checked at their places within those 19 characters.
  std::string time = seed.substr(34);
  EXPECT_EQ(seed.substr(32, 2), "::") << seed;
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << seed;
  for (size_t i : {4u, 7u}) EXPECT_EQ(time[i], '-') << seed;
  EXPECT_EQ(time[10], ' ') << seed;
  for (size_t i : {13u, 16u}) EXPECT_EQ(time[i], ':') << seed;
  using engine::crypto::Md5;
  // Rebuilt from the time that the seed itself carries, so the test needs no clock of its own: the
  // hash of the user name, the separator and the time are joined and hashed again.
  EXPECT_EQ(hash, Md5::Hex(Md5::Hex(kUser) + "::" + time));
}

TEST(Result, TheGoldCountsUpWithAShakeAndItsSoundThenRestsOnTheAmount) {
  Results results(Paying("1000", "1060"));
  ASSERT_TRUE(results.Open({1, 0}));
  engine::App& app = results.app();
  results.Run(0.1);
  auto* sound = app.Find("CountUpSound")->GetComponent<engine::AudioSource>();
  auto* rect = app.Find(kAmount)->GetComponent<engine::RectTransform>();
  std::vector<int> shown;
  bool moved = false;
  // 70 frames of 0.02 s are 1.4 s, long enough for the whole count to finish and the text to come
  // to rest.
  for (int frame = 0; frame < 70; ++frame) {
    std::string text = results.TextOf(kAmount);
    ASSERT_EQ(text.front(), '+') << text;
    // Drops the plus sign, so "+37" is recorded as 37.
    shown.push_back(std::stoi(text.substr(1)));
    moved = moved || rect->anchoredPosition != engine::Vec2(0.0f);
    // About 0.3 s after opening, while the count is still running, so its sound must be heard.
    if (frame == 10) {
      EXPECT_TRUE(sound->isPlaying());
    }
    results.Run(0.02);
  }
  // The number may pause but not step back, and it ends on 1060 - 1000 = 60. The check below wants
  // a value in between, which rules out a jump straight to the end.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), 60);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 60; }));
  EXPECT_TRUE(moved) << "the text shakes while it counts";
  EXPECT_EQ(rect->anchoredPosition, engine::Vec2(0.0f)) << "back at its anchor";
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_FLOAT_EQ(sound->volume, 0.8f) << "the fade leaves the source as it was";
  EXPECT_EQ(results.Manager()->goldShown(), 60);
}

// One answer to the claim and the text the screen must show in place of gold.
struct RefusalCase {
  const char* label;
  engine::HttpResponse reply;
  const char* shown;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

class ResultRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Only an answer the backend accepted shows gold; anything else shows why nothing was won.
TEST_P(ResultRefusals, ARefusedOrUnreadableAnswerShowsNoGold) {
  const RefusalCase& c = GetParam();
  // Capturing the case by reference is fine here, as GoogleTest keeps the parameter alive for the
  // whole test.
  Results results([&](const Request& request, int) -> std::optional<engine::HttpResponse> {
    if (request.path == RewardClaim::kPath) return c.reply;
    return Reply(R"({"success":true,"message":"ok"})");
  });
  ASSERT_TRUE(results.Open({0, 1, 2}));
  // Failures are retried after one second at first, so three seconds would reveal a second claim
  // if one of these answers were taken for a failure of that kind.
  results.Run(3.0);
  EXPECT_EQ(results.backend->To(RewardClaim::kPath).size(), 1u) << "not sent again";
  EXPECT_FALSE(results.Shown(kGold));
  EXPECT_TRUE(results.Shown(kNoReward));
  EXPECT_EQ(results.TextOf(kNoReward), c.shown);
  EXPECT_EQ(results.Manager()->goldShown(), std::nullopt);
  EXPECT_TRUE(results.Manager()->rewardCollected);
}

// Two cases carry valid amounts, 10 to 110 and 0 to 100, but are refused by the success flag or by
// status 404: amounts alone do not earn gold. The backend's own message is shown when there is
// one, otherwise the standard text.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ResultRefusals,
    ::testing::Values(
        RefusalCase{"refused with a message",
                    Reply(R"({"success":false,"message":"No started match",)"
                          R"("golds_before":"10","golds_after":"110"})"),
                    "No started match"},
        RefusalCase{"refused without a message", Reply(R"({"success":false})"), "No Reward!"},
        RefusalCase{"success without amounts", Reply(R"({"success":true,"message":"ok"})"),
                    "No Reward!"},
        RefusalCase{"amounts that are not whole numbers",
                    Reply(R"({"success":true,"golds_before":"1e3","golds_after":"12x"})"),
                    "No Reward!"},
        RefusalCase{"not JSON", Reply("<html>oops</html>"), "No Reward!"},
        RefusalCase{"a client error status",
                    Reply(R"({"success":true,"golds_before":"0","golds_after":"100"})", 404),
                    "No Reward!"}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(Result, FailuresAreSentAgainLaterAndThePlayerMayLeaveMeanwhile) {
  // The first three attempts fail, two without an answer and one with status 503; the fourth pays
  // 35 - 5 = 30. Unlike the 404 among the refusals, a 503 is tried again.
  Results results([](const Request& request, int earlier) -> std::optional<engine::HttpResponse> {
    if (request.path != RewardClaim::kPath) return Reply(R"({"success":true})");
    if (earlier == 0) return Unreachable();
    if (earlier == 1) return Reply("{}", 503);
    if (earlier == 2) return Unreachable();
    return Reply(R"({"success":true,"golds_before":"5","golds_after":"35"})");
  });
  // A handheld, because there the leave control waits for the reward; the flag checked next is
  // what lets the player go.
  ASSERT_TRUE(results.Open({0}, /*handheld=*/true));
  results.Run(0.2);
  EXPECT_TRUE(results.Manager()->rewardCollected) << "a failure does not hold the player";
  EXPECT_FALSE(results.Shown(kGold));
  results.Run(10.0);
  auto claims = results.backend->To(RewardClaim::kPath);
  ASSERT_EQ(claims.size(), 4u);
  // The wait doubles after each failure, so the attempts fall at about 0, 1, 3 and 7 s, all inside
  // the ten seconds run above.
  const double gaps[] = {1.0, 2.0, 4.0};
  for (size_t k = 0; k < std::size(gaps); ++k) {
    EXPECT_NEAR(claims[k + 1]->time - claims[k]->time, gaps[k], 0.05) << "gap " << k;
    // Each attempt is stamped anew.
    EXPECT_FALSE(Header(claims[k + 1]->request.headers, "seed").empty());
  }
  EXPECT_EQ(results.TextOf(kAmount), "+30");
  EXPECT_EQ(results.app().Find(RewardClaim::kObjectName), nullptr) << "the claim is done";
}

TEST(Result, LeavingAtTheFirstFrameStillFinishesTheClaimAndLeavesTheRoomForLoading) {
  Results results([](const Request& request, int earlier) -> std::optional<engine::HttpResponse> {
    if (request.path != RewardClaim::kPath) return Reply(R"({"success":true})");
    // Two failures put the paying third attempt about three seconds after the first, by which time
    // the player is already in another scene.
    if (earlier < 2) return Unreachable();
    return Reply(R"({"success":true,"golds_before":"0","golds_after":"100"})");
  });
  ASSERT_TRUE(results.Open({0, 1}));
  engine::LogCapture log(results.app().log());
  // The scene's first frame has run: leave at once (a desktop may).
  results.Press(kLeave);
  EXPECT_TRUE(results.Manager()->exiting());
  ASSERT_TRUE(results.room.RunUntilScene("Loading", 200));
  EXPECT_TRUE(results.room.Match(0)->currentNames().empty()) << "the match state was reset";
  // Covers the waits of one and two seconds that remain. Three claims, and no claim object left at
  // the end, show that the claim outlived the results scene and then removed itself.
  results.Run(8.0);
  EXPECT_FALSE(results.room.h.client(0).InRoom());
  EXPECT_EQ(results.backend->To(RewardClaim::kPath).size(), 3u);
  EXPECT_EQ(results.app().Find(RewardClaim::kObjectName), nullptr);
  EXPECT_TRUE(log.Contains("Post request complete! Response Code: 200"));
  EXPECT_EQ(results.backend->To(game::FormReport::kGameEndPath).size(), 1u);
}

TEST(Result, OnAHandheldTheLeaveControlWaitsForTheRewardToSettle) {
  Results results([](const Request& request, int) -> std::optional<engine::HttpResponse> {
    // The claim stays unanswered until the test completes it by hand.
    if (request.path == RewardClaim::kPath) return std::nullopt;  // held
    return Reply(R"({"success":true})");
  });
  ASSERT_TRUE(results.Open({0}, /*handheld=*/true));
  results.Run(0.5);
  // This press must have no effect, then or later: after two more seconds the scene is unchanged
  // and the manager is not exiting.
  results.Press(kLeave);
  results.Run(2.0);
  EXPECT_EQ(results.room.Scene(0), "Result");
  EXPECT_FALSE(results.Manager()->exiting());
  auto claims = results.backend->To(RewardClaim::kPath);
  ASSERT_EQ(claims.size(), 1u);
  // Answers the held claim through the stored reply. After that the reward counts as collected and
  // the same button leads to "Loading".
  claims[0]->reply.Complete(Reply(R"({"success":true,"golds_before":"0","golds_after":"30"})"));
  results.Run(0.2);
  EXPECT_TRUE(results.Manager()->rewardCollected);
  results.Press(kLeave);
  EXPECT_TRUE(results.room.RunUntilScene("Loading", 200));
}

TEST(Result, AddThropySendsAgainAndTheScreenShowsTheOnePayment) {
  int paid = 0;
  Results results([&](const Request& request, int) -> std::optional<engine::HttpResponse> {
    if (request.path != RewardClaim::kPath) return Reply(R"({"success":true})");
    // The backend pays the match once and answers a repeat with that payment.
    bool first = paid++ == 0;
    return Reply(std::string(R"({"success":true,"message":")") +
                 (first ? "Reward paid" : "Reward already paid") +
                 R"(","golds_before":"40","golds_after":"100"})");
  });
  ASSERT_TRUE(results.Open({0}));
  results.Run(1.5);
  // Sends a second claim for the same match. The text must still read "+60", the one payment of
  // 100 - 40, not the sum of two.
  results.room.As(0, [&] { results.Manager()->AddThropy(); });
  results.Run(1.5);
  EXPECT_EQ(results.backend->To(RewardClaim::kPath).size(), 2u);
  EXPECT_EQ(results.TextOf(kAmount), "+60");
}

TEST(Result, TheCharacterWalksToItsPlaceInHalfASecond) {
  Results results(Paying("0", "0"));
  ASSERT_TRUE(results.Open({0}));
  engine::GameObject* player = results.app().Find("Player");
  ASSERT_NE(player, nullptr);
  ResultManager* manager = results.Manager();
  engine::Vec3 start = manager->currentPlayerPos;
  EXPECT_NE(start, manager->targetPlayerPos);
  // 12 ticks are just under half of the half second walk, so the character must be strictly
  // between its start and its target along x.
  results.Run(0.24);
  engine::Vec3 halfway = player->transform().position();
  EXPECT_GT(halfway.x, start.x);
  EXPECT_LT(halfway.x, manager->targetPlayerPos.x);
  results.Run(0.5);
  // An exact comparison: at the end of the walk the character stands on the target itself, not
  // merely close to it.
  EXPECT_EQ(player->transform().position(), manager->targetPlayerPos);
}

TEST(PlayTimeController, ReportsAtOnceThenEveryMinuteWithTheSeedAndStaysOnePerApp) {
  Results results([](const Request&, int) -> std::optional<engine::HttpResponse> {
    return Reply(R"({"success":true,"message":"Play time recorded"})");
  });
  // The player is not among the qualified here, so no reward claim runs beside the reports.
  ASSERT_TRUE(results.Open({1}));
  engine::App& app = results.app();
  engine::LogCapture log(app.log());
  results.room.As(0, [&] {
    app.Instantiate("PlayTimeController");
    app.Instantiate("PlayTimeController");  // a later scene's copy
  });
  results.Run(0.1);
  results.room.As(0, [&] { EXPECT_NE(game::PlayTimeController::Instance(), nullptr); });
  // Changes scene between the first report and the second, so the later ones show that the
  // reporter survives the move.
  results.room.As(0, [&] { app.scenes().LoadScene("Loading"); });
  // Just past the report at 120 s and well before the next at 180 s. Had the second copy stayed
  // alive, there would be more than three reports.
  results.Run(125.0);
  auto reports = results.backend->To(game::PlayTimeController::kPath);
  ASSERT_EQ(reports.size(), 3u) << "at once, at 60 s and at 120 s, by one reporter";
  for (const auto* report : reports) {
    // The report is a Get without a form, so it reaches the backend through Send, and it carries a
    // seed of the same 53 character shape as the claim's.
    EXPECT_EQ(report->request.method, engine::HttpMethod::Get);
    EXPECT_EQ(Header(report->request.headers, "seed").size(), 32u + 2u + 19u);
  }
  EXPECT_NEAR(reports[1]->time - reports[0]->time, 60.0, 0.05);
  EXPECT_NEAR(reports[2]->time - reports[1]->time, 60.0, 0.05);
  EXPECT_TRUE(log.Contains("Get request complete! Response Code: 200"));
  // The answer's text is logged as a warning, while the line with its response code is looked for
  // at whatever level it has.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Response Text: "));
}

}  // namespace
