#pragma once

#include <string>

namespace engine {
class Settings;
}

namespace game {

// The backend settings of the build, read from the App's settings (dotted keys).
struct BackendConfig {
  static constexpr const char* kBaseUrlKey = "backend.baseUrl";
  static constexpr const char* kCaFileKey = "backend.caFile";
  static constexpr const char* kSeedSeparatorKey = "backend.seedSeparator";
  static constexpr const char* kStoreKeyKey = "store.key";
  static constexpr const char* kStoreIvKey = "store.iv";

  std::string baseUrl;  // empty: an embedded backend on loopback
  std::string caFile;
  std::string seedSeparator;
  std::string storeKey;
  std::string storeIv;

  static BackendConfig From(const engine::Settings& settings);
};

}  // namespace game
