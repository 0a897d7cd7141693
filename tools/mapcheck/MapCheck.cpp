/*
 * Checks the game's map records and the scenes they name without playing them, and returns what it
 * finds as a list of problems. CheckAll runs CheckRecord on the records in the map folder; that
 * reads the JSON, checks fields and pictures, then builds the scene in an App and hands it to
 * SceneChecker. There the scene is indexed and its colliders, moving pieces and fields are
 * collected first, and later checks read what earlier ones left behind, such as the finish volumes
 * and spawn positions. DumpScene, CheckItems and CheckBotNames stand apart from that path.
 */
#include "tools/mapcheck/MapCheck.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/anim/CameraPathPlayer.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectBuilder.h"
#include "engine/core/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/PictureFile.h"
#include "game/GameComponents.h"
#include "game/items/ItemCatalogue.h"
#include "game/match/BotNames.h"
#include "game/match/FinishManager.h"
#include "game/match/GameManager.h"
#include "game/match/MapData.h"
#include "game/match/RunTimeManager.h"
#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/ParentOnCollision.h"
#include "game/obstacles/RotatingObstacle.h"
#include "game/obstacles/RotatingPlatform.h"
#include "game/obstacles/UpDownObstacle.h"
#include "game/player/CameraCollision.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vec3;

constexpr const char* kMapFolder = "resources/DATA/Map Data";
// Takes the object's place in a MapProblem when the problem belongs to the file as a whole.
constexpr const char* kWholeFile = "-";
// Added to half sizes and radii in Contains, so a point right on a trigger's face counts as inside
// despite rounding.
constexpr float kInsideTolerance = 1e-3f;
// A run between direction points is sampled every kRunStep m; ground counts from kRunAbove m
// above the line to kRunBelow m below it (the points stand about 1 m above their deck).
constexpr float kRunStep = 0.25f;
constexpr float kRunAbove = 2.0f;
constexpr float kRunBelow = 4.0f;
// The longest stretch without ground, in metres, that CheckRun lets pass.
constexpr float kMaxGap = 4.5f;
// How far below a survival map's start its elimination zone may lie.
constexpr float kLongestFall = 100.0f;

}  // namespace

namespace {

std::string Describe(Vec3 p) {
  std::ostringstream out;
  out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  return out.str();
}

bool Finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(engine::Quat q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// The first non-finite number in a field dump, as a path of keys ("points[2]"), or empty.
std::string FirstNonFinite(const nlohmann::json& value, const std::string& at) {
  // Integers, strings and booleans fall through to the empty result at the end. A json value in
  // memory can hold NaN or infinity as a float (they turn into null only when written as text), so
  // the dumped fields can be tested here.
  if (value.is_number_float()) return std::isfinite(value.get<double>()) ? "" : at;
  if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      // The path grows on the way down: a NaN in {"a": [1, {"b": NaN}]} comes back as "a[1].b".
      auto found = FirstNonFinite(value[i], at + "[" + std::to_string(i) + "]");
      if (!found.empty()) return found;
    }
  }
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      auto found = FirstNonFinite(item, at.empty() ? key : at + "." + key);
      if (!found.empty()) return found;
    }
  }
  return "";
}

// A built scene, not woken: every object with its path, and each component's fields as written.
struct BuiltScene {
  // Keeps the scene alive: the raw pointers in the other members point into these trees.
  std::vector<std::shared_ptr<GameObject>> roots;
  std::vector<GameObject*> objects;
  std::map<std::string, GameObject*> byPath;
  std::map<const GameObject*, std::string> pathOf;

  // Goes depth first, a parent before its children, so `objects` has the order in which the scene
  // lists them.
  void Index(GameObject& object, const std::string& parentPath) {
    std::string path = parentPath.empty() ? object.name() : parentPath + "/" + object.name();
    objects.push_back(&object);
    // emplace keeps the first entry, so when two siblings share a name, Find returns the earlier
    // one, while pathOf still knows both.
    byPath.emplace(path, &object);
    pathOf[&object] = path;
    for (const auto& child : object.children()) Index(*child, path);
  }
  // Works for objects that Index has visited; at() throws for others.
  const std::string& PathOf(const GameObject* object) const { return pathOf.at(object); }
  GameObject* Find(const std::string& path) const {
    auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : it->second;
  }
};

// A component found by its registered name, with its fields dumped.
struct Found {
  GameObject* object = nullptr;
  // What DescribeFields wrote, so a check can read a component by its registered name and keys
  // without its class.
  nlohmann::json fields;
};

// Takes the point into the collider's own space, which undoes the object's turn and scale, and
// compares it there with the unscaled size. A box of size 2 on an object scaled by 3 reaches 3 m
// from its centre; a point at 3 m maps back to 1, which is its half size.
bool Contains(const engine::Collider& collider, Vec3 point) {
  const engine::Transform& t = collider.gameObject().transform();
  Vec3 local = t.InverseTransformPoint(point) - collider.center();
  if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&collider)) {
    Vec3 half = box->size() * 0.5f + Vec3(kInsideTolerance);
    return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y &&
           std::abs(local.z) <= half.z;
  }
  if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&collider)) {
    return glm::length(local) <= sphere->radius() + kInsideTolerance;
  }
  // Other collider shapes hold no point, so supporting a further shape in the trigger tests starts
  // here.
  return false;
}

std::vector<const engine::Collider*> Triggers(const GameObject& object) {
  std::vector<const engine::Collider*> found;
  for (auto* collider : object.GetComponents<engine::Collider>()) {
    if (collider->isTrigger()) found.push_back(collider);
  }
  return found;
}

