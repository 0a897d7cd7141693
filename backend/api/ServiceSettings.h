#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/http/Sessions.h"
#include "backend/store/MatchStore.h"

namespace backend {

// What /gamesetting tells the game.
struct GameStatus {
  std::string version = "0.1.0";
  std::string serverStatus = "Running";
  std::string maintenanceMessage;
};

// The service's settings, read from the settings file: its "server" section, and the `seed`
// separator from the "backend" section that the game reads too.
struct ServiceSettings {
  GameStatus gameStatus;
  std::string seedSeparator;
  // A `seed` time stamp may be this far from the server's clock, either way.
  int64_t seedWindowSeconds = 300;
  // Play time reports closer together than this count once.
  int64_t playTimeIntervalSeconds = 50;
  // The play reward's gold per podium place and how long after its start a match pays
  // (playRewardGold, playRewardCustomGold, matchClaimWindowSeconds).
  RewardRules rewards;
  std::set<std::string> maps;
  Sessions::Options sessions;
  size_t maxBodyBytes = 64 * 1024;
  size_t threads = 8;
  int readTimeoutSeconds = 10;
  bool trustForwardedProto = false;
  int listenBacklog = 1024;

  // Throws std::runtime_error naming the key that is missing or of the wrong type. Map records
  // in `mapDataDir` (relative to `baseDir`) add their `mapName` to `maps`.
  static ServiceSettings FromJson(const nlohmann::json& root, const std::filesystem::path& baseDir);
  static ServiceSettings Load(const std::filesystem::path& file);
};

}  // namespace backend
