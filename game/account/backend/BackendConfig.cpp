#include "game/account/backend/BackendConfig.h"

#include "engine/core/Settings.h"

namespace game {

BackendConfig BackendConfig::From(const engine::Settings& settings) {
  BackendConfig config;
  config.baseUrl = settings.GetString(kBaseUrlKey);
  // Paths are appended to the base unchanged, so a trailing "/" would double up.
  while (!config.baseUrl.empty() && config.baseUrl.back() == '/') config.baseUrl.pop_back();
  config.caFile = settings.GetString(kCaFileKey);
  config.seedSeparator = settings.GetString(kSeedSeparatorKey);
  config.storeKey = settings.GetString(kStoreKeyKey);
  config.storeIv = settings.GetString(kStoreIvKey);
  return config;
}

}  // namespace game