// False for an empty list, so where a scene lacks a volume, points simply count as outside it.
bool InsideAny(const std::vector<const engine::Collider*>& volumes, Vec3 point) {
  return std::any_of(volumes.begin(), volumes.end(),
                     [&](const engine::Collider* c) { return Contains(*c, point); });
}

// Whether the segment from `from` to `to` passes through a collider's box (slab test in the
// box's own space, so turned and scaled boxes count as they stand).
bool SegmentHitsBox(const engine::BoxCollider& box, Vec3 from, Vec3 to) {
  const engine::Transform& t = box.gameObject().transform();
  Vec3 a = t.InverseTransformPoint(from) - box.center();
  Vec3 d = t.InverseTransformPoint(to) - box.center() - a;
  Vec3 half = box.size() * 0.5f;
  // Both are fractions of the segment, 0 at `from` and 1 at `to`. Each axis narrows the span in
  // which the segment lies between that axis's two faces; if the span survives all three axes, the
  // segment hits.
  float enter = 0.0f, leave = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    // The segment runs parallel to this pair of faces, so dividing by d would give no usable
    // crossing. Either it lies outside them and misses, or the axis sets no limit.
    if (std::abs(d[axis]) < 1e-9f) {
      if (std::abs(a[axis]) > half[axis]) return false;
      continue;
    }
    float t0 = (-half[axis] - a[axis]) / d[axis];
    float t1 = (half[axis] - a[axis]) / d[axis];
    // min and max put the two crossings in order, since a segment going the negative way meets the
    // upper face first. With half size 1 and a segment from 3 to -3, a is 3 and d is -6: t0 is
    // 0.67 and t1 is 0.33, so it enters at 0.33 and leaves at 0.67.
    enter = std::max(enter, std::min(t0, t1));
    leave = std::min(leave, std::max(t0, t1));
    if (enter > leave) return false;
  }
  return true;
}

// Checks one scene against its record; collects problems naming the scene file.
class SceneChecker {
 public:
  // Holds references to the App, the record and the problem list, so all three must outlive the
  // checker. Problems are added to whatever the list already has.
  SceneChecker(engine::App& app, std::string file, const MapData& map,
               std::vector<MapProblem>& problems)
      : app_(app), file_(std::move(file)), map_(map), problems_(problems) {}

  // The order matters. CollectComponents fills the lists that the checks look things up in,
  // CheckFinish fills finish_, and CheckSpawnPoints fills spawnPositions_ and spawner_;
  // CheckDirectionPoints and CheckSurvival read all of these. A scene that does not build stops
  // here with the problem that Build reported.
  void Run(const nlohmann::json& document) {
    if (!Build(document)) return;
    CollectComponents();
    CheckNumbers();
    CheckViewIds();
    CheckGroundLayers();
    CheckRoundController();
    CheckFinish();
    CheckVolumes("CheckPoint", "checkpoint");
    CheckVolumes("CheckPointTrigger", "fall zone");
    CheckSpawnPoints();
    CheckDirectionPoints();
    CheckSurvival();
    CheckCarriers();
    CheckPlayerKit();
  }

 private:
  void Problem(const std::string& object, const std::string& what) {
    problems_.push_back({file_, object, what});
  }
  void Problem(const GameObject* object, const std::string& what) {
    Problem(scene_.PathOf(object), what);
  }

  bool Build(const nlohmann::json& document) {
    // A broken scene becomes a problem in the list and not an exception, so CheckAll can go on to
    // the next record.
    try {
      engine::ObjectBuilder builder(app_, file_);
      const auto& entries = engine::ObjectBuilder::SceneObjects(document, file_);
      for (size_t i = 0; i < entries.size(); ++i) {
        for (auto& root : builder.BuildRoot(entries[i], i)) scene_.roots.push_back(root);
      }
      // Comes after the loop, since a reference may name an object under a later root.
      builder.ResolveSceneReferences(scene_.roots);
    } catch (const std::exception& e) {
      // The loader's message already names the file and the object path.
      Problem(kWholeFile, std::string("the scene does not load: ") + e.what());
      return false;
    }
    // Indexed once the whole build has succeeded, so the checks don't meet half a scene.
    for (const auto& root : scene_.roots) scene_.Index(*root, "");
    return true;
  }

  // The offsets (from its placed position) a moving piece takes over a lap, every kRunStep metres:
  // a gap it closes at some time is one a bot can wait at, not a gap at all times.
  static std::vector<Vec3> PathOffsets(Vec3 placed, const std::vector<Vec3>& points) {
    // The zero offset stands for the placed position, which counts even when the piece has no
    // target points. The points are taken in the same space as `placed`.
    std::vector<Vec3> offsets{Vec3(0.0f)};
    Vec3 from = placed;
    auto walk = [&](Vec3 to) {
      float length = glm::length(to - from);
      // At least one step, so a leg shorter than kRunStep still adds its end and nothing is
      // divided by zero. A leg of 1 m gives 4 steps, ending at 0.25, 0.5, 0.75 and 1 m.
      int steps = std::max(1, static_cast<int>(length / kRunStep));
      for (int i = 1; i <= steps; ++i) {
        offsets.push_back(from + (to - from) * (static_cast<float>(i) / steps) - placed);
      }
      from = to;
    };
    for (Vec3 point : points) walk(point);
    // Closes the lap from the last point back to the first; a single point has no such leg.
    if (points.size() > 1) walk(points.front());
    return offsets;
  }

