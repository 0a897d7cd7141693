#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

struct RoomServerSettings {
  std::string region = "local";
  std::string appVersion;  // empty: any app version may connect
  uint32_t maxPeers = 5000;
  uint8_t maxPlayersPerRoom = 20;
  uint32_t maxRooms = 5000;
  uint32_t maxPropertiesPerRoom = 256;
  uint32_t maxBufferedCallsPerRoom = 4096;
  uint32_t maxObjectsPerRoom = 4096;
  // Everything a room keeps for later joiners (properties, objects, buffered calls) together.
  size_t maxStoredBytesPerRoom = 4 * 1024 * 1024;
  // Room properties as they travel in Joined, which must fit one packet with the player list.
  size_t maxPropertyBytesPerRoom = 60 * 1024;
  // What may wait to go out to one peer (bytes, with the transport's bookkeeping); past it the
  // peer is dropped as too slow and its queue freed. Raised at start to what the largest replay
  // needs, so a full room always stays joinable.
  size_t maxQueuedBytesPerPeer = 8 * 1024 * 1024;
  // What goes to a peer waits up to one tick and leaves with everything else that waits for it,
  // in as few packets of at most maxBatchBytes as fit; a newer stream state of an object takes
  // the place of an unsent older one. 0: every message leaves at once, on its own.
  uint32_t sendTickMs = 20;
  size_t maxBatchBytes = 1200;  // one datagram under the usual path MTU
  // Room changes (create, join, join random, rejoin, leave) per peer, a token bucket.
  uint32_t maxJoinsPerSecond = 10;
  uint32_t maxJoinBurst = 20;
  uint32_t maxMessagesPerSecond = 200;  // per peer, sustained
  uint32_t maxMessageBurst = 400;
  size_t maxReliableBytes = 64 * 1024;
  size_t maxUnreliableBytes = 1200;
  size_t maxNicknameBytes = 64;
  size_t maxNameBytes = 128;  // room names, operation and template names, property keys, scene tags
  size_t maxRoomListEntries = 500;
  uint32_t maxPlayerTtlMs = 5 * 60 * 1000;
  uint32_t maxEmptyRoomTtlMs = 5 * 60 * 1000;
  int64_t helloTimeoutMicros = 10'000'000;
  uint64_t seed = 0;  // 0: seeded from the system's random source
  // A shard behind a front end creates only the rooms the front end reserved for it, so room
  // names stay unique over every shard; a reservation not used in time lapses.
  bool reservedNamesOnly = false;
  int64_t reservationMicros = 30'000'000;
};

}  // namespace net
