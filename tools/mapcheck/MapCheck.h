#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class ComponentRegistry;
}

namespace game {

// One thing wrong with a map: the file that holds it, the object (a slash path, or "-" for the
// file as a whole) and what is wrong, in words a designer can act on.
struct MapProblem {
  std::string file;
  std::string object;
  std::string problem;
};

// The scene as the engine builds it, not woken: every object with its name, tag, layer, active
// flag, local transform and each component's fields as written through Fields, in build order. Two
// scenes that dump the same build the same objects. Throws engine::SceneError when it does not
// load.
nlohmann::json DumpScene(const std::filesystem::path& dataDir, const std::string& sceneName);

// "mapcheck: <file>: <object>: <problem>"
std::string FormatProblem(const MapProblem& problem);

// Checks the maps of a content folder before anyone plays them: each record of
// "resources/DATA/Map Data" against the scene of the same name, and the scene for what a round
// needs (round controller, intro flight, finish volume, checkpoints, fall zones, 20 spawn points
// inside a checkpoint, the bots' direction points leading from the start to the finish, finite
// numbers everywhere). Scenes are built through the engine but never woken, so nothing runs.
class MapCheck {
 public:
  explicit MapCheck(std::filesystem::path dataDir);

  // Every record of the folder, in file-name order, but those whose file name (without ".json")
  // is in `skip`.
  std::vector<MapProblem> CheckAll(const std::set<std::string>& skip = {});
  // One record file and its scene.
  std::vector<MapProblem> CheckRecord(const std::filesystem::path& recordFile);

  // The item catalogue of "resources/DATA/<Kind> Data": every record's fields, ids unique within
  // a kind, the items every player falls back to, and each template, material, picture and
  // animation controller a record names. The object of a problem is the record's field.
  std::vector<MapProblem> CheckItems();

  // The bot names of "resources/DATA/RandomNameList/RandomName" (one a line): the file exists and
  // holds more different names than a room has places, none twice, so a full room never runs out.
  std::vector<MapProblem> CheckBotNames();

  int mapsChecked() const { return mapsChecked_; }
  // Records that passed the item check.
  int itemsChecked() const { return itemsChecked_; }

  static constexpr int kMinSpawnPoints = 20;
  static constexpr int kRoomPlaces = 20;

 private:
  std::filesystem::path dataDir_;
  int mapsChecked_ = 0;
  int itemsChecked_ = 0;
};

}  // namespace game
