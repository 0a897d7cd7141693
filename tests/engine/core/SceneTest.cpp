/*
 * Checks how scenes and templates become objects, mostly from JSON documents held in memory.
 * SceneFixture gives each test an App whose registry knows Recorder and Keeper; a test adds
 * documents, loads one and looks the objects up by path, tag or type. LoadSceneImmediately
 * finishes within the call, while LoadScene and LoadSceneAsync need ticks afterwards. Failed loads
 * are checked through the log and through the old scene, which must still be there.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Singleton.h"
#include "engine/core/Templates.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::App;
using engine::GameObject;
using nlohmann::json;
using testing_support::Recorder;

// Must exist once per App; survives scene loads.
class Keeper : public engine::Component {
 public:
  void Awake() override {
    // Awake of a second Keeper in the same App stops here, so only the one that holds the claim is
    // marked to survive a load.
    if (!engine::ClaimInstance(*this)) return;
    app().DontDestroyOnLoad(gameObject());
  }
  void DescribeFields(engine::Fields& f) override { f("value", value); }
  // Loaded from the scene file, so that a test can tell one Keeper from another.
  int value = 0;
};

// The strings are what a scene file writes under "type"; a name not registered here makes the load
// fail.
std::shared_ptr<engine::ComponentRegistry> Registry() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  registry->Register<Recorder>("Recorder");
  registry->Register<Keeper>("Keeper");
  return registry;
}

// The App is declared after dir and before scope, so each is built on what it needs and torn down
// in reverse.
struct SceneFixture : ::testing::Test {
  testing_support::TempDir dir;
  App app{testing_support::TestAppOptions(dir, Registry())};
  engine::AppScope scope{app};

  void AddScene(const std::string& name, json objects) {
    // Wraps the array as the "objects" member of a scene document and registers it under the name,
    // with no file involved. Nothing is loaded yet.
    app.scenes().AddSceneDocument(name, json{{"objects", std::move(objects)}});
  }
};

using Scenes = SceneFixture;

// "Driver" names "Other", which comes later in the document, so references can only be resolved
// once all the objects exist. A reference is a path of object names from the root, and one to a
// component finds it on the object at that path.
TEST_F(Scenes, ObjectsFieldsAndReferencesComeFromTheFile) {
  AddScene(
      "Menu",
      json::array(
          {{{"name", "Canvas"},
            {"children",
             json::array({{{"name", "Timer"}, {"position", {1, 2, 3}}, {"tag", "Clock"}}})}},
           {{"name", "Driver"},
            {"components",
             json::array(
                 {{{"type", "Recorder"},
                   {"fields", {{"speed", 2.5}, {"target", "Canvas/Timer"}, {"peer", "Other"}}}}})}},
           {{"name", "Other"}, {"components", json::array({{{"type", "Recorder"}}})}}}));
  ASSERT_TRUE(app.scenes().LoadSceneImmediately("Menu"));
  EXPECT_EQ(app.scenes().activeSceneName(), "Menu");
  auto* driver = app.Find("Driver")->GetComponent<Recorder>();
  ASSERT_NE(driver, nullptr);
  EXPECT_FLOAT_EQ(driver->speed, 2.5f);
  ASSERT_NE(driver->target.Get(), nullptr);
  EXPECT_EQ(driver->target->Path(), "Canvas/Timer");
  EXPECT_EQ(app.FindWithTag("Clock"), driver->target.Get());
  EXPECT_EQ(driver->peer.Get(), app.Find("Other")->GetComponent<Recorder>());
  EXPECT_EQ(app.Find("Canvas/Timer")->transform().position(), engine::Vec3(1, 2, 3));
}

struct BadFieldCase {
  std::string name;
  json objects;
  // Only a part of the logged message; the test searches for it.
  std::string expectedError;
  friend void PrintTo(const BadFieldCase& c, std::ostream* os) { *os << c.name; }
};

class BadSceneFile : public SceneFixture, public ::testing::WithParamInterface<BadFieldCase> {};

// A load that fails must change nothing: the active scene, its objects and the lookup by name stay
// as before.
TEST_P(BadSceneFile, NamesFileObjectAndFieldAndKeepsTheOldScene) {
  auto journal = std::make_shared<std::vector<std::string>>();
  AddScene("Good", json::array({{{"name", "Stays"}}}));
  ASSERT_TRUE(app.scenes().LoadSceneImmediately("Good"));
  AddScene("Bad", GetParam().objects);
  // Begins after "Good" has loaded, so the one line expected below can only come from the bad
  // load.
  engine::LogCapture log(app.log());
  // Only asks for the load; the Tick carries it out and so also brings out the error.
  app.scenes().LoadScene("Bad");
  app.Tick();
  EXPECT_EQ(app.scenes().activeSceneName(), "Good");
  EXPECT_NE(app.Find("Stays"), nullptr);
  EXPECT_EQ(app.Find("Early"), nullptr);  // nothing of the bad scene was half-loaded
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find(GetParam().expectedError), std::string::npos)
      << log.Lines()[0].text;
}

json RecorderWith(json fields) {
  // RecorderWith({}) passes a null json, which is turned into an empty object here so that
  // "fields" is always an object.
  if (fields.is_null()) fields = json::object();
  // json::array is spelled out because nlohmann reads a bare braced list as an object or an array
  // depending on its content.
  return json::array({{{"type", "Recorder"}, {"fields", std::move(fields)}}});
}

// Every case begins with a valid object "Early" and puts the fault after it, so a loader that
// built objects while still checking would leave "Early" behind. The expected texts give the full
// path of the object, as in "Canvas/Timer", then the component and the field where there is one.
// "badVector" gives two numbers where a position takes three.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneFile,
    ::testing::Values(
        BadFieldCase{
            "wrongType",
            json::array({{{"name", "Early"}, {"components", RecorderWith({})}},
                         {{"name", "Canvas"},
                          {"children",
                           json::array({{{"name", "Timer"},
                                         {"components", RecorderWith({{"speed", "fast"}})}}})}}}),
            "scene \"Bad\": object \"Canvas/Timer\": component \"Recorder\": field "
            "\"speed\": "},
        BadFieldCase{"unknownField",
                     json::array({{{"name", "Early"}},
                                  {{"name", "X"}, {"components", RecorderWith({{"sped", 1}})}}}),
                     "object \"X\": component \"Recorder\": field \"sped\": unknown field"},
        BadFieldCase{
            "unknownType",
            json::array({{{"name", "Early"}},
                         {{"name", "X"}, {"components", json::array({{{"type", "Nope"}}})}}}),
            "object \"X\": component \"Nope\": no such component type"},
        BadFieldCase{"danglingReference",
                     json::array({{{"name", "Early"}},
                                  {{"name", "X"},
                                   {"components", RecorderWith({{"target", "Missing/Thing"}})}}}),
                     "object \"X\": component \"Recorder\": field \"target\": no object at path "
                     "\"Missing/Thing\""},
        BadFieldCase{"badVector",
                     json::array({{{"name", "Early"}}, {{"name", "X"}, {"position", {1, 2}}}}),
                     "object \"X\": field \"position\": "}),
    [](const auto& info) { return info.param.name; });

TEST_F(Scenes, ALoadKeepsSurvivorsWhileASecondSingletonRemovesItself) {
  json withKeeper = json::array(
      {{{"name", "Keeper"},
        {"components", json::array({{{"type", "Keeper"}, {"fields", {{"value", 1}}}}})}},
       {{"name", "Local"}}});
  AddScene("First", withKeeper);
  // The second scene is the same document with value 2, so the Keeper that is left shows by its
  // value which scene it came from.
  withKeeper[0]["components"][0]["fields"]["value"] = 2;
  AddScene("Second", withKeeper);

  ASSERT_TRUE(app.scenes().LoadSceneImmediately("First"));
  Keeper* first = engine::Instance<Keeper>();
  ASSERT_NE(first, nullptr);
  // Both scenes have a "Local", so finding one by name proves nothing about which it is. The ref
  // follows the first one and must report it gone.
  auto firstLocal = app.Find("Local")->ref();

  app.scenes().LoadScene("Second");
  app.Tick(2);
  EXPECT_EQ(app.scenes().activeSceneName(), "Second");
  EXPECT_FALSE(firstLocal.Alive());
  EXPECT_NE(app.Find("Local"), nullptr);
  // The second scene brought its own Keeper, but the claim was taken: the instance is still the
  // first, with value 1, and the count of 1 shows that the newcomer is gone.
  EXPECT_EQ(engine::Instance<Keeper>(), first);
  EXPECT_EQ(engine::Instance<Keeper>()->value, 1);
  EXPECT_EQ(app.FindObjectsOfType<Keeper>().size(), 1u);
}

class AsyncLoader : public engine::Component {
 public:
  std::vector<float> progress;
  bool loaded = false;
  engine::Routine Load() {
    auto load = app().scenes().LoadSceneAsync("Big");
    // Must come before the loop, so that the scene cannot switch while progress is still being
    // sampled.
    load.SetAllowSceneActivation(false);
    // With activation held back the load has to reach 0.9 for the loop to end; the rest is left to
    // the activation allowed below.
    while (load.progress() < 0.9f) {
      progress.push_back(load.progress());
      co_await engine::NextFrame{};
    }
    load.SetAllowSceneActivation(true);
    co_await load;
    // Set only after the awaited load has ended, so true means that it both finished and
    // succeeded.
    loaded = !load.failed();
  }
};

TEST_F(Scenes, BackgroundLoadReportsProgressAndWaitsForActivation) {
  json objects = json::array();
  // Enough objects to spread the load over several frames; the test wants at least three progress
  // samples.
  for (int i = 0; i < 300; ++i) objects.push_back({{"name", "o" + std::to_string(i)}});
  AddScene("Big", objects);
  GameObject& holder = app.CreateObject("holder");
  auto& loader = holder.AddComponent<AsyncLoader>();
  // The routine belongs to a component on this object. If the scene change destroyed the object,
  // the routine would stop before setting loaded.
  app.DontDestroyOnLoad(holder);
  loader.StartRoutine(loader.Load());
  app.Tick(20);
  EXPECT_TRUE(loader.loaded);
  EXPECT_EQ(app.scenes().activeSceneName(), "Big");
  EXPECT_NE(app.Find("o299"), nullptr);
  ASSERT_GE(loader.progress.size(), 3u);
  // Equal neighbours pass; progress must only not go backwards.
  EXPECT_TRUE(std::is_sorted(loader.progress.begin(), loader.progress.end()));
}

// "Body/Head" is looked up from the instance's own root, not from the scene. Two instances exist
// at once, so the test compares a's target with the Head found under a itself.
TEST_F(Scenes, TemplatesInstantiateByNameWithReferencesInside) {
  app.templates().Add(
      "Runner",
      json{{"object",
            {{"name", "Runner"},
             {"tag", "Player"},
             {"components", RecorderWith({{"target", "Body/Head"}})},
             {"children", json::array({{{"name", "Body"},
                                        {"children", json::array({{{"name", "Head"}}})}}})}}}});
  GameObject* a = app.Instantiate("Runner", engine::Vec3(5, 0, 0));
  GameObject* b = app.Instantiate("Runner");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetComponent<Recorder>()->target.Get(),
            &a->transform().Find("Body/Head")->gameObject());
  EXPECT_EQ(app.FindObjectsWithTag("Player").size(), 2u);
  EXPECT_EQ(a->transform().position(), engine::Vec3(5, 0, 0));

  engine::LogCapture log(app.log());
  // An unknown name returns null instead of throwing.
  EXPECT_EQ(app.Instantiate("Missing"), nullptr);
  // Names with path separators are refused as names, which the log line confirms.
  EXPECT_EQ(app.Instantiate("../../etc/passwd"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not a plain name"));
}

TEST_F(Scenes, ASceneFileFromTheContentFolderLoads) {
  testing_support::TempDir content;
  std::filesystem::create_directories(content.path() / "scenes");
  // The scene name is the file name without ".json", below "scenes" in the data folder.
  std::ofstream(content.path() / "scenes" / "Tiny.json") << R"({"objects":[{"name":"A"}]})";
  // The text stops in the middle of an object, so it does not parse.
  std::ofstream(content.path() / "scenes" / "Broken.json") << R"({"objects":[{"name":)";
  auto options = testing_support::TestAppOptions(dir, Registry());
  options.dataDir = content.path();
  // A second App is needed because dataDir is part of the options that an App is built with.
  App other(options);
  EXPECT_TRUE(other.scenes().LoadSceneImmediately("Tiny"));
  engine::LogCapture log(other.log());
  EXPECT_FALSE(other.scenes().LoadSceneImmediately("Broken"));
  EXPECT_TRUE(log.Contains("Broken.json"));
  // The failed load leaves "Tiny" active, just as with a bad document held in memory.
  EXPECT_EQ(other.scenes().activeSceneName(), "Tiny");
}

}  // namespace
