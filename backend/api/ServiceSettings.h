#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/api/ShopCatalogue.h"
#include "backend/http/PasswordHasher.h"
#include "backend/http/Sessions.h"
#include "backend/mail/SmtpMailer.h"
#include "backend/store/BalanceStore.h"
#include "backend/store/MatchStore.h"
#include "backend/store/UserStore.h"

namespace backend {

// What /gamesetting tells the game.
struct GameStatus {
  std::string version = "0.1.0";
  std::string serverStatus = "Running";
  std::string maintenanceMessage;
};

// Accounts: what a new one starts with, how passwords are hashed, and the limits on sign-ins and
// reset mails. Every limit counts over `windowSeconds`.
struct AccountSettings {
  AccountBalances startingBalances;
  // The default items of the catalogue: the fall-back skin, animation and effect and the
  // emotes of the default slots.
  std::vector<OwnedItem> defaultItems = {{0, 6}, {2, 0}, {2, 1}, {2, 3}, {2, 5}, {3, 0}, {4, 0}};
  PasswordHasher::Limits passwordLimits;
  int64_t windowSeconds = 15 * 60;
  int64_t accountFailures = 5;   // failed sign-ins of one account before it is locked
  int64_t addressFailures = 20;  // failed sign-ins from one client address before it is refused
  int64_t resetTokenSeconds = 30 * 60;
  int64_t resetMailsPerAccount = 3;
  int64_t resetMailsPerAddress = 10;
  int64_t registrationsPerAddress = 10;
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
  // The items the shop sells and their prices, read from the game's item records in
  // `itemDataDir` (relative to `baseDir`); the records left out, one line each.
  ShopCatalogue catalogue;
  std::vector<std::string> catalogueProblems;
  Sessions::Options sessions;
  size_t maxBodyBytes = 64 * 1024;
  size_t threads = 8;
  int readTimeoutSeconds = 10;
  bool trustForwardedProto = false;
  int listenBacklog = 1024;
  // Behind a proxy: the client's address is the last one its X-Forwarded-For header names.
  bool trustForwardedFor = false;
  AccountSettings accounts;
  MailSettings mail;
  // GET /health and GET /metrics, on an address of their own; a port below 0: none.
  std::string metricsBind = "127.0.0.1";
  int metricsPort = 9080;
  // How often expired sessions and reset tokens are forgotten; below 1: never.
  int64_t housekeepingSeconds = 3600;

  // Throws std::runtime_error naming the key that is missing or of the wrong type. Map records
  // in `mapDataDir` (relative to `baseDir`) add their `mapName` to `maps`.
  static ServiceSettings FromJson(const nlohmann::json& root, const std::filesystem::path& baseDir);
  static ServiceSettings Load(const std::filesystem::path& file);
};

}  // namespace backend
