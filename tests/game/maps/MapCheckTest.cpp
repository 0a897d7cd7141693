/*
 * Runs MapCheck on a small fixture map that each case changes in memory and writes to a temporary
 * folder, so the fixture in the source tree stays as it is. Check does that round trip: it reads
 * the scene and the record, applies the change, writes both, copies the pictures and returns the
 * problems found. Sound variants must give an empty list, while each row of kBrokenMaps must give
 * a problem with the right file, object and words. The helpers that look up objects and fields
 * return references into the JSON, so the cases edit it in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"
#include "tools/mapcheck/MapCheck.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both paths are relative, since they are joined to the fixture's folder for reading, to the
// temporary one for writing, and to the latter again for the file name expected in a problem.
const char* kRecordPath = "resources/DATA/Map Data/MiniCourse.json";
const char* kScenePath = "scenes/MiniCourse.json";

// Beside the content folder, as the other tests find it (ctest runs them from the source tree).
fs::path FixtureDir() {
  return testing_support::SourceDataDir().parent_path() / "tests/game/maps/fixture";
}

// A missing file reads as empty input, on which json::parse throws, so a wrong path fails the test
// instead of checking an empty map.
json Read(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

void Write(const fs::path& file, const json& value) {
  // An ofstream doesn't create folders, and the temporary folder starts without these. The unnamed
  // stream below closes at the end of its statement, so the file is complete before MapCheck reads
  // it.
  fs::create_directories(file.parent_path());
  std::ofstream(file) << value.dump(2);
}

// Finds a top-level object by name; children are not searched. An unknown name throws, so a case
// can't pass over its own edit unnoticed. The reference points into the "objects" array and must
// not be used after something is added to or removed from it.
json& Object(json& scene, const std::string& name) {
  for (auto& object : scene["objects"]) {
    if (object["name"] == name) return object;
  }
  throw std::runtime_error("no object " + name + " in the fixture");
}

// Gives the fields of the first component of that type. Where a component has none, operator[]
// adds a null entry, which becomes an object as soon as a key is assigned.
json& Fields(json& scene, const std::string& name, const std::string& type) {
  for (auto& component : Object(scene, name)["components"]) {
    if (component["type"] == type) return component["fields"];
  }
  throw std::runtime_error("no " + type + " on " + name);
}

void RemoveObject(json& scene, const std::string& name) {
  auto& objects = scene["objects"];
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if ((*it)["name"] == name) {
      // Erasing invalidates the iterator, so the loop must end here. Unlike Object, this function
      // does nothing when the name is not found.
      objects.erase(it);
      return;
    }
  }
}

// The fixture as a Survival arena: the FinishManager's volume is the elimination zone under the
// ground (above the fall zone), and the bots' route goes round and round.
void MakeSurvivalArena(json& scene, json& record) {
  // The map type stands in the record and the game mode in the scene; they are changed together
  // because a difference between them is a problem of its own.
  record["mapType"] = "Survival";
  Fields(scene, "GameManager", "GameManager")["gameMode"] = "Survival";
  // At unit scale, a height of 3 around y -4 fills -5.5 to -2.5, below the course.
  Object(scene, "Finish")["position"] = {0, -4, 17};
  Fields(scene, "Finish", "BoxCollider")["size"] = {40, 3, 80};
  // A copy of the whole checkpoint, so it needs its own name and view id: an id typed on two
  // objects is reported. The components are reached by position, 0 for the view and 2 for the
  // checkpoint, which ties this to their order in the fixture.
  json back = Object(scene, "Turn");
  back["name"] = "Back";
  back["position"] = {0, 2, 40};
  back["components"][0]["fields"]["viewId"] = 15;
  back["components"][2]["fields"]["nextDirPoints"] = json::array({"Points/Start"});
  // Added last, since growing the array may move the objects that earlier references point to.
  scene["objects"].push_back(back);
}

// One row of the table: an edit and the problem it must cause. The object "-" marks a problem that
// names no object. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct BrokenMap {
  const char* name;
  std::function<void(json& scene, json& record)> breakIt;
  const char* file;    // which file the problem is reported in
  const char* object;  // the object named
  const char* words;   // part of the problem text
};

// Test names and ctest's listing show the case's name rather than its bytes.
void PrintTo(const BrokenMap& broken, std::ostream* out) {
  *out << broken.name;
}

// Serves both kinds of test: the TEST_F ones run once and must not call GetParam, the TEST_P one
// runs for each row of the table.
class MapCheckTest : public ::testing::TestWithParam<BrokenMap> {
 protected:
  // The fixture, changed as asked, in a folder of its own.
  std::vector<game::MapProblem> Check(const std::function<void(json&, json&)>& change) {
    // Read afresh on each call, so changes from an earlier Check in the same test don't carry
    // over.
    json scene = Read(FixtureDir() / kScenePath);
    json record = Read(FixtureDir() / kRecordPath);
    // Passing nullptr gives an empty function, which stands for the fixture unchanged.
    if (change) change(scene, record);
    Write(dir_.path() / kScenePath, scene);
    Write(dir_.path() / kRecordPath, record);
    // Overwriting is allowed because a test may call Check twice on the same folder, and the
    // second copy would otherwise throw on the files already there.
    fs::copy(FixtureDir() / "resources/Maps", dir_.path() / "resources/Maps",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return game::MapCheck(dir_.path()).CheckAll();
  }

  testing_support::TempDir dir_;
};

// One line for each problem, used in failure messages and, for the lift below, as the text to
// search.
std::string Lines(const std::vector<game::MapProblem>& problems) {
  std::string text;
  for (const auto& problem : problems) text += game::FormatProblem(problem) + "\n";
  return text;
}

// The baseline for the table: if the fixture had a problem of its own, a row could match that one
// instead of the one its edit causes.
TEST_F(MapCheckTest, TheFixtureItselfHasNoProblem) {
  auto problems = Check(nullptr);
  EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// A route that never reaches the volume is what an arena needs, not a fault.
TEST_F(MapCheckTest, ASurvivalArenaWhoseRouteGoesRoundHasNoProblem) {
  auto problems = Check(MakeSurvivalArena);
  EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// The fixture as a survival map: its elimination zone between the course and the fall zone, the
// bots' route ending on the course.
void AsSurvival(json& s, json& r) {
  // Unlike MakeSurvivalArena, this leaves the route as it is, so a survival map is accepted with a
  // route that ends as well as with one that goes round.
  r["mapType"] = "Survival";
  Fields(s, "GameManager", "GameManager")["gameMode"] = "Survival";
  Object(s, "Finish")["position"] = {0, -4, 17};
  // Component 1 is the box collider. At unit scale its height of 2 around y -4 fills -5 to -3.
  Object(s, "Finish")["components"][1]["fields"]["size"] = {40, 2, 80};
}

TEST_F(MapCheckTest, ASurvivalMapWithItsZoneBelowTheCourseHasNoProblem) {
  auto problems = Check(AsSurvival);
  EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// The gap of RouteOverALongGap, with a platform shuttling across it: bots wait for it, so the
// run has ground under it at some time.
TEST_F(MapCheckTest, AGapAMovingPlatformClosesIsNoGap) {
  auto gap = [](json& s) {
    auto& ground = Object(s, "Ground");
    // With a unit box, the ground now covers z -8 to 22 and the far piece 36 to 45, which leaves a
    // gap of 14 m between them.
    ground["position"] = {0, -0.5, 7};
    ground["scale"] = {12, 1, 30};
    // A copy, so renaming and moving it leaves "Ground" alone. It is added last because push_back
    // may invalidate the reference to the ground.
    json far = ground;
    far["name"] = "FarGround";
    far["position"] = {0, -0.5, 40.5};
    far["scale"] = {12, 1, 9};
    s["objects"].push_back(far);
  };
  // The same box with a different moving component each time, so the two results differ only by
  // how it moves. Its top is at y 0, level with the ground.
  auto shuttle = [](const char* component, json fields) {
    return json{{"name", "Shuttle"},
                {"position", {0, -0.25, 24}},
                {"components",
                 {{{"type", "BoxCollider"}, {"fields", {{"size", {6, 0.5, 6}}}}},
                  {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}},
                  {{"type", component}, {"fields", fields}}}}};
  };
  auto across = Check([&](json& s, json&) {
    gap(s);
    // The 6 m box covers z 21 to 27 where it starts and 28 to 34 at its target, so just the last 2
    // m before the far ground stay uncovered.
    s["objects"].push_back(shuttle("MovingPlatform", {{"targetPoints", {{0, -0.25, 31}}}}));
  });
  EXPECT_TRUE(across.empty()) << Lines(across);
  // A lift in the middle of the gap closes only its own 6 m of it.
  auto lift = Check([&](json& s, json&) {
    gap(s);
    // Moving up and down, the box stays at z 21 to 27, so 27 to 36 never has ground under it.
    s["objects"].push_back(shuttle("UpDownObstacle", {{"moveDistance", 1}}));
  });
  EXPECT_NE(Lines(lift).find("without ground"), std::string::npos) << Lines(lift);
}

TEST_P(MapCheckTest, ABrokenMapIsReportedWithItsFileAndObject) {
  const BrokenMap& broken = GetParam();
  auto problems = Check(broken.breakIt);
  // Built from the same folder that Check hands to MapCheck, as the paths are compared as whole
  // strings.
  std::string expectedFile = (dir_.path() / broken.file).string();
  bool found = false;
  for (const auto& problem : problems) {
    // File, object and words must all match in one problem. Further problems are allowed, since
    // one edit can break several rules.
    found = found || (problem.file == expectedFile && problem.object == broken.object &&
                      problem.problem.find(broken.words) != std::string::npos);
  }
  EXPECT_TRUE(found) << "expected " << broken.file << ": " << broken.object << ": ..."
                     << broken.words << "...\ngot:\n"
                     << Lines(problems);
}

// The file in a row is the one the problem is reported in, which need not be the one edited:
// KindDiffersFromTheScene changes the record and is reported in the scene.
const BrokenMap kBrokenMaps[] = {
    {"MissingFinish", [](json& s, json&) { RemoveObject(s, "Finish"); }, kScenePath, "-",
     "exactly one FinishManager"},
    {"FinishNotATrigger",
     [](json& s, json&) { Object(s, "Finish")["components"][1]["fields"]["isTrigger"] = false; },
     kScenePath, "Finish", "no trigger collider"},
    {"NineteenSpawnPoints",
     [](json& s, json&) { Fields(s, "Spawner", "SpawnPlayers")["spawnPoints"].erase(0); },
     kScenePath, "Spawner", "has 19 spawn points"},
    {"SpawnPointOutsideEveryCheckpoint",
     [](json& s, json&) {
       // Index 7 counts from 0, as does the number in the problem text.
       Fields(s, "Spawner", "SpawnPlayers")["spawnPoints"][7]["position"] = {0, 1, 30};
     },
     kScenePath, "Spawner", "spawn point 7 at (0, 1, 30) is inside no checkpoint"},
    {"BotCheckPointWithoutNextPoints",
     [](json& s, json&) { Fields(s, "Turn", "BotCheckPoint")["nextDirPoints"] = json::array(); },
     kScenePath, "Turn", "no next direction points"},
    {"RouteThatLoopsBack",
     [](json& s, json&) {
       // The same link back to the start that MakeSurvivalArena uses. There it is accepted; here
       // the map is still one with a finish to reach, so it is a problem.
       Fields(s, "Turn", "BotCheckPoint")["nextDirPoints"] = json::array({"Points/Start"});
     },
     kScenePath, "Points/Start", "never reach the finish"},
    {"RouteThatStopsShort",
     [](json& s, json&) {
       // Child 1 is Points/Goal. Moved to z 30, it becomes a last point from which the route leads
       // no further, short of the finish.
       Object(s, "Points")["children"][1]["position"] = {0, 1, 30};
     },
     kScenePath, "Points/Goal", "bots stop at this direction point"},
    {"RouteOverALongGap",
     [](json& s, json&) {
       // The 14 m gap between z 22 and 36 again, this time with no platform to close it. The
       // length reported, 13.8 m, is slightly less than the distance between the edges.
       auto& ground = Object(s, "Ground");
       ground["position"] = {0, -0.5, 7};
       ground["scale"] = {12, 1, 30};
       json far = ground;
       far["name"] = "FarGround";
       far["position"] = {0, -0.5, 40.5};
       far["scale"] = {12, 1, 9};
       s["objects"].push_back(far);
     },
     kScenePath, "Points/Start", "to Points/Goal crosses 13.8 m without ground"},
    {"SurvivalWithoutItsTimer",
     [](json& s, json& r) {
       // Survival is set in both files, so the timer switched off below is the fault and not a
       // mismatch of the two.
       r["mapType"] = "Survival";
       r["Settings"]["useTimeFinish"] = false;
       Fields(s, "GameManager", "GameManager")["gameMode"] = "Survival";
     },
     kScenePath, "-", "a survival map needs the timer"},
    {"SurvivalSpawnInsideTheEliminationZone",
     [](json& s, json& r) {
       r["mapType"] = "Survival";
       Fields(s, "GameManager", "GameManager")["gameMode"] = "Survival";
       // A height of 6 around y 1 fills -2 to 4 and takes in the start area, so players would
       // spawn inside the zone.
       Object(s, "Finish")["position"] = {0, 1, 0};
       Object(s, "Finish")["components"][1]["fields"]["size"] = {40, 6, 40};
     },
     kScenePath, "Finish", "inside the elimination zone"},
    {"SurvivalWhoseFallsAreCaughtByAFallZone",
     [](json& s, json& r) {
       r["mapType"] = "Survival";
       Fields(s, "GameManager", "GameManager")["gameMode"] = "Survival";
       // The zone now lies at y -62 to -58, far under the fall zone, which a falling player
       // therefore reaches first.
       Object(s, "Finish")["position"] = {0, -60, 0};
       Object(s, "Finish")["components"][1]["fields"]["size"] = {200, 4, 200};
     },
     kScenePath, "Spawner", "meets a fall zone first"},
    {"SurvivalWithNothingBelowTheStart",
     [](json& s, json& r) {
       r["mapType"] = "Survival";
       Fields(s, "GameManager", "GameManager")["gameMode"] = "Survival";
       // Both zones go 300 m aside, the fall zone too: left in place, it would catch the fall and
       // give the problem of the previous case instead.
       Object(s, "Finish")["position"] = {300, -20, 0};
       Object(s, "FallZone")["position"] = {300, -8, 0};
     },
     kScenePath, "Spawner", "meets no elimination zone within 100 m"},
    {"StretchedTurntable",
     [](json& s, json&) {
       // The platform measures 12 along x but 6 along z, and that difference is what gets
       // reported; 0.5 is just its thickness.
       s["objects"].push_back(json::parse(R"({"name": "Turntable", "position": [0, 0, 20],
         "scale": [12, 0.5, 6], "components": [{"type": "BoxCollider"},
         {"type": "Rigidbody", "fields": {"isKinematic": true}}, {"type": "RotatingPlatform"}]})"));
     },
     kScenePath, "Turntable", "scaled unevenly across, (12, 0.5, 6)"},
    {"NoFirstDirectionPoint",
     [](json& s, json&) { Object(s, "Points")["children"][0].erase("tag"); }, kScenePath, "-",
     "tagged \"BotDirPoint\""},
    {"GroundOnThePlayerLayer", [](json& s, json&) { Object(s, "Ground")["layer"] = 8; }, kScenePath,
     "Ground", "player layer"},
    {"NoFallZone", [](json& s, json&) { RemoveObject(s, "FallZone"); }, kScenePath, "-",
     "no fall zone"},
    {"NaNRotation",
     [](json& s, json&) {
       // JSON can hold neither NaN nor infinity, so the value is a number that is finite as a
       // double but beyond the largest float, about 3.4e38, and turns infinite when narrowed.
       Object(s, "Ground")["rotation"] = {0, 1e39, 0};
     },
     kScenePath, "Ground", "not a finite number"},
    {"InfiniteFieldValue",
     [](json& s, json&) { Fields(s, "IntroCamera", "CameraPathPlayer")["playOnAwakeTime"] = 1e39; },
     kScenePath, "IntroCamera", "field \"playOnAwakeTime\" is not a finite number"},
    {"KindDiffersFromTheScene", [](json&, json& r) { r["mapType"] = "Survival"; }, kScenePath,
     "GameManager", "differs from the record's mapType Survival"},
    {"NameWithoutScene", [](json&, json& r) { r["mapName"] = "Elsewhere"; }, kRecordPath, "record",
     "names no loadable scene"},
    {"HandTypedViewIdTwice",
     [](json& s, json&) { Fields(s, "Finish", "NetworkView")["viewId"] = 10; }, kScenePath,
     "Finish", "view id 10 is typed by hand here and on GameManager too"},
    // The round controller's view is the first of the scene, so the builder gives it the first
    // assigned id once its typed one is gone.
    {"HandTypedViewIdOnAnAssignedOne",
     [](json& s, json&) {
       Fields(s, "GameManager", "NetworkView").erase("viewId");
       // No other object has 500000 written in the scene, so this clash shows up only when the ids
       // the builder will assign are worked out as well.
       Fields(s, "Finish", "NetworkView")["viewId"] = 500000;
     },
     kScenePath, "Finish",
     "hand-typed view id 500000 is the id the builder assigns to GameManager"},
    {"ViewIdOfAPlayersBlock",
     [](json& s, json&) { Fields(s, "Spawner", "NetworkView")["viewId"] = 1000003; }, kScenePath,
     "Spawner", "view id 1000003 is outside the scene range"},
    {"NoThumbnail", [](json&, json& r) { r["thumbnail"] = ""; }, kRecordPath, "record",
     "thumbnail is empty"},
    {"ThumbnailOfNoPicture", [](json&, json& r) { r["thumbnail"] = "Maps/Thumbnails/Elsewhere"; },
     kRecordPath, "record", "thumbnail \"Maps/Thumbnails/Elsewhere\" names no picture"},
    {"LabelLogoOfNoPicture", [](json&, json& r) { r["labelLogo"] = "Maps/Labels/Elsewhere"; },
     kRecordPath, "record", "labelLogo \"Maps/Labels/Elsewhere\" names no picture"},
    {"InactiveNameWithoutScene",
     [](json&, json& r) {
       r["mapName"] = "Elsewhere";
       // Being inactive doesn't exempt a record: its scene name is checked all the same.
       r["isActive"] = false;
     },
     kRecordPath, "record", "names no loadable scene"},
    {"NoInputManager", [](json& s, json&) { RemoveObject(s, "InputManager"); }, kScenePath, "-",
     "exactly one input manager"},
    {"NoMatchHud", [](json& s, json&) { RemoveObject(s, "Canvas"); }, kScenePath, "-",
     "exactly one match HUD"},
    {"NoTouchControls", [](json& s, json&) { RemoveObject(s, "TouchCanvas"); }, kScenePath, "-",
     "exactly one touch controls"},
    {"TouchControlsWithoutJumpButton",
     [](json& s, json&) { Fields(s, "TouchCanvas", "MobileController").erase("jumpBtn"); },
     kScenePath, "TouchCanvas", "do not name their jumpBtn"},
    {"NoCameraRig", [](json& s, json&) { RemoveObject(s, "CameraRig"); }, kScenePath, "-",
     "exactly one player camera rig"},
    {"MainCameraNotUnderTheRig",
     [](json& s, json&) { Object(s, "CameraRig")["children"][0].erase("tag"); }, kScenePath,
     "CameraRig", "no child tagged \"MainCamera\""},
    {"NoIntroFlight",
     [](json& s, json&) { Object(s, "IntroCamera")["components"] = json::array(); }, kScenePath,
     "GameManager", "no object with a CameraPathPlayer"},
};

// Names each test after its row, such as MissingFinish, so a failure can be found in the table and
// run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, MapCheckTest, ::testing::ValuesIn(kBrokenMaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
