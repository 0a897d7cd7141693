/*
 * Puts a cipher in front of the local store, so text is enciphered on the way in and deciphered on
 * the way out. Reads go through the one-argument GetString; ReadStored adds the removal of entries
 * that no longer decipher.
 */
#include "game/account/backend/PlayerData.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Store.h"
#include "game/account/backend/BackendConfig.h"

namespace game {

PlayerData::PlayerData(engine::Store& store, std::string key, std::string iv)
    : store_(store), cipher_(std::move(key), std::move(iv)) {}

PlayerData PlayerData::For(engine::App& app) {
  BackendConfig config = BackendConfig::From(app.settings());
  return PlayerData(app.store(), config.storeKey, config.storeIv);
}

void PlayerData::SetString(const std::string& keyName, std::string_view input) {
  store_.SetString(keyName, Encrypt(input));
}

std::optional<std::string> PlayerData::GetString(const std::string& keyName) const {
  return Decrypt(store_.GetString(keyName));
}

std::optional<std::string> PlayerData::GetString(const std::string& keyName,
                                                 const std::string& defau) const {
  auto value = GetString(keyName);
  // Only a deciphered empty text takes the default; a failed decipherment stays without a value,
  // so the caller can tell the two apart.
  if (value && value->empty()) return defau;
  return value;
}

std::optional<std::string> PlayerData::ReadStored(const std::string& keyName, engine::Log& log) {
  // An absent key leaves here, ahead of the warning and the delete, which concern entries that
  // exist.
  if (!store_.HasKey(keyName)) return std::nullopt;
  auto value = GetString(keyName);
  if (value) return value;
  log.Warning("local store: \"" + keyName + "\" cannot be deciphered; deleted");
  store_.DeleteKey(keyName);
  return std::nullopt;
}

}  // namespace game
