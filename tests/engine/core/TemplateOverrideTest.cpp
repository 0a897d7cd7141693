/*
 * Loads scenes that place templates with overrides and checks the object tree that results. The
 * fixture registers a single-object template, "Gate", and a group of roots, "Kit"; each test then
 * hands a JSON object list to Load and looks the objects up by path through the app. Recorder
 * components expose the fields and references that were set, and Numbered components expose the
 * order in which the scene was built. The parameterised suite at the end feeds faulty overrides
 * through the same Load and compares the single error logged.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneOrder.h"
#include "engine/core/Templates.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::App;
using engine::GameObject;
using nlohmann::json;
using testing_support::Recorder;

// Takes the next number of its sequence when the scene it belongs to is built.
class Numbered : public engine::Component {
 public:
  void OnSceneBuilt(engine::SceneOrder& order) override { number = order.Next("Numbered"); }
  // Stays -1 on an object for which OnSceneBuilt never ran, which tells it apart from the first
  // number handed out, 0.
  int number = -1;
};

// The JSON in these tests names components by the strings registered here, so a new component type
// needs an entry before a scene or template can use it.
std::shared_ptr<engine::ComponentRegistry> Registry() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  registry->Register<Recorder>("Recorder");
  registry->Register<Numbered>("Numbered");
  return registry;
}

// Wraps the fields in a list of one component. json::array is spelled out because nlohmann reads a
// plain brace list of string-first pairs as an object, and "components" has to be a list.
json RecorderWith(json fields) {
  return json::array({{{"type", "Recorder"}, {"fields", std::move(fields)}}});
}

// Member order carries the setup: the app's options are made from dir, and scope refers to app.
// Destruction runs the other way, so the scope ends before the app and the app before its
// directory.
struct TemplateFixture : ::testing::Test {
  testing_support::TempDir dir;
  App app{testing_support::TestAppOptions(dir, Registry())};
  engine::AppScope scope{app};

  // Templates go in before any test body runs, so every Load can refer to them. The reference
  // "Flag" is written inside the template and therefore resolves inside each placed gate, not from
  // the scene's top.
  TemplateFixture() {
    // A gate: a trigger whose recorder points at the gate's own flag.
    app.templates().Add(
        "Gate",
        json{
            {"object",
             {{"name", "Gate"},
              {"children",
               json::array({{{"name", "Trigger"},
                             {"components",
                              RecorderWith({{"label", "gate"}, {"speed", 1}, {"target", "Flag"}})}},
                            {{"name", "Flag"}}})}}}});
    // A kit: several roots, one pointing at another.
    app.templates().Add(
        "Kit", json{{"objects",
                     json::array(
                         {{{"name", "Manager"}, {"components", RecorderWith({{"target", "Spot"}})}},
                          {{"name", "Spot"}},
                          {{"name", "Group"}, {"children", json::array({{{"name", "A"}}})}}})}});
  }

  // Registers the list as the scene document "Map" and loads it at once. The result is false when
  // the document is refused, so tests of valid scenes assert on it before looking anything up.
  bool Load(json objects) {
    app.scenes().AddSceneDocument("Map", json{{"objects", std::move(objects)}});
    return app.scenes().LoadSceneImmediately("Map");
  }
  // Gives null both when the path finds no object and when the object has no Recorder, so callers
  // assert on the pointer before reading fields.
  Recorder* RecorderAt(const std::string& path) {
    GameObject* object = app.Find(path);
    return object ? object->GetComponent<Recorder>() : nullptr;
  }
};

using Overrides = TemplateFixture;

// Places the same template three times: G1 with several overrides, G2 with one, G3 with none.
// Comparing them shows that an override reaches neither its sibling placements nor the stored
// template.
TEST_F(Overrides, SetFieldsStateNamesAndChildrenInsideOnePlacementOnly) {
  ASSERT_TRUE(Load(json::array(
      {{{"name", "Target"}},
       {{"template", "Gate"},
        {"name", "G1"},
        {"overrides", json::array({{{"path", "Trigger"},
                                    {"component", "Recorder"},
                                    {"fields", {{"speed", 4}, {"target", "Target"}}}},
                                   {{"path", "Flag"}, {"active", false}, {"name", "Banner"}},
                                   {{"children", json::array({{{"name", "Extra"}}})}}})}},
       {{"template", "Gate"},
        {"name", "G2"},
        {"overrides",
         json::array(
             {{{"path", "Trigger"}, {"component", "Recorder"}, {"fields", {{"speed", 2}}}}})}},
       {{"template", "Gate"}, {"name", "G3"}}})));

  Recorder* first = RecorderAt("G1/Trigger");
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->speed, 4.0f);
  EXPECT_EQ(first->label, "gate");                     // fields not overridden keep the template's
  EXPECT_EQ(first->target.Get(), app.Find("Target"));  // a scene path, written in the scene
  // Found below the gate, as the scene's finder passes over inactive objects.
  engine::Transform* banner = app.Find("G1")->transform().Find("Banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->gameObject().activeSelf());
  // The rename replaces the old name: the child answers to "Banner" only.
  EXPECT_EQ(app.Find("G1")->transform().Find("Flag"), nullptr);
  EXPECT_NE(app.Find("G1/Extra"), nullptr);

  Recorder* second = RecorderAt("G2/Trigger");
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->speed, 2.0f);
  // Its own reference was not overridden, so it still points inside its own gate.
  EXPECT_EQ(second->target.Get(), app.Find("G2/Flag"));
  Recorder* third = RecorderAt("G3/Trigger");
  ASSERT_NE(third, nullptr);
  EXPECT_FLOAT_EQ(third->speed, 1.0f);  // the template itself is unchanged
  EXPECT_TRUE(app.Find("G3/Flag")->activeSelf());
}

// Kit's three roots take the place of the one entry that placed it, so paths in its overrides
// start at a root's name, without a prefix for the group.
TEST_F(Overrides, AGroupTemplatesRootsJoinTheSceneAndTakeChildren) {
  ASSERT_TRUE(Load(json::array(
      {{{"template", "Kit"},
        {"overrides",
         json::array({{{"path", "Spot"}, {"position", {1, 2, 3}}},
                      {{"path", "Group"},
                       {"before", "A"},
                       {"children", json::array({{{"name", "B"},
                                                  {"components",
                                                   RecorderWith({{"target", "Manager"}})}}})}}})}},
       {{"name", "Own"}}})));
  std::vector<std::string> roots;
  for (const auto& root : app.scenes().activeScene().roots()) roots.push_back(root->name());
  // The group's roots keep their template order and come before "Own", which follows the placement
  // in the file.
  EXPECT_EQ(roots, (std::vector<std::string>{"Manager", "Spot", "Group", "Own"}));
  EXPECT_EQ(RecorderAt("Manager")->target.Get(), app.Find("Spot"));
  EXPECT_EQ(app.Find("Spot")->transform().position(), engine::Vec3(1, 2, 3));
  ASSERT_NE(RecorderAt("Group/B"), nullptr);
  EXPECT_EQ(RecorderAt("Group/B")->target.Get(), app.Find("Manager"));
  std::vector<std::string> group;
  for (const auto& child : app.Find("Group")->children()) group.push_back(child->name());
  // The template gives Group the child "A"; with "before" set to "A", the added "B" lands in front
  // of it instead of at the end.
  EXPECT_EQ(group, (std::vector<std::string>{"B", "A"}));

  // A group has no one root to place while playing.
  engine::LogCapture log(app.log());
  // Instantiate returns a single object, which a template with three roots cannot supply, so it
  // yields null and logs the reason.
  EXPECT_EQ(app.Instantiate("Kit"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "a group template"));
}

// Numbers are handed out depth first in file order, through placed templates too: First 0, then
// Row's children P1 1 and Second 2, then P2 3. "Row" has no Numbered component and uses up no
// number.
TEST_F(Overrides, SceneNumbersFollowTheFileAndSkipInstantiatedTemplates) {
  json numbered = json::array({{{"type", "Numbered"}}});
  app.templates().Add("Post", json{{"object", {{"name", "Post"}, {"components", numbered}}}});
  ASSERT_TRUE(Load(
      json::array({{{"name", "First"}, {"components", numbered}},
                   {{"name", "Row"},
                    {"children", json::array({{{"template", "Post"}, {"name", "P1"}},
                                              {{"name", "Second"}, {"components", numbered}}})}},
                   {{"template", "Post"}, {"name", "P2"}}})));
  auto number = [&](const std::string& path) {
    return app.Find(path)->GetComponent<Numbered>()->number;
  };
  EXPECT_EQ(number("First"), 0);
  EXPECT_EQ(number("Row/P1"), 1);
  EXPECT_EQ(number("Row/Second"), 2);
  EXPECT_EQ(number("P2"), 3);
  GameObject* later = app.Instantiate("Post");
  ASSERT_NE(later, nullptr);
  // Created after the load, so it gets no scene number and keeps the initial -1 rather than taking
  // 4.
  EXPECT_EQ(later->GetComponent<Numbered>()->number, -1);
}

// One faulty scene. expectedError is matched as a part of the logged line, so a case may give only
// the section that matters to it.
struct BadOverride {
  std::string name;
  json objects;
  std::string expectedError;
  // GoogleTest finds this by argument-dependent lookup and prints the short name for a parameter
  // instead of its contents.
  friend void PrintTo(const BadOverride& c, std::ostream* os) { *os << c.name; }
};

// Combines the template fixture with the parameter interface, so each case starts with its own app
// and templates.
class BadOverrideFile : public TemplateFixture,
                        public ::testing::WithParamInterface<BadOverride> {};

// The error names the file, the object path inside the placement, the component and the field,
// and nothing of the scene is left behind.
TEST_P(BadOverrideFile, NamesFileObjectComponentAndField) {
  // Has to exist before Load, or the error would be logged without being captured.
  engine::LogCapture log(app.log());
  EXPECT_FALSE(Load(GetParam().objects));
  // "Early" stands before the faulty entry in every case, so finding it here would mean a refused
  // scene had left its first objects behind.
  EXPECT_EQ(app.Find("Early"), nullptr);
  // Exactly one line is required: a single mistake must not set off follow-up errors. The assert
  // also guards the index below.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find(GetParam().expectedError), std::string::npos)
      << log.Lines()[0].text;
}

// Puts the given overrides on a gate named "G", which is why the expected messages speak of paths
// such as "G/Trigger".
json GateWith(json overrides) {
  return json::array({{{"name", "Early"}},
                      {{"template", "Gate"}, {"name", "G"}, {"overrides", std::move(overrides)}}});
}

// The lambda at the end turns each case's name into its test name, so names must be unique and
// contain only letters, digits and underscores. "index" counts from zero: Trigger has one
// Recorder, number 0, so asking for 1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOverrideFile,
    ::testing::Values(
        BadOverride{"noSuchPath", GateWith(json::array({{{"path", "Nope"}, {"active", false}}})),
                    "scene \"Map\": object \"G/Nope\": override: template \"Gate\" has no object "
                    "at path \"Nope\""},
        BadOverride{
            "noSuchComponent",
            GateWith(json::array(
                {{{"path", "Flag"}, {"component", "Recorder"}, {"fields", {{"speed", 2}}}}})),
            "object \"G/Flag\": component \"Recorder\": the object has 0 of this type"},
        BadOverride{"secondOfOne",
                    GateWith(json::array({{{"path", "Trigger"},
                                           {"component", "Recorder"},
                                           {"index", 1},
                                           {"fields", {{"speed", 2}}}}})),
                    "object \"G/Trigger\": component \"Recorder\": the object has 1 of this type, "
                    "so not number 1"},
        BadOverride{
            "unknownField",
            GateWith(json::array(
                {{{"path", "Trigger"}, {"component", "Recorder"}, {"fields", {{"sped", 2}}}}})),
            "object \"G/Trigger\": component \"Recorder\": field \"sped\": unknown field"},
        BadOverride{"wrongType",
                    GateWith(json::array({{{"path", "Trigger"},
                                           {"component", "Recorder"},
                                           {"fields", {{"speed", "fast"}}}}})),
                    "object \"G/Trigger\": component \"Recorder\": field \"speed\": "},
        BadOverride{"danglingReference",
                    GateWith(json::array({{{"path", "Trigger"},
                                           {"component", "Recorder"},
                                           {"fields", {{"target", "Flag"}}}}})),
                    // Written in the scene, so a scene path: the gate's Flag is "G/Flag" here.
                    "object \"G/Trigger\": component \"Recorder\": field \"target\": no object at "
                    "path \"Flag\""},
        BadOverride{"unknownKey", GateWith(json::array({{{"path", "Flag"}, {"colour", "red"}}})),
                    "object \"G/Flag\": override: field \"colour\": unknown field"},
        BadOverride{"fieldsWithoutComponent",
                    GateWith(json::array({{{"path", "Flag"}, {"fields", {{"speed", 1}}}}})),
                    "object \"G/Flag\": override: field \"fields\" needs a \"component\""},
        BadOverride{"beforeAMissingChild",
                    GateWith(json::array({{{"before", "Pole"},
                                           {"children", json::array({{{"name", "Extra"}}})}}})),
                    "object \"G\": override: field \"before\": no child named \"Pole\""},
        BadOverride{
            "overridesOnAPlainObject",
            json::array({{{"name", "Early"}}, {{"name", "X"}, {"overrides", json::array()}}}),
            "object \"X\": field \"overrides\": only a placed template has overrides"},
        BadOverride{
            "groupWithPosition",
            json::array({{{"name", "Early"}}, {{"template", "Kit"}, {"position", {1, 0, 0}}}}),
            "object \"Kit\": field \"position\": template \"Kit\" is a group of roots"},
        BadOverride{
            "groupAsAChild",
            json::array({{{"name", "Early"}},
                         {{"name", "Holder"}, {"children", json::array({{{"template", "Kit"}}})}}}),
            "object \"Holder/Kit\": template \"Kit\": a group of roots is placed only at "
            "the top of a scene"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
