// A 20-bot round simulated headless, as `partyrun --headless --round MAP` plays it: simulated
// seconds per wall second and the process's peak memory. The Sweep cases play ten seeds of each
// course at each difficulty and count the rounds whose quota was filled before the timer. The
// Match case plays whole 20-bot matches, as `partyrun --headless --match` does, from the map
// loader to the winner's podium.

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "apps/partyrun/MatchRunner.h"
#include "apps/partyrun/RoundRunner.h"
#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/course/CourseComponents.h"
#include "game/match/MatchComponents.h"
#include "game/player/PlayerComponents.h"
#include "net/view/NetComponents.h"

namespace {

constexpr int kSweepSeeds = 10;

std::shared_ptr<const engine::ComponentRegistry> Registry() {
  auto registry = game::MakeGameRegistry();
  return registry;
}

class UserDir {
 public:
  UserDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "partyrun-bench-round-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~UserDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

game::RoundRunner::Options RoundOptions(const std::string& map, uint64_t seed,
                                        const std::string& difficulty, const UserDir& user) {
  game::RoundRunner::Options options;
  options.mapName = map;
  options.seed = seed;
  options.dataDir = PARTYRUN_BENCH_DATA;
  options.userDataDir = user.path();
  options.registry = Registry();
  options.difficulty = difficulty;
  // A backend that refuses at once: the round does not wait for its report.
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:9");
  return options;
}

// The round's JSON line, or an empty object when it did not finish.
nlohmann::json Play(const std::string& map, uint64_t seed, const std::string& difficulty) {
  UserDir user;
  std::ostringstream out, err;
  if (game::RoundRunner(RoundOptions(map, seed, difficulty, user)).Run(out, err) != 0) {
    std::fprintf(stderr, "%s seed %llu: %s", map.c_str(), static_cast<unsigned long long>(seed),
                 err.str().c_str());
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(out.str());
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// CPU time of this process: on a loaded machine the wall clock also counts other programs' turns.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Round(benchmark::State& state, const std::string& map) {
  double simSeconds = 0.0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  uint64_t seed = 1;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds();
    auto line = Play(map, seed++, "hard");
    cpuSeconds += CpuSeconds() - cpuStart;
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (line.empty()) {
      state.SkipWithError("the round did not finish");
      return;
    }
    simSeconds += line["sim_seconds"].get<double>();
    wallSeconds += wall.count();
  }
  state.counters["sim_s"] = simSeconds / static_cast<double>(state.iterations());
  state.counters["sim_per_wall"] = simSeconds / wallSeconds;
  state.counters["sim_per_cpu"] = simSeconds / cpuSeconds;
  state.counters["peak_MiB"] = PeakMiB();
}

// What a round of the map is for: on a course, the quota qualified before the timer; on a
// Survival arena (the quota counts eliminations), the timer ended it with some eliminated and
// more than the quota still standing.
bool GoalMet(const nlohmann::json& line) {
  size_t quota = line["quota"].get<size_t>();
  if (line["kind"] == "Survival") {
    size_t eliminated = line["eliminated"].size();
    return eliminated > 0 && eliminated < quota;
  }
  return line["qualified"].size() == quota;
}

void Sweep(benchmark::State& state, const std::string& map, const std::string& difficulty) {
  for (auto _ : state) {
    int filled = 0;
    double simSeconds = 0.0;
    std::string failed;
    for (int seed = 1; seed <= kSweepSeeds; ++seed) {
      auto line = Play(map, static_cast<uint64_t>(seed), difficulty);
      if (line.empty()) continue;
      simSeconds += line["sim_seconds"].get<double>();
      if (GoalMet(line)) {
        ++filled;
      } else {
        failed += " " + std::to_string(seed) + ":" + std::to_string(line["qualified"].size());
      }
    }
    state.counters["filled_of_10"] = filled;
    state.counters["mean_sim_s"] = simSeconds / kSweepSeeds;
    if (!failed.empty()) state.SetLabel("short seeds (seed:qualified)" + failed);
  }
}

// One whole match's lines (the rounds', then the winner's), or none when it did not finish.
std::vector<nlohmann::json> PlayMatch(uint64_t seed) {
  UserDir user;
  game::MatchRunner::Options options;
  options.seed = seed;
  options.dataDir = PARTYRUN_BENCH_DATA;
  options.userDataDir = user.path();
  options.registry = Registry();
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:9");
  std::ostringstream out, err;
  if (game::MatchRunner(std::move(options)).Run(out, err) != 0) {
    std::fprintf(stderr, "match seed %llu: %s", static_cast<unsigned long long>(seed),
                 err.str().c_str());
    return {};
  }
  std::vector<nlohmann::json> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

void Match(benchmark::State& state) {
  double simSeconds = 0.0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  double rounds = 0.0;
  uint64_t seed = 1;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds();
    auto lines = PlayMatch(seed++);
    cpuSeconds += CpuSeconds() - cpuStart;
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (lines.empty()) {
      state.SkipWithError("the match did not finish");
      return;
    }
    simSeconds += lines.back()["sim_seconds"].get<double>();
    rounds += lines.back()["rounds"].get<double>();
    wallSeconds += wall.count();
  }
  auto runs = static_cast<double>(state.iterations());
  state.counters["sim_s"] = simSeconds / runs;
  state.counters["rounds"] = rounds / runs;
  state.counters["wall_s"] = wallSeconds / runs;
  state.counters["sim_per_wall"] = simSeconds / wallSeconds;
  state.counters["sim_per_cpu"] = simSeconds / cpuSeconds;
  state.counters["peak_MiB"] = PeakMiB();
}

// Every active map of the catalogue whose rounds bots can play.
std::vector<std::string> Courses() {
  UserDir user;
  std::ostringstream out, err;
  game::RoundRunner(RoundOptions("", 1, "hard", user)).ListMaps(out, err);
  std::vector<std::string> maps;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    maps.push_back(line.substr(0, line.find('\t')));
  }
  return maps;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Match", Match)->Unit(benchmark::kMillisecond)->Iterations(5);
  for (const auto& map : Courses()) {
    benchmark::RegisterBenchmark(("Round/" + map).c_str(),
                                 [map](benchmark::State& s) { Round(s, map); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    for (const char* difficulty : {"hard", "medium", "easy"}) {
      benchmark::RegisterBenchmark(
          ("Sweep/" + map + "/" + difficulty).c_str(),
          [map, difficulty](benchmark::State& s) { Sweep(s, map, difficulty); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
