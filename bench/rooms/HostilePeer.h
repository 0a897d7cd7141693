#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace net {

struct HostileOptions {
  std::string address;  // host:port of the room service
  // What a member stores in the room first: calls of callBytes, just under the room's limit.
  int bufferedCalls = 250;
  int callBytes = 16 * 1024;
  int cyclesPerSecond = 80;  // one join and one leave each
  int readEveryMs = 200;     // a slow reader with a small socket buffer
};

struct HostileResult {
  bool filled = false;
  uint64_t storedBytes = 0;  // what the member sent into the room
  uint64_t connections = 0;  // the looper comes back after every drop
  uint64_t cycles = 0;
  uint64_t droppedTooSlow = 0;
  uint64_t droppedAbuse = 0;
  uint64_t droppedOther = 0;
};

// One member fills a room with buffered calls; then a peer joins and leaves it in a loop,
// reading slowly, and comes back on a new connection each time the server drops it, until stop.
HostileResult RunHostile(const HostileOptions& options, const std::atomic<bool>& stop,
                         std::atomic<bool>& filled);

}  // namespace net
