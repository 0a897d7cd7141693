#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net {

struct LoadOptions {
  std::string address;  // host:port of the room service
  int rooms = 10;
  int clientsPerRoom = 20;
  int seconds = 10;
  int threads = 4;
  int streamRate = 10;  // per client per second
  int rpcRate = 2;
  bool idle = false;  // join and stay silent (memory per idle peer)
  int connectTimeoutSeconds = 60;
};

struct LoadResult {
  uint64_t clients = 0;
  uint64_t ready = 0;
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t lost = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  double uplinkP50Ms = 0;  // meaningful with an in-process server only
  double downlinkP50Ms = 0;
  double streamP50Ms = 0;
  bool connectedAll = false;
};

// Simulated players over real ENet: R rooms of N clients, each streaming and sending RPCs via the
// server, timing every delivery with the shared steady clock.
LoadResult RunLoad(const LoadOptions& options, const std::atomic<bool>* abort = nullptr);

}  // namespace net