  // Turns a moving piece into its solid boxes, each with the offsets the piece passes through.
  // MovingPlatform is asked first, so an object that also has an UpDownObstacle is treated as a
  // platform.
  void CollectMover(GameObject& object) {
    std::vector<Vec3> offsets;
    if (auto* platform = object.GetComponent<MovingPlatform>()) {
      offsets = PathOffsets(object.transform().position(), platform->targetPoints);
    } else if (auto* lift = object.GetComponent<UpDownObstacle>()) {
      int steps = std::max(1, static_cast<int>(lift->moveDistance / kRunStep));
      for (int i = 0; i <= steps; ++i) {
        // Runs from the placed height up to moveDistance, both ends included: 1 m of travel gives
        // 5 offsets, 0 to 1 m in steps of 0.25.
        offsets.push_back(engine::kUp * (lift->moveDistance * static_cast<float>(i) / steps));
      }
    } else {
      return;
    }
    std::vector<const engine::BoxCollider*> boxes;
    // A stack of objects still to visit, so the boxes of all descendants are found too: they ride
    // along with the piece.
    std::vector<const GameObject*> open{&object};
    while (!open.empty()) {
      const GameObject* o = open.back();
      open.pop_back();
      for (auto* box : o->GetComponents<engine::BoxCollider>()) {
        if (!box->isTrigger()) boxes.push_back(box);
      }
      for (size_t i = 0; i < o->transform().childCount(); ++i) {
        open.push_back(&o->transform().GetChild(i).gameObject());
      }
    }
    for (const auto* box : boxes) movers_.push_back(MovingSolid{box, offsets});
  }

  // The boxes of moving pieces go into solids_ as well as movers_, so they also count as ground
  // where they were placed.
  void CollectComponents() {
    for (GameObject* object : scene_.objects) CollectMover(*object);
    for (GameObject* object : scene_.objects) {
      for (auto* box : object->GetComponents<engine::BoxCollider>()) {
        if (!box->isTrigger()) solids_.push_back(box);
      }
      for (const auto& component : object->components()) {
        std::string type = app_.registry().NameOf(*component);
        Found found{object, nlohmann::json::object()};
        auto writer = engine::Fields::Writer(found.fields);
        component->DescribeFields(writer);
        byType_[type].push_back(std::move(found));
      }
    }
  }

  const std::vector<Found>& OfType(const std::string& type) const {
    // A shared empty list lets callers loop over or count a type the scene lacks without a special
    // case.
    static const std::vector<Found> kNone;
    auto it = byType_.find(type);
    return it == byType_.end() ? kNone : it->second;
  }

  // Gives one report per object for its transform, and one per component, for the first bad field
  // that FirstNonFinite meets.
  void CheckNumbers() {
    for (GameObject* object : scene_.objects) {
      const auto& t = object->transform();
      if (!Finite(t.localPosition()) || !Finite(t.localRotation()) || !Finite(t.localScale())) {
        Problem(object, "position, rotation or scale is not a finite number");
      }
    }
    for (const auto& [type, list] : byType_) {
      for (const auto& found : list) {
        auto at = FirstNonFinite(found.fields, "");
        if (!at.empty()) {
          Problem(found.object,
                  "component \"" + type + "\" field \"" + at + "\" is not a finite number");
        }
      }
    }
  }

  // Every peer finds a scene object by its view id, so two objects with one id would take each
  // other's calls. Typed ids must differ from each other and from those the builder assigns.
  void CheckViewIds() {
    std::map<int32_t, const net::NetworkView*> taken;
    for (GameObject* object : scene_.objects) {
      for (auto* view : object->GetComponents<net::NetworkView>()) {
        int32_t id = view->ViewId();
        if (!view->IsSceneView()) {
          Problem(object, "view id " + std::to_string(id) + " is outside the scene range 1.." +
                              std::to_string(net::kObjectIdsPerActor - 1) +
                              " (ids from there up belong to objects players create)");
          // Left out of `taken`, so an id outside the range is not reported a second time as a
          // duplicate.
          continue;
        }
        // emplace changes nothing when the id is there already, so `it` then leads to the view
        // seen first with this id.
        auto [it, inserted] = taken.emplace(id, view);
        if (inserted) continue;
        const net::NetworkView* other = it->second;
        std::string otherPath = scene_.PathOf(&other->gameObject());
        // With both ids typed, neither is the wrong one by itself: the report goes to the later
        // object and names the earlier.
        if (!view->IdAssigned() && !other->IdAssigned()) {
          Problem(object, "view id " + std::to_string(id) + " is typed by hand here and on " +
                              otherPath + " too (leave viewId out and the builder assigns one)");
          continue;
        }
        // With one id typed and one assigned, the typed one has to change, whichever view came
        // first. If the typed view was met third and the assigned one ninth, the problem is still
        // filed under the typed view's object.
        const net::NetworkView* typed = view->IdAssigned() ? other : view;
        const net::NetworkView* assigned = view->IdAssigned() ? view : other;
        Problem(&typed->gameObject(),
                "hand-typed view id " + std::to_string(id) + " is the id the builder assigns to " +
                    scene_.PathOf(&assigned->gameObject()) + " (type ids below " +
                    std::to_string(net::kFirstAssignedSceneObjectId) + " or leave viewId out)");
      }
    }
  }

  // Characters' ground rays skip their own layer, so a solid piece there cannot be stood on.
  void CheckGroundLayers() {
    for (GameObject* object : scene_.objects) {
      if (object->layer() != PlayerMovement::kPlayerLayer) continue;
      for (auto* collider : object->GetComponents<engine::Collider>()) {
        if (collider->isTrigger()) continue;
        Problem(object, "a solid collider on the player layer " +
                            std::to_string(PlayerMovement::kPlayerLayer) +
                            ": characters fall through it (use any other layer for ground)");
        // One report per object is enough, however many solid colliders it has.
        break;
      }
    }
  }

