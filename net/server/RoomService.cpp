/*
 * Runs the room process in one of two shapes: a single relay that clients speak to directly, or
 * shards that register with a local or remote front end. Start binds the relays and any local
 * front end before it opens the metrics endpoint; Run then gives each runner a thread until told
 * to stop. Health and metrics come from the snapshots the runners publish, and stopping_ both ends
 * the threads' loops and turns the health answer negative.
 */
#include "net/server/RoomService.h"

#include <random>

#include "net/server/RoomMetrics.h"

namespace net {

namespace {

// Turns a bind address into one that can be connected to: binding every interface names no single
// host, so that case becomes loopback, which reaches only this machine.
std::string Host(const std::string& bind) {
  return bind.empty() || bind == "0.0.0.0" ? "127.0.0.1" : bind;
}

// Makes 48 hex digits of 4 bits each, 192 bits in all; 16 divides the device's range evenly, so
// the modulo favours no digit.
std::string RandomSecret() {
  std::random_device device;
  std::string secret;
  for (int i = 0; i < 48; ++i) secret += "0123456789abcdef"[device() % 16];
  return secret;
}

}  // namespace

RoomService::RoomService(engine::Log& log, Options options)
    : log_(log), options_(std::move(options)) {}

RoomService::~RoomService() = default;

bool RoomService::Start() {
  bool sharded = options_.shards >= 0 || !options_.front.empty();
  if (!sharded) {
    relays_.push_back(std::make_unique<RoomServerRunner>(log_, options_.relay));
    if (!relays_.back()->Start()) return false;
  } else if (!StartShards(options_.front)) {
    return false;
  }
  // Comes last because both callbacks walk relays_ and frontEnd_ without a lock: neither may
  // change once the endpoint can call them.
  metrics_ = std::make_unique<engine::MetricsEndpoint>(
      log_, options_.metrics, [this](std::string& reason) { return Healthy(reason); },
      [this] { return MetricsPage(); });
  return metrics_->Start();
}

ShardLinkSettings RoomService::LinkFor(size_t index, uint16_t port,
                                       const std::string& front) const {
  ShardLinkSettings link;
  link.front = front;
  link.secret = options_.secret;
  std::string host =
      options_.advertiseHost.empty() ? Host(options_.relay.bind) : options_.advertiseHost;
  link.address = host + ":" + std::to_string(port);
  // Unique over every host that registers with the same front end.
  link.shard = link.address;
  link.beatMicros = options_.beatMicros;
  (void)index;
  return link;
}

bool RoomService::StartShards(const std::string& remoteFront) {
  std::string front = remoteFront;
  uint16_t firstPort = options_.relay.port;
  if (front.empty()) {
    if (options_.secret.empty()) {
      // Only this process's own shards may register then: nobody else can know it.
      options_.secret = RandomSecret();
    }
    FrontEndRunner::Options fe;
    fe.bind = options_.relay.bind;
    fe.port = options_.relay.port;
    fe.frontEnd.region = options_.relay.server.region;
    fe.frontEnd.appVersion = options_.relay.server.appVersion;
    fe.frontEnd.maxPeers = options_.relay.server.maxPeers;
    fe.frontEnd.secret = options_.secret;
    fe.frontEnd.shardTimeoutMicros = options_.shardTimeoutMicros;
    frontEnd_ = std::make_unique<FrontEndRunner>(log_, fe);
    if (!frontEnd_->Start()) return false;
    front = Host(options_.relay.bind) + ":" + std::to_string(frontEnd_->Port());
    // The front end has taken the configured port, so shards begin one above it: port 7000 with
    // three shards puts them on 7001, 7002 and 7003. Zero stays zero, which leaves each shard's
    // port to the system.
    if (firstPort != 0) ++firstPort;
  } else if (options_.secret.empty()) {
    log_.Error(
        "room service not started: a shard needs the front end's shared secret "
        "(setting shardSecret)");
    return false;
  }
  // With a remote front end the default of -1 still means one shard. With a local one, Start lets
  // only 0 or more through to here, and 0 skips the loop.
  int count = remoteFront.empty() ? options_.shards : std::max(options_.shards, 1);
  for (int i = 0; i < count; ++i) {
    RoomServerRunner::Options relay = options_.relay;
    relay.port = firstPort == 0 ? 0 : static_cast<uint16_t>(firstPort + i);
    relays_.push_back(std::make_unique<RoomServerRunner>(log_, relay));
    RoomServerRunner& runner = *relays_.back();
    // The port is known once bound, and the link names it.
    if (!runner.Start(
            [&](uint16_t bound) { return LinkFor(static_cast<size_t>(i), bound, front); })) {
      return false;
    }
  }
  if (count > 0) {
    log_.Info(std::to_string(count) + " shards registering with the front end at " + front);
  }
  return true;
}

uint16_t RoomService::Port() const {
  if (frontEnd_) return frontEnd_->Port();
  return RelayPort(0);
}

uint16_t RoomService::RelayPort(size_t shard) const {
  return shard < relays_.size() ? relays_[shard]->Port() : 0;
}

bool RoomService::Healthy(std::string& reason) const {
  if (stopping_) {
    reason = "shutting down";
    return false;
  }
  int64_t now = SteadyMicros();
  if (frontEnd_) {
    FrontEndRunner::Published p = frontEnd_->Snapshot();
    // A gap of exactly stallMicros is still healthy: with 2,000,000, a loop last seen at 5,000,000
    // counts as stalled from 7,000,001.
    if (!p.running || now - p.lastLoopMicros > options_.stallMicros) {
      reason = std::string("front end ") + (p.running ? "stalled" : "not running");
      return false;
    }
  }
  for (size_t i = 0; i < relays_.size(); ++i) {
    RoomServerRunner::Published p = relays_[i]->Snapshot();
    if (!p.running || now - p.lastLoopMicros > options_.stallMicros) {
      reason = "relay " + std::to_string(i) + (p.running ? " stalled" : " not running");
      return false;
    }
  }
  return true;
}

std::string RoomService::MetricsPage() const {
  std::vector<ShardFigures> shards;
  std::vector<DirectoryFigures> directory;
  if (frontEnd_) {
    FrontEndRunner::Published p = frontEnd_->Snapshot();
    shards.push_back({"front", p.stats, p.running, false});
    for (const auto& v : p.shards) directory.push_back({v.name, v.peers, v.rooms, v.players});
  }
  for (size_t i = 0; i < relays_.size(); ++i) {
    RoomServerRunner::Published p = relays_[i]->Snapshot();
    shards.push_back({std::to_string(i), p.stats, p.running, p.registered});
  }
  return RoomMetricsText(shards, directory, frontEnd_ != nullptr);
}

void RoomService::Run(const std::function<void()>& waitForStop) {
  std::vector<std::thread> threads;
  auto stop = [this] { return stopping_.load(); };
  if (frontEnd_) threads.emplace_back([this, stop] { frontEnd_->Run(stop); });
  for (auto& relay : relays_) {
    // The captured reference is to an element of relays_, so the vector must not grow while these
    // threads run.
    threads.emplace_back([&relay, stop] { relay->Run(stop); });
  }
  waitForStop();
  stopping_ = true;
  for (auto& t : threads) t.join();
  // Stopped only after the joins, so the endpoint can still report the shutdown while the loops
  // finish.
  if (metrics_) metrics_->Stop();
}

}  // namespace net
