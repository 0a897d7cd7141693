#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/crypto/TextCipher.h"

namespace engine {
class App;
class Log;
class Store;
}  // namespace engine

namespace game {

// Text values kept enciphered in the local store (the account's user name and password): AES-256
// in CBC mode under the key and vector of the settings, written as Base64. A value that cannot
// be deciphered (not Base64, not whole blocks, bad padding, the empty text) gives no value; the
// caller decides what that means.
class PlayerData {
 public:
  // Throws std::invalid_argument when the settings' key or vector has the wrong shape.
  PlayerData(engine::Store& store, std::string key, std::string iv);
  // With the App's store and its settings "store.key" and "store.iv".
  static PlayerData For(engine::App& app);

  std::string Encrypt(std::string_view inputData) const { return cipher_.Encrypt(inputData); }
  std::optional<std::string> Decrypt(std::string_view inputData) const {
    return cipher_.Decrypt(inputData);
  }

  void SetString(const std::string& keyName, std::string_view input);
  std::optional<std::string> GetString(const std::string& keyName) const;
  // As GetString, but `defau` in place of a deciphered empty text.
  std::optional<std::string> GetString(const std::string& keyName, const std::string& defau) const;

  // A stored value as the account code reads it: no value when the store has no such key, and no
  // value when the stored text cannot be deciphered (written under another key and vector, typed
  // in clear, damaged), in which case the key is deleted, so the next sign-in writes it afresh, and
  // a warning naming the key (never its text) is logged.
  std::optional<std::string> ReadStored(const std::string& keyName, engine::Log& log);

 private:
  engine::Store& store_;
  engine::crypto::TextCipher cipher_;
};

}  // namespace game