  void CheckRoundController() {
    std::vector<GameManager*> managers;
    for (GameObject* object : scene_.objects) {
      if (auto* manager = object->GetComponent<GameManager>()) managers.push_back(manager);
    }
    if (managers.size() != 1) {
      Problem(kWholeFile, "needs exactly one GameManager, has " + std::to_string(managers.size()));
      // The checks below compare the one manager with the record, so with none or several there is
      // nothing definite to compare.
      return;
    }
    GameManager& manager = *managers.front();
    const GameObject* at = &manager.gameObject();
    if (manager.gameMode != map_.mapType) {
      Problem(at, std::string("gameMode ") + GameModeName(manager.gameMode) +
                      " differs from the record's mapType " + GameModeName(map_.mapType));
    }
    GameObject* intro = manager.cameraIntro.Get();
    // A reference that is unset and an object without the component both end as a null `path` and
    // share one report.
    auto* path = intro ? intro->GetComponent<engine::CameraPathPlayer>() : nullptr;
    if (!path) {
      Problem(at, "cameraIntro names no object with a CameraPathPlayer (the intro flight)");
      return;
    }
    // The flight may be given as points or as waypoints; two in either list are enough.
    if (path->points.size() < 2 && path->waypoints.size() < 2) {
      Problem(intro, "the intro camera path needs at least two points");
    }
  }

  // What a person needs to play the course: one input reader, the touch controls with every
  // control they drive, the orbit rig with the main camera under it, and the match HUD.
  void CheckPlayerKit() {
    // The results of these two calls are ignored because nothing more is read from the components.
    // Where the code goes on to look at one, a true result is what makes front() valid.
    ExactlyOne("InputManager", "input manager");
    ExactlyOne("CanvasGameManager", "match HUD");
    if (ExactlyOne("MobileController", "touch controls")) {
      const Found& touch = OfType("MobileController").front();
      for (const char* field :
           {"mobileControllerPanel", "staticJoystick", "dynamicJoystick", "jumpBtn"}) {
        auto it = touch.fields.find(field);
        // A control counts as named when its field is a string with something in it; a missing
        // key, another type and an empty string are treated alike.
        if (it == touch.fields.end() || !it->is_string() || it->get<std::string>().empty()) {
          Problem(touch.object, std::string("the touch controls do not name their ") + field);
        }
      }
    }
    if (!ExactlyOne("PlayerCamera", "player camera rig")) return;
    GameObject* rig = OfType("PlayerCamera").front().object;
    // Looks at direct children, and one child must have both the tag and the component: a tagged
    // camera beside a separate CameraCollision does not pass.
    for (size_t i = 0; i < rig->transform().childCount(); ++i) {
      GameObject& child = rig->transform().GetChild(i).gameObject();
      if (child.tag() == "MainCamera" && child.GetComponent<CameraCollision>()) return;
    }
    Problem(rig, "the player camera rig has no child tagged \"MainCamera\" with a CameraCollision");
  }

  // Reports none and several alike. After a true result the caller may use OfType(type).front().
  bool ExactlyOne(const std::string& type, const std::string& what) {
    size_t count = OfType(type).size();
    if (count == 1) return true;
    Problem(kWholeFile,
            "needs exactly one " + what + " (" + type + "), has " + std::to_string(count));
    return false;
  }

  // finish_ stays empty unless there is exactly one finish with a trigger. InsideAny then finds no
  // point in the finish, so on a course the route check may add a report of its own.
  void CheckFinish() {
    std::vector<GameObject*> finishes;
    for (GameObject* object : scene_.objects) {
      if (object->GetComponent<FinishManager>()) finishes.push_back(object);
    }
    if (finishes.size() != 1) {
      Problem(kWholeFile, "needs exactly one FinishManager (the finish volume), has " +
                              std::to_string(finishes.size()));
      return;
    }
    finish_ = Triggers(*finishes.front());
    if (finish_.empty()) Problem(finishes.front(), "the finish has no trigger collider");
  }

  // The scene needs at least one object of the type, and each needs a trigger on the object
  // itself; one on a child does not count.
  void CheckVolumes(const std::string& type, const std::string& what) {
    const auto& list = OfType(type);
    if (list.empty()) Problem(kWholeFile, "has no " + what + " (" + type + ")");
    for (const auto& found : list) {
      if (Triggers(*found.object).empty()) {
        Problem(found.object, "the " + what + " has no trigger collider");
      }
    }
  }

  std::vector<const engine::Collider*> CheckPointVolumes() const {
    std::vector<const engine::Collider*> volumes;
    for (const auto& found : OfType("CheckPoint")) {
      auto triggers = Triggers(*found.object);
      volumes.insert(volumes.end(), triggers.begin(), triggers.end());
    }
    return volumes;
  }

  void CheckSpawnPoints() {
    const auto& spawners = OfType("SpawnPlayers");
    if (spawners.size() != 1) {
      Problem(kWholeFile, "needs exactly one SpawnPlayers, has " + std::to_string(spawners.size()));
      return;
    }
    const Found& spawner = spawners.front();
    // An absent field gives an empty array, so it is reported as 0 spawn points and not thrown as
    // an error.
    const auto& points = spawner.fields.value("spawnPoints", nlohmann::json::array());
    if (static_cast<int>(points.size()) < MapCheck::kMinSpawnPoints) {
      Problem(spawner.object, "has " + std::to_string(points.size()) +
                                  " spawn points; a full match needs " +
                                  std::to_string(MapCheck::kMinSpawnPoints));
    }
    // Set once exactly one spawner is known. While it is null, spawnPositions_ is empty too, so
    // CheckFalls stops early and CheckRun gets no run from a spawn point.
    spawner_ = spawner.object;
    auto volumes = CheckPointVolumes();
    for (size_t i = 0; i < points.size(); ++i) {
      Vec3 at = points[i].value("position", Vec3(0.0f));
      // Kept even when the point is in no checkpoint, so the run and fall checks still cover it.
      spawnPositions_.push_back(at);
      if (!InsideAny(volumes, at)) {
        Problem(spawner.object, "spawn point " + std::to_string(i) + " at " + Describe(at) +
                                    " is inside no checkpoint, so a fall there has no respawn");
      }
    }
  }

