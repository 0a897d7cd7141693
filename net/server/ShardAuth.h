#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// The front end's challenge and a shard's answer: a keyed hash (HMAC-SHA-512-256) of the nonce
// under the shared secret, so the secret itself never crosses the network.
std::vector<uint8_t> NewShardNonce();
std::vector<uint8_t> ShardProofFor(const std::string& secret, const std::vector<uint8_t>& nonce);
bool ShardProofValid(const std::string& secret, const std::vector<uint8_t>& nonce,
                     const std::vector<uint8_t>& mac);

}  // namespace net
