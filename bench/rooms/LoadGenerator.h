#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/rooms/LatencyHistogram.h"

namespace net {

struct LoadOptions {
  std::string address;  // host:port of the room service
  int rooms = 10;
  int firstRoom = 0;  // rooms are named load-<firstRoom> onwards, so processes share no room
  int clientsPerRoom = 20;
  int seconds = 10;
  int threads = 4;
  int streamRate = 10;  // per client per second
  int rpcRate = 2;
  bool idle = false;  // join and stay silent (memory per idle peer)
  int connectTimeoutSeconds = 60;
  // Called once the joins have settled and before anything is sent; it may block (a process
  // waiting for the others to be ready).
  std::function<void(uint64_t ready)> onReady;
  // Called when sending stops, before what is under way drains.
  std::function<void()> onStopped;
};

struct LoadResult {
  uint64_t clients = 0;
  uint64_t ready = 0;
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t lost = 0;  // via-server calls that did not reach a member of their room
  uint64_t rpcSent = 0;
  uint64_t rpcDelivered = 0;
  uint64_t streamSent = 0;
  uint64_t streamDelivered = 0;  // each stream message is due at every other member
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  // Via-server calls split at the relay's stamp (its clock is the machine's monotonic one, so
  // this holds for a server in another process on the same machine): sender to relay, relay to
  // receiver (the send tick's wait included).
  double uplinkP50Ms = 0;
  double downlinkP50Ms = 0;
  double streamP50Ms = 0;
  bool connectedAll = false;
  double cpuSeconds = 0;  // this process's CPU from the first send until sending stopped
  LatencyHistogram latency;
  LatencyHistogram uplink;
  LatencyHistogram downlink;
};

// Simulated players over real ENet: R rooms of N clients, each streaming and sending RPCs via the
// server, timing every delivery with the shared steady clock.
LoadResult RunLoad(const LoadOptions& options, const std::atomic<bool>* abort = nullptr);

}  // namespace net