  // One BotCheckPoint: the triggers that bots cross, and the direction points it can send them to.
  struct BotVolume {
    GameObject* object;
    std::vector<const engine::Collider*> triggers;
    std::vector<GameObject*> next;
  };

  std::vector<BotVolume> BotVolumes() {
    std::vector<BotVolume> volumes;
    for (const auto& found : OfType("BotCheckPoint")) {
      BotVolume volume{found.object, Triggers(*found.object), {}};
      if (volume.triggers.empty())
        Problem(found.object, "the BotCheckPoint has no trigger collider");
      const auto& next = found.fields.value("nextDirPoints", nlohmann::json::array());
      if (next.empty()) Problem(found.object, "the BotCheckPoint has no next direction points");
      for (const auto& path : next) {
        // The field holds object paths, looked up among those that Index recorded.
        if (GameObject* point = scene_.Find(path.get<std::string>())) volume.next.push_back(point);
      }
      volumes.push_back(std::move(volume));
    }
    return volumes;
  }

  void CheckDirectionPoints() {
    auto volumes = BotVolumes();
    std::vector<GameObject*> starts;
    for (GameObject* object : scene_.objects) {
      if (object->CompareTag("BotDirPoint")) starts.push_back(object);
    }
    if (starts.size() != 1) {
      Problem(kWholeFile,
              "needs exactly one object tagged \"BotDirPoint\" (the bots' first "
              "target), has " +
                  std::to_string(starts.size()));
      return;
    }
    // Bots run at a point until they cross a BotCheckPoint volume, which hands out the next
    // point; a point inside the finish is where the route ends.
    std::map<GameObject*, std::vector<GameObject*>> edges;
    std::set<GameObject*> ends;
    // Both the queue of a breadth-first walk and the list of points reached so far. `seen` lets a
    // point in once, so the walk ends even on a route that goes in circles.
    std::vector<GameObject*> order{starts.front()};
    std::set<GameObject*> seen{starts.front()};
    // Goes by index because the push_back below may move the vector's contents.
    for (size_t i = 0; i < order.size(); ++i) {
      GameObject* point = order[i];
      Vec3 at = point->transform().position();
      if (InsideAny(finish_, at)) {
        if (Survival()) {
          Problem(point,
                  "this direction point is inside the elimination zone: bots run out of the round");
        }
        ends.insert(point);
        // A point in the finish gets no entry in `edges`: the route ends there, whatever volumes
        // it also lies in.
        continue;
      }
      auto& next = edges[point];
      for (const auto& volume : volumes) {
        if (!InsideAny(volume.triggers, at)) continue;
        // Overlapping volumes add up: a point inside one that offers B and another that offers C
        // can lead to either.
        next.insert(next.end(), volume.next.begin(), volume.next.end());
      }
      // A survival bot may end its route anywhere on the course and stay there.
      if (next.empty() && !Survival()) {
        Problem(point,
                "bots stop at this direction point: it is inside no BotCheckPoint with "
                "next points and not inside the finish");
      }
      // Points are queued even if the current one has a problem, so one run reports on as much of
      // the route as can be reached.
      for (GameObject* n : next) {
        if (seen.insert(n).second) order.push_back(n);
      }
    }
    // Survival bots keep going round; only a course has to end at its finish.
    if (!Survival()) ReportLoops(order, edges, ends);
    // Goes through each choice on offer, so a bad run on a side branch is found as well as one on
    // the main route.
    for (const auto& [point, next] : edges) {
      for (GameObject* n : next) CheckRun(point, n);
    }
    // The first leg starts where characters are placed, so it is checked from each spawn point. A
    // null `from` tells CheckRun that no direction point lies behind it.
    for (Vec3 spawn : spawnPositions_) CheckRun(spawn, starts.front(), nullptr);
  }

  bool Survival() const { return map_.mapType == GameModeType::Survival; }

  // A piece that takes riders as its children passes its scale on to them. Scaled alike across
  // (x and z) it does no harm, a rider turning about up keeps its shape; scaled unevenly, a rider
  // turned on it is sheared. Size such a piece by its collider (and a scaled child for the look).
  void CheckCarriers() {
    for (GameObject* object : scene_.objects) {
      auto* turning = object->GetComponent<RotatingObstacle>();
      // A RotatingObstacle counts as a carrier when its useParenting is set; the other two count
      // by being there.
      bool parents = object->GetComponent<RotatingPlatform>() ||
                     object->GetComponent<ParentOnCollision>() ||
                     (turning && turning->useParenting);
      if (!parents) continue;
      Vec3 scale = object->transform().lossyScale();
      // The tolerance grows with scales above 1 and is fixed below that: at x = 20, z may differ
      // by 0.002, at x = 0.5 by 0.0001. Height is not compared.
      if (std::abs(scale.x - scale.z) <= 1e-4f * std::max(1.0f, std::abs(scale.x))) continue;
      Problem(object, "takes riders as its children but is scaled unevenly across, " +
                          Describe(scale) +
                          ": a rider turned on it is sheared (give the size to its BoxCollider "
                          "and scale a child for the look)");
    }
  }

