/*
 * Fills the service's options from a JSON object by way of a table that maps each accepted key to
 * a setter bound to one field. A setter checks the value's type and range and throws when it does
 * not fit; the loader turns that exception into a message with the file and key, and stops at the
 * first problem.
 */
#include "net/server/ServerConfig.h"

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

namespace net {

namespace {

// Numbers must fit the field: a port of 70000 is an error, not port 4464.
template <class T>
std::function<void(const nlohmann::json&)> Into(T& field) {
  return [&field](const nlohmann::json& v) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Strict about the JSON type: 20.0, "20" and true are all refused here, not converted.
      if (!v.is_number_integer()) throw std::invalid_argument("not an integer");
      auto n = v.get<long long>();
      // For a uint8_t field, 300 is above 255 and is refused. The lower bound matters most for
      // 64-bit unsigned fields: -1 cast to unsigned long long equals their maximum, so the upper
      // test alone would let it through.
      if (n < static_cast<long long>(std::numeric_limits<T>::min()) ||
          static_cast<unsigned long long>(n) >
              static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
        throw std::out_of_range("out of range");
      }
      field = static_cast<T>(n);
    } else {
      field = v.get<T>();
    }
  };
}

}  // namespace

// Keys absent from the file leave their fields as the caller set them. Values are stored one by
// one, so after a failure the options may already hold some of the file's settings; a caller
// should not go on with them.
bool LoadServerConfig(const std::string& path, RoomService::Options& service, std::string& error) {
  RoomServerRunner::Options& options = service.relay;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    error = path + ": not valid JSON: " + e.what();
    return false;
  }
  // An array would parse too, and its indices would then be looked up as setting names.
  if (!doc.is_object()) {
    error = path + ": the top level must be an object";
    return false;
  }
  RoomServerSettings& s = options.server;
  // Built anew on each call because the setters hold references into this call's options. A
  // setting can be configured only if it has an entry here: seed and helloTimeoutMicros, for
  // example, have none and are rejected as unknown.
  const std::map<std::string, std::function<void(const nlohmann::json&)>> keys = {
      {"bind", Into(options.bind)},
      {"port", Into(options.port)},
      {"metricsBind", Into(service.metrics.bind)},
      {"metricsPort", Into(service.metrics.port)},
      {"shards", Into(service.shards)},
      {"front", Into(service.front)},
      {"shardSecret", Into(service.secret)},
      {"advertiseHost", Into(service.advertiseHost)},
      {"region", Into(s.region)},
      {"appVersion", Into(s.appVersion)},
      {"maxPeers", Into(s.maxPeers)},
      {"maxPlayersPerRoom", Into(s.maxPlayersPerRoom)},
      {"maxRooms", Into(s.maxRooms)},
      {"maxPropertiesPerRoom", Into(s.maxPropertiesPerRoom)},
      {"maxBufferedCallsPerRoom", Into(s.maxBufferedCallsPerRoom)},
      {"maxObjectsPerRoom", Into(s.maxObjectsPerRoom)},
      {"maxStoredBytesPerRoom", Into(s.maxStoredBytesPerRoom)},
      {"maxPropertyBytesPerRoom", Into(s.maxPropertyBytesPerRoom)},
      {"maxQueuedBytesPerPeer", Into(s.maxQueuedBytesPerPeer)},
      {"sendTickMs", Into(s.sendTickMs)},
      {"minSocketPassMicros", Into(options.minSocketPassMicros)},
      {"peerTimeoutMs", Into(options.peerTimeoutMs)},
      {"maxResendWaitMs", Into(options.maxResendWaitMs)},
      {"maxBatchBytes", Into(s.maxBatchBytes)},
      {"maxJoinsPerSecond", Into(s.maxJoinsPerSecond)},
      {"maxJoinBurst", Into(s.maxJoinBurst)},
      {"maxMessagesPerSecond", Into(s.maxMessagesPerSecond)},
      {"maxMessageBurst", Into(s.maxMessageBurst)},
      {"maxReliableBytes", Into(s.maxReliableBytes)},
      {"maxUnreliableBytes", Into(s.maxUnreliableBytes)},
      {"maxNicknameBytes", Into(s.maxNicknameBytes)},
      {"maxNameBytes", Into(s.maxNameBytes)},
      {"maxPlayerTtlMs", Into(s.maxPlayerTtlMs)},
      {"maxEmptyRoomTtlMs", Into(s.maxEmptyRoomTtlMs)},
  };
  for (const auto& [key, value] : doc.items()) {
    auto it = keys.find(key);
    if (it == keys.end()) {
      error = path + ": unknown setting '" + key + "'";
      return false;
    }
    try {
      // Throws before it assigns, so a bad value leaves its own field untouched.
      it->second(value);
    } catch (const std::exception& e) {
      error = path + ": bad value for '" + key + "': " + e.what();
      return false;
    }
  }
  return true;
}

}  // namespace net