  // A survival round is won by lasting: it ends by its timer (with survivors) unless the
  // eliminations fill the quota first, and its elimination zone (the FinishManager's volume)
  // lies below where anyone stands, so only a fall puts a character out.
  void CheckSurvival() {
    if (!Survival()) return;
    if (!map_.Settings.useTimeFinish) {
      Problem(kWholeFile,
              "a survival map needs the timer (Settings.useTimeFinish): without it a "
              "round with too few falls never ends");
    }
    for (GameObject* object : scene_.objects) {
      auto* manager = object->GetComponent<GameManager>();
      // Written as a negated "greater than" so that NaN fails too.
      if (manager && !(manager->totalTime > 0.0f)) {
        Problem(object, "a survival round needs a totalTime above 0 s");
      }
    }
    // Goes zone by zone instead of using InsideAny, so that the problem can name the object the
    // zone belongs to.
    for (const engine::Collider* zone : finish_) {
      for (Vec3 spawn : spawnPositions_) {
        if (!Contains(*zone, spawn)) continue;
        Problem(&zone->gameObject(),
                "spawn point " + Describe(spawn) + " is inside the elimination zone");
      }
    }
    CheckFalls();
  }

  // A character that falls from where it starts meets the elimination zone before any fall zone
  // (which would put it back on the course, so nobody would ever be out).
  void CheckFalls() {
    // Either lack has been reported by CheckFinish or CheckSpawnPoints already, so nothing is
    // added here.
    if (finish_.empty() || !spawner_) return;
    std::vector<const engine::Collider*> returns;
    for (const auto& found : OfType("CheckPointTrigger")) {
      auto triggers = Triggers(*found.object);
      returns.insert(returns.end(), triggers.begin(), triggers.end());
    }
    for (size_t i = 0; i < spawnPositions_.size(); ++i) {
      Vec3 spawn = spawnPositions_[i];
      std::string where = "a fall from spawn point " + std::to_string(i) + " at " + Describe(spawn);
      bool out = false, back = false;
      // Follows a straight line down in steps of half a metre, ignoring any ground on the way, and
      // stops at the first volume met. With kLongestFall at 100 that is at most 201 samples.
      for (float drop = 0.0f; drop <= kLongestFall && !out && !back; drop += 0.5f) {
        Vec3 at = spawn - Vec3(0, drop, 0);
        out = InsideAny(finish_, at);
        // Where the two kinds of volume overlap, elimination wins, as `back` is tested after `out`
        // has failed. From a spawn at height 10, a zone whose top is at -5 is met at a drop of 15,
        // before a fall zone whose top is at -20.
        back = !out && InsideAny(returns, at);
      }
      if (back) {
        Problem(scene_.PathOf(spawner_),
                where + " meets a fall zone first: it puts the character back, nobody is out");
      } else if (!out) {
        Problem(scene_.PathOf(spawner_), where + " meets no elimination zone within " +
                                             std::to_string(static_cast<int>(kLongestFall)) + " m");
      }
    }
  }

  // Bots run straight from one point to the next and can jump a gap of about 4 m (8 m of flight
  // at full speed, taken off up to 3 m early); a longer stretch without ground under the line
  // means they fall every time.
  void CheckRun(GameObject* from, GameObject* to) {
    CheckRun(from->transform().position(), to, from);
  }

  // Walks the line between two points and measures the longest stretch with nothing to stand on.
  // `from` may be null, for a run from a spawn point; the problem is then filed under the spawner.
  void CheckRun(Vec3 start, GameObject* to, GameObject* from) {
    Vec3 end = to->transform().position();
    // The length is taken across the ground, without the climb, while the samples below follow the
    // slope of the line itself.
    Vec3 flat = end - start;
    flat.y = 0.0f;
    float length = glm::length(flat);
    int samples = static_cast<int>(length / kRunStep);
    float gap = 0.0f, longest = 0.0f;
    for (int i = 0; i <= samples; ++i) {
      // Points closer together than kRunStep give 0 samples; the loop then tests the start alone,
      // and the check on `samples` avoids dividing by zero.
      Vec3 at = start + (end - start) * (samples ? static_cast<float>(i) / samples : 0.0f);
      // A vertical probe: for a sample at height 5 it reaches from 7 down to 1, and any solid box
      // it touches counts as ground.
      Vec3 top = at + Vec3(0, kRunAbove, 0), bottom = at - Vec3(0, kRunBelow, 0);
      bool ground = std::any_of(solids_.begin(), solids_.end(), [&](const engine::BoxCollider* b) {
        return SegmentHitsBox(*b, top, bottom);
      });
      ground = ground || std::any_of(movers_.begin(), movers_.end(), [&](const MovingSolid& m) {
                 return std::any_of(m.offsets.begin(), m.offsets.end(), [&](Vec3 off) {
                   // Shifts the probe back instead of moving the box: a platform 3 m further along
                   // x is hit exactly when the placed one is hit by a probe 3 m the other way.
                   return SegmentHitsBox(*m.box, top - off, bottom - off);
                 });
               });
      // Adds the true spacing, not kRunStep, because the sample count was rounded down: 10.1 m
      // gives 40 samples 0.2525 m apart. The first sample adds nothing, as no distance has been
      // covered yet.
      gap = ground ? 0.0f : gap + (i ? length / samples : 0.0f);
      longest = std::max(longest, gap);
    }
    // On a 10 m run the samples are 0.25 m apart: 18 bare ones in a row make 4.5 m and pass, 19
    // make 4.75 m and are reported.
    if (longest <= kMaxGap) return;
    std::ostringstream what;
    what.precision(3);
    what << "the run " << (from ? "from here" : "from spawn point " + Describe(start)) << " to "
         << scene_.PathOf(to) << " crosses " << longest << " m without ground (bots jump about "
         << kMaxGap << " m)";
    Problem(from ? scene_.PathOf(from) : scene_.PathOf(spawner_), what.str());
  }

  // Points from which no sequence of choices reaches the finish (the route turns in a circle).
  void ReportLoops(const std::vector<GameObject*>& order,
                   std::map<GameObject*, std::vector<GameObject*>>& edges,
                   const std::set<GameObject*>& ends) {
    // Works backwards from the ends: a point joins once any of its next points is in the set,
    // until a whole pass adds none. With A leading to B, B to A or C, and C in the finish, the set
    // starts as C, takes in B and then A, so that circle is no problem.
    std::set<GameObject*> reaches = ends;
    for (bool grew = true; grew;) {
      grew = false;
      for (auto& [point, next] : edges) {
        if (reaches.count(point)) continue;
        bool any = std::any_of(next.begin(), next.end(),
                               [&](GameObject* n) { return reaches.count(n) > 0; });
        // insert stands before the || so that it runs even when `grew` is already true; the other
        // way round, points would be skipped in that pass.
        if (any) grew = reaches.insert(point).second || grew;
      }
    }
    // With no end reached, each point on the route would fail, so one report at the start stands
    // for them all.
    if (ends.empty()) {
      Problem(order.front(), "the direction points starting here never reach the finish");
      return;
    }
    for (GameObject* point : order) {
      // Points without next points are passed over, since CheckDirectionPoints has reported them
      // as places where bots stop. The lookup with [] is why `edges` is not const.
      if (!reaches.count(point) && !edges[point].empty()) {
        Problem(point, "from this direction point the route never reaches the finish");
      }
    }
  }

  engine::App& app_;
  std::string file_;
  const MapData& map_;
  std::vector<MapProblem>& problems_;
  // Owns the objects and colliders that the pointers in the members below refer to.
  BuiltScene scene_;
  std::map<std::string, std::vector<Found>> byType_;
  // The triggers of the one FinishManager: the end of a course, or the elimination zone on a
  // survival map.
  std::vector<const engine::Collider*> finish_;
  // CheckRun takes as ground what is in this list or in movers_, so both hold boxes that are not
  // triggers.
  std::vector<const engine::BoxCollider*> solids_;
  // A solid box with the offsets from its placed position at which it also counts as ground.
  struct MovingSolid {
    const engine::BoxCollider* box;
    std::vector<Vec3> offsets;
  };
  std::vector<MovingSolid> movers_;
  std::vector<Vec3> spawnPositions_;
  const GameObject* spawner_ = nullptr;
};

// Calls itself for the children, so the result nests as the scene does; each transform is given
// relative to its parent.
nlohmann::json DumpObject(engine::App& app, const GameObject& object) {
  const auto& t = object.transform();
  nlohmann::json out = {{"name", object.name()},         {"tag", object.tag()},
                        {"layer", object.layer()},       {"active", object.activeSelf()},
                        {"position", t.localPosition()}, {"rotation", t.localRotation()},
                        {"scale", t.localScale()}};
  nlohmann::json components = nlohmann::json::array();
  for (const auto& component : object.components()) {
    nlohmann::json fields = nlohmann::json::object();
    auto writer = engine::Fields::Writer(fields);
    component->DescribeFields(writer);
    components.push_back({{"type", app.registry().NameOf(*component)},
                          {"enabled", component->enabled()},
                          {"fields", fields}});
  }
  out["components"] = components;
  nlohmann::json children = nlohmann::json::array();
  for (const auto& child : object.children()) children.push_back(DumpObject(app, *child));
  out["children"] = children;
  return out;
}

engine::AppOptions CheckOptions(const fs::path& dataDir) {
  engine::AppOptions options;
  options.name = "mapcheck";
  options.dataDir = dataDir;
  // Without the game's registry the builder would not know the component types that the scenes
  // name.
  options.registry = MakeGameRegistry();
  options.logToConsole = false;
  return options;
}

// On failure `error` is worded to follow a file name, as in "x.json cannot be read", and the
// callers put it together that way.
bool ReadJson(const fs::path& file, nlohmann::json& out, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  try {
    out = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    error = std::string("is not valid JSON: ") + e.what();
    return false;
  }
  return true;
}

void CheckRecordFields(const MapData& map, const std::string& file,
                       std::vector<MapProblem>& problems) {
  auto problem = [&](const std::string& what) { problems.push_back({file, "record", what}); };
  if (map.objective.empty()) problem("objective is empty (the HUD shows it)");
  if (map.instruction.empty()) problem("instruction is empty (the map card shows it)");
  // NaN compares false with everything, so the sign test alone would let it through.
  if (!std::isfinite(map.Settings.gravity) || map.Settings.gravity >= 0.0f) {
    problem("Settings.gravity must be a finite number below 0");
  }
}

// The map card and the round label show these pictures; a name that finds none shows nothing.
void CheckRecordPictures(const MapData& map, const fs::path& dataDir, const std::string& file,
                         std::vector<MapProblem>& problems) {
  // An App is made here just for its resources, through which the pictures are looked up by name.
  engine::App app(CheckOptions(dataDir));
  const std::pair<const char*, const std::string*> pictures[] = {{"thumbnail", &map.thumbnail},
                                                                 {"labelLogo", &map.labelLogo}};
  for (const auto& [field, name] : pictures) {
    if (name->empty()) {
      problems.push_back(
          {file, "record", std::string(field) + " is empty (the loading view shows it)"});
    } else if (!engine::FindPicture(app.resources(), *name)) {
      problems.push_back({file, "record",
                          std::string(field) + " \"" + *name +
                              "\" names no picture (PNG or JPEG) under resources/"});
    }
  }
}

}  // namespace

// Builds the scene as SceneChecker does, but lets errors out: SceneError for a file that can't be
// read or parsed, and whatever the builder throws.
nlohmann::json DumpScene(const std::filesystem::path& dataDir, const std::string& sceneName) {
  fs::path sceneFile = dataDir / "scenes" / (sceneName + ".json");
  nlohmann::json document;
  std::string error;
  if (!ReadJson(sceneFile, document, error)) {
    throw engine::SceneError(sceneFile.string() + " " + error);
  }
  engine::App app(CheckOptions(dataDir));
  // Declared before `roots`, so the App is still the current one while the objects are destroyed
  // at the end.
  engine::AppScope scope(app);
  engine::ObjectBuilder builder(app, sceneFile.string());
  const auto& entries = engine::ObjectBuilder::SceneObjects(document, sceneFile.string());
  std::vector<std::shared_ptr<GameObject>> roots;
  for (size_t i = 0; i < entries.size(); ++i) {
    for (auto& root : builder.BuildRoot(entries[i], i)) roots.push_back(root);
  }
  builder.ResolveSceneReferences(roots);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& root : roots) out.push_back(DumpObject(app, *root));
  return out;
}

std::string FormatProblem(const MapProblem& problem) {
  return "mapcheck: " + problem.file + ": " + problem.object + ": " + problem.problem;
}

MapCheck::MapCheck(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

// `skip` holds record file names without their extension. Records are checked one by one, and a
// bad one does not keep the rest from being checked.
std::vector<MapProblem> MapCheck::CheckAll(const std::set<std::string>& skip) {
  std::vector<MapProblem> problems;
  fs::path folder = dataDir_ / kMapFolder;
  std::vector<fs::path> files;
  std::error_code ec;
  // With an error code the iterator does not throw on a missing folder: the loop has nothing to
  // visit, and the case is reported below together with an empty folder.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") continue;
    if (skip.count(entry.path().stem().string())) continue;
    files.push_back(entry.path());
  }
  if (ec || files.empty()) {
    problems.push_back({folder.string(), kWholeFile, "no map records (.json) in this folder"});
    return problems;
  }
  // The order of a directory listing is unspecified; sorting keeps the report the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto found = CheckRecord(file);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  return problems;
}

// Goes from the record to its scene and returns early when a stage leaves the next with nothing to
// work on. Field and picture problems do not stop it, so they can appear together with problems in
// the scene.
std::vector<MapProblem> MapCheck::CheckRecord(const std::filesystem::path& recordFile) {
  std::vector<MapProblem> problems;
  // Counted before reading, so a record that can't be read still counts as checked.
  ++mapsChecked_;
  std::string file = recordFile.string();
  nlohmann::json record;
  std::string error;
  if (!ReadJson(recordFile, record, error)) {
    problems.push_back({file, kWholeFile, error});
    return problems;
  }
  MapData map;
  try {
    auto reader = engine::Fields::Reader(record);
    map.DescribeFields(reader);
    reader.CheckNoUnknownKeys();
  } catch (const engine::FieldError& e) {
    problems.push_back({file, "record", "field \"" + e.field() + "\": " + e.what()});
    return problems;
  }
  // The name is also the scene's file name, so without it there is no scene to open.
  if (map.mapName.empty()) {
    problems.push_back({file, "record", "mapName is empty"});
    return problems;
  }
  CheckRecordFields(map, file, problems);
  CheckRecordPictures(map, dataDir_, file, problems);
  fs::path sceneFile = dataDir_ / "scenes" / (map.mapName + ".json");
  nlohmann::json document;
  if (!ReadJson(sceneFile, document, error)) {
    problems.push_back({file, "record",
                        "mapName \"" + map.mapName +
                            "\" names no loadable scene: " + sceneFile.string() + " " + error});
    return problems;
  }
  // An inactive map never enters the catalogue (the round controller's test map is one): its
  // record must still read and name its scene, but the scene is not held to what a played course
  // needs.
  if (!map.isActive) return problems;

  engine::App app(CheckOptions(dataDir_));
  engine::AppScope scope(app);
  // The checker is a temporary, so the scene it holds is gone before the scope and the App are.
  SceneChecker(app, sceneFile.string(), map, problems).Run(document);
  return problems;
}

// Loading the catalogue does the checking; this carries its problems over into MapProblem, with
// the field in the object's place.
std::vector<MapProblem> MapCheck::CheckItems() {
  std::vector<MapProblem> problems;
  engine::App app(CheckOptions(dataDir_));
  engine::AppScope scope(app);
  ItemCatalogue catalogue = ItemCatalogue::Load(app.resources(), app.templates());
  itemsChecked_ = static_cast<int>(catalogue.GetItemsData().size());
  for (const auto& problem : catalogue.problems()) {
    problems.push_back({problem.file, problem.field, problem.problem});
  }
  return problems;
}

std::vector<MapProblem> MapCheck::CheckBotNames() {
  std::vector<MapProblem> problems;
  engine::App app(CheckOptions(dataDir_));
  const char* path = RunTimeManager::kBotNamesPath;
  auto file = app.resources().FindFile(path);
  auto text = app.resources().LoadText(path);
  if (!file || !text) {
    // Without a found file there is no path to print, so the expected one is put together from the
    // content folder.
    problems.push_back({(dataDir_ / "resources" / path).string() + ".txt", kWholeFile,
                        "no bot name list: rooms cannot be filled with bots"});
    return problems;
  }
  std::set<std::string> names;
  for (const auto& [name, number] : ParseBotNames(*text)) {
    // A repeated name is reported with its line and is not added again, so it doesn't count
    // towards the total below.
    if (!names.insert(name).second) {
      problems.push_back({file->string(), "line " + std::to_string(number),
                          "\"" + name + "\" is already in the list"});
    }
  }
  // The distinct names must outnumber the places: a list of kRoomPlaces + 2 lines with two repeats
  // has exactly kRoomPlaces names and still fails.
  if (static_cast<int>(names.size()) <= kRoomPlaces) {
    problems.push_back({file->string(), kWholeFile,
                        std::to_string(names.size()) + " names; a room of " +
                            std::to_string(kRoomPlaces) + " needs more"});
  }
  return problems;
}

}  // namespace game
